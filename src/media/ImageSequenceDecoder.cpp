/*
 * Hands image files to worker threads and emits the results in travel order. DecodeNext moves a
 * worker record from idle to busy and signals the request; OnDecodeTaskCompleted takes the frame,
 * stamps its times, passes it to PutInOrder and makes the record idle again. Shutdown moves
 * records on to quitting, where FinalThreadCleanup frees them. Call SetSource and SetForward
 * before Seek, since Seek uses the file count, frame duration and direction to place the first
 * request.
 */
#include "media/ImageSequenceDecoder.h"

#include "app/FrameTime.h"
#include "app/Logger.h"
#include "app/ProjectValues.h"
#include "app/Settings.h"
#include "media/ImageSequenceDecoderWorker.h"
#include "media/MediaTime.h"
#include "media/Source.h"
#include "media/VideoFrame.h"

#include <QCoreApplication>
#include <QThread>
#include <QVariant>

#include <algorithm>

namespace {

// A warning threshold, not a limit: PutInOrder still stores frames beyond it.
constexpr int maxWaitingFrames = 20;
// Each pass sleeps 10 ms, so Shutdown gives up after a little over one second.
constexpr int shutdownPasses = 100;
constexpr char threadIdProperty[] = "id";

} // namespace

ImageSequenceDecoder::ImageSequenceDecoder(bool isExport_, QObject* parent)
    : QObject(parent), isExport(isExport_)
{
    // Requests carry the source across threads.
    qRegisterMetaType<Source*>();
}

ImageSequenceDecoder::~ImageSequenceDecoder()
{
    // An owner that forgot Shutdown must not leave threads running behind
    // freed objects.
    if (!busyWorkers.empty() || !idleWorkers.empty() || !quittingWorkers.empty())
        Shutdown();
}

void ImageSequenceDecoder::CreateWorkers(int count)
{
    if (count <= 0)
        count = settings::imageSequenceThreadCount.load();
    // At least one worker must exist, or DecodeNext would answer Busy forever.
    count = std::max(count, 1);
    // Ids 0 .. count - 1; a second call adds workers after those.
    const int firstId = int(idleWorkers.size() + busyWorkers.size() + quittingWorkers.size());
    for (int i = firstId; i < firstId + count; ++i) {
        auto record = std::make_unique<WorkerRecord>();
        record->thread = new QThread;
        // The finished signal identifies only its QThread, so FinalThreadCleanup reads this
        // property to find the record.
        record->thread->setProperty(threadIdProperty, i);
        connect(record->thread, &QThread::finished, this,
                &ImageSequenceDecoder::FinalThreadCleanup);
        record->worker = new ImageSequenceDecoderWorker(i);
        ImageSequenceDecoderWorker* worker = record->worker;
        // The worker's decoder is closed on the worker's own thread as it ends.
        connect(record->thread, &QThread::finished, worker,
                &ImageSequenceDecoderWorker::ShutdownDecoder, Qt::DirectConnection);
        // Every worker receives every request, queued on its own thread; DecodeImage drops those
        // whose id is not its own.
        connect(this, &ImageSequenceDecoder::DecodeImageRequested, worker,
                &ImageSequenceDecoderWorker::DecodeImage);
        connect(worker, &ImageSequenceDecoderWorker::TaskCompleted, this,
                &ImageSequenceDecoder::OnDecodeTaskCompleted);
        // Qt refuses to move an object that has a parent, so the worker is created without one.
        worker->moveToThread(record->thread);
        record->thread->start(QThread::InheritPriority);
        idleWorkers.push_back(std::move(record));
    }
}

void ImageSequenceDecoder::SetSource(Source* source_)
{
    source = source_;
    // The rate is read once here; a later change to the project value takes effect at the next
    // SetSource.
    frameDurationUs = FrameDurationUs(projectvalues::projectImageSequenceFrameRate.load());
}

void ImageSequenceDecoder::Seek(int64_t time)
{
    if (time < 0 || !source) {
        nextIndex = 0;
    } else {
        // Clamped before the cast: a time far past the end (the largest
        // int64) has no int frame index.
        const int count = source->GetFileCount();
        const int b = frameDurationUs > 0.0
                          ? int(std::clamp(double(time) / frameDurationUs, 0.0, double(count)))
                          : 0;
        // With 40000 us per frame, time 400000 gives b = 10: forwards starts at file 8, backwards
        // at file 12 or the last file if that comes sooner. An empty list going backwards gives
        // -1, which DecodeNext reports as StartReached.
        if (forward)
            nextIndex = b < 2 ? 0 : b - 2;
        else
            nextIndex = std::min(b + 2, count - 1);
    }
    waitingFrames.clear();
    // Both indices must start equal, or PutInOrder would hold frames back for an index that was
    // never requested.
    nextEmitIndex = nextIndex;
}

