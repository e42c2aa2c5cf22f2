// The volume control: steps, wheel, slider input, mute, and what reaches the
// engine's audio output.
#include "app/Settings.h"
#include "engine/AvManager.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/VolumeSlider.h"
#include "ui/controls/VolumeWidget.h"

#include <QSignalSpy>
#include <QWheelEvent>
#include <QtTest>

#include <memory>

// Checks that every way of changing the volume tried here, by steps, wheel, slider or mute button
// state, ends in the same stored settings and the same slider position. The engine object is made
// once for the whole run, while init puts the global volume and mute settings back and builds a
// fresh window and control before each test and each data row. The tests act on the control and
// then read settings::volume, settings::muted and the slider. The last one counts the engine's
// AudioOutputStateUpdated signals to see that unmuting is passed on.
class TestVolumeWidget : public QObject
{
    Q_OBJECT

    std::unique_ptr<AvManager> av;
    std::unique_ptr<QWidget> window;
    // Owned by the window it is given as parent. It changes with each Make, so pointers taken from
    // an earlier control must not be kept.
    VolumeWidget* volume = nullptr;

    void Make(bool popUp)
    {
        // The assignment destroys the previous window together with its control, so volume points
        // at nothing valid until it is set again two lines down.
        window = std::make_unique<QWidget>();
        window->resize(300, 100);
        volume = new VolumeWidget(popUp, av.get(), nullptr, window.get());
        window->show();
    }

    void Wheel(int delta)
    {
        const QPointF at(20, 10);
        // The delta goes in as the angle delta, where 120 is one notch of a usual wheel. The pixel
        // delta is left null.
        QWheelEvent event(at, volume->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // sendEvent delivers before it returns, so the caller can check the result at once. The
        // event goes to the control itself, not to whichever child lies under the point.
        QCoreApplication::sendEvent(volume, &event);
    }

private slots:
    void initTestCase() { av = std::make_unique<AvManager>(); }
    void cleanupTestCase()
    {
        // The control holds a pointer to the engine object, so it has to go before that object is
        // shut down and destroyed.
        window.reset();
        av->ShutdownAll();
        av.reset();
    }

    void init()
    {
        // The settings are global and outlive the window, so they are reset before the control is
        // built; otherwise a test would start with the volume or mute of the one before.
        settings::volume = 100;
        settings::muted = false;
        Make(false);
    }

    void sizes()
    {
        QCOMPARE(volume->size(), QSize(110, 22));
        QCOMPARE(volume->Slider()->size(), QSize(80, 22));
        QCOMPARE(volume->MuteButton()->size(), QSize(14, 14));
        // Swaps the plain control made by init for the pop-up variant, which is larger. The slider
        // and button are asked for again because the old ones are gone.
        Make(true);
        QCOMPARE(volume->size(), QSize(160, 44));
        QCOMPARE(volume->Slider()->size(), QSize(130, 30));
        QCOMPARE(volume->MuteButton()->toolTip(), QStringLiteral("Mute"));
    }

    void steps_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("up");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("expected");
        // A step of -1 moves by 5. Steps go to the next multiple of the step and do not simply add
        // it: 103 goes up to 105 or down to 100, and by 20 up to 120 or down to 100. The ends are
        // 0 and 150.
        QTest::newRow("100 up") << 100 << true << -1 << 105;
        QTest::newRow("100 down") << 100 << false << -1 << 95;
        QTest::newRow("103 up") << 103 << true << -1 << 105;
        QTest::newRow("103 down") << 103 << false << -1 << 100;
        QTest::newRow("103 up by 20") << 103 << true << 20 << 120;
        QTest::newRow("103 down by 20") << 103 << false << 20 << 100;
        QTest::newRow("150 up") << 150 << true << -1 << 150;
        QTest::newRow("0 down") << 0 << false << -1 << 0;
        QTest::newRow("3 down") << 3 << false << -1 << 0;
    }

    void steps()
    {
        QFETCH(int, start);
        QFETCH(bool, up);
        QFETCH(int, step);
        QFETCH(int, expected);
        volume->SetVolume(start);
        // Muting has to come after SetVolume, which would unmute again. The spy is made later
        // still, so it does not record this mute.
        volume->SetMuted(true, true);
        QSignalSpy mutedState(volume, &VolumeWidget::MutedStateChanged);
        if (up)
            volume->IncreaseVolume(step);
        else
            volume->DecreaseVolume(step);
        QCOMPARE(settings::volume.load(), expected);
        QCOMPARE(volume->Slider()->GetVolume(), expected);
        QVERIFY(!settings::muted); // every volume change unmutes, also at an end
        // More than one signal is accepted, as long as the last one reports the unmuted state.
        QVERIFY(mutedState.count() >= 1);
        QCOMPARE(mutedState.last().at(0).toBool(), false);
    }

