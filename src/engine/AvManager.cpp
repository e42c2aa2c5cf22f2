// The engine manager's worker side: starting tasks, the primary timeline, the
// cache shares, decode-track updates, worker retirement and shutdown.
// Playback control and the frame hand-over are in AvManagerPlayback.cpp.

#include "engine/AvManager.h"

#include "app/Logger.h"
#include "app/Settings.h"
#include "engine/AvWorker.h"
#include "engine/ExportProperties.h"
#include "engine/FirstPictureHold.h"
#include "engine/PlaybackManager.h"
#include "timeline/CacheManager.h"
#include "timeline/Timeline.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QVariant>

#include <algorithm>

// Counts up from 0, so -1 stays free to mean "no export worker" and to be sent by a full shutdown
// in place of one worker's id.
int AvManager::nextWorkerId = 0;

namespace {

constexpr int kDeferredReleaseBatch = 100;
constexpr int kDeferredReleaseIntervalMs = 10;
constexpr int kShutdownPollMs = 10;
// Destroying the engine: how long its own shutdown waits for the workers
// (processing events), then how long a thread that still runs is waited for
// before that is logged (it is waited for all the same).
constexpr int kDestroyShutdownMs = 5000;
constexpr int kDestroyWaitMs = 10000;

// A nested event pass is only handed the events posted before the event
// being handled (a worker's end reported just before a request came) after a
// new wake-up of the dispatcher: give it one, so the wait sees them.
void WakeNestedEventPass()
{
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}

bool IsValidOutputId(int outputId)
{
    return outputId >= 0 && outputId < AvManager::maxOutputs;
}

} // namespace

AvManager::AvManager(QObject* parent)
    : QObject(parent)
{
    playbackManager = new PlaybackManager(this);
    connect(playbackManager, &PlaybackManager::PlaybackStateChanged, this,
            &AvManager::OnPlaybackStateChanged);
    connect(playbackManager, &PlaybackManager::PlaybackTimeChanged, this,
            &AvManager::OnPlaybackTimeChanged);
    connect(playbackManager, &PlaybackManager::PlaybackSpeedChanged, this,
            &AvManager::OnPlaybackSpeedChanged);
    connect(playbackManager, &PlaybackManager::PlaybackRangeChanged, this,
            &AvManager::OnPlaybackRangeChanged);
    connect(playbackManager, &PlaybackManager::PlaybackEndTimeChanged, this,
            &AvManager::OnPlaybackEndTimeChanged);
    connect(playbackManager, &PlaybackManager::LoopStateChanged, this,
            &AvManager::OnLoopStateChanged);
    connect(playbackManager, &PlaybackManager::LoopDelayActiveStateChanged, this,
            &AvManager::LoopDelayActiveStateChanged);

    parsePool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));

    deferredDeleteTimer.setSingleShot(true);
    deferredDeleteTimer.setInterval(kDeferredReleaseIntervalMs);
    connect(&deferredDeleteTimer, &QTimer::timeout, this, &AvManager::ProcessDeferredDelete);

    // The first task started, so its entry takes index 0 in workers. Later entries are appended
    // behind it, and the index holds for as long as this entry stays in the list.
    StartTask(AvWorkerTask::AudioOutput, nullptr);
    audioOutputWorkerIndex = 0;
}

