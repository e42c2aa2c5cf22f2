/*
 * Copies or converts a decoded picture into a VideoFrame of the same size. Convert works out the
 * source and output ranges, copies plane by plane when neither format nor range changes, and
 * otherwise has PrepareScaler supply a matching scaler. That scaler writes through a reusable
 * AVFrame pointed at the VideoFrame's planes for the length of one call. The scaler and the
 * settings it was built with stay in the object between pictures, so calls on one converter must
 * not overlap.
 */
#include "media/PictureConverter.h"

#include "media/StreamInfo.h"
#include "media/VideoFrame.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <QThread>

namespace {

// The frame owns its memory; the buffer reference only lends it to swscale.
void KeepMemory(void*, uint8_t*) {}

// Below this many pixels the hand-over to slice threads costs more than it
// saves.
constexpr int64_t kThreadedPixels = 1280 * 720;

// Asks for three components so that grey formats, which carry no chroma, are not taken for YUV. A
// format without a descriptor counts as not YUV.
bool IsYuvFormat(int format)
{
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(format));
    return desc && !(desc->flags & AV_PIX_FMT_FLAG_RGB) && desc->nb_components >= 3;
}

} // namespace

int ViewerColourMatrix(const VideoStreamInfo* info)
{
    // BT.709 is tested first, so it wins if a record has both flags set.
    if (info && info->isBt709)
        return SWS_CS_ITU709;
    if (info && info->isBt2020)
        return SWS_CS_BT2020;
    return SWS_CS_ITU601;
}

bool IsFullRangePicture(const AVFrame* picture)
{
    // The yuvj formats mean full range by themselves, whatever color_range says. For other formats
    // an unspecified range counts as video range.
    switch (picture->format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P: return true;
    default: return picture->color_range == AVCOL_RANGE_JPEG;
    }
}

bool IsFullRangeName(const QString& range)
{
    return range == QLatin1String("pc") || range == QLatin1String("jpeg")
           || range == QLatin1String("full");
}

PictureConverter::PictureConverter() : target(MakeAvFrame()) {}

PictureConverter::~PictureConverter() = default;

int PictureConverter::ScalerFlags()
{
    return SWS_BILINEAR | SWS_FULL_CHR_H_INT | SWS_ACCURATE_RND;
}

int PictureConverter::ScalerThreads(int width, int height)
{
    // The product is taken in 64 bits so large sizes cannot overflow. A 1280x720 picture is
    // exactly at the limit and already gets threads; the count stays between 1 and 16.
    if (int64_t(width) * height < kThreadedPixels)
        return 1;
    return qBound(1, QThread::idealThreadCount(), 16);
}

// Leaves in scaler a context that fits all seven settings, reusing the present one when none has
// changed. Returns false with scaler empty when a context cannot be allocated or initialised, so
// the next call starts again instead of matching stale settings.
bool PictureConverter::PrepareScaler(const AVFrame* picture, int outputPixelFormat, int matrix,
                                     bool fullRange, bool fullRangeOut)
{
    if (scaler && srcWidth == picture->width && srcHeight == picture->height
        && srcFormat == picture->format && dstFormat == outputPixelFormat && srcMatrix == matrix
        && srcFullRange == fullRange && dstFullRange == fullRangeOut)
        return true;
    scaler.reset(sws_alloc_context());
    if (!scaler)
        return false;
    SwsContext* s = scaler.get();
    av_opt_set_int(s, "srcw", picture->width, 0);
    av_opt_set_int(s, "srch", picture->height, 0);
    av_opt_set_int(s, "src_format", picture->format, 0);
    // Output size equals input size: only format and colour change, nothing is resized.
    av_opt_set_int(s, "dstw", picture->width, 0);
    av_opt_set_int(s, "dsth", picture->height, 0);
    av_opt_set_int(s, "dst_format", outputPixelFormat, 0);
    av_opt_set_int(s, "sws_flags", ScalerFlags(), 0);
    av_opt_set_int(s, "threads", ScalerThreads(picture->width, picture->height), 0);
    // The ranges must be known when the scaler is built: a same-format copy
    // chosen at init time would ignore a later range change.
    const bool yuvSource = IsYuvFormat(picture->format);
    const bool yuvTarget = IsYuvFormat(outputPixelFormat);
    if (yuvSource)
        av_opt_set_int(s, "src_range", fullRange ? 1 : 0, 0);
    if (yuvSource && yuvTarget)
        av_opt_set_int(s, "dst_range", fullRangeOut ? 1 : 0, 0);
    if (sws_init_context(s, nullptr, nullptr) < 0) {
        scaler.reset();
        return false;
    }
    // This has to follow sws_init_context and repeats the ranges, because the call that sets the
    // matrix takes them too. For YUV output both sides get the same coefficients, so only range
    // and layout change; for RGB output the scaler's own output table and range are put back as
    // read.
    if (yuvSource) {
        // swscale reads YUV as BT.601 in video range unless told otherwise.
        int* invTable = nullptr;
        int* table = nullptr;
        int srcRange = 0;
        int dstRange = 0;
        int brightness = 0;
        int contrast = 0;
        int saturation = 0;
        if (sws_getColorspaceDetails(s, &invTable, &srcRange, &table, &dstRange, &brightness,
                                     &contrast, &saturation)
            >= 0) {
            const int* coefficients = sws_getCoefficients(matrix);
            sws_setColorspaceDetails(s, coefficients, fullRange ? 1 : 0,
                                     yuvTarget ? coefficients : table,
                                     yuvTarget ? (fullRangeOut ? 1 : 0) : dstRange,
                                     brightness, contrast, saturation);
        }
    }
    // Recorded only once the scaler is ready, so the comparison at the top always describes the
    // context that is held.
    srcWidth = picture->width;
    srcHeight = picture->height;
    srcFormat = picture->format;
    dstFormat = outputPixelFormat;
    srcMatrix = matrix;
    srcFullRange = fullRange;
    dstFullRange = fullRangeOut;
    return true;
}

