#pragma once

// Hides the few FFmpeg API differences between the 5.1 libraries we build
// against on Debian 12 and the 6.1 libraries of newer systems, so decoding
// code is written once. Keyed on the libraries' own version macros.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/version.h>
}

#include <cstddef>
#include <cstdint>

// FFmpeg 6.1 moved stream side data into codecpar (lavc 60.31 / lavf 60.15).
#define LMV_FF_CODECPAR_SIDE_DATA (LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 29, 100))
// AVFrame::duration exists from lavu 57.30 (FFmpeg 6.0); pkt_duration before.
#define LMV_FF_FRAME_DURATION (LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 30, 100))
// AV_FRAME_FLAG_KEY / _INTERLACED from lavu 58.7 (FFmpeg 6.1).
#define LMV_FF_FRAME_FLAGS (LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 7, 100))

namespace ffcompat {

// Side data of a stream (e.g. AV_PKT_DATA_DISPLAYMATRIX); nullptr when absent.
inline const uint8_t* StreamSideData(const AVStream* st, AVPacketSideDataType type,
                                     size_t* size = nullptr)
{
#if LMV_FF_CODECPAR_SIDE_DATA
    const AVPacketSideData* sd = av_packet_side_data_get(
        st->codecpar->coded_side_data, st->codecpar->nb_coded_side_data, type);
    if (!sd)
        return nullptr;
    if (size)
        *size = sd->size;
    return sd->data;
#else
    size_t n = 0;
    const uint8_t* data = av_stream_get_side_data(st, type, &n);
    if (size)
        *size = n;
    return data;
#endif
}

// Duration of a decoded frame in stream time base units (0 when unknown).
inline int64_t FrameDuration(const AVFrame* f)
{
#if LMV_FF_FRAME_DURATION
    return f->duration;
#else
    return f->pkt_duration;
#endif
}

inline bool FrameIsKey(const AVFrame* f)
{
#if LMV_FF_FRAME_FLAGS
    return (f->flags & AV_FRAME_FLAG_KEY) != 0;
#else
    return f->key_frame != 0;
#endif
}

inline bool FrameIsInterlaced(const AVFrame* f)
{
#if LMV_FF_FRAME_FLAGS
    return (f->flags & AV_FRAME_FLAG_INTERLACED) != 0;
#else
    return f->interlaced_frame != 0;
#endif
}

// Says that the context's own get_buffer2 may be called from the codec's
// frame threads (libavcodec before 60 asks; later ones assume it).
inline void MarkCallbacksThreadSafe(AVCodecContext* context)
{
#if FF_API_THREAD_SAFE_CALLBACKS
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    context->thread_safe_callbacks = 1;
#pragma GCC diagnostic pop
#else
    (void)context;
#endif
}

} // namespace ffcompat
