#include "engine/AvWorker.h"

#include "app/Logger.h"
#include "app/StartupStages.h"
#include "engine/DecodeManager.h"
#include "engine/FirstPictureHold.h"
#include "media/AvParser.h"
#include "timeline/Timeline.h"

#include <QAbstractEventDispatcher>

AvWorker::AvWorker(int workerId, QObject* parent)
    : QObject(parent)
    , id(workerId)
{
}

AvWorker::~AvWorker() = default;

void AvWorker::DoTask(int workerId, AvWorkerTask* newTask)
{
    if (workerId != id || running || !newTask)
        return;
    task = newTask;
    running = true;
    // Requests posted to this thread in the same batch as the task (a stop
    // sent right after the start) wait behind it. The event dispatcher only
    // hands posted events to a nested event pass after a new wake-up, so wake
    // it: the task's own event pumping then delivers them.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();

    if (task->type == AvWorkerTask::AudioOutput) {
        // Runs until EndTask.
        StartAudioOutputTask();
        return;
    }
    if (task->timeline) {
        switch (task->type) {
        case AvWorkerTask::ParseSource: RunParseTask(); break;
        case AvWorkerTask::DecodeAudio:
        case AvWorkerTask::DecodeVideo: RunDecodeTask(); break;
        case AvWorkerTask::ExportAudio:
        case AvWorkerTask::ExportVideo: RunExportTask(); break;
        default: break;
        }
    }
    running = false;
    // What the decode task leaves in its cache is released on the GUI thread
    // a few frames at a time (the manager takes it over).
    ClearTaskCache();
    emit TaskCompleted(id);
}

void AvWorker::ClearTaskCache()
{
    if (!task || !task->timeline)
        return;
    if (task->type == AvWorkerTask::DecodeVideo)
        task->timeline->ClearVideoCache(false);
    else if (task->type == AvWorkerTask::DecodeAudio)
        task->timeline->ClearAudioCache(false);
}

void AvWorker::RunParseTask()
{
    Source* source = task->timeline->GetSource();
    if (!source) {
        Logger::Error(QStringLiteral("Parse source failed. Source timeline is invalid."));
        return;
    }
    AvParser parser;
    parser.Parse(source, 0);
}

void AvWorker::RunDecodeTask()
{
    decodeManager = new DecodeManager(this);
    if (task->type == AvWorkerTask::DecodeVideo) {
        connect(decodeManager, &DecodeManager::VideoFrameChanged, this,
                &AvWorker::OnVideoFrameChanged);
        decodeManager->StartDecoding(task->timeline, 2, false);
        // The viewer output lets go of its last picture.
        emit VideoFrameChanged(id, {}, {}, {});
    } else {
        decodeManager->StartDecoding(task->timeline, 1, false);
    }
    decodeManager->DeleteDecoders();
    decodeManager->deleteLater();
    decodeManager = nullptr;
}

void AvWorker::EndTask(int workerId)
{
    if ((workerId != -1 && workerId != id) || !running)
        return;
    if (task && task->type == AvWorkerTask::AudioOutput) {
        running = false;
        EndAudioOutputTask();
        return;
    }
    // A parse or export task runs to its end; only a decode loop stops.
    if (decodeManager) {
        running = false;
        decodeManager->Stop();
    }
}

void AvWorker::UpdateDecodeTrack(int workerId)
{
    if (workerId != id || !running || !decodeManager)
        return;
    decodeManager->ResetDecodeTrack();
    emit DecodeTrackUpdated(id);
}

void AvWorker::Seek(int workerId)
{
    if (workerId != id || !running || !task)
        return;
    if (task->type == AvWorkerTask::AudioOutput) {
        SeekAudioOutput();
        return;
    }
    if (!decodeManager || !task->timeline)
        return;
    const bool cached = task->type == AvWorkerTask::DecodeVideo
                            ? task->timeline->IsVideoCachedAtPlaybackTime()
                            : task->timeline->IsAudioCachedAtPlaybackTime();
    if (!cached)
        decodeManager->SeekToPlaybackTime(false);
}

void AvWorker::RefreshCache(int workerId)
{
    if (workerId != id || !running || !task || !task->timeline)
        return;
    ClearTaskCache();
    Seek(id);
}

void AvWorker::OnVideoFrameChanged(VideoFramePtr videoFrame, VideoFramePtr previousFrame,
                                   VideoFramePtr nextFrame)
{
    const bool picture = videoFrame && !videoFrame->isEmpty;
    if (picture)
        startupstages::Mark("picture-decoded");
    emit VideoFrameChanged(id, std::move(videoFrame), std::move(previousFrame),
                           std::move(nextFrame));
    // At start-up, nothing more is decoded until the window shows this
    // picture (FirstPictureHold.h).
    if (picture)
        firstpicturehold::HoldAfterPicture();
}
