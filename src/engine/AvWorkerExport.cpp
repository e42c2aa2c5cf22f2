// The export tasks of AvWorker (type 4 audio, type 5 video): each writes its
// export copy of a timeline to ffmpeg through an ExportManager and runs to
// its end inside DoTask; EndTask does not interrupt it (a cancel reaches the
// task through the export record).

#include "engine/AvWorker.h"

#include "engine/ExportManager.h"
#include "engine/ExportProperties.h"
#include "timeline/Timeline.h"

void AvWorker::RunExportTask()
{
    ExportProperties* properties = task->exportProperties;
    const bool audio = task->type == AvWorkerTask::ExportAudio;
    if (!properties) {
        emit ExportLogMsgReceived(QStringLiteral("Failed to export. Export properties are missing."),
                                  ExportLoggingMsgType::General, true);
        return;
    }
    exportManager = new ExportManager(this);
    connect(exportManager, &ExportManager::ExportLogMsgReceived, this, &AvWorker::LogExportMsg);
    if (audio) {
        if (properties->startFrame >= 0)
            task->timeline->SetPlaybackRange(properties->startFrame,
                                             task->timeline->GetPlaybackRangeEndFrame());
        exportManager->ExportAudio(task->timeline, properties);
    } else {
        exportManager->ExportVideo(task->timeline, properties);
    }
    // Every ffmpeg of the task has ended by now: the manager goes before the
    // task reports its end.
    delete exportManager;
    exportManager = nullptr;
    if (audio)
        properties->audioTaskRunning = false;
    else
        properties->videoTaskRunning = false;
}

void AvWorker::LogExportMsg(const QString& text, ExportLoggingMsgType msgType, bool isErrorMsg)
{
    emit ExportLogMsgReceived(text, msgType, isErrorMsg);
}
