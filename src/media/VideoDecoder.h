#pragma once

#include "media/AvDecoderBase.h"
#include "media/VideoFrame.h"

#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <utility>

class VideoDecodeWorker;
struct VideoDecodeTask;
struct VideoStreamInfo;

// Reads the packets of one video stream of one file and turns them into
// VideoFrames in display order, forwards or backwards, from any seek point.
// A VideoDecodeWorker decodes and converts each packet; the decoder reads the
// packets, hands them out, puts the finished frames in order and emits them.
//
// Forwards, a seek to T lands at the key frame at or before T - 2 frame
// durations and frames from T - 26 frame durations on are delivered (earlier
// ones are decoded but not converted). Backwards, each step delivers one frame,
// newest first, from a chunk: the stretch of up to 24 frame durations before
// the last delivered frame, decoded forwards once and kept in memory; the
// boundary frame of each chunk is delivered twice.
//
// Threads: the decoder and its inline worker live on the thread that created
// them (a decode worker's, an image-sequence pool thread, or the parse
// thread for the scans); all connections between them are direct and no lock
// is taken. The decode loop calls Seek, SetForward and AbortDecode on the same
// thread, between steps or from event processing during a backward step.
class VideoDecoder : public AvDecoderBase
{
    Q_OBJECT

public:
    explicit VideoDecoder(bool isExport, QObject* parent = nullptr);
    ~VideoDecoder() override;

    // Creates worker 0 on the calling thread; call once after construction.
    void UseInlineWorker();

    // Opens the stream and, when its start time is not known yet, scans the
    // stream's first and last frame times into its record.
    bool Open(Source* source, int fileIndex, int streamIndex) override;
    bool OpenStream(int fileIndex, int streamIndex) override;
    void CloseVideoCodec() override;

    // The direction of the next steps. Intra-only codecs switch between
    // frame threads (forwards: throughput) and slice threads (backwards: no
    // picture held back per chunk); the caller seeks after changing it.
    void SetForward(bool isForward);
    bool IsForward() const { return forward; }
    // One step in the current direction.
    DecodeStatus DecodeNext();
    // Stops a running backward step early (it then returns Ok, delivering
    // nothing).
    void AbortDecode() { busy = false; }
    // Positions before time (µs of media time); see the class comment. The
    // largest int64 positions at the last key frame.
    void Seek(int64_t time);
    // Memory a backward chunk may hold in pictures: a GOP longer than 24
    // frames is decoded in fewer, longer chunks when it allows. A quarter of
    // the cacheSize setting unless set.
    void SetBackwardChunkBytes(int64_t bytes);
    int GetBusyWorkerCount() const { return int(busyWorkers.size()); }
    void Shutdown();

    // The record of the open stream (null when closed) and the output choice.
    const VideoStreamInfo* GetStreamInfo() const { return streamInfo; }
    int GetOutputPixelFormat() const { return outputPixelFormat; }
    int GetPixelLayout() const { return pixelLayout; }
    int64_t GetSeekTarget() const { return seekTarget; }

    // Fills in the start and end times of every video stream of file 0 of a
    // source whose start time is not known yet. Nothing for image sequences.
    // With endScanThreads the last stretch of an H.264 stream that starts at
    // an IDR picture is decoded with frame threads (for a few probes at
    // once, such as a launch's files; many at once each keep one).
    static void ScanVideoStartTimes(Source* source, bool endScanThreads = false);

signals:
    void DecodePacketRequested(int id);
    // Asks the decode loop to process its thread's events during a long
    // backward step.
    void ProcessEventsRequested();
    // One finished frame, or null for the end of the stream.
    void VideoFrameDecoded(std::shared_ptr<VideoFrame> frame);

private slots:
    void OnPacketProcessingCompleted(int id);
    void OnDecodingTaskCompleted(int id);

private:
    struct PendingFrame
    {
        int packetId;
        VideoFramePtr frame;
    };