// An owner that returns without ShutdownAll (or whose shutdown ran out of
// time) must not leave workers running on timelines and sources it frees
// next: the same shutdown runs here, and what is still running then is
// waited for. After a completed ShutdownAll there is nothing left to do.
AvManager::~AvManager()
{
    deferredDeleteTimer.stop();
    if (!workers.isEmpty() || !finishingWorkers.isEmpty() || !parseJobs.isEmpty())
        Shutdown(true, kDestroyShutdownMs);
    StopParsePool();
    // Every task was told to end; a thread still running finishes its task
    // and then its event loop.
    QList<AvWorkerEntry*> left = workers + finishingWorkers;
    // The joined list alone holds the entries from here on, so nothing that searches the two
    // members can reach an entry that is about to be deleted.
    workers.clear();
    finishingWorkers.clear();
    for (AvWorkerEntry* entry : left) {
        entry->thread->quit();
        if (!entry->thread->wait(QDeadlineTimer(kDestroyWaitMs)))
            Logger::Error(QStringLiteral("Engine worker %1 did not end; waiting for it")
                              .arg(entry->Id()));
        entry->thread->wait();
        AvWorkerTask* task = entry->task;
        // DeleteWorker nulls the timeline of an export it has finished with, so a copy already
        // handed to deleteLater is not deleted a second time here.
        if (task && task->IsExport())
            delete task->timeline; // the export's own copy
        delete entry;
    }
    // Frames kept for a gradual release go now, while their timelines live.
    deferredVideoFrames.clear();
    deferredAudioFrames.clear();
}

// ---- starting tasks ----------------------------------------------------------------

int AvManager::CreateWorker(AvWorkerTask* task)
{
    const int id = nextWorkerId++;

    auto* thread = new QThread;
    thread->setProperty("id", id);
    connect(thread, &QThread::finished, this, &AvManager::FinalThreadCleanup);

    auto* worker = new AvWorker(id);
    // The worker still lives on this thread here, but an automatic connection looks at the
    // receiver's thread at each emit. After moveToThread these signals therefore arrive as events
    // in the worker's own loop. They are connected to every worker, which is why TaskStarted and
    // the shutdown signal carry an id.
    connect(this, &AvManager::WorkerShutdownStarted, worker, &AvWorker::EndTask);
    connect(this, &AvManager::TaskStarted, worker, &AvWorker::DoTask);
    connect(this, &AvManager::DecodeTrackUpdated, worker, &AvWorker::UpdateDecodeTrack);
    connect(this, &AvManager::SeekRequested, worker, &AvWorker::Seek);
    connect(this, &AvManager::RefreshCacheRequested, worker, &AvWorker::RefreshCache);
    // The worker that plays the sound is the only one to hear of the primary timeline, the play
    // state and device requests.
    if (task->type == AvWorkerTask::AudioOutput) {
        connect(this, &AvManager::PrimaryTimelineChanged, worker,
                &AvWorker::SetAudioPlaybackTimeline);
        connect(this, &AvManager::AudioOutputStateUpdated, worker,
                &AvWorker::UpdateAudioOutputState);
        connect(this, &AvManager::AudioPlaybackReadyChanged, worker,
                &AvWorker::SetAudioPlaybackReady);
        connect(this, &AvManager::ResetAudioOutputDeviceRequested, worker,
                &AvWorker::ResetAudioOutputDevice);
        connect(this, &AvManager::LogAudioOutputInfoRequested, worker,
                &AvWorker::LogAudioOutputInfo);
    }
    connect(worker, &AvWorker::TaskCompleted, this, &AvManager::DeleteWorker);
    connect(worker, &AvWorker::DecodeTrackUpdated, this, &AvManager::OnDecodeTrackUpdateCompleted);
    connect(worker, &AvWorker::VideoFrameChanged, this, &AvManager::OnVideoFrameChanged);
    connect(worker, &AvWorker::ExportLogMsgReceived, this, &AvManager::LogExportMsg);

    worker->moveToThread(thread);
    thread->start(QThread::InheritPriority);

    // The entry and the export id are recorded before TaskStarted goes out, so whoever reacts to
    // that signal finds the lists complete.
    workers.append(new AvWorkerEntry(thread, worker, task));
    if (task->type == AvWorkerTask::ExportVideo)
        exportVideoWorkerId = id;
    else if (task->type == AvWorkerTask::ExportAudio)
        exportAudioWorkerId = id;

    // Reaches the worker as a posted event, so it is not lost when the thread has been started but
    // has not entered its event loop yet.
    emit TaskStarted(id, task);
    return id;
}

