#include "media/DisplayColourMap.h"

#include "media/PictureConverter.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kLevels = 65536;
// Linear light is looked up by the sample's top 12 bits: small enough to stay
// in the first-level cache, finer than the 10-bit sources it serves.
constexpr int kLightShift = 4;
// Steps of the square-root encoding table: close to the 1/2.2 curve's own
// shape, so its steps stay far below one level even in the deepest shadows.
constexpr int kRootSteps = 4096;
// Pixels mapped per block: the block's light and table indices stay in the
// first-level cache between the passes over it.
constexpr int kBlock = 64;

float ToneMapAces(float c)
{
    return (c * (2.51f * c + 0.03f)) / (c * (2.43f * c + 0.59f) + 0.14f);
}

uint8_t To8Bits(uint16_t v)
{
    return uint8_t((uint32_t(v) * 255 + 32767) / 65535);
}

// Channel blocks of light in, table indices out, for `count` pixels (a
// multiple of four). Every lane does exactly the scalar operations, in the
// same order and precision, so the bytes match one-pixel-at-a-time maths.
#if defined(__SSE2__)
void WideGamutIndices(float* c0, float* c1, float* c2, int32_t* i0, int32_t* i1, int32_t* i2,
                      int count, bool saturate)
{
    const auto k = [](float v) { return _mm_set1_ps(v); };
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = k(1.0f);
    const __m128 half = k(0.5f);
    const auto clamp01 = [&](__m128 v) { return _mm_min_ps(_mm_max_ps(v, zero), one); };
    const auto index = [&](__m128 v) {
        return _mm_cvttps_epi32(
            _mm_add_ps(_mm_mul_ps(_mm_sqrt_ps(clamp01(v)), k(float(kRootSteps))), half));
    };
    for (int x = 0; x < count; x += 4) {
        __m128 r = _mm_load_ps(c0 + x);
        __m128 g = _mm_load_ps(c1 + x);
        __m128 b = _mm_load_ps(c2 + x);
        if (saturate) {
            const __m128 luma = _mm_add_ps(_mm_add_ps(_mm_mul_ps(k(0.2126f), r),
                                                      _mm_mul_ps(k(0.7152f), g)),
                                           _mm_mul_ps(k(0.0722f), b));
            const auto apart = [&](__m128 v) {
                const __m128 spread = _mm_add_ps(luma, _mm_mul_ps(_mm_sub_ps(v, luma), k(1.1f)));
                return clamp01(
                    _mm_add_ps(_mm_mul_ps(_mm_sub_ps(spread, half), k(1.02f)), half));
            };
            r = apart(r);
            g = apart(g);
            b = apart(b);
        }
        const __m128 outR = _mm_sub_ps(
            _mm_sub_ps(_mm_mul_ps(k(1.6605f), r), _mm_mul_ps(k(0.5876f), g)),
            _mm_mul_ps(k(0.0728f), b));
        const __m128 outG = _mm_sub_ps(
            _mm_add_ps(_mm_mul_ps(k(-0.1246f), r), _mm_mul_ps(k(1.1329f), g)),
            _mm_mul_ps(k(0.0083f), b));
        const __m128 outB = _mm_add_ps(
            _mm_sub_ps(_mm_mul_ps(k(-0.0182f), r), _mm_mul_ps(k(0.1006f), g)),
            _mm_mul_ps(k(1.1187f), b));
        _mm_store_si128(reinterpret_cast<__m128i*>(i0 + x), index(outR));
        _mm_store_si128(reinterpret_cast<__m128i*>(i1 + x), index(outG));
        _mm_store_si128(reinterpret_cast<__m128i*>(i2 + x), index(outB));
    }
}
#else
void WideGamutIndices(float* c0, float* c1, float* c2, int32_t* i0, int32_t* i1, int32_t* i2,
                      int count, bool saturate)
{
    const auto index = [](float v) {
        return int32_t(std::sqrt(std::clamp(v, 0.0f, 1.0f)) * float(kRootSteps) + 0.5f);
    };
    for (int x = 0; x < count; ++x) {
        float r = c0[x];
        float g = c1[x];
        float b = c2[x];
        if (saturate) {
            const float luma = 0.2126f * r + 0.7152f * g + 0.0722f * b;
            const auto apart = [luma](float v) {
                return std::clamp(((luma + (v - luma) * 1.1f) - 0.5f) * 1.02f + 0.5f, 0.0f, 1.0f);
            };
            r = apart(r);
            g = apart(g);
            b = apart(b);
        }
        i0[x] = index(1.6605f * r - 0.5876f * g - 0.0728f * b);
        i1[x] = index(-0.1246f * r + 1.1329f * g - 0.0083f * b);
        i2[x] = index(-0.0182f * r - 0.1006f * g + 1.1187f * b);
    }
}
#endif

} // namespace

