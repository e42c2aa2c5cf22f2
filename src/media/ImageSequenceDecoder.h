#pragma once

#include "media/DecodeStatus.h"

#include <QObject>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <utility>

class ImageSequenceDecoderWorker;
class QThread;
class Source;
class VideoFrame;

// Decodes an image sequence on a pool of worker threads: each free worker is
// handed the next file index, and finished frames are put back into file
// order before they are emitted, forwards or backwards. Frame times come from
// the file index and the project's image-sequence rate, not from the images.
//
// Threads: lives on the thread that drives it (the video-decode worker);
// every field is touched only there. Requests go to the workers as queued
// calls; their completions come back queued and are handled when this
// thread processes its events.
class ImageSequenceDecoder : public QObject
{
    Q_OBJECT

public:
    explicit ImageSequenceDecoder(bool isExport, QObject* parent = nullptr);
    ~ImageSequenceDecoder() override;

    // count <= 0: the imageSequenceThreadCount setting.
    void CreateWorkers(int count);
    void SetSource(Source* source);
    void SetForward(bool isForward) { forward = isForward; }
    bool IsForward() const { return forward; }
    // Starts two files before the time's frame in the direction of travel.
    void Seek(int64_t time);
    DecodeStatus DecodeNext();
    int GetBusyWorkerCount() const { return int(busyWorkers.size()); }
    // Drops waiting frames, quits the worker threads and frees them.
    void Shutdown();

signals:
    void DecodeImageRequested(int id, Source* source, int fileIndex, int streamInfoIndex,
                              bool isExport);
    void VideoFrameDecoded(std::shared_ptr<VideoFrame> frame);

private slots:
    void OnDecodeTaskCompleted(int id);
    void QuitThread(int id);
    void FinalThreadCleanup();

private:
    struct WorkerRecord {
        QThread* thread = nullptr;
        ImageSequenceDecoderWorker* worker = nullptr;
        int fileIndex = -1;
    };
    using WorkerPtr = std::unique_ptr<WorkerRecord>;

    void PutInOrder(int fileIndex, std::shared_ptr<VideoFrame> frame);
    static void DestroyWorker(WorkerRecord& record);

    Source* source = nullptr; // not owned
    const bool isExport;
    bool forward = true;
    int nextIndex = 0;
    int nextEmitIndex = 0;
    std::deque<std::pair<int, std::shared_ptr<VideoFrame>>> waitingFrames; // by file index
    double frameDurationUs = 0.0;
    std::map<int, WorkerPtr> busyWorkers;
    std::map<int, WorkerPtr> quittingWorkers;
    std::deque<WorkerPtr> idleWorkers;
    bool shuttingDown = false; // completions during Shutdown drop their frames
};
