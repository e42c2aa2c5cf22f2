// lmv-test-needs: media
// The transport buttons on a real engine: play, pause, direction, stepped
// play, the left-mouse hold, requests and tool tips.
#include "../../engine/EngineFixture.h"

#include "app/KeyBindingManager.h"
#include "app/Settings.h"
#include "engine/EngineTypes.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/PlaybackControlWidget.h"

#include <QSignalSpy>
#include <QtTest>

using Button = PlaybackControlWidget::Button;

// Runs the transport buttons against a real engine playing a short clip. For each test function
// and data row, init resets the global settings, opens the clip, waits for frame 0 and builds a
// window with the controls above an empty pad. Clicks and slots on the controls act on the
// AvManager, whose state is then read back, while seeks and frame steps are only seen as request
// signals. The pad takes mouse presses that must not hit a button, which the hold tests need
// because the hold watches the application's mouse state.
class TestPlaybackControls : public QObject
{
    Q_OBJECT

    std::unique_ptr<fixture::Engine> engine;
    // Borrowed from the engine, as is the timeline. Both pointers are stale after cleanup until
    // the next init sets them.
    AvManager* av = nullptr;
    Timeline* timeline = nullptr;
    // The controls get its address, so it has to outlive them. It is a plain member, and cleanup
    // destroys the window long before it goes.
    KeyBindingManager keys;
    std::unique_ptr<QWidget> window;
    // The window owns the controls and the pad, so resetting the window deletes both.
    PlaybackControlWidget* controls = nullptr;

    FlatButton* Btn(Button b) const { return controls->GetButton(b); }

    void Click(Button b, Qt::KeyboardModifiers modifiers = {})
    {
        // (8, 8) is in the button's own coordinates, near its top left corner.
        QTest::mouseClick(Btn(b), Qt::LeftButton, modifiers, QPoint(8, 8));
    }

    // Something under the left button, for holds (the poll reads the
    // application's mouse-button state).
    QWidget* pad = nullptr;

private slots:
    void init()
    {
        // These are globals that outlive a test. Some tests below change the filter and the seek
        // setting, so each run has to start from known values.
        settings::loopState = 0;
        settings::loopDelayEnabled = false;
        settings::pausePlaybackOnSeek = false;
        settings::playbackControlsSeekRangeStartEnd = true;
        bookmarkFilter = BookmarkFilterType::AllBookmarks;
        engine = std::make_unique<fixture::Engine>();
        av = engine->av.get();
        timeline = engine->OpenSource(QStringLiteral("h264_gop24.mp4")); // 96 frames at 24 fps
        QVERIFY(timeline);
        av->DecodeTimeline(timeline, 0);
        // Decoding runs in the background. Without this wait a test could start playing before the
        // first frame is there.
        QTRY_COMPARE(engine->LastFrame(0), 0);

        window = std::make_unique<QWidget>();
        window->resize(400, 120);
        controls = new PlaybackControlWidget(av, &keys, window.get());
        controls->setGeometry(0, 0, 400, 40);
        // Placed below the controls, at y 60 against their end at 40, so that a press on it cannot
        // reach a button.
        pad = new QWidget(window.get());
        pad->setGeometry(0, 60, 400, 60);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup()
    {
        // The controls hold a pointer to the AvManager, so they have to go before the engine does.
        window.reset();
        engine.reset();
    }

    void playPauseAndDirectionByClicks()
    {
        Click(PlaybackControlWidget::PlayForwardsButton);
        QVERIFY(av->IsPlaying() && av->IsPlayingForward());
        QVERIFY(!av->IsSteppedPlaybackActive());
        // Only the button of the running direction offers "Pause"; the other one keeps its own
        // title, as the next check shows.
        QCOMPARE(Btn(PlaybackControlWidget::PlayForwardsButton)->toolTip(),
                 keys.GetTitleWithShortcut(31, QStringLiteral("Pause")));
        QCOMPARE(Btn(PlaybackControlWidget::PlayBackwardsButton)->toolTip(),
                 keys.GetTitleWithShortcut(32, QStringLiteral("Play Backwards")));

        // A click on the opposite button while playing turns the direction and does not pause.
        // Only a second click on the same button pauses.
        Click(PlaybackControlWidget::PlayBackwardsButton); // switches direction
        QVERIFY(av->IsPlaying() && !av->IsPlayingForward());
        QCOMPARE(Btn(PlaybackControlWidget::PlayBackwardsButton)->toolTip(),
                 keys.GetTitleWithShortcut(32, QStringLiteral("Pause")));
        Click(PlaybackControlWidget::PlayBackwardsButton); // pauses
        QVERIFY(!av->IsPlaying());
        Click(PlaybackControlWidget::PlayForwardsButton);
        Click(PlaybackControlWidget::PlayForwardsButton);
        QVERIFY(!av->IsPlaying());
        QCOMPARE(Btn(PlaybackControlWidget::PlayForwardsButton)->toolTip(),
                 keys.GetTitleWithShortcut(31, QStringLiteral("Play Forwards")));

        controls->TogglePlayPause();
        QVERIFY(av->IsPlaying());
        controls->Pause();
        QVERIFY(!av->IsPlaying());
    }

    // Stepped play needs three things at once: a click on the button, Ctrl or Alt held, and a
    // bookmark that passes the filter. Each row that expects plain play lacks at least one of
    // them.
    void steppedOnlyByModifierClicks_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("click");
        QTest::addColumn<bool>("stepped");
        QTest::addColumn<int>("filter");
        const int all = int(BookmarkFilterType::AllBookmarks);
        QTest::newRow("plain click") << int(Qt::NoModifier) << true << false << all;
        QTest::newRow("Ctrl-click") << int(Qt::ControlModifier) << true << true << all;
        QTest::newRow("Alt-click") << int(Qt::AltModifier) << true << true << all;
        QTest::newRow("key binding with Ctrl held") << int(Qt::ControlModifier) << false << false << all;
        // No bookmark has a note: nothing to step to, so plain play.
        QTest::newRow("Ctrl-click, notes only") << int(Qt::ControlModifier) << true << false
                                                << int(BookmarkFilterType::Notes);
    }