const DisplayColourMap& DisplayColourMap::ForStep(DisplayStep step)
{
    static const DisplayColourMap linear(DisplayStep::EncodeLinear);
    static const DisplayColourMap wide(DisplayStep::WideGamut);
    static const DisplayColourMap pq(DisplayStep::WideGamutPq);
    return step == DisplayStep::EncodeLinear ? linear : step == DisplayStep::WideGamutPq ? pq : wide;
}

DisplayColourMap::DisplayColourMap(DisplayStep step)
    : linear(step == DisplayStep::EncodeLinear), toneMapped(step == DisplayStep::WideGamutPq)
{
    if (linear) {
        encode.resize(kLevels);
        for (int i = 0; i < kLevels; ++i)
            encode[size_t(i)] = uint8_t(std::lround(255.0 * std::pow(i / 65535.0, 1.0 / 2.2)));
        return;
    }
    light.resize(kLevels >> kLightShift);
    const double top = double(light.size() - 1);
    for (size_t i = 0; i < light.size(); ++i) {
        light[i] = float(std::pow(double(i) / top, 2.4));
        if (toneMapped)
            light[i] = ToneMapAces(std::max(light[i], 0.0f));
    }
    byRoot.resize(kRootSteps + 1);
    for (int i = 0; i <= kRootSteps; ++i)
        byRoot[size_t(i)] = uint8_t(std::lround(255.0 * std::pow(double(i) / kRootSteps, 2.0 / 2.2)));
}

void DisplayColourMap::MapRow(const uint16_t* r, const uint16_t* g, const uint16_t* b,
                              const uint16_t* a, uint8_t* out, int width, int channels) const
{
    if (linear) {
        const uint8_t* e = encode.data();
        uint8_t* p = out;
        for (int x = 0; x < width; ++x, p += channels) {
            p[0] = e[r[x]];
            p[1] = e[g[x]];
            p[2] = e[b[x]];
        }
    } else {
        for (int x = 0; x < width; x += kBlock)
            MapWideGamut(r + x, g + x, b + x, out + int64_t(x) * channels,
                         std::min(kBlock, width - x), channels);
    }
    if (a) {
        for (int x = 0; x < width; ++x)
            out[int64_t(x) * channels + 3] = To8Bits(a[x]); // alpha is not encoded
    }
}

void DisplayColourMap::MapWideGamut(const uint16_t* r, const uint16_t* g, const uint16_t* b,
                                    uint8_t* out, int count, int channels) const
{
    alignas(16) float c0[kBlock];
    alignas(16) float c1[kBlock];
    alignas(16) float c2[kBlock];
    alignas(16) int32_t i0[kBlock];
    alignas(16) int32_t i1[kBlock];
    alignas(16) int32_t i2[kBlock];
    const float* l = light.data();
    for (int x = 0; x < count; ++x) {
        c0[x] = l[r[x] >> kLightShift];
        c1[x] = l[g[x] >> kLightShift];
        c2[x] = l[b[x] >> kLightShift];
    }
    // The block's last group of four is filled up; its spare lanes are
    // mapped and never written out.
    const int padded = (count + 3) & ~3;
    for (int x = count; x < padded; ++x)
        c0[x] = c1[x] = c2[x] = 0.0f;
    WideGamutIndices(c0, c1, c2, i0, i1, i2, padded, toneMapped);
    const uint8_t* e = byRoot.data();
    for (int x = 0; x < count; ++x, out += channels) {
        out[0] = e[i0[x]];
        out[1] = e[i1[x]];
        out[2] = e[i2[x]];
    }
}
