// PictureConverter: packed pictures for the viewer with their display step
// (linear light encoded, BT.2020 brought to Rec. 709), done from 16-bit RGB;
// the per-pixel maths is DisplayColourMap's.
#include "media/PictureConverter.h"

#include "media/DisplayColourMap.h"
#include "media/StreamInfo.h"
#include "media/VideoFrame.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <system_error>
#include <thread>

// The gamut test comes before the linear one, so a packed BT.2020 stream gets a wide gamut step
// even when it is also marked linear. The renderer matters only for linear light. Without a stream
// record there is no step.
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

// Works in two passes: the scaler fills the kept 16-bit planar frame, then the colour map turns
// each of its rows into packed 8-bit pixels in the frame's plane 0. The scaler is the one Convert
// uses, so switching between the two paths with different output formats rebuilds it. Output
// formats other than RGBA and RGB24 are refused once a step is asked for.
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
    // The 16-bit frame is replaced only when size or format changes. If its buffer cannot be
    // allocated it is reset, or the next call would find matching fields on a frame without
    // memory.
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
    // The output is RGB, so the output range has no effect on the scaler; passing a constant keeps
    // it from forcing a rebuild.
    if (!PrepareScaler(picture, deepFormat, ViewerColourMatrix(frame.streamInfo), fullRange,
                       false))
        return false;
    // swscale writes into the kept frame; it must stay writable for reuse.
    if (av_frame_make_writable(deep.get()) < 0)
        return false;
    if (sws_scale_frame(scaler.get(), deep.get(), picture) < 0)
        return false;

    const DisplayColourMap& map = DisplayColourMap::ForStep(step);
    // Safe to run for separate row ranges at once: each call reads the 16-bit frame and writes
    // only its own output rows.
    const auto mapRows = [&](int firstRow, int endRow) {
        for (int y = firstRow; y < endRow; ++y) {
            // The line size is in bytes, so the row offset is added before the cast to 16-bit
            // samples.
            const auto row = [&](int plane) {
                return reinterpret_cast<const uint16_t*>(deep->data[plane]
                                                         + int64_t(y) * deep->linesize[plane]);
            };
            // GBR planes are stored green, blue, red, so planes 2, 0, 1 hand the map red, green,
            // blue. Plane 3 is alpha and exists only for RGBA output.
            map.MapRow(row(2), row(0), row(1), channels == 4 ? row(3) : nullptr,
                       frame.GetPlaneData(0) + int64_t(y) * frame.GetPlaneLineSize(0),
                       picture->width, channels);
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
    // Rounded up so the bands cover every row: 1080 rows in 16 bands give 68 each, and the last
    // takes rows 1020 to 1079. The clamps below shorten the last band and leave later ones empty
    // when rows run out.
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
    // The calling thread does the first band itself, which is why one helper fewer than the band
    // count is started.
    mapRows(0, std::min(picture->height, rowsPerBand));
    // The helpers use locals of this call and the kept 16-bit frame by reference, so all must
    // finish before the return.
    for (std::thread& t : helpers)
        t.join();
    return true;
}
