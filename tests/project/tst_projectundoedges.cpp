// lmv-test-needs: audio media
// The edge cases of the project undo commands that a do/undo/redo identity
// does not show: where items land and come back, ids kept across redos, the
// clip relinked to a re-created Source, duplicate options, kept bookmark
// content, viewer outputs, and who owns what was taken out.
#include "ManagerFixture.h"

#include "project/DeleteClipCmd.h"
#include "project/DeleteTimelineCmd.h"
#include "project/DeleteSourceTimelineCmd.h"
#include "project/DuplicateSourceTimelineCmd.h"
#include "project/InsertFrameBookmarkCmd.h"
#include "project/InsertRangeBookmarksCmd.h"
#include "project/MoveProjectItemCmd.h"
#include "project/OpenInViewerCmd.h"
#include "project/RemoveFrameBookmarkCmd.h"
#include "project/RenameProjectItemCmd.h"
#include "project/SetPlaybackRangeByFrameCmd.h"
#include "project/DeleteFolderCmd.h"
#include "timeline/RangeBookmark.h"

#include <QPointer>
#include <QtTest>

using namespace fixture;

namespace {

QList<QPair<int, int>> Ranges(const Timeline* timeline)
{
    QList<QPair<int, int>> ranges;
    for (const RangeBookmark* r : timeline->GetRangeBookmarks())
        ranges.append({r->startFrame, r->endFrame});
    return ranges;
}

QList<int> BookmarkFrames(const Timeline* timeline)
{
    QList<int> frames;
    for (const FrameBookmark* b : timeline->GetFrameBookmarks())
        frames.append(b->frame);
    return frames;
}

} // namespace

