// Key capture, the separator delegate, the enhanced combo box and the menu.
#include "ui/controls/CustomMenu.h"
#include "ui/controls/EnhancedComboBox.h"
#include "ui/controls/KeySequenceLineEdit.h"
#include "ui/controls/SeparatorDelegate.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QtTest>

// Covers four small controls in tests that share no state. Key presses, each described by one of
// these records, are sent to a line edit that turns them into shortcut text. The separator
// delegate is painted into an image and checked pixel by pixel, and the combo box must use that
// delegate and open on its current row. The menu gets a tablet event that it has to leave
// unaccepted.
struct KeyPress
{
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
};
// Makes the list known to Qt's meta-type system, so that a test data column can hold it.
Q_DECLARE_METATYPE(QList<KeyPress>)

class TestSmallInputs : public QObject
{
    Q_OBJECT

private slots:
    void keyCapture_data()
    {
        // Key events are sent directly, so no modifier state outlives a row.
        QTest::addColumn<QList<KeyPress>>("presses");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("edits");
        const auto shift = Qt::ShiftModifier;
        // A modifier pressed alone is no shortcut yet: the old text stays and no edit is reported.
        // The edits column counts the textEdited signals.
        QTest::newRow("Shift alone") << QList<KeyPress>{{Qt::Key_Shift, shift, {}}} << "old" << 0;
        QTest::newRow("Shift then K")
            << QList<KeyPress>{{Qt::Key_Shift, shift, {}}, {Qt::Key_K, shift, "K"}} << "Shift+K" << 1;
        QTest::newRow("Ctrl+Shift+K")
            << QList<KeyPress>{{Qt::Key_K, Qt::ControlModifier | shift, "K"}} << "Ctrl+Shift+K" << 1;
        QTest::newRow("Meta+Alt+F5")
            << QList<KeyPress>{{Qt::Key_F5, Qt::AltModifier | Qt::MetaModifier, {}}} << "Meta+Alt+F5" << 1;
        // The keypad and group switch flags are left out of the text, while real modifiers stay.
        // Keypad plus with Ctrl gives "Ctrl++", where the second plus is the key itself.
        QTest::newRow("keypad dropped") << QList<KeyPress>{{Qt::Key_5, Qt::KeypadModifier, "5"}} << "5" << 1;
        QTest::newRow("keypad with Ctrl")
            << QList<KeyPress>{{Qt::Key_Plus, Qt::KeypadModifier | Qt::ControlModifier, "+"}} << "Ctrl++" << 1;
        QTest::newRow("group switch dropped")
            << QList<KeyPress>{{Qt::Key_Q, Qt::GroupSwitchModifier, "q"}} << "Q" << 1;
        QTest::newRow("AltGr alone") << QList<KeyPress>{{Qt::Key_AltGr, Qt::GroupSwitchModifier, {}}} << "old" << 0;
        QTest::newRow("Control alone") << QList<KeyPress>{{Qt::Key_Control, Qt::ControlModifier, {}}} << "old" << 0;
        QTest::newRow("Meta alone") << QList<KeyPress>{{Qt::Key_Meta, Qt::MetaModifier, {}}} << "old" << 0;
        QTest::newRow("Alt alone") << QList<KeyPress>{{Qt::Key_Alt, Qt::AltModifier, {}}} << "old" << 0;
        QTest::newRow("unknown") << QList<KeyPress>{{Qt::Key_unknown, {}, {}}} << "old" << 0;
        // Each key replaces the whole text and reports its own edit: "A" after the first press,
        // then "B", not "AB".
        QTest::newRow("typed letters replace")
            << QList<KeyPress>{{Qt::Key_A, {}, "a"}, {Qt::Key_B, {}, "b"}} << "B" << 2;
    }

