// The number field with its drop-down slider, and the smooth slider.
#include "ui/controls/CustomDoubleSpinBox.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/MonitorSpinBox.h"
#include "ui/controls/PopUpWidget.h"
#include "ui/controls/SmoothSlider.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

// Checks a number field whose drop-down button opens a slider in a pop-up, and the slider on its
// own. Field builds the number box with a range of 0 to 1 in steps of 0.01, which the slider shows
// as 0 to 100. Strip builds a bare slider at 2.5 units per pixel, so expected values follow from
// the x of a press. The field tests follow a value in both directions, from field to slider on
// opening and from slider to field on change. The pop-up's reopen guard has to be waited out
// before it can open again.
class TestMonitorSpinBox : public QObject
{
    Q_OBJECT

private:
    // Where a moved and shown pop-up lands relative to the point given (the
    // offscreen platform adds its frame margins, measured).
    static QPoint MoveShift()
    {
        QWidget popUp(nullptr, Qt::Popup);
        popUp.resize(20, 20);
        popUp.move(300, 300);
        popUp.show();
        return popUp.pos() - QPoint(300, 300);
    }

    struct Field
    {
        QWidget window;
        MonitorSpinBox* box;

        explicit Field(double value)
        {
            window.setGeometry(100, 100, 300, 200);
            // The window owns the box, and the plain pointer stays good as long as the Field does.
            box = new MonitorSpinBox(QStringLiteral("Opacity"), &window);
            box->move(20, 20);
            box->setMinimum(0.0);
            box->setMaximum(1.0);
            box->setSingleStep(0.01);
            box->setDecimals(2);
            // Set after the range and decimals, so the value is not limited by the defaults.
            box->setValue(value);
            window.show();
        }
    };

    // A slider of its own in a window: range 0..1000, width 400, value 500.
    struct Strip
    {
        QWidget window;
        SmoothSlider* slider;

        Strip()
        {
            window.resize(500, 100);
            slider = new SmoothSlider(&window);
            slider->setOrientation(Qt::Horizontal);
            slider->setRange(0, 1000);
            slider->setValue(500);
            slider->setGeometry(0, 20, 400, 24);
            window.show();
            if (!QTest::qWaitForWindowExposed(&window))
                qFatal("window not exposed");
        }

        // One full click at the given x, halfway down the 24 pixel high slider. The move comes
        // first because a slider that the pointer never entered can take the press as one outside
        // itself.
        void Press(int x)
        {
            QTest::mouseMove(slider, QPoint(x, 12)); // sets WA_UnderMouse offscreen
            QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(x, 12));
            QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(x, 12));
        }
    };

