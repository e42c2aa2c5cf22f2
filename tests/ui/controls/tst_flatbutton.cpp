// The flat button: colours by state, press/release/click signals.
#include "ui/controls/FlatButton.h"

#include <QCursor>
#include <QSignalSpy>
#include <QtTest>

// Drives a FlatButton through its public calls and synthetic input, then judges it by rendered
// pixels and signal counts. The colour tests render the button after each state change and compare
// one pixel, so they depend on the icon rectangle as well as on the colour. The hover and click
// tests send events directly to the button, so the real pointer has to stay clear of the window.
// Each test builds its own window and button and shares nothing with the others.
class TestFlatButton : public QObject
{
    Q_OBJECT

private:
    static QImage Square(const QColor& color)
    {
        QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(color);
        return image;
    }

    static QColor Pixel(FlatButton* button, QPoint point)
    {
        // grab() paints the widget on the spot, so a state change is visible here without running
        // the event loop. The point is in button coordinates.
        return button->grab().toImage().pixelColor(point);
    }

private slots:
    void swatchFillsTheIconRectangle()
    {
        QWidget window;
        auto* button = new FlatButton(&window);
        QCOMPARE(button->size(), QSize(30, 30));
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        const QColor defaultFill = button->GetColor();
        // A null image leaves the icon rectangle to be filled by the first colour of SetColors.
        // With margin 4 on a 30 by 30 button that rectangle starts at (4, 4), so (4, 4) has the
        // colour and (2, 2) has not.
        button->SetImage(QImage(), 4);
        button->SetColors(QColor(10, 20, 200), QColor());
        QCOMPARE(button->GetColor(), QColor(10, 20, 200));
        window.show();
        QCOMPARE(Pixel(button, {15, 15}), QColor(10, 20, 200));
        QCOMPARE(Pixel(button, {4, 4}), QColor(10, 20, 200));
        QVERIFY(Pixel(button, {2, 2}) != QColor(10, 20, 200)); // inside the margin

        // An invalid colour stands for "use the default", so the getter returns the fill read
        // before any change.
        button->SetColors(QColor(), QColor());
        QCOMPARE(button->GetColor(), defaultFill);
    }

    void iconColoursByState()
    {
        QWidget window;
        window.setGeometry(600, 600, 100, 100); // away from the pointer: shown unhovered
        QCursor::setPos(0, 0);
        FlatButton* button = FlatButton::Create(Square(QColor(100, 100, 100)), QSize(24, 24), 2, QStringLiteral("tip"));
        // Create takes no parent. From here the window owns the button and deletes it.
        button->setParent(&window);
        QCOMPARE(button->size(), QSize(24, 24));
        QCOMPARE(button->toolTip(), QStringLiteral("tip"));
        window.show();
        QCOMPARE(Pixel(button, {12, 12}), QColor(100, 100, 100));

        // Hover is set by hand, without an enter event, to test the icon colouring alone. The grey
        // of 100 turns into the light 235.
        button->UpdateIcon(true); // hovered
        QCOMPARE(Pixel(button, {12, 12}), QColor(235, 235, 235));
        button->UpdateIcon(false);
        // Hover was switched off just before, so the light colour can only come from the checked
        // state.
        button->SetChecked(true);
        QVERIFY(button->IsChecked());
        QCOMPARE(Pixel(button, {12, 12}), QColor(235, 235, 235));
        button->SetChecked(false);

        // The second colour tints the icon and replaces the image's own grey. The first stays
        // invalid, hence default.
        button->SetColors(QColor(), QColor(200, 30, 30));
        QCOMPARE(Pixel(button, {12, 12}), QColor(200, 30, 30));
        button->UpdateIcon(true); // the tint wins over the hover light
        QCOMPARE(Pixel(button, {12, 12}), QColor(200, 30, 30));
        button->SetColors(QColor(), QColor()); // tint removed: own colours
        QCOMPARE(Pixel(button, {12, 12}), QColor(100, 100, 100));

        // Resizing rebuilds the icon rectangle and drops a hover highlight.
        button->UpdateIcon(true);
        button->setFixedSize(40, 40);
        QTRY_COMPARE(button->size(), QSize(40, 40));
        QCOMPARE(Pixel(button, {20, 20}), QColor(100, 100, 100));
    }

    void hoverFollowsEnterAndLeaveWhenEnabled()
    {
        QWidget window;
        window.setGeometry(600, 600, 100, 100);
        QCursor::setPos(0, 0);
        FlatButton* button = FlatButton::Create(Square(QColor(100, 100, 100)), QSize(30, 30), 0, {});
        button->setParent(&window);
        window.show();
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QEvent leave(QEvent::Leave);
        // sendEvent delivers before it returns, so the next grab already shows the new state.
        QCoreApplication::sendEvent(button, &enter);
        QCOMPARE(Pixel(button, {15, 15}), QColor(235, 235, 235));
        QCoreApplication::sendEvent(button, &leave);
        QCOMPARE(Pixel(button, {15, 15}), QColor(100, 100, 100));
        // Switched off after the leave event, so the button starts plain and the following enter
        // event would be the sole cause of a highlight.
        button->SetHoverEnabled(false);
        QCoreApplication::sendEvent(button, &enter);
        QCOMPARE(Pixel(button, {15, 15}), QColor(100, 100, 100));
    }

    void clicksOnlyForReleasesInside()
    {
        QWidget window;
        window.resize(200, 200);
        auto* button = new FlatButton(&window);
        button->move(10, 10);
        window.show();
        QSignalSpy pressed(button, &FlatButton::pressed);
        QSignalSpy released(button, &FlatButton::released);
        QSignalSpy clicked(button, &FlatButton::clicked);
        QSignalSpy rightPressed(button, &FlatButton::rightPressed);
        QSignalSpy rightReleased(button, &FlatButton::rightReleased);
        QSignalSpy rightClicked(button, &FlatButton::rightClicked);

        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(15, 15));
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(released.count(), 1);
        QCOMPARE(clicked.count(), 1);

        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(15, 15));
        // Positions are relative to the 30 by 30 button, so (100, 100) is outside. The release is
        // still reported, but no click follows.
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(100, 100)); // outside
        QCOMPARE(pressed.count(), 2);
        QCOMPARE(released.count(), 2);
        QCOMPARE(clicked.count(), 1);

        QTest::mouseClick(button, Qt::RightButton, {}, QPoint(15, 15));
        QTest::mousePress(button, Qt::RightButton, {}, QPoint(15, 15));
        QTest::mouseRelease(button, Qt::RightButton, {}, QPoint(-5, 15));
        // Two right presses and two releases, one pair from the full click and one from the press
        // dragged out to x = -5. Only the first pair makes a click.
        QCOMPARE(rightPressed.count(), 2);
        QCOMPARE(rightReleased.count(), 2);
        QCOMPARE(rightClicked.count(), 1);
        QCOMPARE(clicked.count(), 1);

        QTest::mouseClick(button, Qt::MiddleButton, {}, QPoint(15, 15));
        // The totals stay at 2 left plus 2 right, so the middle button added nothing.
        QCOMPARE(pressed.count() + rightPressed.count(), 4);
        QCOMPARE(released.count() + rightReleased.count(), 4);
    }
};

// The Q_OBJECT class lives in a .cpp file, so the moc output has to be included after it; without
// that the program does not link.
QTEST_MAIN(TestFlatButton)
#include "tst_flatbutton.moc"
