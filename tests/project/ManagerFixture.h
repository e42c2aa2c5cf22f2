#pragma once

// A project manager with a real engine holding a project built from the
// generated media through the undo commands themselves: two folders, three
// parsed sources, two edited timelines (one of three clips with a note, a
// stroke and a range bookmark), and a source shown in viewer output 0.
// Snapshots are the writer's sorted JSON plus the item of every output.

#include "EngineProjectFixture.h"
#include "ProjectFileFixture.h"
#include "ProjectFixture.h"

#include "app/Settings.h"
#include "engine/AvManager.h"
#include "media/Source.h"
#include "project/AddFolderCmd.h"
#include "project/AddSourceTimelinesCmd.h"
#include "project/AddTimelineCmd.h"
#include "project/InsertClipCmd.h"
#include "project/ProjectManager.h"
#include "project/SourceDescription.h"
#include "timeline/Clip.h"
#include "timeline/FrameBookmark.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <memory>

namespace fixture {

// Fails the run when a wait does not come back (the timer fires inside the
// nested loops of parsing and retirement).
using Watchdog = EngineWatchdog;

inline AnnotationStroke MakeStroke(double x)
{
    AnnotationStroke stroke;
    stroke.points = {QPointF(x, 0.25), QPointF(x + 0.125, 0.5)};
    stroke.path.moveTo(x, 0.25);
    stroke.path.lineTo(x + 0.125, 0.5);
    stroke.size = 2.0f;
    stroke.color = QColor(255, 0, 0);
    return stroke;
}

// Waits (at most 20 s) until every source of the project is parsed or has
// failed. An undo or a redo that brings sources back has them read again in
// the background, so a snapshot is taken only once they have reported.
inline void WaitForParsedSources(const Project& project)
{
    const auto settled = [&project] {
        for (const TimelineItem* item : project.GetSourceItems()) {
            const Source* source = item->GetSource();
            if (source && !source->IsParsed() && !source->HasError())
                return false;
        }
        return true;
    };
    QDeadlineTimer deadline(20000);
    while (!settled() && !deadline.hasExpired())
        QTest::qWait(5);
}

struct ManagerFixture
{
    std::unique_ptr<ProjectManager> manager;
    Project* project = nullptr; // owned by the manager
    QUuid folderA, folderB;     // under PROJECT, both expanded
    QUuid sourceA, sourceB, sourceC; // av_h264_aac.mp4, two_audio.mkv, h264_gop24.mp4
    QUuid timeline1, timeline2;      // timeline1: clips of A, B, A

    void Build()
    {
        const Watchdog watchdog;
        manager = std::make_unique<ProjectManager>();
        project = new Project;
        manager->AdoptProjectForTesting(project);

        folderA = AddFolder(QStringLiteral("Folder A"), manager->GetProjectFolderId());
        folderB = AddFolder(QStringLiteral("Folder B"), manager->GetProjectFolderId());
        sourceA = Import(QStringLiteral("av_h264_aac.mp4"));
        sourceB = Import(QStringLiteral("two_audio.mkv"));
        sourceC = Import(QStringLiteral("h264_gop24.mp4"));
        timeline1 = AddTimeline(QStringLiteral("Edit"));
        timeline2 = AddTimeline(QStringLiteral("Spare"));
        for (const QUuid& source : {sourceA, sourceB, sourceA})
            InsertClip(timeline1, source, -1);

        Timeline* edit = TimelineOf(timeline1);
        edit->AddFrameBookmark(5);
        edit->SetFrameBookmarkNote(5, QStringLiteral("**look** here"), 2);
        edit->GetFrameBookmark(5)->strokes = {MakeStroke(0.0)};
        edit->AddRangeBookmark(10, 20);
        Timeline* a = TimelineOf(sourceA);
        a->AddFrameBookmark(3);
        a->GetFrameBookmark(3)->strokes = {MakeStroke(0.25)};
        a->AddFrameBookmark(8);
        a->SetFrameBookmarkNote(8, QStringLiteral("note only"), 1);
        a->GetBackgroundAnnotation()->strokes = {MakeStroke(-0.25)};

        manager->GetAvManager()->DecodeTimeline(TimelineOf(sourceB), 0);
        manager->ClearUndoStack();
    }

    QUuid AddFolder(const QString& name, const QUuid& parent)
    {
        auto* command = new AddFolderCmd(project, name, parent);
        manager->PushUndoCommand(command);
        project->FindFolder(command->GetFolderId())->SetExpanded(true);
        return command->GetFolderId();
    }

    QUuid AddTimeline(const QString& name)
    {
        auto* command = new AddTimelineCmd(project, name, manager->GetTimelinesFolderId());
        manager->PushUndoCommand(command);
        return command->GetTimelineItemId();
    }

    static SourceDescription Description(const QString& mediaName, const QUuid& parent = QUuid())
    {
        SourceDescription description;
        description.path = testsupport::MediaPath(mediaName);
        description.parentId = parent;
        description.addToDefaultTimeline = false;
        return description;
    }

    QUuid Import(const QString& mediaName, const QUuid& parent = QUuid())
    {
        const Watchdog watchdog;
        auto* command = new AddSourceTimelinesCmd(project, {Description(mediaName, parent)});
        manager->PushUndoCommand(command);
        return command->GetSourceDescriptions().first().id;
    }

    // A new clip of the source's media (the caller or a command owns it).
    Clip* ClipOf(const QUuid& source) const
    {
        const TimelineItem* item = project->FindSourceItem(source);
        return item ? Clip::CreateCopy(item->GetSourceClip(), nullptr, false) : nullptr;
    }

    void InsertClip(const QUuid& timeline, const QUuid& source, int index)
    {
        manager->PushUndoCommand(new InsertClipCmd(project, timeline, ClipOf(source), index));
    }

    Timeline* TimelineOf(const QUuid& id) const
    {
        const TimelineItem* item = project->FindTimelineItem(id, true);
        return item ? item->GetTimeline() : nullptr;
    }

    QUndoStack* Stack() const { return manager->GetUndoStack(); }

    // The saved document and what every viewer output shows.
    QByteArray Snapshot() const
    {
        WaitForParsedSources(*project);
        QByteArray text = SavedText(*project);
        for (int output = 0; output < AvManager::maxOutputs; ++output) {
            const TimelineItem* item = project->FindItemByOutputId(output);
            text += "\noutput " + QByteArray::number(output) + ": "
                    + (item ? item->GetId().toByteArray() : QByteArray("none"));
        }
        return text;
    }

    // Deferred deletions and queued reports run.
    static void Settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    void TearDown()
    {
        const Watchdog watchdog;
        manager.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace fixture
