/*
 * Hands a video codec the memory for each picture, carved as one block from the shared slabs with
 * all planes inside it. GetBuffer compares the picture with the cached layout and, on a change,
 * has MakeLayout compute line sizes and plane offsets and starts a new buffer pool. The pool calls
 * AllocCarved when it has no spare block, and FreeCarved when a block is finally given up. Layout
 * and pool change together under one mutex; whatever yields no pooled buffer goes to FFmpeg's
 * default allocator.
 */
#include "media/CodecFramePool.h"

#include "media/PictureSlabs.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <climits>
#include <cstdint>

namespace {

// Plane starts and the padding after each plane, as FFmpeg's own buffers
// have them (16 bytes plus its widest stride alignment, 64).
constexpr std::size_t kPlaneAlign = 64;
constexpr std::size_t kPlanePadding = 16 + kPlaneAlign - 1;

constexpr std::size_t AlignUp(std::size_t value, std::size_t step)
{
    return (value + step - 1) / step * step;
}

// The opaque pointer carries the block's byte count, not an address: the slabs need the size to
// take a block back.
void FreeCarved(void* opaque, uint8_t* data)
{
    PictureSlabs::Shared().Free(data, reinterpret_cast<std::uintptr_t>(opaque));
}

AVBufferRef* AllocCarved(void* /*opaque*/, size_t bytes)
{
    uint8_t* memory = PictureSlabs::Shared().Allocate(bytes);
    if (!memory)
        return nullptr;
    AVBufferRef* buffer = av_buffer_create(memory, bytes, FreeCarved,
                                           reinterpret_cast<void*>(std::uintptr_t(bytes)), 0);
    // A failed av_buffer_create does not take ownership of the memory, so it is given back here.
    if (!buffer)
        PictureSlabs::Shared().Free(memory, bytes);
    return buffer;
}

} // namespace

CodecFramePool::~CodecFramePool()
{
    Release();
}

void CodecFramePool::Release()
{
    std::lock_guard lock(mutex);
    av_buffer_pool_uninit(&pool);
    layout = Layout{};
}

// The line sizes FFmpeg's default buffers get: the codec's aligned size,
// widened until every line is a multiple of the codec's stride alignment.
CodecFramePool::Layout CodecFramePool::MakeLayout(AVCodecContext* context, const AVFrame* frame)
{
    // The byte count is set last, so every early return leaves it 0 with the key fields filled in:
    // the same picture then matches the cached layout and is not worked out again.
    Layout made;
    made.width = frame->width;
    made.height = frame->height;
    made.format = frame->format;
    made.codecFormat = context->pix_fmt;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    if (!desc || frame->format != context->pix_fmt || frame->width <= 0 || frame->height <= 0
        || (desc->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM))
        || av_image_check_size(frame->width, frame->height, 0, nullptr) < 0)
        return made;

    int width = frame->width;
    int height = frame->height;
    int strideAlign[AV_NUM_DATA_POINTERS] = {};
    avcodec_align_dimensions2(context, &width, &height, strideAlign);
    int lineSizes[4] = {};
    for (;;) {
        if (av_image_fill_linesizes(lineSizes, AVPixelFormat(frame->format), width) < 0)
            return made;
        bool unaligned = false;
        for (int i = 0; i < 4; ++i)
            unaligned |= strideAlign[i] > 0 && lineSizes[i] % strideAlign[i] != 0;
        if (!unaligned)
            break;
        if (width > INT_MAX / 2)
            return made;
        // Adds the lowest set bit, so each pass gains at least one factor of two: 1928 becomes
        // 1936, 1952, then 1984, a multiple of 64.
        width += width & ~(width - 1); // the next power of two it is a multiple of
    }
    for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i)
        if (strideAlign[i] > int(kPlaneAlign))
            return made;
    ptrdiff_t lines[4] = {lineSizes[0], lineSizes[1], lineSizes[2], lineSizes[3]};
    size_t planeBytes[4] = {};
    if (av_image_fill_plane_sizes(planeBytes, AVPixelFormat(frame->format), height, lines) < 0)
        return made;

    std::size_t total = 0;
    for (int i = 0; i < 4 && planeBytes[i] > 0; ++i) {
        if (planeBytes[i] > std::size_t(INT_MAX))
            return made;
        made.lineSizes[i] = lineSizes[i];
        made.offsets[i] = total;
        made.planes = i + 1;
        // A plane of 921600 bytes plus 79 of padding ends at 921679, so the next one starts at
        // 921728.
        total = AlignUp(total + planeBytes[i] + kPlanePadding, kPlaneAlign);
    }
    if (made.planes > 0)
        made.bytes = total;
    return made;
}

int CodecFramePool::GetBuffer(AVCodecContext* context, AVFrame* frame, int flags)
{
    if (!(context->codec->capabilities & AV_CODEC_CAP_DR1) || context->hw_frames_ctx)
        return avcodec_default_get_buffer2(context, frame, flags);

    AVBufferRef* buffer = nullptr;
    Layout used;
    {
        std::lock_guard lock(mutex);
        if (layout.width != frame->width || layout.height != frame->height
            || layout.format != frame->format || layout.codecFormat != context->pix_fmt) {
            // Also nulls the pool, so a layout too small or refused leaves none behind; pictures
            // still held from the old pool stay valid.
            av_buffer_pool_uninit(&pool);
            layout = MakeLayout(context, frame);
            if (layout.bytes >= kMinBytes)
                pool = av_buffer_pool_init2(layout.bytes, nullptr, AllocCarved, nullptr);
        }
        if (pool)
            buffer = av_buffer_pool_get(pool);
        // Copied under the lock, as another frame thread may replace the layout before the offsets
        // are used below.
        used = layout;
    }
    if (!buffer)
        return avcodec_default_get_buffer2(context, frame, flags);

    // One reference covers all planes, so dropping it returns the whole picture to the pool.
    frame->buf[0] = buffer;
    for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
        frame->data[i] = i < used.planes ? buffer->data + used.offsets[i] : nullptr;
        frame->linesize[i] = i < used.planes ? used.lineSizes[i] : 0;
    }
    frame->extended_data = frame->data;
    return 0;
}
