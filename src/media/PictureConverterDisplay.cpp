// PictureConverter: packed pictures for the viewer with their display step
// (linear light encoded, BT.2020 brought to Rec. 709), done from 16-bit RGB.
#include "media/PictureConverter.h"

#include "media/StreamInfo.h"
#include "media/VideoFrame.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <system_error>
#include <thread>

namespace {

constexpr int kLevels = 65536;

// 16-bit sample (0..1) to 8 bits with the power 1/2.2, the shader's encoding.
const std::vector<uint8_t>& EncodeTable()
{
    static const std::vector<uint8_t> table = [] {
        std::vector<uint8_t> t(kLevels);
        for (int i = 0; i < kLevels; ++i)
            t[i] = uint8_t(std::lround(255.0 * std::pow(i / 65535.0, 1.0 / 2.2)));
        return t;
    }();
    return table;
}

// 16-bit sample to linear light with the power 2.4, the shader's decoding of
// BT.2020 pictures, by the sample's top 12 bits (small enough to stay in the
// first-level cache; finer than the 10-bit sources it serves).
constexpr int kLineariseShift = 4;

const std::vector<float>& LineariseTable()
{
    static const std::vector<float> table = [] {
        std::vector<float> t(kLevels >> kLineariseShift);
        const double top = double(t.size() - 1);
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = float(std::pow(double(i) / top, 2.4));
        return t;
    }();
    return table;
}

// Linear light (0..1) to 8 bits with the power 1/2.2, looked up by the
// square root of the value: close to the curve's own shape, so the table's
// steps stay far below one level even in the deepest shadows.
constexpr int kRootSteps = 4096;

const std::array<uint8_t, kRootSteps + 1>& EncodeByRootTable()
{
    static const std::array<uint8_t, kRootSteps + 1> table = [] {
        std::array<uint8_t, kRootSteps + 1> t{};
        for (int i = 0; i <= kRootSteps; ++i)
            t[i] = uint8_t(std::lround(255.0 * std::pow(double(i) / kRootSteps, 2.0 / 2.2)));
        return t;
    }();
    return table;
}

uint8_t Encode(float c, const std::array<uint8_t, kRootSteps + 1>& byRoot)
{
    const float clamped = std::clamp(c, 0.0f, 1.0f);
    return byRoot[size_t(std::sqrt(clamped) * float(kRootSteps) + 0.5f)];
}

float ToneMapAces(float c)
{
    return (c * (2.51f * c + 0.03f)) / (c * (2.43f * c + 0.59f) + 0.14f);
}

// One pixel of linear BT.2020 light to display Rec. 709, as the shader does.
void WideGamutToDisplay(std::array<float, 3>& c, bool pq)
{
    if (pq) {
        for (float& x : c)
            x = ToneMapAces(std::max(x, 0.0f));
        const float luma = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
        for (float& x : c)
            x = std::clamp(((luma + (x - luma) * 1.1f) - 0.5f) * 1.02f + 0.5f, 0.0f, 1.0f);
    }
    const std::array<float, 3> in = c;
    c[0] = 1.6605f * in[0] - 0.5876f * in[1] - 0.0728f * in[2];
    c[1] = -0.1246f * in[0] + 1.1329f * in[1] - 0.0083f * in[2];
    c[2] = -0.0182f * in[0] - 0.1006f * in[1] + 1.1187f * in[2];
}

uint8_t To8Bits(uint16_t v)
{
    return uint8_t((uint32_t(v) * 255 + 32767) / 65535);
}

} // namespace

DisplayStep PackedDisplayStep(const VideoStreamInfo* info, int pixelLayout,
                              bool hardwareRendering)
{
    const bool packed =
        pixelLayout == int(PixelLayout::Rgb24) || pixelLayout == int(PixelLayout::Rgba);
    if (!info || !packed)
        return DisplayStep::None;
    if (info->isBt2020)
        return info->isPq ? DisplayStep::WideGamutPq : DisplayStep::WideGamut;
    if (info->isLinear && !hardwareRendering)
        return DisplayStep::EncodeLinear;
    return DisplayStep::None;
}