private slots:
    void widgets()
    {
        Field field(0.5);
        QCOMPARE(field.box->findChild<QLabel*>()->text(), QStringLiteral("Opacity:"));
        QCOMPARE(field.box->SpinBox()->buttonSymbols(), QAbstractSpinBox::NoButtons);
        QCOMPARE(field.box->DropDownButton()->size(), QSize(14, 20));
        // The pop-up does not exist until the slider is first asked for.
        QVERIFY(!field.box->SliderPopUp());
    }

    void sliderOpensOnTheFieldsValue_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("sliderValue");
        QTest::newRow("0.5") << 0.5 << 50;
        QTest::newRow("0.29") << 0.29 << 29; // 0.29 × 100 is 28.999... in double
        // The same trap as 0.29: 0.57 × 100 falls just short of 57 in double, and cutting off the
        // fraction would open the slider on 56.
        QTest::newRow("0.57") << 0.57 << 57;
        QTest::newRow("1") << 1.0 << 100;
    }

    void sliderOpensOnTheFieldsValue()
    {
        QFETCH(double, value);
        QFETCH(int, sliderValue);
        Field field(value);
        // Watching starts before the click, because setting up the slider's range and value must
        // not write back into the field.
        QSignalSpy changed(field.box, &MonitorSpinBox::valueChanged);
        QTest::mouseClick(field.box->DropDownButton(), Qt::LeftButton, {}, QPoint(7, 10));
        PopUpWidget* popUp = field.box->SliderPopUp();
        SmoothSlider* slider = field.box->Slider();
        QVERIFY(popUp && popUp->isVisible());
        QCOMPARE(slider->size(), QSize(100, 24));
        QCOMPARE(slider->minimum(), 0);
        QCOMPARE(slider->maximum(), 100);
        QCOMPARE(slider->singleStep(), 1);
        QCOMPARE(slider->value(), sliderValue);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(popUp->contentsMargins(), QMargins(4, 0, 4, 0));

        const QPoint g = field.box->mapToGlobal(field.box->DropDownButton()->pos()) + MoveShift();
        QCOMPARE(popUp->pos().y(), g.y() + field.box->height() + 2);
        // The pop-up moves against the value so that the handle comes out near the button. At
        // value 1 the offset is 0 and it is centred on the button's left edge; at 0.5 its centre
        // is half a field width further right.
        QCOMPARE(popUp->pos().x(), int(g.x() + field.box->width() * (1.0 - value) - popUp->width() * 0.5));
    }

    void sliderWritesTheField()
    {
        Field field(0.5);
        field.box->ShowSlider();
        QSignalSpy changed(field.box, &MonitorSpinBox::valueChanged);
        field.box->Slider()->setValue(73);
        QCOMPARE(field.box->value(), 0.73);
        // One change of the slider gives one signal. A second would mean that field and slider
        // answer each other.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toDouble(), 0.73);
    }

    void dropDownClickWhileOpenClosesWithoutReopening()
    {
        Field field(0.5);
        field.box->ShowSlider();
        PopUpWidget* popUp = field.box->SliderPopUp();
        // The guard has to be over before the press, so that the refusal further down comes from
        // the closing and not from the opening.
        QTRY_VERIFY(popUp->IsReopenAllowed());
        // The press on the drop-down button reaches the open pop-up.
        const QPoint button = popUp->mapFromGlobal(
            field.box->DropDownButton()->mapToGlobal(QPoint(7, 10)));
        // Makes sure that the press counts as one outside the pop-up, which is what closes it.
        QVERIFY(!popUp->rect().contains(button));
        QTest::mousePress(popUp, Qt::LeftButton, {}, button);
        QVERIFY(!popUp->isVisible());
        // Press and click belong to one gesture. Without the guard the click would reopen what the
        // press had just closed.
        field.box->ShowSlider(); // the button's click
        QVERIFY(!popUp->isVisible());
        QTRY_VERIFY(popUp->IsReopenAllowed());
        field.box->ShowSlider();
        QVERIFY(popUp->isVisible());
    }

    void typedValueOutsideTheRangeIsRefused()
    {
        Field field(0.5);
        QLineEdit* edit = field.box->SpinBox()->findChild<QLineEdit*>();
        field.box->SpinBox()->setFocus();
        edit->selectAll();
        QTest::keyClicks(field.box->SpinBox(), QStringLiteral("7"));
        // Return commits the text. 7 lies above the maximum of 1, and the field goes back to 0.5
        // rather than to the limit. The emptied text below is treated alike.
        QTest::keyClick(field.box->SpinBox(), Qt::Key_Return);
        QCOMPARE(field.box->value(), 0.5);
        edit->selectAll();
        QTest::keyClick(field.box->SpinBox(), Qt::Key_Backspace);
        QTest::keyClick(field.box->SpinBox(), Qt::Key_Return);
        QCOMPARE(field.box->value(), 0.5);
    }

    void pressJumpsAndEndZonesSnap()
    {
        Strip strip;
        QSignalSpy moved(strip.slider, &SmoothSlider::SliderPositionChanged);
        // At 400 pixels the end zones are 2 pixels wide.
        strip.Press(1);
        // 1 × 2.5 is 2.5, rounded to 3, but the press is within the two end pixels and snaps to
        // the minimum.
        QCOMPARE(strip.slider->value(), 0); // the formula would give 3
        strip.Press(399);
        QCOMPARE(strip.slider->value(), 1000); // the formula would give 998
        strip.Press(200 - 42); // left of the handle (at the right end now)
        // x is 158, and 158 × 2.5 = 395.
        QCOMPARE(strip.slider->value(), 395);
        QCOMPARE(moved.count(), 3);
        strip.slider->setInvertedAppearance(true);
        strip.Press(100);
        // Inverted, the slider counts from the right: 1000 - 100 × 2.5 = 750.
        QCOMPARE(strip.slider->value(), 750);
        // A right-button press changes nothing.
        QTest::mousePress(strip.slider, Qt::RightButton, {}, QPoint(300, 12));
        QTest::mouseRelease(strip.slider, Qt::RightButton, {}, QPoint(300, 12));
        QCOMPARE(strip.slider->value(), 750);
    }

    void dragFollowsAndKeepsTheLastValueInRange()
    {
        Strip strip;
        // Value 500 of 1000 puts the handle in the middle of the 400 pixels.
        const QPoint handle(200, 12);
        QTest::mouseMove(strip.slider, handle);
        QTest::mousePress(strip.slider, Qt::LeftButton, {}, handle);
        QCOMPARE(strip.slider->value(), 500); // a press on the handle waits for a move
        QTest::mouseMove(strip.slider, QPoint(300, 12));
        QCOMPARE(strip.slider->value(), 750);
        QTest::mouseMove(strip.slider, QPoint(398, 12));
        // 398 is still outside the end zone, so the formula holds: 398 × 2.5 = 995.
        QCOMPARE(strip.slider->value(), 995);
        // 450 × 2.5 would be 1125. The move is dropped, not limited to 1000, so the last value in
        // range stays.
        QTest::mouseMove(strip.slider, QPoint(450, 12)); // past the end: dropped
        QCOMPARE(strip.slider->value(), 995);
        QTest::mouseRelease(strip.slider, Qt::LeftButton, {}, QPoint(450, 12));
        QTest::mouseMove(strip.slider, QPoint(100, 12)); // no button held
        QCOMPARE(strip.slider->value(), 995);
    }

    void keysAndPressesOutside()
    {
        Strip strip;
        QTest::keyClick(strip.slider, Qt::Key_Right);
        QTest::keyClick(strip.slider, Qt::Key_PageUp);
        // Arrow and page keys do not move this slider, unlike a plain QSlider.
        QCOMPARE(strip.slider->value(), 500);
        QTest::keyClick(strip.slider, Qt::Key_Escape);
        QVERIFY(!strip.slider->isVisible());

        // Without a parent it hides itself on a press outside it (the pointer
        // never entered it).
        SmoothSlider alone;
        alone.resize(200, 24);
        alone.show();
        QVERIFY(QTest::qWaitForWindowExposed(&alone));
        // The point lies within the 200 by 24 slider, but no mouse move came first, so the press
        // counts as outside. The slider hides and its value stays 0.
        QTest::mousePress(&alone, Qt::LeftButton, {}, QPoint(50, 12));
        QVERIFY(!alone.isVisible());
        QCOMPARE(alone.value(), 0);
    }
};

QTEST_MAIN(TestMonitorSpinBox)
#include "tst_monitorspinbox.moc"