DecodeStatus ImageSequenceDecoder::DecodeNext()
{
    const int i = nextIndex;
    // Going backwards, the index becomes -1 once file 0 has been requested, so this can be
    // returned while workers are still decoding.
    if (i < 0)
        return DecodeStatus::StartReached;
    if (!source || i >= source->GetFileCount())
        return DecodeStatus::EndReached;
    if (idleWorkers.empty())
        return DecodeStatus::Busy;

    WorkerPtr record = std::move(idleWorkers.front());
    idleWorkers.pop_front();
    record->fileIndex = i;
    const int id = record->worker->GetId();
    busyWorkers[id] = std::move(record);
    emit DecodeImageRequested(id, source, i, 0, isExport);

    nextIndex += forward ? 1 : -1;
    return DecodeStatus::Ok;
}

void ImageSequenceDecoder::OnDecodeTaskCompleted(int id)
{
    auto it = busyWorkers.find(id);
    if (it == busyWorkers.end()) {
        Logger::Error(
            QString("Failed to find image sequence decoder worker on task completed: %1").arg(id));
        return;
    }
    WorkerPtr record = std::move(it->second);
    busyWorkers.erase(it);

    std::shared_ptr<VideoFrame> frame = record->worker->TakeFrame();
    if (frame && !shuttingDown) { // nobody waits for frames once shutting down
        frame->startTime = FrameToTime(record->fileIndex, frameDurationUs);
        frame->endTime = FrameToEndTime(record->fileIndex, frameDurationUs);
        PutInOrder(record->fileIndex, std::move(frame));
    }
    // This also happens during shutdown: the next pass there finds the record idle and quits its
    // thread.
    idleWorkers.push_back(std::move(record));
}

void ImageSequenceDecoder::PutInOrder(int fileIndex, std::shared_ptr<VideoFrame> frame)
{
    if (waitingFrames.size() > maxWaitingFrames)
        Logger::Warning("Image temp cache overrun");

    // Going forwards with 5 due, files 6 and 7 wait in the deque; when 5 arrives, all three are
    // emitted and 8 becomes due. Backwards drains from the back, where the highest index sits.
    if (fileIndex == nextEmitIndex) {
        emit VideoFrameDecoded(std::move(frame));
        if (forward) {
            ++nextEmitIndex;
            while (!waitingFrames.empty() && waitingFrames.front().first == nextEmitIndex) {
                auto waiting = std::move(waitingFrames.front().second);
                waitingFrames.pop_front();
                emit VideoFrameDecoded(std::move(waiting));
                ++nextEmitIndex;
            }
        } else {
            --nextEmitIndex;
            while (!waitingFrames.empty() && waitingFrames.back().first == nextEmitIndex) {
                auto waiting = std::move(waitingFrames.back().second);
                waitingFrames.pop_back();
                emit VideoFrameDecoded(std::move(waiting));
                --nextEmitIndex;
            }
        }
        return;
    }

    // Sorted by file index; equal indices keep their arrival order.
    auto pos = std::upper_bound(waitingFrames.begin(), waitingFrames.end(), fileIndex,
                                [](int k, const auto& entry) { return k < entry.first; });
    waitingFrames.insert(pos, {fileIndex, std::move(frame)});
}

void ImageSequenceDecoder::Shutdown()
{
    waitingFrames.clear();
    shuttingDown = true;
    // Stop is repeated on each pass because a request still queued at the first one sets the
    // worker's running flag again when it starts.
    for (int pass = 0; pass < shutdownPasses; ++pass) {
        while (!idleWorkers.empty()) {
            WorkerPtr record = std::move(idleWorkers.front());
            idleWorkers.pop_front();
            const int id = record->worker->GetId();
            quittingWorkers[id] = std::move(record);
            QuitThread(id);
        }
        if (busyWorkers.empty() && quittingWorkers.empty() && idleWorkers.empty()) {
            shuttingDown = false;
            return;
        }
        // Cut running decodes short; completions and finished threads arrive
        // as this thread's events.
        for (auto& [id, record] : busyWorkers)
            record->worker->Stop();
        // Without this, neither completions nor finished signals would be delivered, and the busy
        // and quitting maps would never empty.
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    shuttingDown = false;
    Logger::Error("Failed to complete ImageSequenceDecoder shutdown");
}

void ImageSequenceDecoder::QuitThread(int id)
{
    auto it = quittingWorkers.find(id);
    if (it == quittingWorkers.end()) {
        Logger::Warning(QString("Worker id not found (quit worker thread): %1").arg(id));
        return;
    }
    // This only asks the event loop to end; a decode in progress returns first.
    it->second->thread->quit();
}

void ImageSequenceDecoder::FinalThreadCleanup()
{
    auto* thread = qobject_cast<QThread*>(sender());
    const int id = thread ? thread->property(threadIdProperty).toInt() : -1;
    auto it = quittingWorkers.find(id);
    if (!thread || it == quittingWorkers.end()) {
        Logger::Warning(
            QString("Image sequence decoder worker id not found (on thread finished): %1").arg(id));
        return;
    }
    WorkerPtr record = std::move(it->second);
    quittingWorkers.erase(it);
    DestroyWorker(*record);
}

void ImageSequenceDecoder::DestroyWorker(WorkerRecord& record)
{
    // The finished signal is emitted just before the thread really ends, and destroying a QThread
    // that is still running aborts the program.
    record.thread->wait();
    delete record.worker; // its decoder was closed on its thread as it finished
    delete record.thread;
    record.worker = nullptr;
    record.thread = nullptr;
}
