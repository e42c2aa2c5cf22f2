#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <array>
#include <cstddef>
#include <mutex>

struct AVBufferPool;

// The video codec's picture buffers, laid out as FFmpeg's
// default buffers are (the same line sizes and padding, every plane starting
// on a 64-byte boundary), but all planes of a picture in one buffer carved
// from the picture slabs (PictureSlabs). The buffers are recycled as the
// default ones are, in a pool per picture layout.
//
// Pictures smaller than kMinBytes (thumbnails), and those whose layout this
// does not make (hardware pictures, palettes, bitstream formats, a codec that
// does not take buffers from outside), go to avcodec_default_get_buffer2.
// A 720p picture is far above kMinBytes: left to the default buffers, it came
// from the heap of the codec thread that made it, and that heap kept it after
// the picture went.
//
// Threads: GetBuffer runs on the codec's threads (frame threads call it at
// once); Release on the decoder's thread with the codec closed. The mutex
// guards the layout and the pool.
class CodecFramePool
{
public:
    static constexpr std::size_t kMinBytes = 256u << 10;

    CodecFramePool() = default;
    ~CodecFramePool();
    CodecFramePool(const CodecFramePool&) = delete;
    CodecFramePool& operator=(const CodecFramePool&) = delete;

    // A get_buffer2 implementation for context's pictures.
    int GetBuffer(AVCodecContext* context, AVFrame* frame, int flags);
    // Drops the pool; buffers still held go when their last reference does.
    void Release();

private:
    // The picture layout the pool is made for.
    struct Layout
    {
        int width = 0;
        int height = 0;
        int format = -1;
        int codecFormat = -1; // the context's own, which its alignment depends on
        std::array<int, 4> lineSizes{};
        std::array<std::size_t, 4> offsets{};
        int planes = 0;
        std::size_t bytes = 0; // 0: not one this pool makes
    };
    static Layout MakeLayout(AVCodecContext* context, const AVFrame* frame);

    std::mutex mutex;
    Layout layout;
    AVBufferPool* pool = nullptr;
};