void AvManager::StartTask(int type, Timeline* timeline, ExportProperties* properties)
{
    auto* task = new AvWorkerTask;
    task->type = type;
    task->timeline = timeline;
    task->exportProperties = properties;
    CreateWorker(task);
}

// ---- decoding timelines in viewer outputs -------------------------------------------

void AvManager::DecodeTimeline(Timeline* timeline, int outputId, bool audio, bool video,
                               bool keepViewerFrameOverride)
{
    if (!timeline) {
        Logger::Error(QStringLiteral("Failed to decode timeline. Timeline is NULL."));
        return;
    }
    if (!IsValidOutputId(outputId)) {
        Logger::Error(QStringLiteral("Failed to decode timeline. Invalid viewer output: %1")
                          .arg(outputId));
        return;
    }
    if (shutdownDepth > 0) {
        Logger::Error(QStringLiteral("Failed to decode timeline. The engine is shutting down."));
        return;
    }
    const DecodeRequest request{timeline, outputId, audio, video, keepViewerFrameOverride,
                                shutdownCount};
    if (waitingForWorkers) {
        // Another DecodeTimeline is waiting for retired workers further down
        // the stack; this one runs when it is done.
        pendingDecodeRequests.append(request);
        return;
    }
    RunDecodeTimeline(request);
    // Requests that came in while the first one waited run here in their order of arrival. The
    // list is tested again after each, because that run waits too and may collect more.
    while (!pendingDecodeRequests.isEmpty())
        RunDecodeTimeline(pendingDecodeRequests.takeFirst());
}

void AvManager::RunDecodeTimeline(const DecodeRequest& request)
{
    // A request queued before a shutdown, or whose timeline was deleted while
    // it waited, is dropped.
    if (!request.timeline || request.shutdownCount != shutdownCount)
        return;
    Timeline* timeline = request.timeline;
    const int outputId = request.outputId;

    // SetPrimaryTimeline passes this flag on when no timeline is left, so receivers can tell a gap
    // during a setup from a real end. Each way out below has to set it back to true.
    decodeSetupIdle = false;
    const int currentOutput = timeline->GetOutputId();
    // The timeline leaves its present output first. That viewer is cleared only on a real move:
    // going from output 0 to 2 clears 0, unless the caller keeps the frame, while a reload within
    // output 0 leaves the last picture standing.
    if (currentOutput >= 0)
        EndDecodingTask(currentOutput,
                        !request.keepViewerFrameOverride && currentOutput != outputId, false);
    // Then whatever else occupies the target output is retired, so that one timeline at most
    // decodes into it.
    EndDecodingTask(outputId, false, false);

    waitingDecodeTimeline = timeline;
    waitingDecodeRetired = false;
    WaitForFinishingWorkers();
    const bool retired = waitingDecodeRetired;
    waitingDecodeTimeline = nullptr;
    waitingDecodeRetired = false;
    // Events were handled during the wait, so the timeline may have been deleted or retired, or a
    // shutdown may have run. The tests made on entry are therefore repeated before the timeline is
    // touched again.
    if (!request.timeline || request.shutdownCount != shutdownCount || retired) {
        decodeSetupIdle = true;
        return;
    }

    const int primaryOutput = primaryTimeline ? primaryTimeline->GetOutputId() : -1;
    timeline->UpdateClipPositions();
    timeline->SetOutputId(outputId);
    emit UpdateAudioOverrideRequested(timeline);
    timeline->CreateDecodeTracks();
    // The decode workers of this timeline do not exist yet, so it is passed along explicitly to be
    // counted in the shares.
    DistributeCacheSize(timeline);
    // A timeline joining while playing decodes the way the others do.
    timeline->SetDecodeBias(static_cast<int>(decodeBias));

    // The lower output leads. With the primary timeline in output 0, one opened in 2 takes over
    // its playback time; with the primary in 2, one opened in 0 becomes the primary itself, as
    // does one opened when there is none.
    if (primaryTimeline && primaryTimeline != timeline && primaryOutput >= 0
        && primaryOutput < outputId)
        timeline->SetPlaybackTime(primaryTimeline->GetPlaybackTime());
    else
        SetPrimaryTimeline(timeline);

    decodeSetupIdle = true;
    // The workers start last, because they use the timeline from their own threads: its tracks,
    // cache share and playback time have to be in place by then.
    if (request.audio)
        StartTask(AvWorkerTask::DecodeAudio, timeline);
    if (request.video)
        StartTask(AvWorkerTask::DecodeVideo, timeline);
}

