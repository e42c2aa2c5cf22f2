#include "media/DisplayColourMap.h"

#include "media/PictureConverter.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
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
// The widest lanes (AVX: eight floats); blocks are filled up to a multiple.
constexpr int kLanesMax = 8;

float ToneMapAces(float c)
{
    return (c * (2.51f * c + 0.03f)) / (c * (2.43f * c + 0.59f) + 0.14f);
}

uint8_t To8Bits(uint16_t v)
{
    return uint8_t((uint32_t(v) * 255 + 32767) / 65535);
}

// One float per lane: the maths on any processor.
struct ScalarLanes
{
    using V = float;
    static constexpr int width = 1;
    static V Set(float v) { return v; }
    static V Load(const float* p) { return *p; }
    static V Add(V a, V b) { return a + b; }
    static V Sub(V a, V b) { return a - b; }
    static V Mul(V a, V b) { return a * b; }
    static V Min(V a, V b) { return a < b ? a : b; }
    static V Max(V a, V b) { return a > b ? a : b; }
    static V Sqrt(V a) { return std::sqrt(a); }
    static void StoreIndex(int32_t* to, V a) { *to = int32_t(a); }
};

#include "media/DisplayColourLanes.inc"

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define LMV_DISPLAY_LANES_X86 1

// Four floats per lane, in every x86-64 processor.
struct Sse2Lanes
{
    using V = __m128;
    static constexpr int width = 4;
    static V Set(float v) { return _mm_set1_ps(v); }
    static V Load(const float* p) { return _mm_load_ps(p); }
    static V Add(V a, V b) { return _mm_add_ps(a, b); }
    static V Sub(V a, V b) { return _mm_sub_ps(a, b); }
    static V Mul(V a, V b) { return _mm_mul_ps(a, b); }
    static V Min(V a, V b) { return _mm_min_ps(a, b); }
    static V Max(V a, V b) { return _mm_max_ps(a, b); }
    static V Sqrt(V a) { return _mm_sqrt_ps(a); }
    static void StoreIndex(int32_t* to, V a)
    {
        _mm_store_si128(reinterpret_cast<__m128i*>(to), _mm_cvttps_epi32(a));
    }
};

} // namespace

// Eight floats per lane where the processor has AVX (without fused
// multiply-add, which would round differently).
#pragma GCC push_options
#pragma GCC target("avx")
namespace avx {
namespace {

struct AvxLanes
{
    using V = __m256;
    static constexpr int width = 8;
    static V Set(float v) { return _mm256_set1_ps(v); }
    static V Load(const float* p) { return _mm256_load_ps(p); }
    static V Add(V a, V b) { return _mm256_add_ps(a, b); }
    static V Sub(V a, V b) { return _mm256_sub_ps(a, b); }
    static V Mul(V a, V b) { return _mm256_mul_ps(a, b); }
    static V Min(V a, V b) { return _mm256_min_ps(a, b); }
    static V Max(V a, V b) { return _mm256_max_ps(a, b); }
    static V Sqrt(V a) { return _mm256_sqrt_ps(a); }
    static void StoreIndex(int32_t* to, V a)
    {
        _mm256_store_si256(reinterpret_cast<__m256i*>(to), _mm256_cvttps_epi32(a));
    }
};

#include "media/DisplayColourLanes.inc"

} // namespace

void MapBlock(const float* c0, const float* c1, const float* c2, int32_t* i0, int32_t* i1,
              int32_t* i2, int count, bool saturate)
{
    WideGamutIndices<AvxLanes>(c0, c1, c2, i0, i1, i2, count, saturate);
}

} // namespace avx
#pragma GCC pop_options

namespace {
#endif

// The block through the widest lanes this processor has.
void MapBlock(const float* c0, const float* c1, const float* c2, int32_t* i0, int32_t* i1,
              int32_t* i2, int count, bool saturate)
{
#if defined(LMV_DISPLAY_LANES_X86)
    static const bool hasAvx = __builtin_cpu_supports("avx");
    if (hasAvx)
        avx::MapBlock(c0, c1, c2, i0, i1, i2, count, saturate);
    else
        WideGamutIndices<Sse2Lanes>(c0, c1, c2, i0, i1, i2, count, saturate);
#else
    WideGamutIndices<ScalarLanes>(c0, c1, c2, i0, i1, i2, count, saturate);
#endif
}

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
    alignas(32) float c0[kBlock];
    alignas(32) float c1[kBlock];
    alignas(32) float c2[kBlock];
    alignas(32) int32_t i0[kBlock];
    alignas(32) int32_t i1[kBlock];
    alignas(32) int32_t i2[kBlock];
    const float* l = light.data();
    for (int x = 0; x < count; ++x) {
        c0[x] = l[r[x] >> kLightShift];
        c1[x] = l[g[x] >> kLightShift];
        c2[x] = l[b[x] >> kLightShift];
    }
    // The block's last group of lanes is filled up; its spare lanes are
    // mapped and never written out.
    const int padded = (count + kLanesMax - 1) & ~(kLanesMax - 1);
    for (int x = count; x < padded; ++x)
        c0[x] = c1[x] = c2[x] = 0.0f;
    MapBlock(c0, c1, c2, i0, i1, i2, padded, toneMapped);
    const uint8_t* e = byRoot.data();
    for (int x = 0; x < count; ++x, out += channels) {
        out[0] = e[i0[x]];
        out[1] = e[i1[x]];
        out[2] = e[i2[x]];
    }
}
