// The engine manager's retirement of a timeline: nothing of the engine may
// hold a Timeline (or the Sources its decode copies share) once its owner
// deletes it. Workers hold their task's timeline, the audio-output worker
// holds the primary timeline as a plain pointer on its own thread, and decode
// copies share their clips' Sources; RetireTimeline waits until all of them
// have let go. GUI thread only.

#include "engine/AvManager.h"

#include "engine/AvWorker.h"
#include "engine/FirstPictureHold.h"
#include "timeline/Timeline.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <memory>

bool AvManager::HasWorkerOf(const Timeline* timeline) const
{
    auto uses = [timeline](const AvWorkerEntry* entry) {
        return entry->task->timeline == timeline;
    };
    return std::any_of(workers.begin(), workers.end(), uses)
           || std::any_of(finishingWorkers.begin(), finishingWorkers.end(), uses)
           || HasParseOf(timeline);
}

bool AvManager::IsWorkerAlive(int workerId) const
{
    return FindEntry(workers, workerId) || FindEntry(finishingWorkers, workerId);
}

void AvManager::RetireTimeline(Timeline* timeline)
{
    firstpicturehold::EndHold();
    if (!timeline)
        return;

    // A running export whose timeline copies use this timeline's sources is
    // cancelled first, and has ended when this returns (AvManagerExport.cpp).
    CancelExportsUsing(timeline);

    // Decode requests for it that wait their turn are dropped, and so is one
    // that is waiting for workers further down the stack.
    pendingDecodeRequests.removeIf(
        [timeline](const DecodeRequest& r) { return r.timeline == timeline; });
    if (waitingDecodeTimeline == timeline)
        waitingDecodeRetired = true;
    // A parse of it that has not started yet never will.
    DropQueuedParses(timeline);

    // Its decode tasks end (the output lets go of its last picture); a
    // primary timeline hands the clock and the sound to the next output.
    const int outputId = timeline->GetOutputId();
    if (outputId >= 0 && outputId < maxOutputs)
        EndDecodingTask(outputId, true, true);
    QList<AvWorkerEntry*> stray;
    for (qsizetype i = workers.size() - 1; i >= 0; --i) {
        AvWorkerEntry* entry = workers[i];
        if (entry->task->IsDecode() && entry->task->timeline == timeline) {
            workers.removeAt(i);
            finishingWorkers.append(entry);
            stray.append(entry);
        }
    }
    for (const AvWorkerEntry* entry : std::as_const(stray))
        emit WorkerShutdownStarted(entry->Id());
    timeline->SetOutputId(-1);
    if (timeline == primaryTimeline)
        SetPrimaryTimeline(nullptr);

    // The audio-output worker may still read the timeline until it has taken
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
    // meanwhile queues behind it, and one for this timeline is dropped.
    const bool nested = waitingForWorkers;
    waitingForWorkers = true;
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
    auto done = [&] {
        return !HasWorkerOf(timeline)
               && (*audioConfirmed || audioWorkerId < 0 || !IsWorkerAlive(audioWorkerId));
    };
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    waitingForWorkers = nested;

    pendingDecodeRequests.removeIf(
        [timeline](const DecodeRequest& r) { return r.timeline == timeline; });
    if (waitingDecodeTimeline == timeline)
        waitingDecodeRetired = true;
    if (nested)
        return;
    while (!pendingDecodeRequests.isEmpty())
        RunDecodeTimeline(pendingDecodeRequests.takeFirst());
}
