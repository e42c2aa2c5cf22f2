// The engine manager's retirement of a timeline: nothing of the engine may
// hold a Timeline (or the Sources its decode copies share) once its owner
// deletes it. Workers hold their task's timeline, the audio-output worker
// holds the primary timeline as a plain pointer on its own thread, and decode
// copies share their clips' Sources; RetireTimeline waits until all of them
// have let go. GUI thread only.
//
// A project going retires all its timelines in one call (RetireTimelines):
// the bookkeeping is done per timeline, but the round trip through the audio
// thread and the wait for the workers happen once for the whole list, so a
// project of ten thousand timelines does not pump events ten thousand times.

#include "engine/AvManager.h"

#include "engine/AvWorker.h"
#include "engine/FirstPictureHold.h"
#include "timeline/Timeline.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <memory>

bool AvManager::HasWorkerOf(const QSet<const Timeline*>& timelines) const
{
    auto uses = [&timelines](const AvWorkerEntry* entry) {
        return timelines.contains(entry->task->timeline);
    };
    if (std::any_of(workers.begin(), workers.end(), uses)
        || std::any_of(finishingWorkers.begin(), finishingWorkers.end(), uses))
        return true;
    // Whichever of the two is shorter is walked.
    if (parseJobs.size() < timelines.size())
        return std::any_of(parseJobs.keyBegin(), parseJobs.keyEnd(),
                           [&timelines](const Timeline* t) { return timelines.contains(t); });
    return std::any_of(timelines.begin(), timelines.end(),
                       [this](const Timeline* t) { return HasParseOf(t); });
}

bool AvManager::IsWorkerAlive(int workerId) const
{
    return FindEntry(workers, workerId) || FindEntry(finishingWorkers, workerId);
}

void AvManager::RetireTimeline(Timeline* timeline)
{
    RetireTimelines({timeline});
}

void AvManager::RetireTimelines(const QList<Timeline*>& timelines)
{
    firstpicturehold::EndHold();
    QSet<const Timeline*> retiring;
    retiring.reserve(timelines.size());
    for (const Timeline* timeline : timelines)
        if (timeline)
            retiring.insert(timeline);
    if (retiring.isEmpty())
        return;
    auto isRetiring = [&retiring](const DecodeRequest& r) { return retiring.contains(r.timeline); };

    // A running export whose timeline copies use these timelines' sources is
    // cancelled first, and has ended when this returns (AvManagerExport.cpp).
    for (const Timeline* timeline : std::as_const(retiring))
        CancelExportsUsing(timeline);

    // Decode requests for them that wait their turn are dropped, and so is
    // one that is waiting for workers further down the stack.
    pendingDecodeRequests.removeIf(isRetiring);
    if (retiring.contains(waitingDecodeTimeline))
        waitingDecodeRetired = true;
    // A parse of them that has not started yet never will.
    if (!parseJobs.isEmpty())
        for (const Timeline* timeline : std::as_const(retiring))
            DropQueuedParses(timeline);

    // Their decode tasks end (the output lets go of its last picture); a
    // primary timeline hands the clock and the sound to the next output.
    for (Timeline* timeline : timelines) {
        if (!timeline)
            continue;
        const int outputId = timeline->GetOutputId();
        if (outputId >= 0 && outputId < maxOutputs)
            EndDecodingTask(outputId, true, true);
        timeline->SetOutputId(-1);
    }
    QList<AvWorkerEntry*> stray;
    for (qsizetype i = workers.size() - 1; i >= 0; --i) {
        AvWorkerEntry* entry = workers[i];
        if (entry->task->IsDecode() && retiring.contains(entry->task->timeline)) {
            workers.removeAt(i);
            finishingWorkers.append(entry);
            stray.append(entry);
        }
    }
    for (const AvWorkerEntry* entry : std::as_const(stray))
        emit WorkerShutdownStarted(entry->Id());
    if (retiring.contains(primaryTimeline.data()))
        SetPrimaryTimeline(nullptr);

    // The audio-output worker may still read a timeline until it has taken
    // the primary-timeline changes already sent to it: a round trip through
    // its thread, queued behind them, confirms it has switched away.
    auto audioConfirmed = std::make_shared<bool>(true);
    int audioWorkerId = -1;
    if (AvWorkerEntry* audio = AudioOutputEntry()) {
        audioWorkerId = audio->Id();
        *audioConfirmed = false;
        QMetaObject::invokeMethod(
            audio->worker,
            [this, audioConfirmed] {
                QMetaObject::invokeMethod(
                    this, [audioConfirmed] { *audioConfirmed = true; }, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }

    // Pumping events as DecodeTimeline's wait does: a DecodeTimeline arriving
    // meanwhile queues behind it, and one for these timelines is dropped.
    const bool nested = waitingForWorkers;
    waitingForWorkers = true;
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
    auto done = [&] {
        return !HasWorkerOf(retiring)
               && (*audioConfirmed || audioWorkerId < 0 || !IsWorkerAlive(audioWorkerId));
    };
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    waitingForWorkers = nested;

    pendingDecodeRequests.removeIf(isRetiring);
    if (retiring.contains(waitingDecodeTimeline))
        waitingDecodeRetired = true;
    if (nested)
        return;
    while (!pendingDecodeRequests.isEmpty())
        RunDecodeTimeline(pendingDecodeRequests.takeFirst());
}
