// The export tasks of AvWorker (type 4 audio, type 5 video): each writes its
// export copy of a timeline to ffmpeg through an ExportManager and runs to
// its end inside DoTask; EndTask does not interrupt it.
//
// Until the export manager exists, an export task fails cleanly: it logs the
// error, marks the export failed and clears its running flag, so the monitor
// panel sees both tasks end and reports the failure.

#include "engine/AvWorker.h"

#include "engine/ExportProperties.h"

void AvWorker::RunExportTask()
{
    ExportProperties* properties = task->exportProperties;
    const bool audio = task->type == AvWorkerTask::ExportAudio;
    const QString text = audio ? QStringLiteral("Failed to export audio. No exporter is available.")
                               : QStringLiteral("Failed to export video. No exporter is available.");
    emit ExportLogMsgReceived(text, ExportLoggingMsgType::General, true);
    if (!properties)
        return;
    properties->failed = true;
    if (audio)
        properties->audioTaskRunning = false;
    else
        properties->videoTaskRunning = false;
}

void AvWorker::LogExportMsg(const QString& text, ExportLoggingMsgType msgType, bool isErrorMsg)
{
    emit ExportLogMsgReceived(text, msgType, isErrorMsg);
}
