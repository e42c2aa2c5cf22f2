// lmv-test-needs: audio media
// Client-API bookmark and note commands on a real timeline: frames in
// time-control numbering, records outside their clip's range, one
// announcement per command, and stripped records left without undo steps.
#include "ApiFixture.h"

#include "timeline/FrameBookmark.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <limits>

using namespace fixture;

namespace {

// The expected reply of a successful command: `keys` plus an empty message and the success flag.
// Replies are compared as whole objects, so an unexpected extra key fails the test as surely as a
// missing one.
QJsonObject Ok(QJsonObject keys = {})
{
    keys["msg"] = "";
    keys["success"] = true;
    return keys;
}

// A step on a record's annotation undo stack that refers to its strokes.
class StrokeStep : public QUndoCommand
{
public:
    // QUndoStack::push calls redo, so pushing the step is what adds the stroke; callers must not
    // append one themselves.
    explicit StrokeStep(FrameBookmark* record) : record(record) {}
    // Needs a stroke to remove. Undoing after the record's strokes were cleared would call
    // removeLast on an empty list, which is why stripping a record has to drop its steps too.
    void undo() override { record->strokes.removeLast(); }
    void redo() override { record->strokes.append(MakeStroke(0.5)); }

private:
    // Not owned. The step sits in the undo stack that is a member of this same record, so the
    // pointer stays valid as long as the step does.
    FrameBookmark* record;
};

} // namespace

// The test functions share one fixture and one source timeline, both set up in initTestCase.
// Independence between them comes from init, which empties the clip's bookmarks before each
// function and each data row.
class TestApiBookmarks : public QObject
{
    Q_OBJECT

    ApiFixture f;
    Timeline* source = nullptr; // source A's timeline, 72 frames
    QString id;

private slots:
    void initTestCase()
    {
        QVERIFY(f.Start(true));
        // With this offset, frame 1010 in a request means timeline frame 10, so a command that
        // forgot to convert would miss the 72 frames altogether.
        f.manager->SetTimeControlFrameOffset(1000);
        source = f.TimelineOf(f.sourceA);
        id = ApiFixture::Id(f.sourceA);
    }
    void cleanupTestCase() { f.TearDown(); }

    void init()
    {
        // Source A starts with the fixture's bookmarks at 3 (stroke) and 8 (note).
        QList<FrameBookmark*> records;
        // Taking the records out of the clip hands them to this list, so they have to be deleted
        // here.
        source->GetClip(0)->TakeFrameBookmarks(records);
        qDeleteAll(records);
    }

    void createBookmarks()
    {
        QSignalSpy changed(source, &Timeline::BookmarksChanged);
        const int intMin = std::numeric_limits<int>::min();
        // The repeated 1010 counts once: timeline frames 10 and 20 are created, and the two of
        // them share a single change signal.
        QCOMPARE(f.Call({{"cmd", "create_bookmarks"}, {"id", id}, {"frames", QJsonArray{1010, 1010, 1020}}}),
                 Ok({{"created_count", 2}}));
        QCOMPARE(changed.size(), 1);
        // None of these names a usable frame: a text, a fraction, a value that would overflow int
        // once 1000 is subtracted, and one far beyond int. They are skipped one by one and the
        // command still succeeds.
        QCOMPARE(f.Call({{"cmd", "create_bookmarks"}, {"id", id}, {"frames", QJsonArray{"x", 5.5, intMin, 1e12}}}),
                 Ok({{"created_count", 0}}));
        // Without time-control numbering 30 is taken as it stands, while 5000 lies past the 72
        // frames and is not counted.
        QCOMPARE(f.Call({{"cmd", "create_bookmarks"}, {"id", id}, {"tc_frame_numbering", false},
                         {"frames", QJsonArray{30, 5000}}}),
                 Ok({{"created_count", 1}}));
        QVERIFY(source->GetFrameBookmark(10) && source->GetFrameBookmark(20) && source->GetFrameBookmark(30));
        // A folder's id is valid in the project but has no timeline. Unlike a success, the refusal
        // repeats the command name.
        QCOMPARE(f.Call({{"cmd", "create_bookmarks"}, {"id", ApiFixture::Id(f.folderA)}, {"frames", QJsonArray{1}}}),
                 (QJsonObject{{"cmd", "create_bookmarks"}, {"msg", "Invalid Timeline"}, {"success", false}}));
    }

