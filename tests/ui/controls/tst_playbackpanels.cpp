// The custom-speed and loop-options panels.
#include "app/Settings.h"
#include "ui/controls/LoopOptionsWidget.h"
#include "ui/controls/PlaybackSpeedWidget.h"
#include "ui/controls/PopUpWidget.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

// Tests the two panels without an engine: limits, units, labels, typed text and the signals they
// emit. The speed panel sits in a real pop-up, because closing the pop-up is one of the ways in
// which typed text gets applied or dropped. Both panels share the settings globals; init() resets
// only the speed unit, and the loop test writes the loop values it needs. Signals are counted with
// spies, so a value emitted twice fails as well as a wrong one.
class TestPlaybackPanels : public QObject
{
    Q_OBJECT

private:
    // The speed panel in a pop-up, as the playback options show it.
    struct SpeedPopUp
    {
        // Parent of the pop-up, which in turn takes over the panel, so neither raw pointer needs a
        // delete.
        QWidget window;
        PopUpWidget* popUp;
        PlaybackSpeedWidget* panel;

        // The multiplier is the starting speed. A rate of 0 stands for an unknown frame rate.
        SpeedPopUp(double multiplier, double rate, bool mixed = false)
        {
            window.setGeometry(100, 100, 400, 300);
            window.show();
            popUp = new PopUpWidget(&window);
            panel = new PlaybackSpeedWidget();
            popUp->AddWidget(panel);
            // Adding a widget does not lay it out; this has to follow before the pop-up is shown.
            popUp->RebuildLayout();
            panel->SetValue(multiplier);
            panel->SetFrameRate(mixed, rate);
            popUp->move(150, 150);
            popUp->show();
        }

        // Replaces the whole text without confirming it, so the test chooses between Return and
        // leaving the pop-up.
        void Type(const QString& text)
        {
            panel->SpinBox()->selectAll();
            QTest::keyClicks(panel->SpinBox(), text);
        }
    };

private slots:
    void init()
    {
        settings::setPlaybackMultiplierAsFps = false;
    }

    // At 24 fps a multiplier of 1.5 gives 1.5 * 24 = 36 fps. Switching the unit swaps the two
    // figures between field and label, but the speed itself stays the same, so the signal count
    // must stay at 1.
    void multiplierThenFps()
    {
        SpeedPopUp s(1.0, 24.0);
        QSignalSpy changed(s.panel, &PlaybackSpeedWidget::ValueChanged);
        QCOMPARE(s.panel->UnitButton()->text(), QStringLiteral("Multiplier"));
        QCOMPARE(s.panel->CaptionLabel()->text(), QStringLiteral("Resulting fps:"));
        QCOMPARE(s.panel->SpinBox()->minimum(), 0.1);
        QCOMPARE(s.panel->SpinBox()->maximum(), 4.0);
        s.Type(QStringLiteral("1.5"));
        QTest::keyClick(s.panel->SpinBox(), Qt::Key_Return);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toDouble(), 1.5);
        QCOMPARE(s.panel->ValueLabel()->text(), QStringLiteral("36.00"));

