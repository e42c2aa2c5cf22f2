// lmv-test-needs: audio media
// Every project undo command, done, undone and redone on a project built
// from generated media: the project (its saved document and what every
// viewer output shows) after undo is the project before, and after a second
// redo the project after the first.
#include "ManagerFixture.h"

#include "project/DeleteClipCmd.h"
#include "project/DeleteFolderCmd.h"
#include "project/DeleteSourceTimelineCmd.h"
#include "project/DeleteTimelineCmd.h"
#include "project/DuplicateSourceTimelineCmd.h"
#include "project/EditNoteCmd.h"
#include "project/InsertFrameBookmarkCmd.h"
#include "project/InsertRangeBookmarksCmd.h"
#include "project/MoveProjectItemCmd.h"
#include "project/OpenInViewerCmd.h"
#include "project/RemoveFrameBookmarkCmd.h"
#include "project/RenameProjectItemCmd.h"
#include "project/SetAudioOverrideCmd.h"
#include "project/SetAudioTrackCmd.h"
#include "project/SetClipOrderCmd.h"
#include "project/SetPlaybackRangeByFrameCmd.h"
#include "project/SetTcFrameOffsetOverrideCmd.h"
#include "project/ToggleRangeBookmarkCmd.h"

#include <QtTest>

#include <functional>

using namespace fixture;

namespace {

using MakeCommand = std::function<QUndoCommand*(ManagerFixture&)>;

// The command is made by a function and not stored, because the ids and clips it needs exist only
// once the fixture is built, and because each push hands the command to the undo stack, so every
// run needs a new one.
struct Row
{
    const char* name;
    MakeCommand make;
};

// The order matters to identityOfTheWholeStack, which pushes the rows one after another on the
// same project. Once folderA, sourceC and timeline2 are deleted, no later row may name them, and
// EditNoteCmd has to edit the bookmark at frame 5 before RemoveFrameBookmarkCmd takes it out.
const QList<Row>& Rows()
{
    static const QList<Row> rows = {
        {"AddFolderCmd",
         [](ManagerFixture& f) { return new AddFolderCmd(f.project, "Added", f.folderA); }},
        {"AddSourceTimelinesCmd",
         [](ManagerFixture& f) {
             // One source goes into folderA and one names no folder. In the whole-stack run
             // DeleteFolderCmd then takes folderA out with the new source inside it, so undo has
             // to bring both back.
             return new AddSourceTimelinesCmd(
                 f.project, {ManagerFixture::Description("tone_48k_stereo.wav", f.folderA),
                             ManagerFixture::Description("h264_2997.mp4")});
         }},
        {"AddTimelineCmd",
         [](ManagerFixture& f) {
             return new AddTimelineCmd(f.project, "Added", f.manager->GetTimelinesFolderId());
         }},
        {"DeleteFolderCmd", [](ManagerFixture& f) { return new DeleteFolderCmd(f.project, f.folderA); }},
        {"DeleteSourceTimelineCmd",
         [](ManagerFixture& f) { return new DeleteSourceTimelineCmd(f.project, f.sourceC); }},
        {"DeleteTimelineCmd",
         [](ManagerFixture& f) { return new DeleteTimelineCmd(f.project, f.timeline2); }},
        {"DuplicateSourceTimelineCmd",
         [](ManagerFixture& f) { return new DuplicateSourceTimelineCmd(f.project, f.sourceA); }},
        {"MoveProjectItemCmd",
         [](ManagerFixture& f) { return new MoveProjectItemCmd(f.project, f.timeline1, f.folderB, 0); }},
        {"RenameProjectItemCmd",
         [](ManagerFixture& f) { return new RenameProjectItemCmd(f.project, f.sourceA, "Renamed"); }},
        {"InsertClipCmd",
         [](ManagerFixture& f) {
             return new InsertClipCmd(f.project, f.timeline1, f.ClipOf(f.sourceB), 1);
         }},
        {"DeleteClipCmd", [](ManagerFixture& f) { return new DeleteClipCmd(f.project, f.timeline1, 0); }},
        {"SetClipOrderCmd",
         [](ManagerFixture& f) {
             // The ids are read when the command is made, so they include what earlier rows did to
             // the clips. With clips A, B, C the command gets C, A and the middle id is not
             // passed.
             const QList<QUuid> ids = f.TimelineOf(f.timeline1)->GetClipIds();
             return new SetClipOrderCmd(f.project, f.timeline1, {ids.last(), ids.first()});
         }},
        {"SetAudioOverrideCmd",
         [](ManagerFixture& f) { return new SetAudioOverrideCmd(f.project, f.timeline1, f.sourceB); }},
        {"SetAudioTrackCmd",
         [](ManagerFixture& f) { return new SetAudioTrackCmd(f.project, f.sourceB, 1); }},
        {"SetPlaybackRangeByFrameCmd",
         [](ManagerFixture& f) {
             // The last two arguments are the previous frames for a drag that has already changed
             // the timeline. Nothing has moved here, so they are -1, and undo must still restore
             // the earlier range.
             return new SetPlaybackRangeByFrameCmd(f.project, f.timeline1, 5, 30, -1, -1);
         }},
        {"SetTcFrameOffsetOverrideCmd",
         [](ManagerFixture& f) {
             return new SetTcFrameOffsetOverrideCmd(f.project, f.timeline1, 100, true);
         }},
        {"OpenInViewerCmd",
         [](ManagerFixture& f) {
             // Output 0 shows sourceB after the build, so opening sourceA there changes what the
             // snapshot records of the viewer outputs.
             return new OpenInViewerCmd(f.project, f.manager->GetAvManager(), f.sourceA, 0, false);
         }},
        {"EditNoteCmd",
         [](ManagerFixture& f) { return new EditNoteCmd(f.project, f.timeline1, 5, "changed", 1); }},
        {"InsertFrameBookmarkCmd",
         [](ManagerFixture& f) { return new InsertFrameBookmarkCmd(f.project, f.timeline1, 7); }},
        {"InsertRangeBookmarksCmd",
         [](ManagerFixture& f) {
             // The lists pair up by index, giving 30-40 and 10-20. The fixture already has 10-20,
             // so undo must remove 30-40 alone.
             return new InsertRangeBookmarksCmd(f.project, f.timeline1, {30, 10}, {40, 20});
         }},
        {"RemoveFrameBookmarkCmd",
         [](ManagerFixture& f) { return new RemoveFrameBookmarkCmd(f.project, f.timeline1, 5); }},
        {"ToggleRangeBookmarkCmd",
         [](ManagerFixture& f) { return new ToggleRangeBookmarkCmd(f.project, f.timeline1, 10, 20); }},
    };
    return rows;
}

} // namespace