void AvManager::WaitForFinishingWorkers()
{
    // While this is set, DecodeTimeline only queues its request, so an event handled below cannot
    // start a second setup inside the one that is waiting.
    waitingForWorkers = true;
    WakeNestedEventPass();
    // Each retired thread's end arrives as an event, so waiting for events
    // does not spin.
    while (!finishingWorkers.isEmpty())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    waitingForWorkers = false;
}

void AvManager::EndDecodingTask(int outputId, bool clearViewer, bool refreshCache)
{
    firstpicturehold::EndHold();
    if (!IsValidOutputId(outputId)) {
        Logger::Error(QStringLiteral("Failed to end decoding. Invalid viewer output: %1")
                          .arg(outputId));
        return;
    }
    // Only decode tasks show a timeline in an output: parse tasks and the
    // export copies are never retired here.
    QList<AvWorkerEntry*> retired;
    Timeline* timeline = nullptr;
    // Walked from the back so that removing an entry does not shift those still to be looked at. A
    // timeline can have both an audio and a video worker, and this takes both.
    for (qsizetype i = workers.size() - 1; i >= 0; --i) {
        AvWorkerEntry* entry = workers[i];
        if (!entry->task->IsDecode() || !entry->task->timeline
            || entry->task->timeline->GetOutputId() != outputId)
            continue;
        timeline = entry->task->timeline;
        workers.removeAt(i);
        finishingWorkers.append(entry);
        retired.append(entry);
    }
    // Signals go out once the lists are settled, so a receiver calling back
    // into the manager sees them whole.
    for (AvWorkerEntry* entry : retired) {
        if (clearViewer && entry->Type() == AvWorkerTask::DecodeVideo)
            emit VideoFrameChanged(outputId, {}, {}, {});
        // Only asks the task to end. The worker answers with TaskCompleted, DeleteWorker then
        // clears its cache and quits the thread, and FinalThreadCleanup removes the entry from
        // finishingWorkers.
        emit WorkerShutdownStarted(entry->Id());
    }
    if (timeline) {
        emit TimelineDecodingEnded(outputId);
        // If this was the primary timeline, the call below looks for a successor among the workers
        // left; those of this timeline are already off that list and cannot be chosen again.
        timeline->SetOutputId(-1);
        if (timeline == primaryTimeline)
            SetPrimaryTimeline(nullptr);
    }
    // RunDecodeTimeline passes false, since it deals out the shares itself once the new timeline
    // counts. Otherwise the timelines that remain divide the cache among themselves now.
    if (refreshCache)
        DistributeCacheSize(nullptr);
}

void AvManager::ReloadTimelines()
{
    playbackManager->Pause();
    SetDecodeBias(DecodeBias::None);
    for (int outputId = 0; outputId < 16; ++outputId)
        ReloadTimeline(outputId);
}

void AvManager::ReloadTimeline(int outputId)
{
    playbackManager->Pause();
    SetDecodeBias(DecodeBias::None);
    for (AvWorkerEntry* entry : std::as_const(workers)) {
        Timeline* timeline = entry->task->timeline;
        if (!entry->task->IsDecode() || !timeline || timeline->GetOutputId() != outputId)
            continue;
        // Both worker checks are evaluated before the call, while the old workers are still
        // listed; DecodeTimeline retires them and starts the same kinds again.
        DecodeTimeline(timeline, outputId, HasDecodeWorker(timeline, AvWorkerTask::DecodeAudio),
                       HasDecodeWorker(timeline, AvWorkerTask::DecodeVideo), false);
        // The call above has changed the workers list, so the loop over it must not go on.
        return;
    }
}