        QTest::mouseClick(s.panel->UnitButton(), Qt::LeftButton);
        QVERIFY(settings::setPlaybackMultiplierAsFps);
        QCOMPARE(s.panel->SpinBox()->value(), 36.0);
        QCOMPARE(s.panel->ValueLabel()->text(), QStringLiteral("1.50x"));
        QCOMPARE(s.panel->CaptionLabel()->text(), QStringLiteral("Resulting multiplier:"));
        QCOMPARE(s.panel->UnitButton()->text(), QStringLiteral("FPS"));
        QCOMPARE(s.panel->GetValue(), 1.5);
        QCOMPARE(changed.count(), 1);
    }

    void fpsUnit()
    {
        settings::setPlaybackMultiplierAsFps = true;
        SpeedPopUp s(1.0, 30.0);
        // The limits are those of the multiplier times the rate: 0.1 * 30 = 3 and 4 * 30 = 120.
        QCOMPARE(s.panel->SpinBox()->minimum(), 3.0);
        QCOMPARE(s.panel->SpinBox()->maximum(), 120.0);
        QCOMPARE(s.panel->SpinBox()->singleStep(), 1.0);
        QSignalSpy changed(s.panel, &PlaybackSpeedWidget::ValueChanged);
        s.Type(QStringLiteral("15"));
        QTest::keyClick(s.panel->SpinBox(), Qt::Key_Return);
        QCOMPARE(changed.count(), 1);
        // GetValue() gives the multiplier in either unit, here 15 / 30 = 0.5.
        QCOMPARE(s.panel->GetValue(), 0.5);
        QCOMPARE(s.panel->ValueLabel()->text(), QStringLiteral("0.50x"));
    }

    void labelsByUnitAndRates_data()
    {
        // With mixed rates an fps figure holds only for the start of the timeline, so the text
        // that names fps has to say so: the button in the FPS unit, the caption in the multiplier
        // unit.
        QTest::addColumn<bool>("fps");
        QTest::addColumn<bool>("mixed");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("caption");
        QTest::newRow("fps mixed") << true << true << "FPS (timeline start)" << "Resulting multiplier:";
        QTest::newRow("fps") << true << false << "FPS" << "Resulting multiplier:";
        QTest::newRow("multiplier mixed") << false << true << "Multiplier" << "FPS (timeline start):";
        QTest::newRow("multiplier") << false << false << "Multiplier" << "Resulting fps:";
    }

    void labelsByUnitAndRates()
    {
        QFETCH(bool, fps);
        QFETCH(bool, mixed);
        QFETCH(QString, unit);
        QFETCH(QString, caption);
        settings::setPlaybackMultiplierAsFps = fps;
        SpeedPopUp s(2.0, 0.0, mixed); // no rate known: 24
        QCOMPARE(s.panel->UnitButton()->text(), unit);
        QCOMPARE(s.panel->CaptionLabel()->text(), caption);
        // With the fallback rate, a speed of 2 reads 2 * 24 = 48 in the FPS unit.
        QCOMPARE(s.panel->SpinBox()->value(), fps ? 48.0 : 2.0);
    }

    // Typed text: refused as typed, restored on Return, applied on leaving,
    // dropped on Escape.
    void badInputAndLeaving_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key"); // 0: the pop-up closes by a press outside
        QTest::addColumn<double>("multiplier");
        QTest::addColumn<int>("emitted");
        // Return on text that is not a valid speed brings back the starting 1.25 and still emits
        // it once. Only Escape emits nothing.
        QTest::newRow("letters") << "abc" << int(Qt::Key_Return) << 1.25 << 1;
        QTest::newRow("past the maximum") << "9" << int(Qt::Key_Return) << 1.25 << 1;
        QTest::newRow("below the minimum") << "0.01" << int(Qt::Key_Return) << 1.25 << 1;
        QTest::newRow("emptied") << "" << int(Qt::Key_Return) << 1.25 << 1;
        QTest::newRow("press outside applies") << "2.5" << 0 << 2.5 << 1;
        QTest::newRow("Escape drops") << "2.5" << int(Qt::Key_Escape) << 1.25 << 0;
    }

    void badInputAndLeaving()
    {
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(double, multiplier);
        QFETCH(int, emitted);
        SpeedPopUp s(1.25, 24.0);
        QSignalSpy changed(s.panel, &PlaybackSpeedWidget::ValueChanged);
        s.panel->SpinBox()->selectAll();
        // Clears the field first, so that the row that types nothing really leaves it empty.
        QTest::keyClick(s.panel->SpinBox(), Qt::Key_Backspace);
        QTest::keyClicks(s.panel->SpinBox(), typed);
        if (key == 0) {
            // A press outside counts only once the pop-up's guard has run out.
            QTRY_VERIFY(s.popUp->IsReopenAllowed());
            QTest::mousePress(s.popUp, Qt::LeftButton, {}, QPoint(-30, -30));
        } else {
            QTest::keyClick(s.panel->SpinBox(), Qt::Key(key));
        }
        // Escape and the press outside must both have closed the pop-up; for Return this is not
        // required.
        if (key != Qt::Key_Return)
            QVERIFY(!s.popUp->isVisible());
        QCOMPARE(s.panel->GetValue(), multiplier);
        QCOMPARE(changed.count(), emitted);
        // With no signal emitted there is no last entry to read.
        if (emitted)
            QCOMPARE(changed.last().at(0).toDouble(), multiplier);
        // Closing after that applies nothing more.
        s.popUp->close();
        QCOMPARE(changed.count(), emitted);
    }

    void loopOptions()
    {
        settings::loopDelay = 2.5f;
        settings::loopDelayEnabled = true;
        settings::loopDelayHoldEmptyFrame = false;
        LoopOptionsWidget panel;
        QCOMPARE(panel.DelaySpinBox()->minimum(), 0.1); // 0.1f, shown with two decimals
        QCOMPARE(panel.DelaySpinBox()->maximum(), 10.0);
        panel.show();
        QCOMPARE(panel.DelaySpinBox()->value(), 2.5);
        QVERIFY(panel.EnabledCheckBox()->isChecked());
        QVERIFY(!panel.HoldCheckBox()->isChecked());

        // Created after show(), so that filling the fields from the settings is not counted.
        QSignalSpy delay(&panel, &LoopOptionsWidget::DelayChanged);
        QSignalSpy enabled(&panel, &LoopOptionsWidget::DelayEnabledChanged);
        // Values are clamped to the limits: 20 becomes 10 and 0 becomes 0.1. Both differ from the
        // value before them, hence two signals.
        panel.DelaySpinBox()->setValue(20.0);
        QCOMPARE(panel.DelaySpinBox()->value(), 10.0);
        panel.DelaySpinBox()->setValue(0.0);
        QCOMPARE(panel.DelaySpinBox()->text(), QStringLiteral("0.10"));
        QCOMPARE(delay.count(), 2);
        QCOMPARE(delay.last().at(0).toFloat(), 0.1f);
        QTest::mouseClick(panel.EnabledCheckBox(), Qt::LeftButton);
        QCOMPARE(enabled.count(), 1);
        QCOMPARE(enabled.at(0).at(0).toBool(), false);
        // This choice is read back from the setting, where the click must have stored it.
        QTest::mouseClick(panel.HoldCheckBox(), Qt::LeftButton);
        QVERIFY(settings::loopDelayHoldEmptyFrame);

        // Reopening shows the stored settings, also ones changed elsewhere.
        panel.hide();
        settings::loopDelay = 7.0f;
        settings::loopDelayEnabled = false;
        // Showing the panel again has to reload its fields, since the settings were changed
        // directly while it was hidden.
        panel.show();
        QCOMPARE(panel.DelaySpinBox()->value(), 7.0);
        QVERIFY(!panel.EnabledCheckBox()->isChecked());
    }
};

QTEST_MAIN(TestPlaybackPanels)
#include "tst_playbackpanels.moc"
