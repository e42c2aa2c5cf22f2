#pragma once

#include "media/VideoDecoder.h"
#include "media/VideoFrame.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

class Source;
struct VideoStreamInfo;

// One movie file opened the way the player opens it: a Source probed by
// AvParser, then a VideoDecoder with its inline worker on stream 0. Frames the
// decoder emits are queued for the command to take.
class BenchVideo
{
public:
    BenchVideo();
    ~BenchVideo();

    // Prints the reason to standard error and returns false on failure.
    bool Open(const QString& path);

    VideoDecoder& Decoder() { return *decoder; }
    const VideoStreamInfo& Info() const { return *decoder->GetStreamInfo(); }

    // Frames emitted since the last call, in emission order (null entries
    // mark the end of the stream).
    std::deque<VideoFramePtr> TakeFrames();

    // The frame a picture stands for: the frame its middle time falls in.
    int FrameIndex(const VideoFrame& frame) const;

    // Decodes the whole stream forwards from the start, or backwards from the
    // last frame, handing each frame with its index to onFrame once (a
    // backward chunk's repeated boundary frame is skipped). False when
    // decoding stalls (printed).
    bool DecodeAll(bool reverse, const std::function<void(const VideoFrame&, int)>& onFrame);
    // The same, handing out the shared frames (to keep them beyond the call).
    bool DecodeAllShared(bool reverse,
                         const std::function<void(const VideoFramePtr&, int)>& onFrame);
    int64_t FrameTime(int frameIndex) const;

private:
    std::unique_ptr<Source> source;
    std::unique_ptr<VideoDecoder> decoder;
    std::deque<VideoFramePtr> frames;
};

// md5 (lower-case hex) of the picture's planes in its layout, rows without
// padding: for layout 2 exactly the bytes of FFmpeg's rawvideo yuv420p frame.
QByteArray PictureMd5(const VideoFrame& frame);

// Peak resident memory of this process in MiB.
double PeakMemoryMiB();

// Processor time (user + system, all threads) used so far by this process,
// or by its finished child processes.
double CpuSeconds(bool children);

// Seconds the ffmpeg program ($LMV_BENCH_FFMPEG or "ffmpeg", all threads)
// takes to decode `input` (its input options and files) into the null muxer;
// negative on failure. With cpuSeconds, also its processor time.
double TimeFfmpegDecode(const QStringList& input, double* cpuSeconds = nullptr);

// Splits "[--reverse] FILE" arguments; false (usage printed) when malformed.
bool ParseReverseAndFile(const QStringList& args, const char* usage, bool* reverse, QString* file);