bool PictureConverter::ConvertForDisplay(const AVFrame* picture, int outputPixelFormat,
                                         DisplayStep step, VideoFrame& frame)
{
    if (step == DisplayStep::None)
        return Convert(picture, outputPixelFormat, frame);
    const int channels = outputPixelFormat == AV_PIX_FMT_RGBA ? 4
                         : outputPixelFormat == AV_PIX_FMT_RGB24 ? 3
                                                                 : 0;
    if (!picture || channels == 0 || frame.isEmpty || frame.width != picture->width
        || frame.height != picture->height || !frame.GetPlaneData(0))
        return false;

    // Planar 16-bit RGB: swscale writes it several times faster than packed.
    const AVPixelFormat deepFormat = channels == 4 ? AV_PIX_FMT_GBRAP16LE : AV_PIX_FMT_GBRP16LE;
    if (!deep || deep->width != picture->width || deep->height != picture->height
        || deep->format != deepFormat) {
        deep = MakeAvFrame();
        if (!deep)
            return false;
        deep->format = deepFormat;
        deep->width = picture->width;
        deep->height = picture->height;
        if (av_frame_get_buffer(deep.get(), 0) < 0) {
            deep.reset();
            return false;
        }
    }
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(picture->format));
    const bool yuvSource = desc && !(desc->flags & AV_PIX_FMT_FLAG_RGB) && desc->nb_components >= 3;
    const bool fullRange = yuvSource && IsFullRangePicture(picture);
    if (!PrepareScaler(picture, deepFormat, ViewerColourMatrix(frame.streamInfo), fullRange,
                       false))
        return false;
    // swscale writes into the kept frame; it must stay writable for reuse.
    if (av_frame_make_writable(deep.get()) < 0)
        return false;
    if (sws_scale_frame(scaler.get(), deep.get(), picture) < 0)
        return false;

    const std::vector<uint8_t>& encode = EncodeTable();
    const std::vector<float>& linearise = LineariseTable();
    const auto& byRoot = EncodeByRootTable();
    const bool pq = step == DisplayStep::WideGamutPq;
    const auto mapRows = [&](int firstRow, int endRow) {
        for (int y = firstRow; y < endRow; ++y) {
            const auto row = [&](int plane) {
                return reinterpret_cast<const uint16_t*>(deep->data[plane]
                                                         + int64_t(y) * deep->linesize[plane]);
            };
            const uint16_t* r = row(2);
            const uint16_t* g = row(0);
            const uint16_t* b = row(1);
            const uint16_t* a = channels == 4 ? row(3) : nullptr;
            uint8_t* out = frame.GetPlaneData(0) + int64_t(y) * frame.GetPlaneLineSize(0);
            for (int x = 0; x < picture->width; ++x, out += channels) {
                if (step == DisplayStep::EncodeLinear) {
                    out[0] = encode[r[x]];
                    out[1] = encode[g[x]];
                    out[2] = encode[b[x]];
                } else {
                    std::array<float, 3> c = {linearise[r[x] >> kLineariseShift],
                                              linearise[g[x] >> kLineariseShift],
                                              linearise[b[x] >> kLineariseShift]};
                    WideGamutToDisplay(c, pq);
                    out[0] = Encode(c[0], byRoot);
                    out[1] = Encode(c[1], byRoot);
                    out[2] = Encode(c[2], byRoot);
                }
                if (a)
                    out[3] = To8Bits(a[x]); // alpha is not encoded
            }
        }
    };
    // Bands of rows side by side on large pictures, as the scaler's slices.
    const int bands = ScalerThreads(picture->width, picture->height);
    if (bands <= 1) {
        mapRows(0, picture->height);
        return true;
    }
    std::vector<std::thread> helpers;
    helpers.reserve(size_t(bands - 1));
    const int rowsPerBand = (picture->height + bands - 1) / bands;
    for (int b = 1; b < bands; ++b) {
        const int first = std::min(picture->height, b * rowsPerBand);
        const int end = std::min(picture->height, first + rowsPerBand);
        try {
            helpers.emplace_back(mapRows, first, end);
        } catch (const std::system_error&) {
            mapRows(first, end); // no thread to be had: this band here
        }
    }
    mapRows(0, std::min(picture->height, rowsPerBand));
    for (std::thread& t : helpers)
        t.join();
    return true;
}