bool AvManager::HasDecodeWorker(const Timeline* timeline, int type) const
{
    return std::any_of(workers.begin(), workers.end(), [&](const AvWorkerEntry* e) {
        return e->task->type == type && e->task->timeline == timeline;
    });
}

// ---- the primary timeline ------------------------------------------------------------

void AvManager::SetPrimaryTimeline(Timeline* timeline)
{
    if (timeline == primaryTimeline)
        return;
    lastPlaybackFrame = -1;
    if (primaryTimeline) {
        disconnect(primaryTimeline, nullptr, playbackManager, nullptr);
        disconnect(primaryTimeline, &Timeline::MasterTrackEdited, this,
                   &AvManager::UpdatePrimaryDecodeTracks);
    }

    // Null asks for a successor: the decoding timeline in the lowest output, for instance the one
    // in 1 when outputs 1 and 3 are in use. The engine has no primary timeline only when this
    // finds none.
    if (!timeline) {
        int lowest = -1;
        for (AvWorkerEntry* entry : std::as_const(workers)) {
            Timeline* t = entry->task->timeline;
            if (!entry->task->IsDecode() || !t || t->GetOutputId() < 0)
                continue;
            if (lowest < 0 || t->GetOutputId() < lowest) {
                lowest = t->GetOutputId();
                timeline = t;
            }
        }
    }
    // These flags speak of the previous primary timeline. If they stayed set after its workers
    // were retired, no report would clear them, as OnDecodeTrackUpdateCompleted searches the
    // active workers only, and later edits would wait forever.
    trackUpdatePending = false;
    audioTrackUpdating = false;
    videoTrackUpdating = false;

    if (!timeline) {
        primaryTimeline = nullptr;
        emit PrimaryTimelineChanged(nullptr, decodeSetupIdle);
        playbackManager->SetPlaybackTime(0, true);
        playbackManager->SetEndTime(0);
        playbackManager->ResetPlaybackRange();
        return;
    }

    primaryTimeline = timeline;
    connect(timeline, &Timeline::MasterTrackEdited, this, &AvManager::UpdatePrimaryDecodeTracks);
    connect(timeline, &Timeline::EndTimeChanged, playbackManager, &PlaybackManager::SetEndTime);
    connect(timeline, &Timeline::PlaybackRangeChanged, playbackManager,
            &PlaybackManager::SetPlaybackRange);

    if (timeline->GetPlaybackFrame() >= timeline->GetEndFrame())
        timeline->SetPlaybackFrame(timeline->GetEndFrame());
    // Taken before the clock learns the new end, which may move the clock's
    // (old) time and with it every decoding timeline's.
    const int64_t time = timeline->GetPlaybackTime();

    emit PrimaryTimelineChanged(timeline, false);
    // The end is the last microsecond inside the timeline: a duration of 5,000,000 gives
    // 4,999,999.
    playbackManager->SetEndTime(timeline->GetDuration() - 1);
    playbackManager->SetPlaybackRange(timeline->GetPlaybackRangeStartTime(),
                                      timeline->GetPlaybackRangeEndTime());
    playbackManager->SetPlaybackTime(time, true);
    trackUpdatePending = false;
    audioTrackUpdating = false;
    videoTrackUpdating = false;
}

int AvManager::GetPrimaryOutputId() const
{
    return primaryTimeline ? primaryTimeline->GetOutputId() : -1;
}

bool AvManager::HasPrimaryTimelineClips() const
{
    return primaryTimeline && primaryTimeline->GetClipCount() > 0;
}

Source* AvManager::GetPrimarySource() const
{
    return primaryTimeline ? primaryTimeline->GetSourceAtTime(primaryTimeline->GetPlaybackTime())
                           : nullptr;
}

