// The project manager's viewer outputs (0..3): which item each shows goes
// through the undo stack as OpenInViewerCmd steps; the primary-timeline and
// default-timeline queries; and the system information for the console.

#include "project/ProjectManager.h"

#include "app/Logger.h"
#include "app/RendererInfo.h"
#include "app/Settings.h"
#include "engine/AvManager.h"
#include "project/OpenInViewerCmd.h"
#include "project/Project.h"
#include "project/TimelineItem.h"
#include "timeline/Timeline.h"

#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QSurfaceFormat>
#include <QSysInfo>

#include <utility>

namespace {

// Valid ids run from 0 to maxOutputs - 1. Callers test this before an id reaches the engine or a
// command.
bool IsOutput(int outputId)
{
    return outputId >= 0 && outputId < AvManager::maxOutputs;
}

QString Flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

// Answers from what the engine is decoding at this moment, not from the undo stack, so it must be
// read before a change that alters the output.
QUuid ProjectManager::ItemIdInOutput(int outputId) const
{
    return ItemIdOf(engine->GetDecodingTimeline(outputId));
}

// ---- viewer outputs -----------------------------------------------------------------

void ProjectManager::OpenTimelineInViewer(const QUuid& id, int outputId)
{
    OpenItemsInViewers({id}, outputId, false);
}

void ProjectManager::OpenInViewer(const QUuid& timelineId, int outputId)
{
    OpenTimelineInViewer(timelineId, outputId);
}

// Hands the ids to consecutive outputs in list order. With three ids and firstOutputId 2, the
// first goes to output 2, the second to 3 and the third is dropped.
void ProjectManager::OpenItemsInViewers(const QList<QUuid>& ids, int firstOutputId,
                                        bool keepViewerFrameOverride)
{
    // A first output outside 0..3 opens nothing (a negative one would walk
    // the later ids into output 0 and up).
    if (!project || !IsOutput(firstOutputId))
        return;
    // The commands pushed up to EndUndoMacro form one undo step. The loop must leave by break,
    // since a return would keep the macro open.
    BeginUndoMacro(QStringLiteral("OpenInViewer"));
    int outputId = firstOutputId;
    for (const QUuid& id : ids) {
        // An id that finds no item, or an item without a timeline, still gets a command:
        // ClearAllViewers and SwapViewers pass null ids to empty an output.
        const TimelineItem* item = project->FindTimelineItem(id, true);
        // An item already shown in this output gets no command.
        if (!item || !item->GetTimeline() || item->GetTimeline()->GetOutputId() != outputId)
            PushUndoCommand(
                new OpenInViewerCmd(project, engine, id, outputId, keepViewerFrameOverride));
        if (++outputId >= AvManager::maxOutputs)
            break;
    }
    EndUndoMacro();
}

// Drives the engine directly, so unlike OpenItemsInViewers it leaves nothing to undo. Without a
// project, an item or a timeline, the output's decoding is ended instead.
void ProjectManager::OpenInViewerReplace(const QUuid& timelineId, int outputId)
{
    if (!IsOutput(outputId))
        return;
    engine->Pause(DecodeBias::None);
    const TimelineItem* item = project ? project->FindTimelineItem(timelineId, true) : nullptr;
    if (!item || !item->GetTimeline())
        engine->EndDecodingTask(outputId, true, true);
    else
        engine->DecodeTimeline(item->GetTimeline(), outputId, true, true, false);
}

// Both ids are read before the first command runs, because opening the second item in output 0
// replaces what that output shows.
void ProjectManager::SwapViewers()
{
    const QUuid first = ItemIdInOutput(0);
    const QUuid second = ItemIdInOutput(1);
    if (first.isNull() && second.isNull())
        return;
    // With item A in output 0 and nothing in output 1 the list is {null, A}: output 0 is emptied
    // and A moves to output 1. The frame override is kept only when two items really trade places.
    OpenItemsInViewers({second, first}, 0, !first.isNull() && !second.isNull());
}

void ProjectManager::ClearAllViewers()
{
    bool anyShown = false;
    for (int outputId = 0; outputId < AvManager::maxOutputs; ++outputId)
        anyShown = anyShown || engine->GetDecodingTimeline(outputId);
    // The sized list holds maxOutputs null ids, one for each output. When nothing is shown, no
    // macro is opened, so the undo stack stays untouched.
    if (anyShown)
        OpenItemsInViewers(QList<QUuid>(AvManager::maxOutputs), 0, false);
}

// ---- primary and default timeline ---------------------------------------------------

TimelineItem* ProjectManager::GetPrimaryTimelineItem() const
{
    return ItemOwning(engine->GetPrimaryTimeline());
}

bool ProjectManager::HasPrimaryTimelineItem() const
{
    return GetPrimaryTimelineItem() != nullptr;
}

// The size is as displayed, after rotation. Without a primary timeline both values become -1; when
// GetVideoSize fails, they stay as that call left them, so check the result first.
bool ProjectManager::GetPrimaryDisplayResolution(int& width, int& height) const
{
    const Timeline* primary = engine->GetPrimaryTimeline();
    if (!primary) {
        width = -1;
        height = -1;
        return false;
    }
    if (!primary->GetVideoSize(width, height))
        return false;
    // A quarter turn either way swaps the sides: 1920x1080 at 90 gives 1080x1920, while 180 keeps
    // 1920x1080.
    switch (primary->GetVideoRotation()) {
    case 90:
    case 270:
    case -90:
    case -270:
        std::swap(width, height);
        break;
    default:
        break;
    }
    return true;
}

// An empty map means either no primary timeline or no notes.
QMap<int, QString> ProjectManager::GetPrimaryTimelineNotes() const
{
    const Timeline* primary = engine->GetPrimaryTimeline();
    return primary ? primary->GetFrameBookmarkNotesPlainText() : QMap<int, QString>();
}

QUuid ProjectManager::GetDefaultTimelineId() const
{
    return project ? project->GetDefaultTimelineId() : QUuid();
}

void ProjectManager::SetDefaultTimeline(const QUuid& id)
{
    if (project)
        project->SetDefaultTimeline(id);
}

// -1 means there is no default timeline to count, which keeps it apart from 0, a timeline without
// clips.
int ProjectManager::GetDefaultTimelineClipCount() const
{
    const TimelineItem* item = FindTimelineItem(GetDefaultTimelineId());
    return item && item->GetTimeline() ? item->GetTimeline()->GetClipCount() : -1;
}

// ---- system information -------------------------------------------------------------

void ProjectManager::LogSystemInfo() const
{
    Logger::Output(QStringLiteral("%1 v%2\n\n").arg(settings::appDisplayName, settings::appVersion));
    Logger::Output(
        QStringLiteral("%1 %2\n").arg(QSysInfo::productType(), QSysInfo::productVersion()));
    // Written as it stands, so any line break has to be in the text itself.
    Logger::Output(openGLRendererText);

    // QScreen sizes are in device-independent pixels, so a 3840x2160 screen at ratio 2 reads
    // "1920x1080 (2)".
    QStringList monitors;
    for (const QScreen* screen : QGuiApplication::screens())
        monitors << QStringLiteral("%1x%2 (%3)")
                        .arg(screen->size().width())
                        .arg(screen->size().height())
                        .arg(QString::number(screen->devicePixelRatio(), 'g',
                                             QLocale::FloatingPointShortest));
    Logger::Output(QStringLiteral("Monitors: %1\n").arg(monitors.join(QStringLiteral(" : "))));
    // qVersion() gives the Qt library loaded at run time, which can differ from the one compiled
    // against.
    Logger::Output(QStringLiteral("Qt Version: %1\n").arg(QString::fromLatin1(qVersion())));
    Logger::Output(QStringLiteral("Cache Size: %1\n").arg(settings::cacheSize.load()));
    // These are the requested defaults; the format a context really gets may differ.
    const QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    Logger::Output(QStringLiteral("VSync: %1 (%2)\n")
                       .arg(format.swapInterval())
                       .arg(int(format.swapBehavior())));
    Logger::Output(QStringLiteral("GTC: %1 (%2)\n")
                       .arg(Flag(settings::globalTimeControlVisible),
                            Flag(settings::globalTimeControlPositionTop)));
    Logger::Output(QStringLiteral("RTC: %1 (%2)\n")
                       .arg(Flag(settings::rangeTimeControlVisible),
                            Flag(settings::rangeTimeControlPositionTop)));
    // The port is logged even when disabled; the flag in brackets tells which.
    Logger::Output(QStringLiteral("Port: %1 (%2)\n")
                       .arg(settings::clientApiPort)
                       .arg(Flag(settings::clientApiPortEnabled)));
    Logger::Output(QStringLiteral("Maya CommandPort: %1\n").arg(settings::mayaCommandPort));
}
