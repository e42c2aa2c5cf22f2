// The compact drop-down: rows, pop-up size and placement, choices, painting.
#include "ui/controls/MonitorComboBox.h"
#include "ui/controls/PopUpWidget.h"

#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QSignalSpy>
#include <QtTest>

// Fills a MonitorComboBox with a few rows, opens its pop-up by a mouse press and checks size,
// placement, chosen rows and painted icons. Opening goes through Open, which first waits until the
// pop-up's reopen guard has run out, since a press during the guard is ignored. Choices are made
// by clicking the list's viewport and are observed through CurrentRowChanged and through the
// colour of one pixel of the box. Placement checks subtract the shift measured by MoveShift, so
// that they compare the positions the box asked for.
class TestMonitorComboBox : public QObject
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
        // pos() includes the window frame, so the difference is what the platform added to the
        // requested point. It is zero where nothing is added.
        return popUp.pos() - QPoint(300, 300);
    }

    static QIcon Swatch(const QColor& color)
    {
        QPixmap pixmap(16, 16);
        pixmap.fill(color);
        return QIcon(pixmap);
    }

    static QColor Pixel(QWidget* widget, QPoint point)
    {
        return widget->grab().toImage().pixelColor(point);
    }

    // Red "Play Once", a separator, blue "Loop", and a keep-current command.
    static void AddRows(MonitorComboBox& box)
    {
        box.AddIconItem(Swatch(Qt::red), QStringLiteral("Play Once"), 0);
        // The separator takes an index of its own: "Loop" is row 2 and "Options..." row 3, and
        // Count() is 4.
        box.AddSeparator();
        box.AddIconItem(Swatch(Qt::blue), QStringLiteral("Loop"), 1);
        box.AddItem(QStringLiteral("Options..."), -1, true);
    }

    static void Open(MonitorComboBox& box)
    {
        // PopUp() can be null before the first opening, when there is no guard to wait for. A
        // failed check in this helper leaves only the helper, not the calling test.
        if (box.PopUp())
            QTRY_VERIFY(box.PopUp()->IsReopenAllowed());
        QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(box.PopUp() && box.PopUp()->isVisible());
    }

    static void Close(MonitorComboBox& box)
    {
        box.PopUp()->close();
        QTRY_VERIFY(box.PopUp()->IsReopenAllowed());
    }

    static void ClickRow(MonitorComboBox& box, int row)
    {
        QListWidget* list = box.List();
        // visualItemRect is in viewport coordinates, so the click must go to the viewport and not
        // to the list itself.
        const QPoint at = list->visualItemRect(list->item(row)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    }

private slots:
    void rowsAndInvalidIndexes()
    {
        MonitorComboBox box(QStringLiteral("Loop"));
        QCOMPARE(box.size(), QSize(100, 24));
        QCOMPARE(box.toolTip(), QStringLiteral("Loop"));
        AddRows(box);
        QCOMPARE(box.Count(), 4);
        QCOMPARE(box.ItemText(2), QStringLiteral("Loop"));
        QCOMPARE(box.ItemData(3), QVariant(-1));
        // The valid indexes are 0 to 3, so -1 and 4 are the nearest ones outside. Reading them
        // gives an empty text or an invalid variant.
        QCOMPARE(box.ItemText(-1), QString());
        QCOMPARE(box.ItemText(4), QString());
        QVERIFY(!box.ItemData(4).isValid());
        QVERIFY(!box.ItemData(-1).isValid());
        // Nothing is compared here: setting an icon on a missing row just has to return without
        // harm.
        box.SetItemIcon(4, Swatch(Qt::green));
        box.SetItemIcon(-1, Swatch(Qt::green));
    }

    void popUpSizeTitleAndGuard()
    {
        QWidget window;
        window.setGeometry(0, 0, 400, 300);
        // The box lives on the stack and is declared after its parent. It is destroyed first and
        // leaves the window's child list, so the window does not try to delete it.
        MonitorComboBox box(QStringLiteral("Loop"), &window);
        box.AddIconItem(Swatch(Qt::red), QStringLiteral("Play Once"), 0);
        box.AddSeparator();
        box.AddIconItem(Swatch(Qt::blue), QStringLiteral("Loop"), 1);
        window.show();
        Open(box);
        QCOMPARE(box.List()->height(), 5 + 5 + 52);
        // A disabled row cannot be chosen, which keeps the separator out of the choices.
        QVERIFY(!(box.List()->item(1)->flags() & Qt::ItemIsEnabled));
        const auto* title = box.PopUp()->findChild<QLabel*>();
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("<strong><i>Loop</i></strong>"));
        // The title is wider than the rows may be, so the list must leave room for it plus 40
        // pixels.
        QVERIFY(box.List()->width() >= title->sizeHint().width() + 40);

        // A press on the box while the guard runs does nothing; afterwards
        // the same pop-up opens again.
        PopUpWidget* const popUp = box.PopUp();
        // Closing starts the guard, and the press follows at once, before it can run out.
        popUp->close();
        QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(!popUp->isVisible());
        Open(box);
        // The same pointer means that the pop-up is kept and shown again, not built anew for each
        // opening.
        QCOMPARE(box.PopUp(), popUp);
    }

    void withoutTitleTheListSetsTheWidth()
    {
        QWidget window;
        MonitorComboBox box(QString(), &window);
        box.AddItem(QStringLiteral("A"));
        window.show();
        Open(box);
        QVERIFY(!box.PopUp()->findChild<QLabel*>());
        // With no title label, the widest row alone decides: its size hint plus 40.
        QCOMPARE(box.List()->width(), box.List()->sizeHintForColumn(0) + 40);
    }

    void placements_data()
    {
        QTest::addColumn<int>("direction");
        QTest::newRow("above") << 0;
        QTest::newRow("below") << 1;
        QTest::newRow("left") << 2;
        QTest::newRow("right") << 3;
    }

    void placements()
    {
        QFETCH(int, direction);
        QWidget window;
        window.setGeometry(100, 100, 600, 400);
        MonitorComboBox box(QStringLiteral("Loop"), &window);
        box.move(250, 200);
        AddRows(box);
        box.SetPopUpDirection(direction);
        window.show();
        Open(box);
        const QRect b(box.mapToGlobal(QPoint(0, 0)), box.size());
        // Both rectangles are now in global coordinates. QRect's bottom() and right() name the
        // last pixel inside, hence the ones in the sums below.
        const QRect p = box.PopUp()->geometry().translated(-MoveShift());
        switch (direction) {
        case 0:
            // The window at (100, 100) and the box at (250, 200) put the box's top at 300. The
            // pop-up's last row is then 289, which leaves ten free pixels between them.
            QCOMPARE(p.bottom(), b.top() - 10 - 1);
            // Centred on the box, with the fraction cut off: from 350, a pop-up 131 wide starts at
            // int(350 + 50 - 65.5) = 334.
            QCOMPARE(p.left(), int(b.left() + b.width() * 0.5 - p.width() * 0.5));
            break;
        case 1:
            // The box is 24 high, so its last row is 323 and the pop-up starts at 328, after four
            // free pixels.
            QCOMPARE(p.top(), b.bottom() + 1 + 4);
            QCOMPARE(p.left(), int(b.left() + b.width() * 0.5 - p.width() * 0.5));
            break;
        case 2:
            // No gap on this side: the pop-up ends on the pixel just before the box.
            QCOMPARE(p.right() + 1, b.left());
            QCOMPARE(p.top(), b.top());
            break;
        case 3:
            QCOMPARE(p.left(), b.right() + 1 + 4);
            QCOMPARE(p.top(), b.top());
            break;
        }
    }

    void keptInsideTheMainWindow()
    {
        QMainWindow window;
        window.setGeometry(50, 50, 400, 300);
        auto* central = new QWidget();
        window.setCentralWidget(central);
        MonitorComboBox box(QStringLiteral("Speed"), central);
        box.move(290, 100);
        AddRows(box);
        box.SetPopUpDirection(3);
        window.show();
        Open(box);
        // The window covers x 50 to 449 and the box 340 to 439. Placed to the right, the pop-up
        // would start at 444 and run over the edge, so it is pushed back until its right edge is
        // at 445.
        QCOMPARE(box.PopUp()->geometry().translated(-MoveShift()).right(), window.geometry().right() - 4);
    }

    void choosingRows()
    {
        QWidget window;
        window.setGeometry(0, 0, 400, 300);
        MonitorComboBox box(QStringLiteral("Loop"), &window);
        box.move(100, 150);
        AddRows(box);
        box.SetTextVisible(false);
        window.show();
        QSignalSpy changed(&box, &MonitorComboBox::CurrentRowChanged);
        // Row 0 is current from the start, without a call or a signal, so its red icon shows.
        QCOMPARE(Pixel(&box, {8, 12}), QColor(Qt::red));

        Open(box);
        QCOMPARE(box.List()->currentRow(), 0);
        ClickRow(box, 2);
        QVERIFY(!box.PopUp()->isVisible());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.last().at(0).toInt(), 2);
        QCOMPARE(Pixel(&box, {8, 12}), QColor(Qt::blue));

        // A command row reports its row but the box keeps the current one.
        Open(box);
        ClickRow(box, 3);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.last().at(0).toInt(), 3);
        // The click moved the list's selection to the command row, and the box must set it back to
        // row 2, or the next opening would start on the wrong row.
        QCOMPARE(box.List()->currentRow(), 2);
        QCOMPARE(Pixel(&box, {8, 12}), QColor(Qt::blue));

        // Escape closes and chooses nothing.
        Open(box);
        QTest::keyClick(box.PopUp(), Qt::Key_Escape);
        QVERIFY(!box.PopUp()->isVisible());
        QCOMPARE(changed.count(), 2);
    }

    void ownIconAndTintedIconByRow()
    {
        QWidget window;
        MonitorComboBox box(QStringLiteral("Layer"), &window);
        AddRows(box);
        QImage own(16, 16, QImage::Format_ARGB32_Premultiplied);
        own.fill(QColor(90, 90, 90));
        // The number is the row at which the own icon keeps its colours. Any other current row,
        // such as 2 below, turns it to the light 235.
        box.SetIcon(own, 0);
        window.show();
        QCOMPARE(Pixel(&box, {12, 12}), QColor(90, 90, 90));
        box.SetCurrentRow(2);
        QCOMPARE(Pixel(&box, {12, 12}), QColor(235, 235, 235));
        box.SetIcon(QImage(), 0); // back to the row icons
        QCOMPARE(Pixel(&box, {8, 12}), QColor(Qt::blue));
    }

    void currentRowOutsideTheListPaintsNothing()
    {
        QWidget window;
        MonitorComboBox box(QStringLiteral("Loop"), &window);
        AddRows(box);
        window.show();
        // Reference picture with row 0's red icon, so that the comparison below proves the box
        // repainted.
        const QImage shown = box.grab().toImage();
        for (int row : {-1, 4}) {
            box.SetCurrentRow(row);
            const QImage image = box.grab().toImage();
            QVERIFY(image != shown);
            // The picture is searched pixel by pixel, because a red icon left over from row 0
            // could be drawn anywhere in the box.
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x)
                    QVERIFY(image.pixelColor(x, y) != QColor(Qt::red));
            }
        }
    }
};

QTEST_MAIN(TestMonitorComboBox)
#include "tst_monitorcombobox.moc"
