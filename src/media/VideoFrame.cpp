/*
 * Computes the memory layout of a picture and builds frames that hold one in a single allocation.
 * Both constructors go through Allocate, which sizes the planes with MakePlaneGeometry, takes the
 * memory and then either marks it as one packed copy or splits it into plane pointers with image
 * views. If that fails, MakeEmpty turns the frame into a placeholder without planes. The accessors
 * read the same geometry later, so it has to keep describing the memory for as long as the frame
 * lives.
 */
#include "media/VideoFrame.h"

#include "media/PictureMemory.h"
#include "media/StreamInfo.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixfmt.h>
}

#include <cstring>
#include <limits>

namespace {

// Indexed directly by the PixelLayout value, so the rows must stay in the order of that enum.
constexpr PixelLayoutInfo kLayouts[pixelLayoutCount] = {
    {AV_PIX_FMT_RGB24, 1, 1, 3, 0, 0, QImage::Format_RGB888},
    {AV_PIX_FMT_RGBA, 1, 1, 4, 0, 0, QImage::Format_RGBA8888},
    {AV_PIX_FMT_YUV420P, 3, 1, 1, 1, 1, QImage::Format_Grayscale8},
    {AV_PIX_FMT_YUV420P16LE, 3, 2, 1, 1, 1, QImage::Format_Grayscale16},
    {AV_PIX_FMT_YUV422P16LE, 3, 2, 1, 1, 0, QImage::Format_Grayscale16},
    {AV_PIX_FMT_YUV444P16LE, 3, 2, 1, 0, 0, QImage::Format_Grayscale16},
    {AV_PIX_FMT_RGB48LE, 1, 2, 3, 0, 0, QImage::Format_Invalid}, // Qt has no 48-bit format
    {AV_PIX_FMT_RGBA64LE, 1, 2, 4, 0, 0, QImage::Format_RGBA64},
};

// Rounded-up shift: the number of chroma samples covering n luma samples.
int CeilShift(int n, int shift)
{
    // Shifting a negative number right rounds down, so negating twice rounds up: 241 with shift 1
    // gives -241 >> 1 = -121, hence 121.
    return -((-n) >> shift);
}

int RoundUp(int n, int multiple)
{
    return (n + multiple - 1) / multiple * multiple;
}

} // namespace

const PixelLayoutInfo* GetPixelLayoutInfo(int pixelLayout)
{
    if (pixelLayout < 0 || pixelLayout >= pixelLayoutCount)
        return nullptr;
    return &kLayouts[pixelLayout];
}

int64_t PlaneGeometry::TotalBytes() const
{
    // Summed in 64 bits: the largest Rgba64 picture allowed, 32768 x 32768 at 8 bytes per pixel,
    // takes about 8.6 billion bytes, more than an int holds.
    int64_t total = 0;
    for (int i = 0; i < planeCount; ++i)
        total += int64_t(lineSizes[i]) * rows[i];
    return total;
}

PlaneGeometry MakePlaneGeometry(int pixelLayout, int width, int height, bool packed)
{
    PlaneGeometry g;
    const PixelLayoutInfo* info = GetPixelLayoutInfo(pixelLayout);
    // Keep every plane well inside int: 16k x 16k is far above any stream.
    if (!info || width < 1 || height < 1 || width > 32768 || height > 32768)
        return g;
    g.planeCount = info->planeCount;
    if (info->planeCount == 1) {
        g.rowBytes[0] = width * info->samplesPerPixel * info->bytesPerSample;
        g.lineSizes[0] = packed ? g.rowBytes[0] : RoundUp(g.rowBytes[0], 4);
        g.rows[0] = height;
        return g;
    }
    // Chroma line sizes derive from the padded luma width, not from their own row bytes: a Yuv420P
    // picture 321 wide has luma lines of 328 bytes and chroma lines of 164, holding 161 bytes of
    // picture.
    const int paddedWidth = packed ? width : RoundUp(width, 8);
    for (int i = 0; i < 3; ++i) {
        const int shiftW = i == 0 ? 0 : info->chromaShiftW;
        const int shiftH = i == 0 ? 0 : info->chromaShiftH;
        g.rowBytes[i] = CeilShift(width, shiftW) * info->bytesPerSample;
        g.lineSizes[i] = CeilShift(paddedWidth, shiftW) * info->bytesPerSample;
        g.rows[i] = CeilShift(height, shiftH);
    }
    return g;
}

VideoFrame::VideoFrame(const uint8_t* const planeData[3], const int lineSizes[3], int width,
                       int height, int pixelLayout, int64_t startTime,
                       const VideoStreamInfo* streamInfo, bool keepContiguousCopy)
    : pixelLayout(pixelLayout), startTime(startTime), streamInfo(streamInfo)
{
    if (!planeData || !lineSizes || !Allocate(width, height, pixelLayout, keepContiguousCopy)) {
        MakeEmpty();
        return;
    }
    for (int i = 0; i < geometry.planeCount; ++i) {
        const int rowBytes = geometry.rowBytes[i];
        // One block copy is right only when neither side pads its rows; otherwise the padding
        // would shift every row after the first.
        if (lineSizes[i] == rowBytes && geometry.lineSizes[i] == rowBytes)
            std::memcpy(GetPlaneData(i), planeData[i], size_t(rowBytes) * geometry.rows[i]);
        else
            av_image_copy_plane(GetPlaneData(i), geometry.lineSizes[i], planeData[i],
                                lineSizes[i], rowBytes, geometry.rows[i]);
    }
    SetEndTime();
}