    void steppedOnlyByModifierClicks()
    {
        QFETCH(int, modifiers);
        QFETCH(bool, click);
        QFETCH(bool, stepped);
        QFETCH(int, filter);
        // The engine is new for each row, so all three bookmarks are added each time.
        QCOMPARE(timeline->AddFrameBookmarks({10, 30, 50}), 3);
        bookmarkFilter = BookmarkFilterType(filter);
        const auto mods = Qt::KeyboardModifiers(modifiers);
        if (click) {
            Click(PlaybackControlWidget::PlayForwardsButton, mods);
        } else {
            // The modifier is held (the application's state follows the last
            // input event), then the key binding's slot runs.
            QTest::mouseMove(pad, QPoint(5, 5));
            QTest::mouseClick(pad, Qt::LeftButton, mods, QPoint(5, 5));
            // Checks the precondition: if the modifier were not seen as held, the slot would play
            // plainly for the wrong reason and the row would prove nothing.
            QCOMPARE(QGuiApplication::queryKeyboardModifiers(), mods);
            controls->PlayForwards();
        }
        QVERIFY(av->IsPlaying());
        QCOMPARE(av->IsSteppedPlaybackActive(), stepped);
        controls->Pause();
        // The application remembers the modifiers of the last input event, and they would
        // otherwise still count in the next row.
        QTest::mouseClick(pad, Qt::LeftButton, {}, QPoint(5, 5)); // modifiers released
    }

    void holdPausesThenResumes_data()
    {
        QTest::addColumn<bool>("forward");
        QTest::addColumn<bool>("stepped");
        QTest::addColumn<bool>("clearStepped");
        QTest::newRow("forward") << true << false << false;
        QTest::newRow("backward") << false << false << false;
        QTest::newRow("stepped") << true << true << false;
        QTest::newRow("stepped, cleared") << true << true << true;
    }