    void ChooseOutputFormat();
    void SizeBackwardChunks();
    void ApplyThreading();
    DecodeStatus DecodeForward();
    DecodeStatus DecodeBackward();
    DecodeStatus DeliverBackward();
    bool IsFirstOfStream(const VideoFrame& frame) const;
    bool SeekTo(int64_t time);
    int SeekInput(int64_t time, int64_t target);
    int SeekFallback(int64_t time, int64_t target, int failure, bool* fromStart);
    bool ReopenInput();
    bool SeekBackwardFrom(int64_t time);
    bool SeekFurtherBack();
    bool SeekLandedLate(const VideoDecodeTask& task);
    bool EndsBackwardChunk(const AVPacket& packet);
    void CountChunkPacket(const AVPacket& packet);
    bool ChunkLostPictures() const;
    int64_t PacketTime(int64_t pts) const;
    bool IsIdrPacket(const AVPacket& packet) const;
    bool CanJoinNextChunk() const;
    bool JoinNextChunk(AVPacket* packet);
    int64_t JoinSeekTime(int64_t next) const;
    bool GatheredChunkDone() const;
    bool JoinedChunkWhole() const;
    int64_t GatherTarget() const { return feedChunk == gatherChunk ? seekTarget : priorTarget; }
    void TakeJoinedChunk();
    void RouteBackwardFrames(VideoDecodeTask& task);
    DecodeStatus RecoverFromRefusedPicture();
    void EmitForward(const VideoFramePtr& frame);
    static void AddPending(std::deque<PendingFrame>& list, int packetId, VideoFramePtr frame);
    void FillStreamContext(VideoDecodeTask* task) const;
    void FillTask(VideoDecodeWorker& worker);
    void ScanStreamTimes();
    // The threaded end scan of stream `stream` of file 0, read with a
    // decoder of its own (ScanStreamTimes runs it beside the start scan).
    // Its end depends on the start, found meanwhile: it keeps what the end
    // is computed from (VideoDecodeWorker::LastStampedPts).
    struct EndStamp
    {
        bool tried = false;    // an H.264 stream: the threaded scan was tried
        bool reopened = false; // it applied: the codec was opened again
        bool found = false;    // and a picture decoded
        int64_t pts = 0;
        int picturesAfter = 0;
        bool packetEnd = false; // pts is a packet's whose end timed a drained picture
        int64_t duration = 0;   // that packet's duration in ticks
    };
    static EndStamp ScanEndAside(Source* source, int stream);
    // The end the scan computes from a stamp for a stream starting at start.
    int64_t EndFromStamp(const EndStamp& stamp, int64_t start) const;
    int64_t ScanLastFrameEnd(VideoDecodeWorker& scanner, int64_t duration);
    int64_t ScanLastFrameEndThreaded(VideoDecodeWorker& scanner);
    bool ReopenVideoCodec(bool oneThread);
    void ShutdownWorkers();