Timeline* AvManager::GetDecodingTimeline(int outputId) const
{
    for (const AvWorkerEntry* entry : workers) {
        Timeline* t = entry->task->timeline;
        if (entry->task->type == AvWorkerTask::DecodeVideo && t && t->GetOutputId() == outputId)
            return t;
    }
    return nullptr;
}

// ---- cache shares ----------------------------------------------------------------------

void AvManager::RefreshCache()
{
    DistributeCacheSize(nullptr);
}

void AvManager::DistributeCacheSize(Timeline* timeline)
{
    // Each timeline is listed once, although it may have two decode workers; otherwise it would
    // count double in the division.
    QList<Timeline*> timelines;
    for (const AvWorkerEntry* entry : std::as_const(workers))
        if (entry->task->IsDecode() && entry->task->timeline
            && !timelines.contains(entry->task->timeline))
            timelines.append(entry->task->timeline);
    // The joining timeline adds one only if no worker decodes it yet. With two decoding and a
    // third joining, a setting of 3000 gives 1000 each. The minimum goes before the setting, so
    // with many timelines the shares together can exceed it.
    const qsizetype n = timelines.size() + (timeline && !timelines.contains(timeline) ? 1 : 0);
    if (n == 0)
        return;
    const int share = std::max(int(settings::cacheSize.load() / n), CacheManager::minimumSizeMegabytes);

    if (timeline)
        timeline->SetCacheSize(share);
    // Read before the new share is set. The first timeline stands for the others, because shares
    // are dealt out equally.
    const int oldShare = timelines.isEmpty() ? share : timelines.first()->GetCacheSize();
    for (Timeline* t : std::as_const(timelines))
        t->SetCacheSize(share);
    // Workers are asked to refresh only when the share shrinks; an equal or larger one needs
    // nothing from them.
    if (share >= oldShare)
        return;
    for (const AvWorkerEntry* entry : std::as_const(workers))
        if (entry->task->IsDecode())
            emit RefreshCacheRequested(entry->Id());
}

// ---- decode-track updates of the primary timeline -----------------------------------

void AvManager::UpdatePrimaryDecodeTracks()
{
    if (!primaryTimeline)
        return;
    // One update runs at a time, so the tracks are not rebuilt while a worker is still taking over
    // the last ones. The pending mark is a flag and not a count: ten edits in the meantime lead to
    // one further update.
    if (audioTrackUpdating || videoTrackUpdating) {
        trackUpdatePending = true;
        return;
    }
    Timeline* primary = primaryTimeline;
    emit UpdateAudioOverrideRequested(primary);
    primary->CreateDecodeTracks();
    trackUpdatePending = false;
    for (const AvWorkerEntry* entry : std::as_const(workers)) {
        if (entry->task->timeline != primary || !entry->task->IsDecode())
            continue;
        if (entry->Type() == AvWorkerTask::DecodeVideo)
            videoTrackUpdating = true;
        else
            audioTrackUpdating = true;
        emit DecodeTrackUpdated(entry->Id());
    }
}

void AvManager::OnDecodeTrackUpdateCompleted(int workerId)
{
    // Only a worker still in service may clear a flag. A late report from a retired one is not
    // found here, so it cannot end the wait for its successor.
    if (AvWorkerEntry* entry = FindEntry(workers, workerId)) {
        if (entry->Type() == AvWorkerTask::DecodeVideo)
            videoTrackUpdating = false;
        else if (entry->Type() == AvWorkerTask::DecodeAudio)
            audioTrackUpdating = false;
    }
    if (!audioTrackUpdating && !videoTrackUpdating && trackUpdatePending)
        UpdatePrimaryDecodeTracks();
}

// ---- worker retirement ----------------------------------------------------------------

AvWorkerEntry* AvManager::FindEntry(const QList<AvWorkerEntry*>& list, int workerId) const
{
    for (AvWorkerEntry* entry : list)
        if (entry->Id() == workerId)
            return entry;
    return nullptr;
}

