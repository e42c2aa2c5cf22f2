// lmv-test-needs: media
// The playback options on a real engine: loop menu and loop delay, speed
// menu, custom speed, resize requests, full screen, volume placement.
#include "../../engine/EngineFixture.h"
#include "ComboTestHelpers.h"

#include "app/KeyBindingManager.h"
#include "app/Settings.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/LoopOptionsWidget.h"
#include "ui/controls/PlaybackOptionsWidget.h"
#include "ui/controls/PlaybackSpeedWidget.h"
#include "ui/controls/VolumeWidget.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using combotest::Choose;
using combotest::ShownRow;

// Drives the playback options widget against a live engine and checks both directions: menu
// choices and panel edits reach the engine and the settings, and changes made in the engine come
// back to the menus. init() puts the shared settings globals at known values and builds a fresh
// engine for each test row; Open() then optionally loads a clip and builds the widget. A test that
// wants another setting in force when the widget is built therefore writes it before calling
// Open(). cleanup() destroys the window before the engine, because the widget works on the
// engine's manager.
class TestPlaybackOptions : public QObject
{
    Q_OBJECT

    std::unique_ptr<fixture::Engine> engine;
    // Not owned here: init() takes it from the engine, and it dangles once cleanup() has reset the
    // engine.
    AvManager* av = nullptr;
    // Stays null when Open() gets an empty name, so only tests that load a clip may use it.
    Timeline* timeline = nullptr;
    KeyBindingManager keys;
    std::unique_ptr<QWidget> window;
    // Created with window as its parent, so resetting window deletes it too.
    PlaybackOptionsWidget* options = nullptr;