    VideoStreamInfo* streamInfo = nullptr; // owned by the Source; null when closed
    double streamTickUs = 0.0;
    int outputPixelFormat = -1;
    int pixelLayout = 0;
    const bool isExport;
    int64_t lastDecodedTime = 0;
    // The latest stamped packet sent since the codec was last flushed (see
    // VideoDecodeTask::newestPacketPts); reset by every seek and chunk join.
    int64_t newestPacketPts = AV_NOPTS_VALUE;
    int64_t newestPacketDuration = 0;
    int64_t picturesReceived = 0; // pictures the codec gave, ever
    int64_t taskPicturesBefore = 0; // picturesReceived when the last task was filled
    bool packetPending = false;
    bool busy = false;
    bool forward = true;
    bool threadingChangePending = false; // SetForward ran inside a step
    int64_t seekTarget = 0;
    // Set by a seek that went to the stream's start: the chunk decoded from
    // there holds the stream's first picture (firstPictureTime).
    bool decodingFromStart = false;
    int64_t seekPosition = 0;      // media time the last seek went to
    int64_t firstPictureTime = 0;  // of the first picture since that seek
    int64_t seekWanted = 0;        // the time the caller last asked for
    int64_t retryBack = 0;         // how far the last re-seek went back, 0 after a new seek
    // Backwards: how much earlier than its target a chunk had to start to
    // land before it (index-less files); later chunks start that early.
    int64_t landingSlack = 0;
    bool seekFallbackReported = false; // a failed seek was logged for this file
    bool checkSeekLanding = false; // forwards: the first picture is still to be checked
    bool reseekPending = false;    // forwards: the seek landed late, seek again
    // Forwards: the start of the last frame emitted, and after a codec
    // reopened for its picture size decoded the same stretch again, the
    // frames up to that one are not emitted twice (the smallest int64: none).
    int64_t lastEmittedTime = std::numeric_limits<int64_t>::min();
    int64_t resumeAfter = std::numeric_limits<int64_t>::min();
    int64_t backwardChunkBytes;
    double backwardChunkFrames = 24.0; // pictures a backward chunk converts at most
    int nextPacketId = 0;
    // Backwards: the packet id of the end-of-file marker that drained the
    // codec at the current chunk's end (-1: none since the last seek).
    int chunkEndPacketId = -1;
    // Backwards: the time of the first key frame at or after the chunk's
    // target that was sent (negative: none yet).
    double chunkKeyTime = -1.0;
    // Backwards: the time of the chunk's first key frame (the largest int64
    // until one is read), the packets read from it up to the target and the
    // pictures received in that stretch.
    int64_t chunkKeyPictureTime = std::numeric_limits<int64_t>::max();
    int64_t chunkPackets = 0;
    int64_t chunkPictures = 0;
    // Backwards: the oldest picture the chunk keeps, from its packets' times
    // (the largest int64 while none), and whether its first key frame is an
    // IDR picture.
    int64_t chunkOldest = std::numeric_limits<int64_t>::max();
    bool chunkKeyIsIdr = false;

    // Backwards, chunks joined without a codec flush: for streams whose key
    // frames are IDR pictures (nothing after one leans on anything before
    // it), the next older chunk's packets go into the codec right after the
    // newer chunk's last one, so the codec's frame threads stay busy across
    // the join; the pictures still come out chunk after chunk. Chunks are
    // numbered, rising as decoding goes back: feedChunk is the chunk whose
    // packets are read (its target is seekTarget), gatherChunk the one whose
    // frames pendingFrames collects and then delivers, outputChunk the one
    // whose pictures the codec gives now. feedChunk is at most one ahead of
    // the other two; seekChunk is feedChunk's number at the last seek.
    bool joinChunks = false;  // H.264 (key frames that are IDR pictures join) or intra-only
    bool intraOnly = false;   // every picture of the stream is a key frame
    int nalLengthSize = 0;    // bytes of a NAL unit's length prefix; 0: start codes
    bool endScanThreads = false; // ScanVideoStartTimes: see there
    int scanStreamNumber = -1;   // ScanVideoStartTimes: the stream being scanned
    bool endScanReopened = false; // ScanLastFrameEndThreaded applied
    int feedChunk = 0;
    int gatherChunk = 0;
    int outputChunk = 0;
    int seekChunk = 0;
    bool gatherComplete = false; // every picture of gatherChunk is in
    int64_t priorTarget = 0;       // before a join: the newer chunk's target
    int64_t priorSeekPosition = 0; // and where its seek went
    int64_t previousPictureTime = std::numeric_limits<int64_t>::min(); // the codec's last picture
    int64_t outputNewest = std::numeric_limits<int64_t>::min(); // outputChunk's newest picture
    std::deque<PendingFrame> aheadFrames; // feedChunk's frames while gatherChunk is delivered

    int nextEmitPacketId = 0;
    std::deque<PendingFrame> pendingFrames; // sorted by packet id
    std::map<int, std::unique_ptr<VideoDecodeWorker>> busyWorkers;
    std::deque<std::unique_ptr<VideoDecodeWorker>> idleWorkers;
};