void AvManager::DeleteWorker(int workerId)
{
    // A task that ended by itself is still among the active workers and moves over here. One
    // retired by EndDecodingTask has moved already, so this block is skipped and the code below
    // finds it in finishingWorkers.
    if (AvWorkerEntry* entry = FindEntry(workers, workerId)) {
        workers.removeOne(entry);
        AvWorkerTask* task = entry->task;
        if (task->IsExport()) {
            if (task->timeline)
                task->timeline->deleteLater();
            task->timeline = nullptr;
            if (task->type == AvWorkerTask::ExportVideo)
                exportVideoWorkerId = -1;
            else
                exportAudioWorkerId = -1;
            // Picture and sound are exported by separate workers, so the export is over only when
            // neither id is left. An export with just one of them ends with that one.
            if (exportVideoWorkerId < 0 && exportAudioWorkerId < 0) {
                exportProperties = nullptr;
                emit ExportTasksEnded();
            }
        }
        finishingWorkers.append(entry);
    }
    AvWorkerEntry* entry = FindEntry(finishingWorkers, workerId);
    // The worker has reported its end, so its part of the cache is no longer being filled. Each
    // kind clears only its own part, because the other worker of the same timeline may still be
    // running. A full shutdown skips this.
    if (entry && !shuttingDownAll && entry->task->IsDecode() && entry->task->timeline) {
        Timeline* timeline = entry->task->timeline;
        if (entry->Type() == AvWorkerTask::DecodeVideo) {
            timeline->ClearVideoCache(false);
            if (timeline->HasDeferredVideoFrames()) {
                // The frames move to the manager's list and are released from there in small
                // batches, so that freeing a large cache does not block this thread in one go.
                timeline->TakeDeferredVideoFrames(deferredVideoFrames);
                ProcessDeferredDelete();
            }
        } else {
            timeline->ClearAudioCache(false);
            if (timeline->HasDeferredAudioFrames()) {
                timeline->TakeDeferredAudioFrames(deferredAudioFrames);
                ProcessDeferredDelete();
            }
        }
    }
    QuitThread(workerId);
}

void AvManager::QuitThread(int workerId)
{
    if (AvWorkerEntry* entry = FindEntry(finishingWorkers, workerId)) {
        // Asks the event loop to end and returns at once. The entry stays in finishingWorkers
        // until the thread has really finished, which is what the waiting loops count on.
        entry->thread->quit();
        return;
    }
    Logger::Warning(QStringLiteral("Worker id not found (quit worker thread): %1").arg(workerId));
}

void AvManager::FinalThreadCleanup()
{
    // The signal is emitted in the ending thread and delivered here as an event, so the entry is
    // deleted on the manager's thread. It is matched by the thread pointer; the id serves only the
    // warning.
    auto* thread = qobject_cast<QThread*>(sender());
    if (!thread)
        return;
    const int workerId = thread->property("id").toInt();
    for (qsizetype i = 0; i < finishingWorkers.size(); ++i) {
        if (finishingWorkers[i]->thread == thread) {
            delete finishingWorkers.takeAt(i);
            return;
        }
    }
    Logger::Warning(QStringLiteral("Worker id not found (on thread finished): %1").arg(workerId));
}

void AvManager::ProcessDeferredDelete()
{
    // Pictures first, then audio blocks with what is left of the batch.
    qsizetype budget = kDeferredReleaseBatch;
    // With 70 pictures and 50 blocks waiting, this pass releases all 70 and 30 blocks, and the
    // timer brings the other 20 in the next. Taking them from the back spares moving the rest.
    const qsizetype pictures = std::min(budget, deferredVideoFrames.size());
    deferredVideoFrames.remove(deferredVideoFrames.size() - pictures, pictures);
    budget -= pictures;
    const qsizetype blocks = std::min(budget, deferredAudioFrames.size());
    deferredAudioFrames.remove(deferredAudioFrames.size() - blocks, blocks);
    if (!deferredVideoFrames.isEmpty() || !deferredAudioFrames.isEmpty())
        deferredDeleteTimer.start();
}

// ---- shutdown and statistics -----------------------------------------------------------