class TestProjectUndoEdges : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        settings::projectUndoEnabled = true;
        f.Build();
    }

    void cleanup() { f.TearDown(); }

    // The same folder object comes back at the same place; a folder asked
    // under SOURCES lands in PROJECT and comes back there; dropping the
    // stack while the folder is out deletes it.
    void addFolderPlaces()
    {
        auto* command = new AddFolderCmd(f.project, "Asked under SOURCES", f.manager->GetSourcesFolderId());
        f.manager->PushUndoCommand(command);
        QPointer<ProjectItem> folder = f.project->FindFolder(command->GetFolderId());
        QVERIFY(folder);
        FolderItem* projectFolder = f.project->GetProjectFolder();
        QCOMPARE(folder->GetParentId(), projectFolder->GetId());
        const int index = projectFolder->IndexOf(folder);
        f.Stack()->undo();
        QVERIFY(!f.project->FindItem(folder->GetId()));
        QVERIFY(folder && !folder->parent());
        f.Stack()->redo();
        QCOMPARE(f.project->FindFolder(command->GetFolderId()), folder.data());
        QCOMPARE(projectFolder->IndexOf(folder), index);

        f.Stack()->undo();
        f.manager->ClearUndoStack();
        ManagerFixture::Settle();
        QVERIFY(!folder);
    }

    // Move from 0 to 3 in a folder of four ends at 2; undo puts it back at 0,
    // and every later redo lands at 2 again.
    void moveWithinAFolder()
    {
        QList<QUuid> ids;
        for (int i = 0; i < 4; ++i)
            ids.append(f.AddFolder(QStringLiteral("F%1").arg(i), f.folderB));
        const FolderItem* folder = f.project->FindFolder(f.folderB);
        f.manager->PushUndoCommand(new MoveProjectItemCmd(f.project, ids[0], f.folderB, 3));
        for (int round = 0; round < 3; ++round) {
            QCOMPARE(folder->IndexOf(f.project->FindItem(ids[0])), 2);
            f.Stack()->undo();
            QCOMPARE(folder->IndexOf(f.project->FindItem(ids[0])), 0);
            f.Stack()->redo();
        }
    }

    // An import macro with a clip insertion, undone and redone: the same ids,
    // a new Source, the clip relinked to it, the old items deleted through
    // the engine on a later pass.
    void importUndoRedoRelinks()
    {
        const Watchdog watchdog;
        f.manager->BeginUndoMacro("AddSources");
        auto* import = new AddSourceTimelinesCmd(
            f.project, {ManagerFixture::Description("tone_48k_stereo.wav"),
                        ManagerFixture::Description("h264_2997.mp4", f.folderA)});
        f.manager->PushUndoCommand(import);
        const QList<SourceDescription> added = import->GetSourceDescriptions();
        QVERIFY(!added[0].id.isNull() && !added[1].id.isNull());
        f.InsertClip(f.timeline1, added[1].id, 0);
        f.manager->EndUndoMacro();

        Timeline* edit = f.TimelineOf(f.timeline1);
        QPointer<TimelineItem> firstItem = f.project->FindSourceItem(added[1].id);
        QPointer<Source> firstSource = firstItem->GetSource();
        QCOMPARE(edit->GetClip(0)->GetSource(), firstSource.data());

        f.Stack()->undo();
        QVERIFY(!f.project->FindSourceItem(added[0].id) && !f.project->FindSourceItem(added[1].id));
        QCOMPARE(edit->GetClipCount(), 3);
        QVERIFY(f.project->HasPendingDeletes());
        ManagerFixture::Settle();
        QVERIFY(!firstItem && !firstSource);

        f.Stack()->redo();
        const TimelineItem* again = f.project->FindSourceItem(added[1].id);
        QVERIFY(again && f.project->FindSourceItem(added[0].id));
        QCOMPARE(again->GetParentId(), f.folderA);
        QCOMPARE(edit->GetClipCount(), 4);
        QCOMPARE(edit->GetClip(0)->GetSource(), again->GetSource());
        QVERIFY(edit->GetClip(0)->GetFrameCount() > 0);
    }

    // An undo released items that the redo makes again under the same ids
    // before the later pass ran: the old ones go first and only they are
    // retired (the new one stays shown).
    void redoBeforeTheDeferredDeletion()
    {
        const Watchdog watchdog;
        f.manager->BeginUndoMacro("AddSources");
        auto* import = new AddSourceTimelinesCmd(f.project, {ManagerFixture::Description("h264_2997.mp4")});
        f.manager->PushUndoCommand(import);
        const QUuid id = import->GetSourceDescriptions().first().id;
        f.manager->PushUndoCommand(new OpenInViewerCmd(f.project, f.manager->GetAvManager(), id, 1, false));
        f.manager->EndUndoMacro();
        QPointer<TimelineItem> first = f.project->FindSourceItem(id);

        f.Stack()->undo();
        f.Stack()->redo(); // no event-loop pass in between
        QVERIFY(!first);
        const TimelineItem* second = f.project->FindSourceItem(id);
        QVERIFY(second);
        ManagerFixture::Settle();
        QCOMPARE(f.manager->GetAvManager()->GetDecodingTimeline(1), second->GetTimeline());
    }

    // Options off: only the defaults; only annotations: records exactly on
    // the frames with strokes, without notes, and the background strokes.
    // Undo and redo make the copy again under the same id, right after the
    // original, and a command naming the copy still finds it.
    void duplicateOptions()
    {
        const Watchdog watchdog;
        Timeline* original = f.TimelineOf(f.sourceA);
        original->SetPlaybackRange(4, 40);
        original->AddRangeBookmark(6, 9);
        original->SetSourceAudioDelay(12000);
        for (bool* option : {&settings::dupSrcPlaybackTime, &settings::dupSrcInOut,
                             &settings::dupSrcFrameBookmarks, &settings::dupSrcRangeBookmarks,
                             &settings::dupSrcAudioTrack, &settings::dupSrcAudioDelay,
                             &settings::dupSrcAnnotations})
            *option = false;

        auto* plain = new DuplicateSourceTimelineCmd(f.project, f.sourceA);
        f.manager->PushUndoCommand(plain);
        const Timeline* copy = f.TimelineOf(plain->GetCopyId());
        QVERIFY(copy);
        QVERIFY(copy->GetFrameBookmarks().isEmpty() && copy->GetRangeBookmarks().isEmpty());
        QCOMPARE(copy->GetPlaybackRangeStartFrame(), 0);
        QCOMPARE(copy->GetSourceAudioDelay(), 0);
        QVERIFY(copy->GetBackgroundAnnotation()->strokes.isEmpty());

        settings::dupSrcAnnotations = true;
        auto* annotated = new DuplicateSourceTimelineCmd(f.project, f.sourceA);
        settings::dupSrcAnnotations = false; // read at construction only
        f.manager->PushUndoCommand(annotated);
        const QUuid copyId = annotated->GetCopyId();
        copy = f.TimelineOf(copyId);
        QCOMPARE(BookmarkFrames(copy), QList<int>{3});
        QCOMPARE(copy->GetFrameBookmark(3)->strokes.size(), 1);
        QVERIFY(copy->GetFrameBookmark(3)->note.isEmpty());
        QCOMPARE(copy->GetBackgroundAnnotation()->strokes.size(), 1);
        QVERIFY(copy->GetRangeBookmarks().isEmpty());

        f.manager->PushUndoCommand(new RenameProjectItemCmd(f.project, copyId, "Copy"));
        const FolderItem* sources = f.project->GetSourcesFolder();
        const int originalIndex = sources->IndexOf(f.project->FindItem(f.sourceA));
        f.Stack()->undo();
        f.Stack()->undo();
        QVERIFY(!f.project->FindItem(copyId));
        f.Stack()->redo();
        f.Stack()->redo();
        const ProjectItem* again = f.project->FindItem(copyId);
        QVERIFY(again);
        QCOMPARE(again->GetName(), QStringLiteral("Copy"));
        QCOMPARE(sources->IndexOf(again), originalIndex + 1);
    }

    // A removed bookmark returns with strokes, note and label; an undone
    // insertion keeps only the strokes, with a fresh annotation history.
    void frameBookmarkContent()
    {
        Timeline* edit = f.TimelineOf(f.timeline1);
        f.manager->PushUndoCommand(new RemoveFrameBookmarkCmd(f.project, f.timeline1, 5));
        QVERIFY(!edit->GetFrameBookmark(5));
        f.Stack()->undo();
        const FrameBookmark* back = edit->GetFrameBookmark(5);
        QVERIFY(back);
        QCOMPARE(back->note, QStringLiteral("**look** here"));
        QCOMPARE(back->noteLabel, 2);
        QCOMPARE(back->strokes.size(), 1);

        // At a frame without a record nothing changes either way.
        f.manager->PushUndoCommand(new RemoveFrameBookmarkCmd(f.project, f.timeline1, 9));
        f.Stack()->undo();
        QCOMPARE(BookmarkFrames(edit), QList<int>{5});

        f.manager->PushUndoCommand(new InsertFrameBookmarkCmd(f.project, f.timeline1, 12));
        FrameBookmark* inserted = edit->GetFrameBookmark(12);
        inserted->strokes = {MakeStroke(0.5)};
        inserted->note = QStringLiteral("dropped");
        inserted->undoStack.push(new QUndoCommand("stroke"));
        f.Stack()->undo();
        QVERIFY(!edit->GetFrameBookmark(12));
        f.Stack()->redo();
        const FrameBookmark* redone = edit->GetFrameBookmark(12);
        QCOMPARE(redone->strokes.size(), 1);
        QVERIFY(redone->note.isEmpty());
        QCOMPARE(redone->undoStack.count(), 0);
    }

    void rangeBookmarks()
    {
        Timeline* edit = f.TimelineOf(f.timeline1);
        f.manager->PushUndoCommand(
            new InsertRangeBookmarksCmd(f.project, f.timeline1, {10, 30}, {20, 40}));
        QCOMPARE(Ranges(edit), (QList<QPair<int, int>>{{10, 20}, {30, 40}}));
        f.Stack()->undo();
        QCOMPARE(Ranges(edit), (QList<QPair<int, int>>{{10, 20}}));

        f.manager->PushUndoCommand(new InsertRangeBookmarksCmd(f.project, f.timeline1, {50, 60}, {55}));
        QCOMPARE(Ranges(edit), (QList<QPair<int, int>>{{10, 20}}));
        f.Stack()->undo();
        QCOMPARE(Ranges(edit), (QList<QPair<int, int>>{{10, 20}}));
    }

    // A handle drag from 10-20 to 15-30 committed with the previous frames;
    // an open range comes back open.
    void playbackRange()
    {
        Timeline* edit = f.TimelineOf(f.timeline1);
        edit->SetPlaybackRange(15, 30); // the time bar shows the drag already
        f.manager->PushUndoCommand(new SetPlaybackRangeByFrameCmd(f.project, f.timeline1, 15, 30, 10, 20));
        QCOMPARE(edit->GetPlaybackRangeStartFrame(), 15);
        f.Stack()->undo();
        QCOMPARE(edit->GetPlaybackRangeStartFrame(), 10);
        QCOMPARE(edit->GetPlaybackRangeEndFrame(), 20);
        f.Stack()->redo();
        QCOMPARE(edit->GetPlaybackRangeEndFrame(), 30);

        Timeline* spare = f.TimelineOf(f.sourceC);
        QVERIFY(spare->GetPlaybackRangeEndFrameSetting() < 0);
        f.manager->PushUndoCommand(new SetPlaybackRangeByFrameCmd(f.project, f.sourceC, 2, 8, -1, -1));
        QCOMPARE(spare->GetPlaybackRangeEndFrameSetting(), 8);
        f.Stack()->undo();
        QVERIFY(spare->GetPlaybackRangeEndFrameSetting() < 0);
    }

    // Index 10 into three clips appends at 3 and undo takes that clip; a
    // source timeline refuses a clip, and neither undo nor the destructor
    // takes a clip the command does not hold; clips 2 and 0 deleted in one
    // macro come back at 2 and 0.
    void clips()
    {
        Timeline* edit = f.TimelineOf(f.timeline1);
        const QList<QUuid> order = edit->GetClipIds();
        Clip* clip = f.ClipOf(f.sourceC);
        f.manager->PushUndoCommand(new InsertClipCmd(f.project, f.timeline1, clip, 10));
        QCOMPARE(edit->GetClipIds().indexOf(clip->GetId()), 3);
        f.Stack()->undo();
        QCOMPARE(edit->GetClipIds(), order);

        Timeline* source = f.TimelineOf(f.sourceB);
        f.manager->PushUndoCommand(new InsertClipCmd(f.project, f.sourceB, f.ClipOf(f.sourceC), -1));
        QCOMPARE(source->GetClipCount(), 1);
        f.Stack()->undo();
        QCOMPARE(source->GetClipCount(), 1);
        QVERIFY(source->GetSourceClip());
        f.Stack()->redo();

        f.manager->BeginUndoMacro("DeleteClips");
        f.manager->PushUndoCommand(new DeleteClipCmd(f.project, f.timeline1, 2));
        f.manager->PushUndoCommand(new DeleteClipCmd(f.project, f.timeline1, 0));
        f.manager->EndUndoMacro();
        QCOMPARE(edit->GetClipIds(), QList<QUuid>{order[1]});
        f.Stack()->undo();
        QCOMPARE(edit->GetClipIds(), order);
        f.manager->ClearUndoStack();
    }

    // A: the source shown in output 1 opened in output 0 (showing B): redo
    // shows A in 0 and ends 1; undo shows B in 0 and A in 1. Clearing an
    // output undoes; an item gone meanwhile clears instead of showing.
    void viewerOutputs()
    {
        const Watchdog watchdog;
        AvManager* engine = f.manager->GetAvManager();
        Timeline* a = f.TimelineOf(f.sourceA);
        Timeline* b = f.TimelineOf(f.sourceB);
        engine->DecodeTimeline(a, 1);
        f.manager->PushUndoCommand(new OpenInViewerCmd(f.project, engine, f.sourceA, 0, false));
        QCOMPARE(engine->GetDecodingTimeline(0), a);
        QVERIFY(!engine->GetDecodingTimeline(1));
        f.Stack()->undo();
        QCOMPARE(engine->GetDecodingTimeline(0), b);
        QCOMPARE(engine->GetDecodingTimeline(1), a);

        f.manager->PushUndoCommand(new OpenInViewerCmd(f.project, engine, QUuid(), 1, false));
        QVERIFY(!engine->GetDecodingTimeline(1));
        f.Stack()->undo();
        QCOMPARE(engine->GetDecodingTimeline(1), a);
        f.Stack()->redo();

        f.manager->PushUndoCommand(new OpenInViewerCmd(f.project, engine, f.sourceC, 2, false));
        QCOMPARE(engine->GetDecodingTimeline(2), f.TimelineOf(f.sourceC));
        f.Stack()->undo();
        QVERIFY(!engine->GetDecodingTimeline(2));
        // The item leaves by another route: redo clears the output instead.
        f.project->DeleteItem(f.project->FindSourceItem(f.sourceC));
        f.Stack()->redo();
        QVERIFY(!engine->GetDecodingTimeline(2));
    }

    // A taken-out item that is still decoded (the command does not stop
    // the engine) is deleted only through the engine's retirement when the
    // stack lets go of it; a folder whose parent went comes back in PROJECT.
    void releasedItemsAreRetired()
    {
        const Watchdog watchdog;
        AvManager* engine = f.manager->GetAvManager();
        engine->DecodeTimeline(f.TimelineOf(f.sourceC), 2);
        QPointer<Timeline> shown = f.TimelineOf(f.sourceC);
        f.manager->PushUndoCommand(new DeleteSourceTimelineCmd(f.project, f.sourceC));
        QVERIFY(shown);
        f.manager->ClearUndoStack();
        QVERIFY(shown); // not inside the stack's clear
        ManagerFixture::Settle();
        QVERIFY(!shown);
        QVERIFY(!engine->GetDecodingTimeline(2));

        const QUuid inner = f.AddFolder("Inner", f.folderA);
        f.manager->PushUndoCommand(new DeleteFolderCmd(f.project, inner));
        f.manager->PushUndoCommand(new DeleteFolderCmd(f.project, f.folderA));
        f.Stack()->undo();
        f.project->DeleteItem(f.project->FindFolder(f.folderA));
        f.Stack()->undo();
        const ProjectItem* back = f.project->FindFolder(inner);
        QVERIFY(back);
        QCOMPARE(back->GetParentId(), f.manager->GetProjectFolderId());
    }

    // A base folder is never taken out, and an item inside a folder that is
    // itself out of the project stays with that folder: no command keeps
    // what another owner holds.
    void noSecondOwner()
    {
        const QByteArray before = f.Snapshot();
        f.manager->PushUndoCommand(new DeleteFolderCmd(f.project, f.manager->GetProjectFolderId()));
        QCOMPARE(f.Snapshot(), before);
        f.Stack()->undo();
        QCOMPARE(f.Snapshot(), before);

        f.manager->PushUndoCommand(new MoveProjectItemCmd(f.project, f.timeline2, f.folderA, -1));
        f.manager->PushUndoCommand(new DeleteFolderCmd(f.project, f.folderA));
        f.manager->PushUndoCommand(new DeleteTimelineCmd(f.project, f.timeline2));
        f.Stack()->undo();
        f.Stack()->undo();
        const ProjectItem* spare = f.project->FindItem(f.timeline2);
        QVERIFY(spare);
        QCOMPARE(spare->GetParentId(), f.folderA);
        f.Stack()->redo();
        f.Stack()->redo();
        f.manager->ClearUndoStack();
        ManagerFixture::Settle();
        QVERIFY(!f.project->FindItem(f.folderA));
    }

private:
    ManagerFixture f;
};

QTEST_GUILESS_MAIN(TestProjectUndoEdges)
#include "tst_projectundoedges.moc"