VideoFrame::VideoFrame(int width, int height, int pixelLayout, int64_t startTime,
                       const VideoStreamInfo* streamInfo, bool keepContiguousCopy)
    : pixelLayout(pixelLayout), startTime(startTime), streamInfo(streamInfo)
{
    if (!Allocate(width, height, pixelLayout, keepContiguousCopy)) {
        MakeEmpty();
        return;
    }
    SetEndTime();
}

VideoFrame::~VideoFrame()
{
    // The images point into memory without owning it, so they are dropped before it is freed.
    for (QImage& image : planes)
        image = QImage();
    FreePictureMemory(memory, byteSize);
}

bool VideoFrame::Allocate(int w, int h, int layout, bool keepContiguousCopy)
{
    // Only the 8-bit layouts are ever exported; the others keep planes.
    const bool packed = keepContiguousCopy && layout >= 0 && layout <= 2;
    geometry = MakePlaneGeometry(layout, w, h, packed);
    if (geometry.planeCount == 0)
        return false;
    const int64_t total = geometry.TotalBytes();
    memory = AllocPictureMemory(total);
    if (!memory) {
        geometry = PlaneGeometry();
        return false;
    }
    width = w;
    height = h;
    byteSize = total;
    uint8_t* p = memory;
    std::array<uint8_t*, 3> starts{};
    for (int i = 0; i < geometry.planeCount; ++i) {
        starts[i] = p;
        p += int64_t(geometry.lineSizes[i]) * geometry.rows[i];
    }
    if (packed) {
        // planeBuffers and planes stay null here; a set contiguousData is what makes GetPlaneData
        // compute its addresses from the start of the block.
        contiguousData = memory;
    } else {
        planeBuffers = starts;
        MakeImages();
    }
    return true;
}

void VideoFrame::MakeImages()
{
    const PixelLayoutInfo* info = GetPixelLayoutInfo(pixelLayout);
    if (info->imageFormat == QImage::Format_Invalid)
        return; // the planes stay null images
    for (int i = 0; i < geometry.planeCount; ++i) {
        const int stride = geometry.lineSizes[i];
        // The division drops bytes too few for a pixel: an Rgb24 row of 321 pixels is 963 bytes,
        // padded to 964, and 964 / 3 gives 321 again.
        const int imageWidth = stride / (info->bytesPerSample * info->samplesPerPixel);
        planes[i] = QImage(planeBuffers[i], imageWidth, geometry.rows[i], stride, info->imageFormat);
    }
}

// Called only while no picture memory is held. The black pixel belongs to its QImage, so
// GetPlaneData(0) still returns null.
void VideoFrame::MakeEmpty()
{
    geometry = PlaneGeometry();
    planeBuffers = {};
    contiguousData = nullptr;
    byteSize = 0;
    width = 0;
    height = 0;
    isEmpty = true;
    planes[0] = QImage(1, 1, QImage::Format_RGB888);
    planes[0].fill(Qt::black);
    endTime = std::numeric_limits<int64_t>::max();
}

// Without a stream record the end equals the start.
void VideoFrame::SetEndTime()
{
    // Truncated toward zero; image sequences (duration -1) get their end
    // times from the sequence decoder.
    endTime = startTime + static_cast<int64_t>(streamInfo ? streamInfo->frameDuration : 0.0);
}

uint8_t* VideoFrame::GetPlaneData(int plane) const
{
    if (plane < 0 || plane >= geometry.planeCount)
        return nullptr;
    if (!contiguousData)
        return planeBuffers[plane];
    uint8_t* p = contiguousData;
    // In a packed 321 x 241 Yuv420P picture, U starts at 321 x 241 = 77361 and V 161 x 121 bytes
    // later, at 96842.
    for (int i = 0; i < plane; ++i)
        p += int64_t(geometry.lineSizes[i]) * geometry.rows[i];
    return p;
}

int VideoFrame::GetPlaneLineSize(int plane) const
{
    return plane >= 0 && plane < geometry.planeCount ? geometry.lineSizes[plane] : 0;
}

// Copy this many bytes per row but advance by the line size; the constructor leaves the padding
// between them unwritten when it copies row by row.
int VideoFrame::GetPlaneRowBytes(int plane) const
{
    return plane >= 0 && plane < geometry.planeCount ? geometry.rowBytes[plane] : 0;
}

int VideoFrame::GetPlaneRows(int plane) const
{
    return plane >= 0 && plane < geometry.planeCount ? geometry.rows[plane] : 0;
}