    void keyCapture()
    {
        QFETCH(QList<KeyPress>, presses);
        QFETCH(QString, text);
        QFETCH(int, edits);
        KeySequenceLineEdit edit;
        // A known starting text makes an ignored press visible as no change.
        edit.setText(QStringLiteral("old"));
        QSignalSpy edited(&edit, &QLineEdit::textEdited);
        for (const KeyPress& press : presses) {
            QKeyEvent event(QEvent::KeyPress, press.key, press.modifiers, press.text);
            QCoreApplication::sendEvent(&edit, &event);
        }
        QCOMPARE(edit.text(), text);
        QCOMPARE(edited.count(), edits);
        if (edits > 0)
            QCOMPARE(edited.last().at(0).toString(), text);
    }

    void separatorRowsAreThinLines()
    {
        QStandardItemModel model;
        model.appendRow(new QStandardItem(QStringLiteral("H.264")));
        auto* separator = new QStandardItem();
        // QComboBox::insertSeparator() marks its rows with this same role and text, so the plain
        // model row looks like a real separator to the delegate.
        separator->setData(QStringLiteral("separator"), Qt::AccessibleDescriptionRole);
        model.appendRow(separator);
        SeparatorDelegate delegate;

        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 120, 6);
        // A colour unlike the white fill and the usual text colours, so the line can only have
        // come from the palette.
        option.palette.setColor(QPalette::Text, QColor(250, 10, 10));
        QCOMPARE(delegate.sizeHint(option, model.index(1, 0)), QSize(120, 6));
        QVERIFY(delegate.sizeHint(option, model.index(0, 0)).height() > 6);

        QImage image(120, 6, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            // Limited to its own block, so that painting has ended before the image is read.
            QPainter painter(&image);
            delegate.paint(&painter, option, model.index(1, 0));
        }
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 120; ++x) {
                // The line is one pixel high at y = 2 and spans the full width. Rows 0, 1 and 3 to
                // 5 must keep the white fill, so the delegate may not paint a background.
                const QColor expected = y == 2 ? QColor(250, 10, 10) : QColor(Qt::white);
                QCOMPARE(image.pixelColor(x, y), expected);
            }
        }
    }

    void comboOpensOnTheCurrentRow()
    {
        QWidget window;
        auto* combo = new EnhancedComboBox(&window);
        QVERIFY(dynamic_cast<SeparatorDelegate*>(combo->itemDelegate()) != nullptr);
        combo->addItems({QStringLiteral("a"), QStringLiteral("b")});
        combo->insertSeparator(2);
        combo->addItems({QStringLiteral("c"), QStringLiteral("d")});
        // The separator takes row 2, so row 3 is "c", the first entry after it.
        combo->setCurrentIndex(3);
        window.show();
        // Moves the view to another row first; otherwise it might already be on row 3 and the test
        // would prove nothing about opening.
        combo->view()->setCurrentIndex(combo->model()->index(0, 0));
        combo->showPopup();
        QCOMPARE(combo->view()->currentIndex().row(), 3);
        const QModelIndexList selected = combo->view()->selectionModel()->selectedIndexes();
        // Just one row may be selected, so the earlier row 0 must not stay marked.
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().row(), 3);
        combo->hidePopup();
    }

    void menuLeavesTabletInputToMouseSynthesis()
    {
        CustomMenu menu(QStringLiteral("File"));
        QCOMPARE(menu.title(), QStringLiteral("File"));
        QTabletEvent event(QEvent::TabletPress, QPointingDevice::primaryPointingDevice(), QPointF(5, 5),
                           QPointF(5, 5), 0.5, 0, 0, 0, 0, 0, {}, Qt::LeftButton, Qt::LeftButton);
        // Starts as accepted, so the check passes only if handling the event clears the flag. Qt
        // makes a mouse event from a tablet event that nobody accepts, and the menu can then work
        // from that.
        event.setAccepted(true);
        QCoreApplication::sendEvent(&menu, &event);
        QVERIFY(!event.isAccepted());
    }
};

QTEST_MAIN(TestSmallInputs)
#include "tst_smallinputs.moc"
