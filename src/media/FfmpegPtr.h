#pragma once

// RAII owners for FFmpeg handles. Every FFmpeg object the program creates is
// held in one of these, so no error path can leak or double-free it.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace ffptr {

struct FormatContextDeleter {
    void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct FrameDeleter {
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsDeleter {
    void operator()(SwsContext* p) const { sws_freeContext(p); }
};
struct SwrDeleter {
    void operator()(SwrContext* p) const { swr_free(&p); }
};

} // namespace ffptr

using FormatContextPtr = std::unique_ptr<AVFormatContext, ffptr::FormatContextDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, ffptr::CodecContextDeleter>;
using AvFramePtr = std::unique_ptr<AVFrame, ffptr::FrameDeleter>;
using AvPacketPtr = std::unique_ptr<AVPacket, ffptr::PacketDeleter>;
using SwsContextPtr = std::unique_ptr<SwsContext, ffptr::SwsDeleter>;
using SwrContextPtr = std::unique_ptr<SwrContext, ffptr::SwrDeleter>;

inline AvFramePtr MakeAvFrame() { return AvFramePtr(av_frame_alloc()); }
inline AvPacketPtr MakeAvPacket() { return AvPacketPtr(av_packet_alloc()); }