    // An empty name opens the widget with no timeline. The check macros return from this function
    // only, so the calling test carries on after a failed one.
    void Open(const QString& media)
    {
        if (!media.isEmpty()) {
            timeline = engine->OpenSource(media);
            QVERIFY(timeline);
            av->DecodeTimeline(timeline, 0);
            // Waits until frame 0 has arrived, so that a test starts from a known frame and not in
            // the middle of the first decode.
            QTRY_COMPARE(engine->LastFrame(0), 0);
        }
        window = std::make_unique<QWidget>();
        window->setGeometry(100, 300, 600, 100);
        options = new PlaybackOptionsWidget(av, &keys, window.get());
        options->setGeometry(0, 40, 400, 34);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    QPoint Centre() const { return QPoint(options->width() / 2, options->height() / 2); }

private slots:
    // QtTest runs this before every test row. The settings are globals that outlive a test, so
    // without these resets the result of one test would depend on those run before it.
    void init()
    {
        settings::loopState = 0;
        settings::loopDelay = 0.5f;
        settings::loopDelayEnabled = false;
        settings::loopDelayHoldEmptyFrame = false;
        settings::pausePlaybackOnSeek = false;
        settings::setPlaybackMultiplierAsFps = false;
        settings::volumeControlHidden = false;
        settings::muted = false;
        settings::volume = 100;
        // Built after the settings are written, so that whatever it reads at start-up is the known
        // state.
        engine = std::make_unique<fixture::Engine>();
        av = engine->av.get();
        timeline = nullptr;
    }

    void cleanup()
    {
        // The window goes first: its widget was given the engine's manager and must not outlive
        // it.
        window.reset();
        engine.reset();
    }

    // Rows 0 to 2 are the loop states, row 4 switches the delay and row 6 opens the options panel.
    // Choosing 4 or 6 is an action, not a state, so the shown row must go back to the current loop
    // state afterwards.
    void loopMenuRows()
    {
        Open(QStringLiteral("h264_gop24.mp4"));
        MonitorComboBox* loop = options->LoopMenu();
        QCOMPARE(loop->ItemText(4), QStringLiteral("Turn On Delay"));
        QVERIFY(Choose(loop, 2));
        QCOMPARE(av->GetLoopState(), LoopState::PingPong);
        QCOMPARE(ShownRow(loop), 2);

        // A cache key identifies an icon's contents, so another key after the delay is switched on
        // proves that row 1 got a different icon.
        const qint64 loopIcon = loop->List()->item(1)->icon().cacheKey();
        settings::loopState = 9; // a raw setting out of range: the engine's state counts
        QVERIFY(Choose(loop, 4));
        QVERIFY(settings::loopDelayEnabled);
        QCOMPARE(loop->ItemText(4), QStringLiteral("Turn Off Delay"));
        QVERIFY(loop->List()->item(1)->icon().cacheKey() != loopIcon);
        QCOMPARE(av->GetLoopState(), LoopState::PlayOnce); // the engine reads 9 as play once
        QCOMPARE(ShownRow(loop), 0);
        // Back to ping-pong, which is why row 2 is expected after the options row is chosen.
        settings::loopState = 2;

        QVERIFY(Choose(loop, 6)); // "Options..."
        QVERIFY(options->LoopOptionsPopUp() && options->LoopOptionsPopUp()->isVisible());
        QCOMPARE(ShownRow(loop), 2);
        LoopOptionsWidget* panel = options->LoopPanel();
        QVERIFY(panel->EnabledCheckBox()->isChecked());
        panel->DelaySpinBox()->setValue(2.0);
        QCOMPARE(settings::loopDelay, 2.0f);
        // The check box and menu row 4 are two views of one setting, so unchecking here must also
        // turn the row's text back.
        QTest::mouseClick(panel->EnabledCheckBox(), Qt::LeftButton);
        QVERIFY(!settings::loopDelayEnabled);
        QCOMPARE(loop->ItemText(4), QStringLiteral("Turn On Delay"));

        // The delay is held between 0.1 and 10 seconds: 25 is stored as 10, and 0 as 0.1.
        options->SetLoopDelay(25.0f);
        QCOMPARE(settings::loopDelay, 10.0f);
        options->SetLoopDelay(0.0f);
        QCOMPARE(settings::loopDelay, 0.1f);
        av->SetLoopState(LoopState::Loop); // the engine's change moves the menu
        QCOMPARE(ShownRow(loop), 1);
        options->ToggleLoopState();
        QCOMPARE(ShownRow(loop), 2);
    }

    // The menu's states at a range end, and the delay read by the clock.
    void loopAtTheRangeEnd_data()
    {
        // The row is the one chosen in the loop menu; with delay set, the test also switches the
        // loop delay on through row 4.
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("delay");
        QTest::newRow("loop") << 1 << false;
        QTest::newRow("ping-pong") << 2 << false;
        QTest::newRow("loop with delay") << 1 << true;
    }

    // Plays from frame 16 to the end of the range 10 to 20 and times two moments: the first
    // arrival at frame 20 and the first later frame below 20. The gap between them contains the
    // loop delay, and the playhead's place after the turn tells a reversal from a jump to the
    // start.
    void loopAtTheRangeEnd()
    {
        QFETCH(int, row);
        QFETCH(bool, delay);
        Open(QStringLiteral("h264_gop24.mp4"));
        QVERIFY(Choose(options->LoopMenu(), row));
        if (delay) {
            options->SetLoopDelay(0.4f);
            // Row 4 is a toggle, so this turns the delay on only because init() left it off.
            QVERIFY(Choose(options->LoopMenu(), 4));
            settings::loopDelayHoldEmptyFrame = true;
        }
        timeline->SetPlaybackRange(10, 20);
        av->SetPlaybackTime(timeline->FrameToTime(16));
        // Waiting here, before the signals are connected, keeps frames that belong to the seek out
        // of the measurement.
        QTRY_COMPARE(engine->LastFrame(0), 16);

        QElapsedTimer clock;
        // A value of -1 means not seen yet. Each time is written once, so further passes through
        // the range while the test waits do not change it.
        qint64 reachedEnd = -1;
        qint64 turned = -1;
        int delayChanges = 0;
        connect(av, &AvManager::LoopDelayActiveStateChanged, this, [&] { ++delayChanges; });
        connect(av, &AvManager::PlaybackFrameChanged, this, [&](int frame) {
            if (frame == 20 && reachedEnd < 0)
                reachedEnd = clock.elapsed();
            if (reachedEnd >= 0 && turned < 0 && frame < 20)
                turned = clock.elapsed();
        });
        // Has to run before playback starts, because the frame handler reads it.
        clock.start();
        av->Play(true);
        QTRY_VERIFY_WITH_TIMEOUT(turned >= 0, 10000);
        // Ping-pong turns round at 20, so playback runs backwards and is still close to the end.
        // Looping jumps to 10, so the frame is close to the start. The two frames of margin leave
        // room for playback going on while the check is made.
        if (row == 2) {
            QVERIFY(!av->IsPlayingForward());
            QVERIFY(timeline->GetPlaybackFrame() >= 18);
        } else {
            QVERIFY(timeline->GetPlaybackFrame() <= 12);
        }
        if (delay) {
            // The delay was set to 0.4 s, and 20 ms of timing slack is allowed: a gap of 385 ms
            // passes, one of 379 ms fails.
            QVERIFY2(turned - reachedEnd >= 400 - 20, qPrintable(QString::number(turned - reachedEnd)));
            QVERIFY(delayChanges >= 1); // the viewer is told when the delay starts
        }
        av->Pause();
    }

    void speedRows_data()
    {
        // Pairs each preset row with the speed it sets. Row 5, the custom entry, has no speed of
        // its own and is covered by other tests.
        QTest::addColumn<int>("row");
        QTest::addColumn<float>("speed");
        QTest::newRow("0.25x") << 0 << 0.25f;
        QTest::newRow("0.5x") << 1 << 0.5f;
        QTest::newRow("Source") << 2 << 1.0f;
        QTest::newRow("1.5x") << 3 << 1.5f;
        QTest::newRow("2.0x") << 4 << 2.0f;
    }

    void speedRows()
    {
        QFETCH(int, row);
        QFETCH(float, speed);
        Open({});
        // The menu's picture at 1x is the reference for the look without a highlight.
        const QImage source = options->SpeedMenu()->grab().toImage();
        // 0.7 matches no preset, so the menu has to move to row 5 by itself. It also makes the
        // later choice of 1x a real change.
        av->SetPlaybackSpeed(0.7f);
        QCOMPARE(ShownRow(options->SpeedMenu()), 5);
        QVERIFY(options->SpeedMenu()->grab().toImage() != source); // highlighted on "Custom..."
        QVERIFY(Choose(options->SpeedMenu(), row));
        QCOMPARE(av->GetPlaybackSpeed(), speed);
        QCOMPARE(ShownRow(options->SpeedMenu()), row);
        // The picture must be identical to the reference on row 2 and different on the other
        // presets.
        QCOMPARE(options->SpeedMenu()->grab().toImage() == source, row == 2);
    }

    void increaseAndDecrease()
    {
        Open({});
        av->SetPlaybackSpeed(0.1f);
        QList<float> up;
        // Stepping uses a finer list than the menu, with values such as 0.33 and 0.67 that have no
        // menu row. Seven steps up from 0.1 must visit each of them in turn and end above 1x.
        for (int i = 0; i < 7; ++i) {
            options->IncreasePlaybackSpeed();
            up << av->GetPlaybackSpeed();
        }
        QCOMPARE(up, (QList<float>{0.25f, 0.33f, 0.5f, 0.67f, 0.75f, 1.0f, 1.25f}));

        // Each entry is start, direction and expected speed. From 1.1, which is not on a step,
        // both directions act as if the start were 1.0: up gives 1.25 and down gives 0.75. The
        // ends hold, so 0.1 goes no lower and 4.0 no higher.
        const QList<std::tuple<float, bool, float>> steps = {
            {1.1f, true, 1.25f}, {1.1f, false, 0.75f}, {1.0f, false, 0.75f}, {2.0f, true, 2.25f},
            {0.75f, false, 0.67f}, {0.25f, false, 0.1f}, {0.1f, false, 0.1f}, {4.0f, true, 4.0f},
        };
        for (const auto& [from, increase, to] : steps) {
            av->SetPlaybackSpeed(from);
            if (increase)
                options->IncreasePlaybackSpeed();
            else
                options->DecreasePlaybackSpeed();
            // The comparison is exact, so a step must yield the listed float itself; the message
            // tells which entry failed.
            QVERIFY2(av->GetPlaybackSpeed() == to,
                     qPrintable(QStringLiteral("%1 %2: %3").arg(from).arg(increase).arg(av->GetPlaybackSpeed())));
        }
    }

    // Here 0 and -1 are not speeds but requests to switch between 1x and the last custom speed.
    // After 1.75 has been set, 0 goes to 1.0, and -1 sent at 1.0 brings 1.75 back.
    void toggleWithZero()
    {
        Open({});
        options->SetCustomPlaybackSpeed(0.0f); // no custom speed yet: stays at 1
        QCOMPARE(av->GetPlaybackSpeed(), 1.0f);
        options->SetCustomPlaybackSpeed(1.75f);
        QCOMPARE(ShownRow(options->SpeedMenu()), 5);
        options->SetCustomPlaybackSpeed(0.0f);
        QCOMPARE(av->GetPlaybackSpeed(), 1.0f);
        QCOMPARE(ShownRow(options->SpeedMenu()), 2);
        options->SetCustomPlaybackSpeed(-1.0f);
        QCOMPARE(av->GetPlaybackSpeed(), 1.75f);
        // Out of range: clamped by the engine, shown as "Custom...".
        options->SetCustomPlaybackSpeed(10.0f);
        QCOMPARE(av->GetPlaybackSpeed(), 4.0f);
        QCOMPARE(ShownRow(options->SpeedMenu()), 5);
        options->SetCustomPlaybackSpeed(0.05f);
        QCOMPARE(av->GetPlaybackSpeed(), 0.1f);
        QCOMPARE(ShownRow(options->SpeedMenu()), 5);
    }

    // Without a timeline, choosing the custom row creates the pop-up but does not show it, and the
    // speed stays at 1. The menu shows row 5 all the same.
    void customSpeedNeedsATimeline()
    {
        Open({});
        QVERIFY(Choose(options->SpeedMenu(), 5));
        QVERIFY(options->CustomSpeedPopUp());
        QVERIFY(!options->CustomSpeedPopUp()->isVisible());
        QCOMPARE(ShownRow(options->SpeedMenu()), 5);
        QCOMPARE(av->GetPlaybackSpeed(), 1.0f);
    }

    // The custom-speed pop-up at three frame rates, in both units: what it
    // shows, and what typing applies.
    void customSpeedPopUp_data()
    {
        // The typed text is in the unit of its row, while speed is the resulting multiplier. In
        // the 24 fps row, 42 / 24 = 1.75, which is no preset, so the menu ends on row 5. Rates are
        // shown with two decimals, so 23.976 reads 23.98.
        QTest::addColumn<QString>("media");
        QTest::addColumn<bool>("fps");
        QTest::addColumn<QString>("shown");  // the field at 1x
        QTest::addColumn<QString>("result"); // the result label at 1x
        QTest::addColumn<QString>("typed");
        QTest::addColumn<float>("speed");
        QTest::addColumn<int>("row");
        QTest::newRow("24 multiplier") << "h264_gop24.mp4" << false << "1.00" << "24.00" << "2" << 2.0f << 4;
        QTest::newRow("24 fps") << "h264_gop24.mp4" << true << "24.00" << "1.00x" << "42" << 1.75f << 5;
        QTest::newRow("23.976 multiplier") << "h264_23976.mkv" << false << "1.00" << "23.98" << "1.5" << 1.5f << 3;
        QTest::newRow("23.976 fps") << "h264_23976.mkv" << true << "23.98" << "1.00x" << "11.99" << 0.5f << 5; // 0.50008: no preset
        QTest::newRow("29.97 multiplier") << "h264_2997.mp4" << false << "1.00" << "29.97" << "0.25" << 0.25f << 0;
        QTest::newRow("29.97 fps") << "h264_2997.mp4" << true << "29.97" << "1.00x" << "59.94" << 2.0f << 4;
    }

    void customSpeedPopUp()
    {
        QFETCH(QString, media);
        QFETCH(bool, fps);
        QFETCH(QString, shown);
        QFETCH(QString, result);
        QFETCH(QString, typed);
        QFETCH(float, speed);
        QFETCH(int, row);
        // Written before anything is built, so that the pop-up starts in the unit of this row.
        settings::setPlaybackMultiplierAsFps = fps;
        Open(media);
        // A fresh engine runs at 1x, and the texts checked next are the ones for that speed.
        options->ShowCustomSpeedPopUp(Centre(), false);
        PopUpWidget* popUp = options->CustomSpeedPopUp();
        PlaybackSpeedWidget* panel = options->SpeedPanel();
        QVERIFY(popUp->isVisible());
        QCOMPARE(popUp->findChild<QLabel*>()->text(), QStringLiteral("<strong><i>Custom Speed</i></strong>"));
        QCOMPARE(panel->SpinBox()->text(), shown);
        QCOMPARE(panel->ValueLabel()->text(), result);
        QCOMPARE(panel->UnitButton()->text(), fps ? QStringLiteral("FPS") : QStringLiteral("Multiplier"));

        panel->SpinBox()->selectAll();
        QTest::keyClicks(panel->SpinBox(), typed);
        QTest::keyClick(panel->SpinBox(), Qt::Key_Return);
        // A typed rate seldom divides evenly, as 11.99 / 23.976 = 0.50008 shows, so a difference
        // below 0.001 is accepted.
        QVERIFY2(std::fabs(av->GetPlaybackSpeed() - speed) < 0.001f, qPrintable(QString::number(av->GetPlaybackSpeed())));
        // Closing re-applies the panel's value unless a preset row matches.
        QTRY_VERIFY(popUp->IsReopenAllowed());
        popUp->close();
        QCOMPARE(ShownRow(options->SpeedMenu()), row);
        QVERIFY(std::fabs(av->GetPlaybackSpeed() - speed) < 0.001f);
    }

    void customSpeedTypedThenLeft_data()
    {
        QTest::addColumn<int>("key"); // 0: a press outside the pop-up
        QTest::addColumn<float>("speed");
        QTest::newRow("press outside applies") << 0 << 1.75f;
        QTest::newRow("Escape applies nothing") << int(Qt::Key_Escape) << 1.0f;
    }

    // Types 1.75 but does not press Return, so only the way the pop-up is left can decide whether
    // the speed changes.
    void customSpeedTypedThenLeft()
    {
        QFETCH(int, key);
        QFETCH(float, speed);
        Open(QStringLiteral("h264_gop24.mp4"));
        QVERIFY(Choose(options->SpeedMenu(), 5));
        PopUpWidget* popUp = options->CustomSpeedPopUp();
        QVERIFY(popUp->isVisible());
        QCOMPARE(ShownRow(options->SpeedMenu()), 5);
        options->SpeedPanel()->SpinBox()->selectAll();
        QTest::keyClicks(options->SpeedPanel()->SpinBox(), QStringLiteral("1.75"));
        // While the guard runs, a press outside is swallowed and the pop-up would stay open.
        QTRY_VERIFY(popUp->IsReopenAllowed());
        if (key == 0)
            QTest::mousePress(popUp, Qt::LeftButton, {}, QPoint(-20, -20));
        else
            QTest::keyClick(options->SpeedPanel()->SpinBox(), Qt::Key(key));
        QVERIFY(!popUp->isVisible());
        QCOMPARE(av->GetPlaybackSpeed(), speed);
        // After Escape the speed is still 1x, so the menu must return to row 2 although row 5 was
        // chosen to get here. 1.75 is no preset and keeps row 5.
        QCOMPARE(ShownRow(options->SpeedMenu()), speed == 1.0f ? 2 : 5);
    }

    void resizeRequestsAndFullScreen()
    {
        Open({});
        // The widget does not resize anything itself: it emits a factor, which is 1.5 for row 3.
        QSignalSpy resize(options, &PlaybackOptionsWidget::ResizeViewerRequested);
        QVERIFY(Choose(options->ResizeMenu(), 3));
        QCOMPARE(resize.count(), 1);
        QCOMPARE(resize.at(0).at(0).toFloat(), 1.5f);
        // Both tooltips are built from the same binding number, so only the title part may change
        // with the full screen state.
        QCOMPARE(options->fullscreenButton->toolTip(), keys.GetTitleWithShortcut(101, QStringLiteral("Full screen")));
        options->SetFullscreenState(true);
        QCOMPARE(options->fullscreenButton->toolTip(),
                 keys.GetTitleWithShortcut(101, QStringLiteral("Exit full screen")));
    }

    // Tests each limit from both sides. With the volume control inline, the full screen button
    // goes below a width of 240, and the resize menu with its separator below 220. With the volume
    // collapsed to a button, a width of 200 still holds both.
    void narrowWidths_data()
    {
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("fullscreen");
        QTest::addColumn<bool>("resize");
        QTest::newRow("inline 240") << false << 240 << true << true;
        QTest::newRow("inline 239") << false << 239 << false << true;
        QTest::newRow("inline 220") << false << 220 << false << true;
        QTest::newRow("inline 219") << false << 219 << false << false;
        QTest::newRow("collapsed 200") << true << 200 << true << true;
    }

    void narrowWidths()
    {
        QFETCH(bool, collapsed);
        QFETCH(int, width);
        QFETCH(bool, fullscreen);
        QFETCH(bool, resize);
        settings::volumeControlHidden = collapsed;
        Open({});
        options->resize(width, 34);
        QCOMPARE(options->width(), width);
        // isHidden() reports whether the button itself was hidden, whatever the state of its
        // parents, so it reads the layout's decision.
        QCOMPARE(!options->fullscreenButton->isHidden(), fullscreen);
        QCOMPARE(!options->ResizeMenu()->isHidden(), resize);
        QCOMPARE(!options->SecondSeparator()->isHidden(), resize);
        // Exactly one of the two is in the bar: the button when collapsed, otherwise the volume
        // widget, which then stays hidden until its pop-up opens.
        QCOMPARE(options->VolumeButton()->isHidden(), !collapsed);
        QCOMPARE(options->volumeWidget->isHidden(), collapsed);
        QCOMPARE(options->volumeWidget->size(), collapsed ? QSize(160, 44) : QSize(110, 22));
    }

    void volumePopUpDoesNotReopenOnItsClosingPress()
    {
        settings::volumeControlHidden = true;
        Open({});
        FlatButton* button = options->VolumeButton();
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
        PopUpWidget* popUp = options->VolumePopUp();
        QVERIFY(popUp && popUp->isVisible());
        QVERIFY(options->volumeWidget->isVisible());
        QCOMPARE(popUp->size(), QSize(160, 44));
        QTRY_VERIFY(popUp->IsReopenAllowed());
        // The press on the button reaches the open pop-up, which closes; the
        // button's own press handling then finds the guard running.
        QTest::mousePress(popUp, Qt::LeftButton, {}, popUp->mapFromGlobal(button->mapToGlobal(QPoint(5, 5))));
        QVERIFY(!popUp->isVisible());
        // Called while the guard runs, this must do nothing; otherwise the press that closed the
        // pop-up would open it again. The same call after the guard has run out does open it.
        options->ShowVolumeControl();
        QVERIFY(!popUp->isVisible());
        QTRY_VERIFY(popUp->IsReopenAllowed());
        options->ShowVolumeControl();
        QVERIFY(popUp->isVisible());

        // The button shows the mute state.
        const QImage unmuted = button->grab().toImage();
        options->volumeWidget->ToggleMute();
        QVERIFY(button->grab().toImage() != unmuted);
    }
};

QTEST_MAIN(TestPlaybackOptions)
#include "tst_playbackoptions.moc"
