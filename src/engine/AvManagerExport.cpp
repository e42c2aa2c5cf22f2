// The engine manager's export side: starting the two export tasks of a
// timeline export, and ending a running export early when the sources its
// timeline copies share are about to change or go (a reload, a replacement,
// a deletion, a new project, closing).

#include "engine/AvManager.h"

#include "app/Logger.h"
#include "engine/AvWorker.h"
#include "engine/ExportProperties.h"
#include "timeline/Clip.h"
#include "timeline/Timeline.h"
#include "timeline/Track.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace {

// How long a cancelled export may take to end: its tasks notice the cancel
// between two pieces of work, and ffmpeg gets a few seconds before it is
// killed.
constexpr int64_t kExportCancelWaitMs = 20000;
constexpr unsigned long kExportCancelPollMs = 5;

void AppendSources(const Track* track, QList<const Source*>& sources)
{
    if (!track)
        return;
    for (int i = 0; i < track->GetClipCount(); ++i)
        if (const Clip* clip = track->GetClip(i))
            if (const Source* source = clip->GetSource(); source && !sources.contains(source))
                sources.append(source);
}

} // namespace

void AvManager::StartTimelineExport(ExportProperties* properties)
{
    if (!properties) {
        Logger::Error(QStringLiteral("Failed to start export. Export properties are missing."));
        return;
    }
    properties->audioTaskRunning = false;
    properties->videoTaskRunning = false;
    // An export that failed or was cancelled before it started runs nothing
    // and ends once.
    if (properties->failed || properties->cancelled) {
        emit ExportTasksEnded();
        return;
    }
    exportProperties = properties;

    // Each task steers an export copy of its own; the clock never moves it.
    auto startExportTask = [&](int type) {
        Timeline* copy = Timeline::CreateExportCopy(properties->timeline);
        if (!copy) {
            properties->failed = true;
            emit ExportLogMsgReceived(QStringLiteral("Failed to export timeline. Timeline is NULL."),
                                      ExportLoggingMsgType::General, true);
            return false;
        }
        if (type == AvWorkerTask::ExportAudio) {
            if (properties->startFrame >= 0)
                copy->SetPlaybackRange(properties->startFrame, copy->GetPlaybackRangeEndFrame());
            properties->audioTaskRunning = true;
        } else {
            properties->videoTaskRunning = true;
        }
        StartTask(type, copy, properties);
        return true;
    };
    bool started = false;
    if (!properties->excludeAudio)
        started |= startExportTask(AvWorkerTask::ExportAudio);
    if (!properties->noVideo && !properties->videoCaptured)
        started |= startExportTask(AvWorkerTask::ExportVideo);
    // Nothing to run: the export has ended already.
    if (!started) {
        exportProperties = nullptr;
        emit ExportTasksEnded();
    }
}

void AvManager::LogExportMsg(const QString& text, ExportLoggingMsgType msgType, bool isErrorMsg)
{
    emit ExportLogMsgReceived(text, msgType, isErrorMsg);
}

bool AvManager::ExportUsesSources(const QList<const Source*>& sources, const Timeline* timeline) const
{
    for (const AvWorkerEntry* entry : workers) {
        const Timeline* copy = entry->task->IsExport() ? entry->task->timeline : nullptr;
        if (!copy)
            continue;
        const Timeline* audioOverride = copy->GetAudioOverrideTimeline();
        if (timeline && audioOverride == timeline)
            return true;
        QList<const Source*> used;
        AppendSources(copy->GetMasterTrack(), used);
        if (audioOverride)
            AppendSources(audioOverride->GetMasterTrack(), used);
        AppendSources(copy->GetAudioOverrideDecode().track.get(), used);
        for (const Source* source : sources)
            if (used.contains(source))
                return true;
    }
    return false;
}

void AvManager::CancelExportsUsing(const Timeline* timeline)
{
    if (!timeline || !IsExportRunning())
        return;
    QList<const Source*> sources;
    AppendSources(timeline->GetMasterTrack(), sources);
    const bool exported = exportProperties && exportProperties->timeline == timeline;
    if (!exported && !ExportUsesSources(sources, timeline))
        return;
    CancelRunningExport(QStringLiteral("Export cancelled: a timeline or source it uses is being "
                                       "changed or removed."));
}

void AvManager::CancelExportsUsing(const Source* source)
{
    if (!source || !IsExportRunning() || !ExportUsesSources({source}, nullptr))
        return;
    CancelRunningExport(QStringLiteral("Export cancelled: a source it uses is being changed or "
                                       "removed."));
}

void AvManager::CancelRunningExport(const QString& reason)
{
    if (!IsExportRunning())
        return;
    if (exportProperties && !exportProperties->cancelled) {
        exportProperties->cancelled = true;
        Logger::Warning(reason);
        emit ExportLogMsgReceived(reason, ExportLoggingMsgType::General, true);
    }
    // The tasks report their end as events; ExportTasksEnded goes out then.
    QElapsedTimer timer;
    timer.start();
    while (IsExportRunning() && timer.elapsed() < kExportCancelWaitMs) {
        QCoreApplication::processEvents();
        QThread::msleep(kExportCancelPollMs);
    }
    if (IsExportRunning())
        Logger::Error(QStringLiteral("Export tasks did not end within %1 ms of the cancel.")
                          .arg(kExportCancelWaitMs));
}
