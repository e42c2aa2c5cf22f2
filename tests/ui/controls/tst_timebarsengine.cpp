// lmv-test-needs: media
// The time bars on a real engine and project manager: scrubbing by mouse,
// the hold while playing, range handle drags and their undo steps, range
// ends set to a frame, steps under the loop and lock settings, bookmark and
// edit seeks, and image file numbers across a gap in a sequence.
#include "TimeBarFixture.h"

#include "timeline/FrameBookmark.h"
#include "ui/controls/UiGlobals.h"

#include <QMenu>
#include <QSignalSpy>

namespace {

// A pointer move with the given modifiers (QTest moves carry none).
void MoveTo(QWidget* widget, QPoint pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = {})
{
    // The button that caused the event is none, as for any move; the buttons held down go in the
    // next argument, and that is what makes a move a drag.
    QMouseEvent event(QEvent::MouseMove, QPointF(pos), QPointF(widget->mapToGlobal(pos)), Qt::NoButton,
                      buttons, modifiers);
    // Handled before sendEvent() returns, so range changes can be checked right after a move.
    QApplication::sendEvent(widget, &event);
}

} // namespace

// The project, engine and bars are built once and shared by all tests, since importing and
// decoding real media takes time. init() brings them back to a known state: source timeline, full
// range, paused on frame 0. Tests that add bookmarks or change a format undo that themselves.
class TestTimeBarsEngine : public QObject
{
    Q_OBJECT

    fixture::TimeBars bars;
    // Frames run from 0 to 95, so 95 is the last frame in the expectations below.
    QUuid source;      // h264_gop24.mp4: 96 frames at 24 fps
    QUuid twoClips;    // the source twice: clips start at 0 and 96
    // The timeline last returned by bars.Show(), not owned here.
    Timeline* timeline = nullptr;

    // The frame by the engine's own playback time. The bars keep a current frame of their own, so
    // tests compare both to see that the engine really went where the bar says.
    int EngineFrame() const { return timeline->TimeToFrame(bars.Av()->GetPlaybackTime()); }

    // Goes through the project manager, unlike a plain timeline change, so the bars follow without
    // being told. A failed QCOMPARE leaves just this helper: the test is marked as failed but its
    // body runs on.
    void SetRange(int start, int end)
    {
        bars.manager->SetPlaybackRange(timeline, start, end);
        QCOMPARE(bars.global->GetRangeStartFrame(), start);
        QCOMPARE(bars.global->GetRangeEndFrame(), end);
        // Cleared so that later undo counts start at 0 and hold only what the bars themselves do.
        bars.manager->ClearUndoStack();
    }

private slots:
    void initTestCase()
    {
        // Set before Build(), so the engine and the bars start with them.
        settings::pausePlaybackOnSeek = false;
        settings::audioOnScrubType = 1;
        settings::loopState = 0;
        bars.Build();
        source = bars.Import(testsupport::MediaPath(QStringLiteral("h264_gop24.mp4")));
        // The same 96 frames twice give a timeline of 192, 0 to 191, with an edit at 96.
        twoClips = bars.AddTimeline({source, source});
    }

    void init()
    {
        // All step and cycle settings off; a test switches on what it needs, after it has placed
        // the playhead.
        settings::loopOnStepScrub = false;
        settings::loopStepScrubToRange = false;
        settings::lockStepScrubToRange = false;
        settings::cycleBookmarksInRange = false;
        settings::pausePlaybackOnSeek = false;
        bookmarkFilter = BookmarkFilterType::AllBookmarks;
        // Shown again for each test, as some change to another timeline.
        timeline = bars.Show(source);
        bars.Av()->Pause();
        // Whole timeline, so a range left by the previous test cannot limit seeks or steps.
        SetRange(0, 95);
        bars.GoTo(0);
    }

