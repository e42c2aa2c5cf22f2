#include "media/PictureConverter.h"

#include "media/VideoFrame.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <QThread>

namespace {

// The frame owns its memory; the buffer reference only lends it to swscale.
void KeepMemory(void*, uint8_t*) {}

// Below this many pixels the hand-over to slice threads costs more than it
// saves.
constexpr int64_t kThreadedPixels = 1280 * 720;

} // namespace

PictureConverter::PictureConverter() : target(MakeAvFrame()) {}

PictureConverter::~PictureConverter() = default;

int PictureConverter::ScalerFlags()
{
    return SWS_BILINEAR | SWS_FULL_CHR_H_INT | SWS_ACCURATE_RND;
}

int PictureConverter::ScalerThreads(int width, int height)
{
    if (int64_t(width) * height < kThreadedPixels)
        return 1;
    return qBound(1, QThread::idealThreadCount(), 16);
}

bool PictureConverter::PrepareScaler(const AVFrame* picture, int outputPixelFormat)
{
    if (scaler && srcWidth == picture->width && srcHeight == picture->height
        && srcFormat == picture->format && dstFormat == outputPixelFormat)
        return true;
    scaler.reset(sws_alloc_context());
    if (!scaler)
        return false;
    SwsContext* s = scaler.get();
    av_opt_set_int(s, "srcw", picture->width, 0);
    av_opt_set_int(s, "srch", picture->height, 0);
    av_opt_set_int(s, "src_format", picture->format, 0);
    av_opt_set_int(s, "dstw", picture->width, 0);
    av_opt_set_int(s, "dsth", picture->height, 0);
    av_opt_set_int(s, "dst_format", outputPixelFormat, 0);
    av_opt_set_int(s, "sws_flags", ScalerFlags(), 0);
    av_opt_set_int(s, "threads", ScalerThreads(picture->width, picture->height), 0);
    if (sws_init_context(s, nullptr, nullptr) < 0) {
        scaler.reset();
        return false;
    }
    srcWidth = picture->width;
    srcHeight = picture->height;
    srcFormat = picture->format;
    dstFormat = outputPixelFormat;
    return true;
}

bool PictureConverter::Convert(const AVFrame* picture, int outputPixelFormat, VideoFrame& frame)
{
    if (!picture || frame.isEmpty || frame.width != picture->width
        || frame.height != picture->height)
        return false;

    if (picture->format == outputPixelFormat) {
        for (int i = 0; i < frame.GetPlaneCount(); ++i)
            av_image_copy_plane(frame.GetPlaneData(i), frame.GetPlaneLineSize(i), picture->data[i],
                                picture->linesize[i], frame.GetPlaneRowBytes(i),
                                frame.GetPlaneRows(i));
        return true;
    }

    if (!target || !PrepareScaler(picture, outputPixelFormat))
        return false;
    av_frame_unref(target.get());
    target->format = outputPixelFormat;
    target->width = picture->width;
    target->height = picture->height;
    for (int i = 0; i < frame.GetPlaneCount(); ++i) {
        target->data[i] = frame.GetPlaneData(i);
        target->linesize[i] = frame.GetPlaneLineSize(i);
    }
    target->buf[0] = av_buffer_create(frame.GetPlaneData(0), size_t(frame.byteSize), KeepMemory,
                                      nullptr, 0);
    if (!target->buf[0])
        return false;
    const int rc = sws_scale_frame(scaler.get(), target.get(), picture);
    av_frame_unref(target.get());
    return rc >= 0;
}