class TestProjectUndo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        settings::projectUndoEnabled = true;
        // With every option on, the duplicate carries all the optional content, so the snapshots
        // compare that too. The command reads these options when it is constructed, so they must
        // be set before any row is made.
        for (bool* option : {&settings::dupSrcPlaybackTime, &settings::dupSrcInOut,
                             &settings::dupSrcFrameBookmarks, &settings::dupSrcRangeBookmarks,
                             &settings::dupSrcAudioTrack, &settings::dupSrcAudioDelay,
                             &settings::dupSrcAnnotations})
            *option = true;
        fixture.Build();
        QVERIFY(fixture.TimelineOf(fixture.sourceC));
        QCOMPARE(fixture.TimelineOf(fixture.timeline1)->GetClipCount(), 3);
        // Building must leave nothing on the stack, since the later tests compare its count with
        // the number of commands they pushed.
        QCOMPARE(fixture.Stack()->count(), 0);
    }

    void cleanupTestCase() { fixture.TearDown(); }

    void identity_data()
    {
        QTest::addColumn<int>("row");
        // The column holds an index because an int needs no metatype registration, while the name
        // labels the row in the test output.
        for (int i = 0; i < Rows().size(); ++i)
            QTest::newRow(Rows()[i].name) << i;
    }

    // Each row leaves the project as it found it (its last step is an undo)
    // and an empty stack for the next one.
    void identity()
    {
        QFETCH(int, row);
        const Watchdog watchdog;
        const QByteArray before = fixture.Snapshot();

        QUndoCommand* command = Rows()[row].make(fixture);
        fixture.manager->PushUndoCommand(command);
        // Some deletions wait for a later pass of the event loop, so each snapshot is taken only
        // after settling.
        ManagerFixture::Settle();
        const QByteArray done = fixture.Snapshot();
        // Without this check a command that does nothing would pass every comparison below.
        QVERIFY2(done != before, "the command changed nothing");

        fixture.Stack()->undo();
        ManagerFixture::Settle();
        QCOMPARE(fixture.Snapshot(), before);

        fixture.Stack()->redo();
        ManagerFixture::Settle();
        QCOMPARE(fixture.Snapshot(), done);

        fixture.Stack()->undo();
        // Clearing destroys the undone command and whatever it still holds; the comparison after
        // it shows that this leaves the project untouched.
        fixture.manager->ClearUndoStack();
        ManagerFixture::Settle();
        QCOMPARE(fixture.Snapshot(), before);
        QCOMPARE(fixture.Stack()->count(), 0);
    }

    // All 22 in one go, then all undone, then all redone.
    void identityOfTheWholeStack()
    {
        const Watchdog watchdog(120000);
        const QByteArray before = fixture.Snapshot();
        // Each command is made only after the previous one has run, so it sees the project that
        // one left.
        for (const Row& row : Rows())
            fixture.manager->PushUndoCommand(row.make(fixture));
        ManagerFixture::Settle();
        const QByteArray done = fixture.Snapshot();
        // A command merged into its predecessor or dropped as obsolete would make this count too
        // small.
        QCOMPARE(fixture.Stack()->count(), int(Rows().size()));

        // This undoes from the last command to the first with no settling in between, so deletions
        // deferred by one step can still be pending during the next.
        fixture.Stack()->setIndex(0);
        ManagerFixture::Settle();
        QCOMPARE(fixture.Snapshot(), before);
        fixture.Stack()->setIndex(fixture.Stack()->count());
        ManagerFixture::Settle();
        QCOMPARE(fixture.Snapshot(), done);

        fixture.Stack()->setIndex(0);
        fixture.manager->ClearUndoStack();
        ManagerFixture::Settle();
        QCOMPARE(fixture.Snapshot(), before);
    }

private:
    // Built once and shared by all tests, so each must restore it. Inside the class this name
    // hides the namespace of the same name, whose types are reached through the using directive.
    ManagerFixture fixture;
};

QTEST_GUILESS_MAIN(TestProjectUndo)
#include "tst_projectundo.moc"