    void holdPausesThenResumes()
    {
        QFETCH(bool, forward);
        QFETCH(bool, stepped);
        QFETCH(bool, clearStepped);
        QCOMPARE(timeline->AddFrameBookmarks({10, 30, 50}), 3);
        // Frame 40 lies between the bookmarks 30 and 50 and is 40 / 24 = 1.67 seconds from the
        // start, so there is room to play both ways during the short hold.
        av->SetPlaybackTime(timeline->FrameToTime(40));
        av->Play(forward, stepped);
        QCOMPARE(av->IsSteppedPlaybackActive(), stepped);
        // Taken while playing and before the hold, as the look and tool tip that the button has to
        // keep during it.
        const QImage playing = Btn(PlaybackControlWidget::PlayForwardsButton)->grab().toImage();
        const QString tip = Btn(PlaybackControlWidget::PlayForwardsButton)->toolTip();

        // The button has to be down before the hold is enabled, because the poll ends the hold as
        // soon as it finds the button up.
        QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(5, 5));
        controls->SetLeftMousePauseEnabled(true);
        QVERIFY(controls->IsLeftMousePauseActive());
        QCOMPARE(controls->IsLeftMousePauseStepped(), stepped);
        QVERIFY(!av->IsPlaying());
        // Held: play and pause slots do nothing, the buttons keep their look.
        controls->TogglePlayPause();
        controls->PlayForwards();
        controls->PlayBackwards();
        QVERIFY(!av->IsPlaying());
        QSignalSpy seekStart(controls, &PlaybackControlWidget::SeekRangeStartRequested);
        QSignalSpy step(controls, &PlaybackControlWidget::FrameStepForwardRequested);
        // Seeking to the start is held back as well, but a frame step still goes out: the counts
        // are 0 and 1.
        controls->SeekStart();
        controls->FrameStepForward();
        QCOMPARE(seekStart.count(), 0);
        QCOMPARE(step.count(), 1);
        QCOMPARE(Btn(PlaybackControlWidget::PlayForwardsButton)->grab().toImage(), playing);
        QCOMPARE(Btn(PlaybackControlWidget::PlayForwardsButton)->toolTip(), tip);
        // Gives the poll time to run, so that the hold is shown to last through it.
        QTest::qWait(50);
        QVERIFY(controls->IsLeftMousePauseActive()); // the button is still down
        // Drops only the stepped mode. The hold itself goes on, and playback resumes as plain
        // play.
        if (clearStepped)
            controls->ClearLeftMousePauseStepped();

        QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(5, 5));
        // Nobody switches the hold off here. The poll notices the release and resumes, which takes
        // some time, hence the wait.
        QTRY_VERIFY(!controls->IsLeftMousePauseActive());
        QVERIFY(av->IsPlaying());
        QCOMPARE(av->IsPlayingForward(), forward);
        QCOMPARE(av->IsSteppedPlaybackActive(), stepped && !clearStepped);
        QVERIFY(!controls->IsLeftMousePauseStepped());
        av->Pause();
    }

    void holdNeedsPlayback()
    {
        // With nothing playing there is nothing to pause, so no hold begins. Ending it must not
        // start playback either.
        controls->SetLeftMousePauseEnabled(true);
        QVERIFY(!controls->IsLeftMousePauseActive());
        controls->SetLeftMousePauseEnabled(false);
        QVERIFY(!av->IsPlaying());
    }

    void holdEndedWithoutTimelineShowsPlay()
    {
        const QImage idle = Btn(PlaybackControlWidget::PlayForwardsButton)->grab().toImage();
        av->Play(true);
        // Proves that the playing and idle pictures differ; otherwise the last comparison would
        // hold whatever the button showed.
        QVERIFY(Btn(PlaybackControlWidget::PlayForwardsButton)->grab().toImage() != idle);
        QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(5, 5));
        controls->SetLeftMousePauseEnabled(true);
        av->EndDecodingTask(0, true); // the timeline goes away during the hold
        // The timeline is removed with a delay, and the hold may end only once it is gone.
        QTRY_VERIFY(!av->GetPrimaryTimeline());
        // Ends the hold by call, with the mouse button still down. There is no timeline to resume,
        // so the button must go back to its idle look instead of the playing one it kept.
        controls->SetLeftMousePauseEnabled(false);
        QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!av->IsPlaying());
        QCOMPARE(Btn(PlaybackControlWidget::PlayForwardsButton)->grab().toImage(), idle);
    }

    void requestsAndToolTips_data()
    {
        QTest::addColumn<bool>("range");
        QTest::newRow("range start and end") << true;
        QTest::newRow("timeline start and end") << false;
    }

    void requestsAndToolTips()
    {
        QFETCH(bool, range);
        settings::playbackControlsSeekRangeStartEnd = range;
        // The tool tips do not follow the setting by themselves; they are rebuilt on this call.
        controls->UpdateToolTips();
        QCOMPARE(Btn(PlaybackControlWidget::SeekStartButton)->toolTip(),
                 range ? keys.GetTitleWithShortcut(40, QStringLiteral("Go to Range Start"))
                       : keys.GetTitleWithShortcut(38, QStringLiteral("Go to Start")));
        QCOMPARE(Btn(PlaybackControlWidget::SeekEndButton)->toolTip(),
                 range ? keys.GetTitleWithShortcut(41, QStringLiteral("Go to Range End"))
                       : keys.GetTitleWithShortcut(39, QStringLiteral("Go to End")));
        // The comparisons above would also hold if no shortcut were found, since both sides use
        // the same function. The bracket shows that one was really added.
        QVERIFY(Btn(PlaybackControlWidget::SeekStartButton)->toolTip().contains(QLatin1Char('(')));
        QCOMPARE(Btn(PlaybackControlWidget::NextBookmarkButton)->toolTip(), QStringLiteral("Next Bookmark or Edit"));

        QSignalSpy rangeStart(controls, &PlaybackControlWidget::SeekRangeStartRequested);
        QSignalSpy rangeEnd(controls, &PlaybackControlWidget::SeekRangeEndRequested);
        QSignalSpy start(controls, &PlaybackControlWidget::SeekTimelineStartRequested);
        QSignalSpy end(controls, &PlaybackControlWidget::SeekTimelineEndRequested);
        Click(PlaybackControlWidget::SeekStartButton);
        Click(PlaybackControlWidget::SeekEndButton);
        // The setting decides which pair of signals the same two buttons send. The other pair must
        // stay silent.
        QCOMPARE(rangeStart.count(), range ? 1 : 0);
        QCOMPARE(rangeEnd.count(), range ? 1 : 0);
        QCOMPARE(start.count(), range ? 0 : 1);
        QCOMPARE(end.count(), range ? 0 : 1);

        // SIGNAL() makes strings of the names, so one loop can serve signals that have nothing
        // else in common. A misspelt name is not caught by the compiler but shows up as a count of
        // 0.
        const QList<std::pair<Button, const char*>> requests = {
            {PlaybackControlWidget::RangeStartToCurrentButton, SIGNAL(RangeStartToCurrentRequested())},
            {PlaybackControlWidget::PreviousBookmarkButton, SIGNAL(SeekPreviousBookmarkOrEditRequested())},
            {PlaybackControlWidget::PreviousFrameButton, SIGNAL(FrameStepBackwardRequested())},
            {PlaybackControlWidget::NextFrameButton, SIGNAL(FrameStepForwardRequested())},
            {PlaybackControlWidget::NextBookmarkButton, SIGNAL(SeekNextBookmarkOrEditRequested())},
            {PlaybackControlWidget::RangeEndToCurrentButton, SIGNAL(RangeEndToCurrentRequested())},
        };
        for (const auto& [button, signal] : requests) {
            // A new spy for each button, so the count of 1 belongs to this click alone.
            QSignalSpy spy(controls, signal);
            Click(button);
            QCOMPARE(spy.count(), 1);
        }
        // None of these buttons may start playback, the two seek buttons included.
        QVERIFY(!av->IsPlaying());
    }
};

QTEST_MAIN(TestPlaybackControls)
#include "tst_playbackcontrols.moc"