    void wheel_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("expected");
        // A notch goes to the next multiple of 10: 95 goes up to 100 and not 105, and 105 goes
        // down to 100. A delta of 0 leaves 55 alone, although it is not a multiple.
        QTest::newRow("95 up") << 95 << 120 << 100;
        QTest::newRow("100 up") << 100 << 120 << 110;
        QTest::newRow("105 down") << 105 << -120 << 100;
        QTest::newRow("100 down") << 100 << -120 << 90;
        QTest::newRow("145 up") << 145 << 120 << 150;
        QTest::newRow("5 down") << 5 << -120 << 0;
        QTest::newRow("no delta") << 55 << 0 << 55;
    }

    void wheel()
    {
        QFETCH(int, start);
        QFETCH(int, delta);
        QFETCH(int, expected);
        volume->SetVolume(start);
        Wheel(delta);
        QCOMPARE(settings::volume.load(), expected);
    }

    void sliderClicksAndDrags()
    {
        VolumeSlider* slider = volume->Slider();
        volume->SetVolume(40);
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(53, 10)); // 150 / 80 × 53 = 99.4: snaps
        QCOMPARE(settings::volume.load(), 100);
        QCOMPARE(slider->GetVolume(), 100);

        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(10, 10));
        // 150 / 80 × 10 = 18.75, cut down to 18. It is too far from 100 to snap.
        QCOMPARE(settings::volume.load(), 18);
        // The button is still held, so the drag goes on outside the 80 pixel slider and the value
        // stops at the end of the range. The same holds for -40 on the left.
        QTest::mouseMove(slider, QPoint(200, 10));
        QCOMPARE(settings::volume.load(), 150);
        QTest::mouseMove(slider, QPoint(-40, 10));
        QCOMPARE(settings::volume.load(), 0);
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(-40, 10));
    }

    void muteKeepsTheStoredVolume()
    {
        VolumeSlider* slider = volume->Slider();
        volume->SetVolume(70);
        volume->ToggleMute();
        QVERIFY(settings::muted);
        // Mute shows 0 on the slider but leaves the stored 70 alone, which is where unmuting gets
        // its value from.
        QCOMPARE(slider->GetVolume(), 0);
        QCOMPARE(settings::volume.load(), 70);
        QCOMPARE(volume->MuteButton()->toolTip(), QStringLiteral("Unmute"));
        volume->ToggleMute();
        QVERIFY(!settings::muted);
        QCOMPARE(slider->GetVolume(), 70);

        // Dragging while muted unmutes and sets the dragged volume.
        volume->ToggleMute();
        // 150 / 80 × 40 = 75. The slider stood at 0 for mute, so the result comes from the click
        // and not from the stored 70.
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(40, 10));
        QVERIFY(!settings::muted);
        QCOMPARE(settings::volume.load(), 75);
        QCOMPARE(slider->GetVolume(), 75);
    }

    // Unmuting by setting the stored volume (a click on it, IncreaseVolume at
    // 150) must reach the audio output, which sets its sink volume only when
    // told.
    void unmutingAlwaysReachesTheAudioOutput()
    {
        volume->SetVolume(150);
        volume->SetMuted(true, true);
        QSignalSpy refreshed(av.get(), &AvManager::AudioOutputStateUpdated);
        // Already at the top, so the number does not change. Unmuting alone has to trigger the
        // refresh, and exactly once.
        volume->IncreaseVolume();
        QVERIFY(!settings::muted);
        QCOMPARE(refreshed.count(), 1);

        volume->SetVolume(150); // unchanged, already unmuted: nothing to tell
        QCOMPARE(refreshed.count(), 1);
        // Muting again and setting the same 150 may add one refresh between them, no more.
        volume->SetMuted(true, false);
        volume->SetVolume(150);
        QCOMPARE(refreshed.count(), 2);
    }
};

QTEST_MAIN(TestVolumeWidget)
#include "tst_volumewidget.moc"
