#pragma once

// Hand-built frames for the renderer tests: pictures whose columns fall into
// bars of given colours, in any of the layouts, with a stream record the
// test controls (or none).
#include "media/StreamInfo.h"
#include "media/VideoFrame.h"

#include <QColor>

#include <algorithm>
#include <cmath>

#include <deque>
#include <memory>
#include <vector>

namespace viewertest {

// A sample triple: RGB(A) bytes for packed layouts (16-bit values for 6 and
// 7), Y/U/V codes for planar ones (8-bit codes for layout 2, 16-bit values
// for 3..5).
struct Sample
{
    int a = 0, b = 0, c = 0, alpha = 255;
};

// Records live as long as the test program (frames point at them).
inline VideoStreamInfo* MakeInfo(int width, int height, bool yuv = false, int rotation = 0,
                                 float sar = 1.0f)
{
    static std::deque<VideoStreamInfo> records;
    VideoStreamInfo& info = records.emplace_back();
    info.isValid = true;
    info.width = width;
    info.height = height;
    info.isYuv = yuv;
    info.rotation = rotation;
    info.sampleAspectRatio = sar;
    info.displayAspectRatio = float(width) * sar / float(height);
    info.paddedWidth = yuv ? (width + 7) / 8 * 8 : width;
    return &info;
}

// Column x of a width-w picture belongs to bar x * bars / w.
inline int BarOf(int x, int width, int bars)
{
    return x * bars / width;
}

// A frame whose bar i (vertical stripes, equal widths) holds samples[i]; the
// rows' padding is filled with a loud value, so a sheared upload shows.
inline std::shared_ptr<VideoFrame> MakeBarsFrame(int layout, int width, int height,
                                                 const std::vector<Sample>& samples,
                                                 const VideoStreamInfo* info)
{
    auto frame = std::make_shared<VideoFrame>(width, height, layout, 0, info, false);
    const PixelLayoutInfo* li = GetPixelLayoutInfo(layout);
    const int bars = int(samples.size());
    for (int p = 0; p < frame->GetPlaneCount(); ++p) {
        uint8_t* data = frame->GetPlaneData(p);
        const int line = frame->GetPlaneLineSize(p);
        const int rows = frame->GetPlaneRows(p);
        std::fill(data, data + size_t(line) * rows, uint8_t(0xFF));
        const int planeWidth = frame->GetPlaneRowBytes(p) / (li->bytesPerSample * li->samplesPerPixel);
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < planeWidth; ++x) {
                // Chroma sample x covers luma columns from x << shift.
                const int lumaX = p == 0 ? x : (x << li->chromaShiftW);
                const Sample& s = samples[size_t(BarOf(lumaX, width, bars))];
                uint8_t* px = data + size_t(y) * line + size_t(x) * li->bytesPerSample * li->samplesPerPixel;
                if (li->planeCount == 1) {
                    const int values[4] = {s.a, s.b, s.c, s.alpha};
                    for (int k = 0; k < li->samplesPerPixel; ++k) {
                        if (li->bytesPerSample == 1) {
                            px[k] = uint8_t(values[k]);
                        } else {
                            px[2 * k] = uint8_t(values[k] & 0xFF);
                            px[2 * k + 1] = uint8_t(values[k] >> 8);
                        }
                    }
                } else {
                    const int v = p == 0 ? s.a : p == 1 ? s.b : s.c;
                    if (li->bytesPerSample == 1) {
                        px[0] = uint8_t(v);
                    } else {
                        px[0] = uint8_t(v & 0xFF);
                        px[1] = uint8_t(v >> 8);
                    }
                }
            }
        }
    }
    return frame;
}

inline std::shared_ptr<VideoFrame> MakeSolidRgbFrame(int width, int height, QColor colour,
                                                     const VideoStreamInfo* info)
{
    return MakeBarsFrame(0, width, height, {{colour.red(), colour.green(), colour.blue()}}, info);
}

// The picture the renderers must show for a sample, by the viewer's colour
// formulas, 0..255 per channel (not clamped).
struct ExpectedColour
{
    double r, g, b;
};

inline double Clamp01(double v)
{
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

// y, u, v are texture values (codes over the sample maximum); deep for
// 16-bit samples holding 8-bit codes shifted up.
inline ExpectedColour ExpectYuv(double y, double u, double v, bool rec709, bool rec2020, bool hdr,
                                bool deep = false)
{
    const double unit = deep ? 256.0 / 65535.0 : 1.0 / 255.0;
    y = (y - 16.0 * unit) / (219.0 * unit);
    u = (u - 128.0 * unit) / (224.0 * unit);
    v = (v - 128.0 * unit) / (224.0 * unit);
    double r, g, b;
    if (!rec709 && rec2020) {
        r = y + 1.4746 * v;
        g = y - 0.1646 * u - 0.5714 * v;
        b = y + 1.8814 * u;
        auto lin = [](double c) { return std::pow(std::max(c, 0.0), 2.4); };
        r = lin(r);
        g = lin(g);
        b = lin(b);
        if (hdr) {
            auto aces = [](double c) { return c * (2.51 * c + 0.03) / (c * (2.43 * c + 0.59) + 0.14); };
            r = aces(r);
            g = aces(g);
            b = aces(b);
            const double l = 0.2126 * r + 0.7152 * g + 0.0722 * b;
            r = Clamp01(((l + (r - l) * 1.1) - 0.5) * 1.02 + 0.5);
            g = Clamp01(((l + (g - l) * 1.1) - 0.5) * 1.02 + 0.5);
            b = Clamp01(((l + (b - l) * 1.1) - 0.5) * 1.02 + 0.5);
        }
        const double r2 = 1.6605 * r - 0.5876 * g - 0.0728 * b;
        const double g2 = -0.1246 * r + 1.1329 * g - 0.0083 * b;
        const double b2 = -0.0182 * r - 0.1006 * g + 1.1187 * b;
        auto enc = [](double c) { return std::pow(std::max(c, 0.0), 1.0 / 2.2); };
        r = enc(r2);
        g = enc(g2);
        b = enc(b2);
    } else {
        if (rec709) {
            r = y + 1.5748 * v;
            g = y - 0.1873 * u - 0.4681 * v;
            b = y + 1.8556 * u;
        } else {
            r = y + 1.403 * v;
            g = y - 0.344 * u - 0.714 * v;
            b = y + 1.770 * u;
        }
    }
    return {Clamp01(r) * 255.0, Clamp01(g) * 255.0, Clamp01(b) * 255.0};
}

} // namespace viewertest