    void addNotes()
    {
        source->AddFrameBookmark(6);
        source->SetFrameBookmarkNote(6, "kept", 3);
        QSignalSpy changed(source, &Timeline::BookmarksChanged);
        // Just "1005" gets through, as frame 5. Frame 6 already has a note and overwriting is off,
        // 9999 becomes 8999 and lies past the end, "abc" is no number, 7 is not a text, and the
        // last note is empty.
        const QJsonObject notes{{"1005", "five"}, {"1006", "six"}, {"9999", "past the end"},
                                {"abc", "no frame"}, {"1007", 7}, {"1008", ""}};
        QCOMPARE(f.Call({{"cmd", "add_notes"}, {"id", id}, {"overwrite", false}, {"notes", notes}}),
                 Ok({{"notes_added", 1}}));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(source->GetFrameBookmark(5)->note, QStringLiteral("five"));
        QCOMPARE(source->GetFrameBookmark(6)->note, QStringLiteral("kept"));
        // A refused note must not leave an empty bookmark behind on its frame.
        QVERIFY(!source->GetFrameBookmark(7) && !source->GetFrameBookmark(8));
        // With no "overwrite" key the existing note is replaced.
        QCOMPARE(f.Call({{"cmd", "add_notes"}, {"id", id}, {"notes", QJsonObject{{"1006", "six"}}}}),
                 Ok({{"notes_added", 1}}));
        QCOMPARE(source->GetFrameBookmark(6)->note, QStringLiteral("six"));
        QCOMPARE(source->GetFrameBookmark(6)->noteLabel, 3); // the label stays
    }

    void clearBookmarks_data()
    {
        QTest::addColumn<bool>("empty");
        QTest::addColumn<bool>("annotations");
        QTest::addColumn<bool>("notes");
        // What remains of: 1 empty, 2 stroke, 3 note, 4 note+stroke, and a
        // noted record outside the clip's range: frame, strokes?, note?.
        QTest::addColumn<QString>("remains");
        QTest::addColumn<bool>("hiddenRemains");
        QTest::newRow("all") << true << true << true << QString("") << false;
        // Frame 2 goes as well: once its stroke is cleared it counts as empty. Frame 4 loses its
        // stroke but is held by its note.
        QTest::newRow("empty and strokes") << true << true << false << QString("3-n 4-n") << true;
        // Frame 3 and the hidden record go although empty bookmarks are to be kept, because
        // clearing the note is what emptied them. Frame 1 was empty beforehand and stays.
        QTest::newRow("notes") << false << false << true << QString("1-- 2s- 4s-") << false;
        QTest::newRow("nothing") << false << false << false << QString("1-- 2s- 3-n 4sn") << true;
    }

    void clearBookmarks()
    {
        QFETCH(bool, empty);
        QFETCH(bool, annotations);
        QFETCH(bool, notes);
        QFETCH(QString, remains);
        QFETCH(bool, hiddenRemains);

        for (int frame = 1; frame <= 4; ++frame)
            source->AddFrameBookmark(frame);
        for (int frame : {2, 4}) {
            FrameBookmark* record = source->GetFrameBookmark(frame);
            record->undoStack.push(new StrokeStep(record));
        }
        source->SetFrameBookmarkNote(3, "three", 1);
        source->SetFrameBookmarkNote(4, "four", 2);
        Clip* clip = source->GetClip(0);
        // Frame 100000 is far outside the clip, so the record gets no place on the timeline, yet
        // the command must still reach it through the clip.
        auto* hidden = new FrameBookmark(100000);
        hidden->note = "hidden";
        clip->SetFrameBookmarks(clip->GetFrameBookmarks() << hidden);
        clip->UpdateFrameBookmarkFrames();
        // Four visible records and the hidden one; this makes sure the hidden record is really in
        // the clip before the command runs.
        const int before = clip->GetFrameBookmarks().size();
        QCOMPARE(before, 5);

        QSignalSpy changed(source, &Timeline::BookmarksChanged);
        QCOMPARE(f.Call({{"cmd", "clear_bookmarks"}, {"id", id}, {"empty_bookmarks", empty},
                         {"annotations", annotations}, {"notes", notes}}),
                 Ok());
        // Holds for the row with all three flags off too: the command announces once even when
        // nothing is removed.
        QCOMPARE(changed.size(), 1);

        QStringList left;
        bool hiddenLeft = false;
        for (const FrameBookmark* record : clip->GetFrameBookmarks()) {
            // A negative timeline frame marks a record outside its clip's range, so it is noted
            // apart from the visible ones.
            if (record->timelineFrame < 0) {
                hiddenLeft = true;
                continue;
            }
            left << QString::number(record->timelineFrame) + (record->strokes.isEmpty() ? "-" : "s")
                        + (record->note.isEmpty() ? "-" : "n");
            if (!annotations || record->note.isEmpty())
                continue;
            QCOMPARE(record->undoStack.count(), 0); // stripped: no steps refer to its strokes
        }
        QCOMPARE(left.join(' '), remains);
        QCOMPARE(hiddenLeft, hiddenRemains);
        // A cleared note has no label; the strokes and their undo steps stay.
        if (notes && !annotations) {
            // Frame 4 had both a note and a stroke. Its step must still work in both directions:
            // undo takes the stroke away and redo brings it back.
            FrameBookmark* four = source->GetFrameBookmark(4);
            QVERIFY(four && four->note.isEmpty());
            QCOMPARE(four->noteLabel, -1);
            four->undoStack.undo();
            QVERIFY(four->strokes.isEmpty());
            four->undoStack.redo();
            QCOMPARE(four->strokes.size(), 1);
        }
    }
};

QTEST_MAIN(TestApiBookmarks)
#include "tst_apibookmarks.moc"