    void cleanup()
    {
        // Runs after a failed test too, so playback or a held modifier key does not carry over
        // into the next one.
        bars.Av()->Pause();
        bars.ReleaseModifiers();
        bars.manager->ClearUndoStack();
    }

    void cleanupTestCase() { bars.TearDown(); }

    void scrubByMouse()
    {
        GlobalTimeControlWidget* bar = bars.global;
        const int y = bar->GetRulerRect().center().y();
        // The bar is hovered first, as with a real mouse, and the extra pixel keeps the pointer
        // inside the frame's cell.
        QTest::mouseMove(bar, QPoint(bar->XForFrame(10) + 1, y));
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->XForFrame(10) + 1, y));
        // The seek goes through the engine and comes back to the bar later, so the test waits for
        // it instead of comparing at once.
        QTRY_COMPARE(bar->GetCurrentFrame(), 10);
        // Jumps both ways, including the last frame. Each is waited for before the next move, so
        // no seek replaces another unseen.
        for (int frame : {20, 47, 95, 3}) {
            MoveTo(bar, QPoint(bar->XForFrame(frame) + 2, y), Qt::LeftButton);
            QTRY_COMPARE(bar->GetCurrentFrame(), frame);
            QCOMPARE(EngineFrame(), frame);
        }
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->XForFrame(3) + 2, y));
        // After the release a move only hovers.
        MoveTo(bar, QPoint(bar->XForFrame(60), y), Qt::NoButton);
        QCOMPARE(bar->GetCurrentFrame(), 3);

        // The range bar scrubs within the range.
        SetRange(40, 59);
        RangeTimeControlWidget* range = bars.range;
        QTest::mouseMove(range, QPoint(range->XForFrame(45) + 1, 32));
        QTest::mousePress(range, Qt::LeftButton, {}, QPoint(range->XForFrame(45) + 1, 32));
        QTRY_COMPARE(range->GetCurrentFrame(), 45);
        // Thirty pixels past the ruler while the button is held: the scrub stops at the range end,
        // 59, and does not run on into the timeline.
        MoveTo(range, QPoint(range->GetRulerRect().right() + 30, 32), Qt::LeftButton);
        QTRY_COMPARE(range->GetCurrentFrame(), 59);
        QTest::mouseRelease(range, Qt::LeftButton, {}, QPoint(range->GetRulerRect().right() + 30, 32));
    }

    void pressWhilePlaying_data()
    {
        QTest::addColumn<bool>("pauseOnSeek");
        QTest::newRow("held, then resumed") << false;
        QTest::newRow("pause on seek: stopped") << true;
    }

    void pressWhilePlaying()
    {
        QFETCH(bool, pauseOnSeek);
        settings::pausePlaybackOnSeek = pauseOnSeek;
        GlobalTimeControlWidget* bar = bars.global;
        const QPoint at(bar->XForFrame(30) + 1, bar->GetRulerRect().center().y());
        bars.Av()->Play(true);
        // Makes sure playback has started, or the pause checked after the press would prove
        // nothing.
        QVERIFY(bars.Av()->IsPlaying());
        QTest::mouseMove(bar, at);
        QTest::mousePress(bar, Qt::LeftButton, {}, at);
        QVERIFY(!bars.Av()->IsPlaying());
        // The press stops playback in both rows. The difference is whether the controls remember
        // it as a hold, which is what lets the release start playback again.
        QCOMPARE(bars.controls->IsLeftMousePauseActive(), !pauseOnSeek);
        QTRY_COMPARE(bar->GetCurrentFrame(), 30);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, at);
        // Playing again after a hold, still stopped with pause on seek. In both rows no hold is
        // left over.
        QCOMPARE(bars.Av()->IsPlaying(), !pauseOnSeek);
        QVERIFY(!bars.controls->IsLeftMousePauseActive());
    }

    void rangeHandleDrags_data()
    {
        QTest::addColumn<bool>("endHandle");
        QTest::addColumn<int>("modifiers");
        // Distances count from the press, not from the previous move: {12, 0} goes two frames out
        // and all the way back.
        QTest::addColumn<QList<int>>("moves");     // x steps from the press
        QTest::addColumn<QList<int>>("expected");  // the range end (or start) after each
        QTest::addColumn<int>("undoSteps");
        const int none = int(Qt::NoModifier);
        // Without a modifier a frame takes 5 pixels, and part frames are dropped: 12 / 5 gives 2,
        // so 50 becomes 52. Back at the start nothing has changed, and no undo step is made.
        QTest::newRow("end: 12 px is 2 frames, and back") << true << none << QList<int>{12, 0} << QList<int>{52, 50} << 0;
        QTest::newRow("end: 12 px then 3 more") << true << none << QList<int>{12, 15} << QList<int>{52, 53} << 1;
        // Seven pixels left are 1.4 frames and count as one, 50 to 49.
        QTest::newRow("end: left 7 px") << true << none << QList<int>{-7} << QList<int>{49} << 1;
        QTest::newRow("end: Ctrl, a frame a pixel") << true << int(Qt::ControlModifier) << QList<int>{7}
                                                   << QList<int>{57} << 1;
        // 19 pixels are not yet a whole frame at 20 each, so the end stays at 50; 41 pixels make
        // two, 52.
        QTest::newRow("end: Shift, 20 px a frame") << true << int(Qt::ShiftModifier) << QList<int>{19, 41}
                                                  << QList<int>{50, 52} << 1;
        QTest::newRow("end: Ctrl wins over Shift") << true << int(Qt::ControlModifier | Qt::ShiftModifier)
                                                  << QList<int>{3} << QList<int>{53} << 1;
        // 50 + 80 would be 130, which is cut to the last frame, 95.
        QTest::newRow("end: past the timeline end") << true << int(Qt::ControlModifier) << QList<int>{80}
                                                   << QList<int>{95} << 1;
        QTest::newRow("start: right 10 px") << false << none << QList<int>{10} << QList<int>{12} << 1;
        // 10 - 30 would be -20, which is cut to frame 0.
        QTest::newRow("start: past zero") << false << int(Qt::ControlModifier) << QList<int>{-30}
                                          << QList<int>{0} << 1;
    }

    // Range 10..50 on the range bar; one undo step per drag that changed
    // the range, whose undo gives the range from before the drag.
    void rangeHandleDrags()
    {
        QFETCH(bool, endHandle);
        QFETCH(int, modifiers);
        QFETCH(QList<int>, moves);
        QFETCH(QList<int>, expected);
        QFETCH(int, undoSteps);
        SetRange(10, 50);
        // Inside the range and away from both handles, so a seek caused by the press would show.
        bars.GoTo(30);
        RangeTimeControlWidget* bar = bars.range;
        const auto mods = Qt::KeyboardModifiers(modifiers);
        const QPoint press = endHandle ? bar->GetRangeEndHandleRect().center() : bar->GetRangeStartHandleRect().center();
        // The hover comes before the press, in the order a real pointer brings them.
        MoveTo(bar, press, Qt::NoButton); // hovers the handle
        QTest::mousePress(bar, Qt::LeftButton, mods, press);
        QCOMPARE(bar->GetCurrentFrame(), 30); // a press on a handle does not seek
        for (int i = 0; i < moves.size(); ++i) {
            MoveTo(bar, press + QPoint(moves[i], 0), Qt::LeftButton, mods);
            QCOMPARE(endHandle ? bar->GetRangeEndFrame() : bar->GetRangeStartFrame(), expected[i]);
            QCOMPARE(bars.Undo()->count(), 0); // live, not yet a command
        }
        // The release turns the whole drag into a single command, or into none if the range is
        // where it was.
        QTest::mouseRelease(bar, Qt::LeftButton, mods, press + QPoint(moves.last(), 0));
        QCOMPARE(bars.Undo()->count(), undoSteps);
        if (undoSteps) {
            // Undo has to restore the range from before the press, not the one before the last
            // move.
            bars.Undo()->undo();
            QCOMPARE(bar->GetRangeStartFrame(), 10);
            QCOMPARE(bar->GetRangeEndFrame(), 50);
            bars.Undo()->redo();
            QCOMPARE(endHandle ? bar->GetRangeEndFrame() : bar->GetRangeStartFrame(), expected.last());
        }
    }

    void startHandlePushesTheEnd()
    {
        SetRange(10, 20);
        bars.GoTo(12);
        RangeTimeControlWidget* bar = bars.range;
        const QPoint press = bar->GetRangeStartHandleRect().center();
        MoveTo(bar, press, Qt::NoButton);
        QTest::mousePress(bar, Qt::LeftButton, Qt::ControlModifier, press);
        // With Ctrl a pixel is a frame: 10 + 15 = 25, past the end at 20. The end is pushed along,
        // which leaves a range of one frame.
        MoveTo(bar, press + QPoint(15, 0), Qt::LeftButton, Qt::ControlModifier);
        QCOMPARE(bar->GetRangeStartFrame(), 25);
        QCOMPARE(bar->GetRangeEndFrame(), 25);
        QTRY_COMPARE(bar->GetCurrentFrame(), 25); // the current frame follows the start
        QTest::mouseRelease(bar, Qt::LeftButton, Qt::ControlModifier, press + QPoint(15, 0));
        // Both ends moved, yet one undo brings both back.
        QCOMPARE(bars.Undo()->count(), 1);
        bars.Undo()->undo();
        QCOMPARE(bar->GetRangeStartFrame(), 10);
        QCOMPARE(bar->GetRangeEndFrame(), 20);
    }

    void globalBarRangeDrags()
    {
        SetRange(20, 40);
        GlobalTimeControlWidget* bar = bars.global;
        const int y = bar->GetRulerRect().center().y();
        // The whole range, by its bar: 10 frames right.
        const QPoint on(bar->XForFrame(30) + 1, y);
        // Frame 30 lies between the handles of 20..40, so the press grabs the range as a whole and
        // both ends keep their distance.
        MoveTo(bar, on, Qt::NoButton);
        QTest::mousePress(bar, Qt::LeftButton, {}, on);
        MoveTo(bar, QPoint(bar->XForFrame(40) + 1, y), Qt::LeftButton);
        QCOMPARE(bar->GetRangeStartFrame(), 30);
        QCOMPARE(bar->GetRangeEndFrame(), 50);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->XForFrame(40) + 1, y));
        QCOMPARE(bars.Undo()->count(), 1);
        // The end marker, grabbed off its frame, keeps the grab point.
        const QPoint grab = bar->GetRangeEndHandleRect().center();
        MoveTo(bar, grab, Qt::NoButton);
        QTest::mousePress(bar, Qt::LeftButton, {}, grab);
        // On the global bar a press on the end marker does seek, to frame 50, unlike a press on a
        // handle of the range bar.
        QTRY_COMPARE(bar->GetCurrentFrame(), 50);
        // One pixel must not make the end jump to the frame under the pointer. The drag counts
        // from the grab point, which lies beside the frame's own position.
        MoveTo(bar, grab + QPoint(1, 0), Qt::LeftButton);
        QCOMPARE(bar->GetRangeEndFrame(), 50);
        // The distance between frames 50 and 60 is taken from the bar, so the test holds at any
        // ruler width.
        MoveTo(bar, grab + QPoint(bar->XForFrame(60) - bar->XForFrame(50), 0), Qt::LeftButton);
        QCOMPARE(bar->GetRangeEndFrame(), 60);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, grab);
        // The release was sent at the grab point, yet there is a second undo step: the last move
        // decides the range, not where the button comes up.
        QCOMPARE(bars.Undo()->count(), 2);
    }

    void rangeEndsToAFrame_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("start");
        QTest::addColumn<int>("newStart");
        QTest::addColumn<int>("newEnd");
        QTest::newRow("start inside") << 30 << true << 30 << 50;
        // The range is 10..50 beforehand. A start of 80 would lie past the end, so the end goes to
        // 80 as well.
        QTest::newRow("start after the end: the end follows") << 80 << true << 80 << 80;
        QTest::newRow("end inside") << 30 << false << 10 << 30;
        QTest::newRow("end before the start: the start follows") << 5 << false << 5 << 5;
    }

    // "Range Start to Current" and "Range Start to <frame>" alike.
    void rangeEndsToAFrame()
    {
        QFETCH(int, current);
        QFETCH(bool, start);
        QFETCH(int, newStart);
        QFETCH(int, newEnd);
        // Both routes, slot and menu action, have to give the same range and a single undo step.
        for (const bool fromMenu : {false, true}) {
            SetRange(10, 50);
            GlobalTimeControlWidget* bar = bars.global;
            if (fromMenu) {
                // The playhead has to be on another frame than the one clicked, or the menu would
                // offer "Current" instead of the frame. Rows with 30 use 31, the others 30.
                bars.GoTo(current == 30 ? 31 : 30);
                std::unique_ptr<QMenu> menu(bar->CreateContextMenu(QPoint(bar->XForFrame(current) + 1, 10)));
                // Action 0 sets the start and action 1 the end. The text check makes sure the menu
                // picked the frame under the pointer.
                QVERIFY(menu->actions().at(start ? 0 : 1)->text().endsWith(bar->FormatFrameText(current, true, -1, true)));
                menu->actions().at(start ? 0 : 1)->trigger();
            } else {
                bars.GoTo(current);
                start ? bar->RangeStartToCurrent() : bar->RangeEndToCurrent();
            }
            QCOMPARE(bar->GetRangeStartFrame(), newStart);
            QCOMPARE(bar->GetRangeEndFrame(), newEnd);
            QCOMPARE(bars.Undo()->count(), 1);
            // One undo brings back both ends, also in the rows where the second end had to follow.
            bars.Undo()->undo();
            QCOMPARE(bar->GetRangeStartFrame(), 10);
            QCOMPARE(bar->GetRangeEndFrame(), 50);
        }
        bars.global->ResetRange();
        QCOMPARE(bars.global->GetRangeEndFrame(), 95);
        // Frames outside the timeline are cut to it: -5 becomes 0 and 1000 becomes 95.
        bars.global->SetPlaybackRangeFrames(-5, 1000);
        QCOMPARE(bars.global->GetRangeStartFrame(), 0);
        QCOMPARE(bars.global->GetRangeEndFrame(), 95);
    }

    // Previous from the first range bookmark goes to the last, next from the
    // last to the first; the playhead goes to the new range start.
    void rangeBookmarkCycling()
    {
        // Two of the bookmarks start at 10, so the start alone cannot order them; the shorter,
        // 10..20, comes before 10..25.
        bars.manager->InsertRangeBookmarks(timeline, {10, 10, 30}, {20, 25, 40});
        bars.manager->ClearUndoStack();
        // Equal to the first bookmark, which gives the walk its starting place.
        SetRange(10, 20);
        GlobalTimeControlWidget* bar = bars.global;
        // Three steps back, first wrapping to 30..40, then three forward, the last wrapping to
        // 10..20. Both directions pass the pair that shares a start.
        const QList<QPair<bool, QPair<int, int>>> walk{
            {false, {30, 40}}, {false, {10, 25}}, {false, {10, 20}}, {true, {10, 25}}, {true, {30, 40}},
            {true, {10, 20}}};
        for (const auto& [next, expected] : walk) {
            next ? bar->SetRangeToNextRangeBookmark() : bar->SetRangeToPreviousRangeBookmark();
            QCOMPARE(bar->GetRangeStartFrame(), expected.first);
            QCOMPARE(bar->GetRangeEndFrame(), expected.second);
            QTRY_COMPARE(bar->GetCurrentFrame(), expected.first);
        }
        // Each of the six steps is an undo step of its own.
        QCOMPARE(bars.Undo()->count(), 6);
        // The timeline is shared by the tests, so the bookmarks are taken off again.
        bars.manager->RemoveBookmarks(timeline, false, true, false, QStringLiteral("RemoveRangeBookmarks"));
    }

    void steps_data()
    {
        // Settings can be combined by adding them: 3 loops within the range, 5 loops and locks to
        // the range.
        QTest::addColumn<int>("settingBits"); // 1 loop, 2 loop in range, 4 lock to range
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("step");        // -10, -1, 1, 10
        QTest::addColumn<int>("to");
        // Range 10..20 throughout.
        QTest::newRow("plain forward") << 0 << 50 << 1 << 51;
        QTest::newRow("plain backward") << 0 << 50 << -1 << 49;
        QTest::newRow("ten forward") << 0 << 50 << 10 << 60;
        QTest::newRow("ten backward") << 0 << 50 << -10 << 40;
        // Without loop a step over either end is dropped, and the playhead stays where it is.
        QTest::newRow("no loop: past the end does nothing") << 0 << 95 << 1 << 95;
        QTest::newRow("no loop: before 0 does nothing") << 0 << 0 << -1 << 0;
        QTest::newRow("loop: forward from the last frame wraps") << 1 << 95 << 1 << 0;
        // 90 + 10 would be 100, past 95. The step lands on 0 and does not carry the rest over to a
        // later frame.
        QTest::newRow("loop: ten forward past the end wraps") << 1 << 90 << 10 << 0;
        QTest::newRow("loop: backward from 0 to the end") << 1 << 0 << -1 << 95;
        QTest::newRow("loop in range: forward from its end") << 3 << 20 << 1 << 10;
        QTest::newRow("loop in range: backward from its start") << 3 << 10 << -1 << 20;
        // Locking alone is enough to make the loop wrap at the range end; the separate loop in
        // range setting is off here.
        QTest::newRow("loop, locked: forward from the range end") << 5 << 20 << 1 << 10;
        QTest::newRow("locked: forward from the range end stays") << 4 << 20 << 1 << 20;
        // 15 + 10 would be 25, which is shortened to the range end, 20, instead of being dropped.
        QTest::newRow("locked: ten forward lands on the end") << 4 << 15 << 10 << 20;
        QTest::newRow("locked: backward from the start stays") << 4 << 10 << -1 << 10;
        // One back from 50 is 49, still outside the range, so a locked step goes to the nearest
        // frame inside it.
        QTest::newRow("locked: from past the range to its end") << 4 << 50 << -1 << 20;
    }

    void steps()
    {
        QFETCH(int, settingBits);
        QFETCH(int, from);
        QFETCH(int, step);
        QFETCH(int, to);
        SetRange(10, 20);
        bars.GoTo(from);
        // Set after the playhead is in place, so that looping or locking applies to the step under
        // test and not to getting there.
        settings::loopOnStepScrub = settingBits & 1;
        settings::loopStepScrubToRange = settingBits & 2;
        settings::lockStepScrubToRange = settingBits & 4;
        GlobalTimeControlWidget* bar = bars.global;
        switch (step) {
        case -10: bar->MultiFrameStepBackward(); break;
        case -1: bar->FrameStepBackward(); break;
        case 1: bar->FrameStepForward(); break;
        // The default branch is the step of 10, the one value left in the table.
        default: bar->MultiFrameStepForward(); break;
        }
        QTRY_COMPARE(bar->GetCurrentFrame(), to);
        // In rows where nothing should move the wait above passes at once, so the engine's own
        // frame is checked too.
        QCOMPARE(EngineFrame(), to);
        QVERIFY(!bars.Av()->IsPlaying());
    }

    void bookmarkAndEditSeeks_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("cycle");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("bookmarkSeeked");
        // Clips start at 0 and 96; bookmarks on 30 and 120; range 100..191.
        QTest::newRow("next bookmark") << "nextBookmark" << false << 10 << 30 << true;
        QTest::newRow("next bookmark wraps") << "nextBookmark" << false << 150 << 30 << true;
        QTest::newRow("previous bookmark wraps") << "previousBookmark" << false << 10 << 120 << true;
        // Only the bookmark on 120 lies in the range 100..191, so 30 is passed over although it is
        // nearer to 10.
        QTest::newRow("next bookmark, cycling in range") << "nextBookmark" << true << 10 << 120 << true;
        QTest::newRow("next bookmark, cycling, wraps in range") << "nextBookmark" << true << 150 << 120 << true;
        QTest::newRow("next edit") << "nextEdit" << false << 10 << 96 << false;
        // The last edit is at 96, so the search from 100 starts again at the first clip, 0.
        QTest::newRow("next edit wraps") << "nextEdit" << false << 100 << 0 << false;
        QTest::newRow("previous edit") << "previousEdit" << false << 100 << 96 << false;
        // An edit the playhead already stands on does not count, or the step would never leave 96.
        QTest::newRow("previous edit from an edit") << "previousEdit" << false << 96 << 0 << false;
        QTest::newRow("previous edit wraps") << "previousEdit" << false << 0 << 96 << false;
        // With both kinds the nearer target wins: from 10 the bookmark on 30 comes before the edit
        // at 96.
        QTest::newRow("next of both: the bookmark") << "nextEither" << false << 10 << 30 << true;
        QTest::newRow("next of both: the edit") << "nextEither" << false << 40 << 96 << false;
        // From 100 the next edit is reached only by wrapping to 0, so the bookmark still ahead,
        // 120, wins.
        QTest::newRow("next of both: bookmark ahead, edit wrapped") << "nextEither" << false << 100 << 120 << true;
        QTest::newRow("previous of both: the edit") << "previousEither" << false << 100 << 96 << false;
        // From 50 the bookmark on 30 is closer behind than the clip start at 0.
        QTest::newRow("previous of both: bookmark behind, edit ahead") << "previousEither" << false << 50 << 30 << true;
        // The bookmark underfoot is skipped, and the other one could be reached only by wrapping,
        // so the clip start at 0 wins.
        QTest::newRow("previous of both: from the bookmark") << "previousEither" << false << 30 << 0 << false;
    }

    void bookmarkAndEditSeeks()
    {
        QFETCH(QString, action);
        QFETCH(bool, cycle);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, bookmarkSeeked);
        timeline = bars.Show(twoClips, false);
        // Added for each row and removed at its end, as the timeline is shared by all rows.
        bars.manager->InsertFrameBookmarks(timeline, {30, 120});
        SetRange(100, 191);
        bars.GoTo(from);
        // Switched on after GoTo(), so it affects the seek under test alone.
        settings::cycleBookmarksInRange = cycle;
        GlobalTimeControlWidget* bar = bars.global;
        QSignalSpy seeked(bar, &GlobalTimeControlWidget::BookmarkSeeked);
        // The table names its actions as text. value() gives a null member pointer for an unknown
        // name, so each name used in the table has to be a key here.
        const QMap<QString, void (GlobalTimeControlWidget::*)()> actions{
            {"nextBookmark", &GlobalTimeControlWidget::SeekNextBookmark},
            {"previousBookmark", &GlobalTimeControlWidget::SeekPreviousBookmark},
            {"nextEdit", &GlobalTimeControlWidget::SeekNextEdit},
            {"previousEdit", &GlobalTimeControlWidget::SeekPreviousEdit},
            {"nextEither", &GlobalTimeControlWidget::SeekNextBookmarkOrEdit},
            {"previousEither", &GlobalTimeControlWidget::SeekPreviousBookmarkOrEdit},
        };
        (bar->*actions.value(action))();
        QTRY_COMPARE(bar->GetCurrentFrame(), to);
        // The signal tells bookmark seeks from edit seeks: one when the target was a bookmark,
        // none when it was an edit.
        QCOMPARE(seeked.count(), bookmarkSeeked ? 1 : 0);
        bars.manager->RemoveBookmarks(timeline, true, false, false, QStringLiteral("RemoveBookmarks"));
        bars.manager->ClearUndoStack();
    }

    // The file numbers of a sequence with 6 and 7 missing.
    void imageNumbersAcrossAGap()
    {
        const QUuid sequence =
            bars.Import(testsupport::MediaDir() + QStringLiteral("/seqgap/img.####.png 1-12 (1-5 8-12)"));
        timeline = bars.Show(sequence, false);
        // Files 1 to 5 and 8 to 12 make ten frames, 0 to 9. The missing numbers take up no frames
        // on the timeline.
        QCOMPARE(bars.global->GetEndFrame(), 9);
        bars.global->SetDisplayFormat(TimeControlDisplayFormat::FramesImage);
        // Pairs of frame and file number on both sides of the gap: frame 4 is file 5, and the very
        // next frame is file 8.
        const QList<QPair<int, int>> numbers{{0, 1}, {4, 5}, {5, 8}, {9, 12}};
        for (const auto& [frame, number] : numbers) {
            bars.GoTo(frame);
            QCOMPARE(bars.global->GetCurrentImageFrameNumber(), number);
            // With a real image number at hand the text is that number, not the frame plus offset.
            QCOMPARE(bars.global->FormatFrameText(frame, true, number, true), QString::number(number));
            QCOMPARE(UiGlobals::displayedFrameNumber, number);
        }
        // init() leaves the display format alone, so it is put back for the tests that follow.
        bars.global->SetDisplayFormat(TimeControlDisplayFormat::FramesGlobal);
    }

    // Bookmarks steer steps while stepped playback is held by the left
    // button: from 12 forward to 20, from 20 forward around to 10.
    void heldSteppedStepsGoFromBookmarkToBookmark()
    {
        bars.manager->InsertFrameBookmarks(timeline, {10, 20, 70});
        // Leaves the bookmark on 70 outside the range, so a search forward from 20 finds nothing
        // more inside it and has to go around.
        SetRange(5, 40);
        settings::loopOnStepScrub = true;
        settings::loopStepScrubToRange = true;
        bars.GoTo(12);
        // A real press on a widget of the fixture, so that the application itself reports the left
        // button as held.
        QTest::mousePress(bars.pad, Qt::LeftButton, {}, QPoint(5, 5)); // the button stays down
        bars.Av()->Play(true, true);
        QVERIFY(bars.Av()->IsSteppedPlaybackActive());
        // Entered by hand after stepped playback has started. The hold has to remember that it
        // interrupted stepped playback, as that is what changes the meaning of a step.
        bars.controls->SetLeftMousePauseEnabled(true);
        QVERIFY(bars.controls->IsLeftMousePauseStepped());
        bars.global->FrameStepForward();
        QTRY_COMPARE(EngineFrame(), 20);
        // The bar has to have caught up as well, so that the second step starts from 20.
        QTRY_COMPARE(bars.global->GetCurrentFrame(), 20);
        bars.global->FrameStepForward();
        QTRY_COMPARE(EngineFrame(), 10);
        QTest::mouseRelease(bars.pad, Qt::LeftButton, {}, QPoint(5, 5));
        // Ending a hold can start playback again, so Pause() comes after it.
        bars.controls->SetLeftMousePauseEnabled(false);
        bars.Av()->Pause();
        bars.manager->RemoveBookmarks(timeline, true, false, false, QStringLiteral("RemoveBookmarks"));
    }
};

QTEST_MAIN(TestTimeBarsEngine)
#include "tst_timebarsengine.moc"