// The frame's layout must already be that of outputPixelFormat: plane count, row sizes and
// pointers are taken from the frame, and only width and height are checked here.
bool PictureConverter::Convert(const AVFrame* picture, int outputPixelFormat, VideoFrame& frame)
{
    if (!picture || frame.isEmpty || frame.width != picture->width
        || frame.height != picture->height)
        return false;

    const bool yuvSource = IsYuvFormat(picture->format);
    const bool fullRange = yuvSource && IsFullRangePicture(picture);
    // An export frame's YUV keeps the range the export names to the encoder
    // (its stream record's); the viewer's is always video range.
    const bool fullRangeOut = yuvSource && IsYuvFormat(outputPixelFormat) && frame.contiguousData
                              && frame.streamInfo && IsFullRangeName(frame.streamInfo->colorRange);
    // A yuv420p picture tagged full range, bound for a yuv420p viewer frame, has equal formats but
    // differing ranges, so it goes through the scaler instead of the plain copy.
    const bool changesRange = yuvSource && IsYuvFormat(outputPixelFormat) && fullRange != fullRangeOut;
    if (picture->format == outputPixelFormat && !changesRange) {
        for (int i = 0; i < frame.GetPlaneCount(); ++i)
            av_image_copy_plane(frame.GetPlaneData(i), frame.GetPlaneLineSize(i), picture->data[i],
                                picture->linesize[i], frame.GetPlaneRowBytes(i),
                                frame.GetPlaneRows(i));
        return true;
    }

    if (!target
        || !PrepareScaler(picture, outputPixelFormat, ViewerColourMatrix(frame.streamInfo),
                          fullRange, fullRangeOut))
        return false;
    // Clears whatever an earlier call left in the reused wrapper before it is pointed at this
    // frame's planes.
    av_frame_unref(target.get());
    target->format = outputPixelFormat;
    target->width = picture->width;
    target->height = picture->height;
    for (int i = 0; i < frame.GetPlaneCount(); ++i) {
        target->data[i] = frame.GetPlaneData(i);
        target->linesize[i] = frame.GetPlaneLineSize(i);
    }
    // swscale allocates output of its own for a destination without a buffer reference, and the
    // pixels would then miss the VideoFrame. The reference starts at plane 0 and spans byteSize;
    // its free callback does nothing, so dropping it leaves the frame's memory alone.
    target->buf[0] = av_buffer_create(frame.GetPlaneData(0), size_t(frame.byteSize), KeepMemory,
                                      nullptr, 0);
    if (!target->buf[0])
        return false;
    const int rc = sws_scale_frame(scaler.get(), target.get(), picture);
    // Done on success and failure alike, so the wrapper holds no pointers into the caller's frame
    // after the return.
    av_frame_unref(target.get());
    return rc >= 0;
}
