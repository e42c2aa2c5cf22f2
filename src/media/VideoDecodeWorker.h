#pragma once

#include "media/FfmpegPtr.h"
#include "media/PictureConverter.h"
#include "media/VideoFrame.h"

#include <QObject>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

struct VideoStreamInfo;

// Media time (µs) of the end of a packet stamped pts lasting durationTicks
// (0: one frame duration): where a picture that the codec gives out of its
// drain without a stamp of its own starts, when the codec held it back
// behind the pictures of the packets sent after it (a B-frame stream in a
// container that stamps only its B-frames, such as AVI).
double PacketEndMediaTime(int64_t pts, int64_t durationTicks, double tickUs, double frameDuration,
                          int64_t startTime);

// One packet's work, filled by the VideoDecoder before each packet and read
// back by it when the worker reports. Lives on the decoder's thread.
struct VideoDecodeTask
{
    VideoStreamInfo* streamInfo = nullptr;
    AVCodecContext* codecContext = nullptr;
    double streamTickUs = 0.0; // microseconds per time-base tick
    int outputPixelFormat = AV_PIX_FMT_RGB24;
    int pixelLayout = 0;
    bool isExr = false;
    int packetId = 0;
    int64_t seekTarget = 0;
    // Pictures starting more than this many frame durations before the seek
    // target are decoded but not converted: 24 for a seek, more for a
    // backward chunk of a long GOP when memory allows.
    double convertFrames = 24.0;
    // Pictures starting after this are decoded but not converted: a backward
    // chunk drops them anyway. The largest int64 forwards.
    int64_t convertUntil = std::numeric_limits<int64_t>::max();
    // Media time of the last picture received: the decoder passes its newest
    // time in and reads it back.
    int64_t lastFrameTime = 0;
    // The latest presentation stamp among the packets sent to the codec
    // since it was last flushed (AV_NOPTS_VALUE: none yet) and that packet's
    // duration in ticks (0: unknown): a picture drained without a stamp of
    // its own is shown after it. The decoder passes both in, reads them back
    // and resets them on every seek.
    int64_t newestPacketPts = AV_NOPTS_VALUE;
    int64_t newestPacketDuration = 0;
    // Pictures received so far: the decoder passes its count in and reads it
    // back.
    int64_t pictureCount = 0;
    // Pictures received from countFrom to convertUntil: the decoder passes
    // its count in and reads it back.
    int64_t countFrom = std::numeric_limits<int64_t>::max();
    int64_t countedPictures = 0;
    // Media time of the first picture the codec gave since the decoder last
    // seeked (the largest int64 until one arrives); the decoder resets it.
    int64_t firstPictureTime = std::numeric_limits<int64_t>::max();
    // Backwards, chunks joined without flushing the codec (the next older
    // chunk's packets fed right after the newer one's): while priorChunk is
    // set, the pictures coming out still belong to the newer chunk and are
    // converted by its target and limit (priorSeekTarget, priorConvertUntil).
    // The first picture not later than the one before it (previousTime,
    // passed in and read back) begins this packet's chunk: priorChunk is
    // cleared and joinedAt is the number of frames made before it (-1: no
    // such switch in this packet).
    bool priorChunk = false;
    int64_t priorSeekTarget = 0;
    int64_t priorConvertUntil = std::numeric_limits<int64_t>::max();
    int64_t previousTime = std::numeric_limits<int64_t>::min();
    int joinedAt = -1;
    // Frames made for this packet in decode order; a null entry marks the end
    // of the stream. Emptied by the decoder.
    std::vector<VideoFramePtr> frames;
};

// Decodes one packet at a time for a VideoDecoder: sends it to the codec,
// receives every picture the codec gives back, stamps each with its media
// time, converts it into the decoder's pixel layout straight into a new
// VideoFrame and reports back. Without converting it also serves the scan for
// a stream's first and last frame time.
//
// Threads: lives and works on its decoder's thread; its signals reach the
// decoder's slots directly.
class VideoDecodeWorker : public QObject
{
    Q_OBJECT

public:
    VideoDecodeWorker(int id, bool isExport, QObject* parent = nullptr);
    ~VideoDecodeWorker() override;

    int GetId() const { return id; }
    AVPacket* GetPacket() const { return packet.get(); }
    VideoDecodeTask* GetTask() const { return task.get(); }

    // Reads packets of the task's stream until one picture decodes and stores
    // the stream's first frame time in *startTime (only while it is negative).
    bool ScanFirstFrameTime(int64_t* startTime, AVFormatContext* input);
    // Reads to the end and stores the end of the last picture in *endTime;
    // false (and -1) when no picture decoded from the current position.
    bool ScanLastFrameEnd(int64_t* endTime, AVFormatContext* input);
    // What the last ScanLastFrameEnd based its end on, whatever the stream's
    // start: the last picture's own timestamp (AV_NOPTS_VALUE when none
    // had one) and how many pictures without one followed it. When the
    // stamp is a packet's whose end timed a drained picture
    // (PacketEndMediaTime), StampIsPacketEnd and StampDuration say so.
    int64_t LastStampedPts() const { return lastStampedPts; }
    int PicturesAfterStamp() const { return picturesAfterStamp; }
    bool StampIsPacketEnd() const { return stampIsPacketEnd; }
    int64_t StampDuration() const { return stampDuration; }

signals:
    // A picture was received (or the packet needs no more work): the task's
    // lastFrameTime is current.
    void PacketProcessingCompleted(int id);
    // The packet is done; the task's frames are ready.
    void DecodingCompleted(int id);

public slots:
    // Decodes and converts the packet in the buffer; ignores other ids.
    void Decode(int requestId);

private:
    enum class Mode { Normal, FindFirst, FindLast };

    int SendReceive(const AVPacket* pkt, bool* gotPicture);
    bool ProcessPacket(Mode mode);
    bool ReadStreamPacket(AVFormatContext* input);
    void ConvertPicture(int64_t time);

    const int id;
    const bool isExport;
    AvPacketPtr packet;
    AvFramePtr frame;
    PictureConverter converter;
    std::unique_ptr<VideoDecodeTask> task;
    bool endOfStream = false;
    bool packetSent = false; // the current packet has reached the codec
    bool pictureHasTimestamp = false; // the last picture received carried one
    int64_t lastStampedPts = 0;       // ScanLastFrameEnd: see LastStampedPts
    int picturesAfterStamp = 0;
    bool stampIsPacketEnd = false;
    int64_t stampDuration = 0;
};