void AvManager::ShutdownAll()
{
    Shutdown(true, 1000);
}

void AvManager::Shutdown(bool all, int64_t timeoutMs)
{
    firstpicturehold::EndHold();
    // A running export works on copies sharing the project's sources: it ends
    // first (AvManagerExport.cpp).
    CancelRunningExport(QStringLiteral("Export cancelled: the engine is shutting down."));
    // Counted first: a DecodeTimeline waiting further down the stack gives up.
    ++shutdownCount;
    // A depth and not a flag: events handled in the wait below can lead to another Shutdown, and
    // the end of that one must not let DecodeTimeline through while this one is still waiting.
    ++shutdownDepth;
    pendingDecodeRequests.clear();
    // Parses not begun never will; those running finish (AvManagerParse.cpp).
    DropQueuedParses(nullptr);
    playbackManager->Pause();
    SetDecodeBias(DecodeBias::None);
    // A shutdown nested in a full one does not take back its "all".
    shuttingDownAll = all || (shutdownDepth > 1 && shuttingDownAll);

    if (all) {
        emit WorkerShutdownStarted(-1);
    } else {
        // Loops over a copy, since a receiver of the signal may change the workers list.
        const QList<AvWorkerEntry*> running = workers;
        for (const AvWorkerEntry* entry : running)
            if (entry->Type() != AvWorkerTask::AudioOutput)
                emit WorkerShutdownStarted(entry->Id());
    }

    // The number of workers allowed to remain: none in a full shutdown, else the audio output
    // worker. It is worked out anew on each pass, because a full shutdown nested in this one
    // lowers it to 0.
    auto remainingTarget = [&] {
        if (shuttingDownAll)
            return 0;
        AvWorkerEntry* audio = AudioOutputEntry();
        return audio ? 1 : 0;
    };
    WakeNestedEventPass();
    QElapsedTimer timer;
    timer.start();
    while (workers.size() + finishingWorkers.size() + parseJobs.size() > remainingTarget()
           && timer.elapsed() < timeoutMs) {
        // Delivers the workers' end reports, which shrink the lists. It does not block for the
        // next event, unlike WaitForFinishingWorkers, so the time limit is tested even when no
        // report comes.
        QCoreApplication::processEvents();
        QThread::msleep(kShutdownPollMs);
    }

    // With all decode workers gone this finds no successor and sets the clock back to 0. If time
    // ran out first, a timeline still being decoded can remain primary.
    SetPrimaryTimeline(nullptr);
    --shutdownDepth;
}

AvWorkerEntry* AvManager::AudioOutputEntry() const
{
    // After a full shutdown the audio worker has left the list, so its index may lie past the end
    // or belong to another worker; both cases give null.
    if (audioOutputWorkerIndex < 0 || audioOutputWorkerIndex >= workers.size())
        return nullptr;
    AvWorkerEntry* entry = workers[audioOutputWorkerIndex];
    return entry->Type() == AvWorkerTask::AudioOutput ? entry : nullptr;
}

void AvManager::LogCacheStats()
{
    const int64_t time = playbackManager->GetPlaybackTime();
    const AvWorkerEntry* audio = AudioOutputEntry();
    QString text = QStringLiteral("\n");
    text += QStringLiteral("Playback Time: %1 (%2)\n").arg(double(time) / 1e6).arg(time);
    text += QStringLiteral("Updates Paused: %1\n").arg(playbackManager->IsClockHeld() ? 1 : 0);
    text += QStringLiteral("Audio Playback Ready: %1\n")
                .arg(audio && audio->audioPlaybackReady ? 1 : 0);
    for (const AvWorkerEntry* entry : std::as_const(workers))
        if (entry->Type() == AvWorkerTask::DecodeVideo && entry->task->timeline)
            text += entry->task->timeline->GetCacheInfoText() + QStringLiteral("\n");
    Logger::Output(text);
    // The audio worker logs its own block when this event reaches it, after the text above has
    // been written.
    emit LogAudioOutputInfoRequested();
}
