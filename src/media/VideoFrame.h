#pragma once

#include "media/SharedValue.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <memory>

class Timeline;
struct VideoStreamInfo;

// The pixel layouts a decoded picture is converted to.
enum class PixelLayout : int {
    Rgb24 = 0,     // one packed plane, 3 bytes per pixel
    Rgba = 1,      // one packed plane, 4 bytes per pixel
    Yuv420P = 2,   // Y, U, V, 8 bits, chroma at half width and half height
    Yuv420P16 = 3, // Y, U, V, 16 bits little-endian, chroma halved both ways
    Yuv422P16 = 4, // Y, U, V, 16 bits, chroma at half width, full height
    Yuv444P16 = 5, // Y, U, V, 16 bits, chroma at full size
    // Linear-light pictures for the OpenGL renderer, whose shader encodes
    // them: 8 bits would lose the shadows before the encoding lifts them.
    Rgb48 = 6,     // one packed plane, 16-bit RGB little-endian, 6 bytes per pixel
    Rgba64 = 7,    // one packed plane, 16-bit RGBA little-endian, 8 bytes per pixel
};
inline constexpr int pixelLayoutCount = 8;

// What a layout looks like in memory.
struct PixelLayoutInfo
{
    int avPixelFormat;         // FFmpeg pixel format (AVPixelFormat)
    int planeCount;            // 1 packed or 3 planar
    int bytesPerSample;        // 1 or 2
    int samplesPerPixel;       // of plane 0: 3 (RGB), 4 (RGBA) or 1 (planar)
    int chromaShiftW;          // log2 of the chroma subsampling
    int chromaShiftH;
    QImage::Format imageFormat; // Format_Invalid: no image view (Rgb48)
};

// nullptr for a value that is not a layout.
const PixelLayoutInfo* GetPixelLayoutInfo(int pixelLayout);

// Sizes of one picture's planes in a layout. Chroma sizes are rounded up, so a
// picture of odd width or height keeps its last chroma column and row (a
// 321 x 241 4:2:0 picture has 161 x 121 chroma samples, as FFmpeg counts).
struct PlaneGeometry
{
    int planeCount = 0;
    std::array<int, 3> lineSizes{};  // bytes from one row to the next
    std::array<int, 3> rowBytes{};   // bytes of picture in a row (no padding)
    std::array<int, 3> rows{};       // rows of the plane
    int64_t TotalBytes() const;      // sum of lineSize x rows
};

// packed: rows without padding (the raw video an export writes). Otherwise
// rows are padded the way the renderer uploads them: planar luma rows to a
// multiple of 8 samples, packed RGB rows to a multiple of 4 bytes.
// An unknown layout or a size below 1 gives planeCount 0.
PlaneGeometry MakePlaneGeometry(int pixelLayout, int width, int height, bool packed);

// One decoded picture, held in one of the layouts, with its times.
//
// Built on a decode thread, stamped there (and by the decode loop when it is
// cached), then only read by every other holder: no lock guards a frame.
// Always held in std::shared_ptr and never copied.
class VideoFrame
{
public:
    // Copies a converted picture (planeData with lineSizes, width x height
    // samples) into the frame's own memory. A null planeData makes an empty
    // frame: a 1 x 1 black picture, isEmpty set, endTime the largest int64.
    VideoFrame(const uint8_t* const planeData[3], const int lineSizes[3], int width, int height,
               int pixelLayout, int64_t startTime, const VideoStreamInfo* streamInfo,
               bool keepContiguousCopy);
    // Allocates the picture's memory without filling it, so a converter can
    // write straight into the frame (GetPlaneData / GetPlaneLineSize). When
    // the memory cannot be had the frame is empty (isEmpty set).
    VideoFrame(int width, int height, int pixelLayout, int64_t startTime,
               const VideoStreamInfo* streamInfo, bool keepContiguousCopy);
    ~VideoFrame();

    VideoFrame(const VideoFrame&) = delete;
    VideoFrame& operator=(const VideoFrame&) = delete;

    // The picture wherever the frame keeps it (the plane copies, or the packed
    // copy of an export frame). Planes outside GetPlaneCount give null / 0.
    int GetPlaneCount() const { return geometry.planeCount; }
    uint8_t* GetPlaneData(int plane) const;
    int GetPlaneLineSize(int plane) const;
    int GetPlaneRowBytes(int plane) const;
    int GetPlaneRows(int plane) const;
    const PlaneGeometry& GetGeometry() const { return geometry; }

    // The frame's own copies of the picture planes (plane 0 only for packed
    // layouts); null where the layout has none or the frame keeps a packed
    // copy instead. The three pointers lie in one allocation.
    std::array<uint8_t*, 3> planeBuffers{};
    // Views onto planeBuffers (they do not own the bytes). Widths are counted
    // in samples of the image format and include the row padding; the
    // picture's own size is width x height.
    std::array<QImage, 3> planes;
    int pixelLayout = 0;
    char pictureType = 0; // 'I', 'P', 'B', ... from the codec; 0 until set
    // Media time (µs from the stream's first frame) until cached, then
    // timeline time (written by the decode loop on the decode thread).
    int64_t startTime = 0;
    // The cache may still extend the end times of the last cached picture on
    // the decode thread after it was handed to the GUI thread: atomic words.
    SharedValue<int64_t> endTime = 0;
    int64_t frameStartTime = -1; // frame-aligned timeline times, -1 until cached
    SharedValue<int64_t> frameEndTime = -1;
    int frame = -1;     // timeline frame number, -1 until cached
    int lastFrame = -1; // last timeline frame the picture covers, -1 until cached
    Timeline* timeline = nullptr; // the timeline whose cache holds the frame
    const VideoStreamInfo* streamInfo = nullptr; // record decoded from; not owned
    bool isEmpty = false;   // no picture
    bool isMissing = false; // stands for a missing or unreadable image file
    uint8_t* contiguousData = nullptr; // packed copy for export, else null
    int64_t byteSize = 0;              // picture bytes held
    // The picture's own size in pixels (it may differ from the stream
    // record's when a stream changes size midway); 0 for an empty frame.
    int width = 0;
    int height = 0;

private:
    void MakeEmpty();
    bool Allocate(int width, int height, int pixelLayout, bool keepContiguousCopy);
    void MakeImages();
    void SetEndTime();

    PlaneGeometry geometry;
    uint8_t* memory = nullptr; // the one allocation behind planeBuffers or contiguousData
};

using VideoFramePtr = std::shared_ptr<VideoFrame>;
