// The frame-offset override editor of the monitor's pop-up: one signal per
// committed edit, Reset, the value limits and the focus on show.

#include "ui/controls/PopUpWidget.h"
#include "ui/sidebar/TimeControlFrameOffsetOverrideWidget.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

// Drives one editor inside one pop-up through real key and mouse events and counts its
// ValueChanged signals. The widgets are built once and shared by the tests, so their state carries
// over: Open sets both value and tick before showing, and cleanup closes the pop-up after each
// test or data row. Spies created after Open count only what the user's action emits.
class TestFrameOffsetOverride : public QObject
{
    Q_OBJECT

private:
    QWidget host;
    PopUpWidget* popUp = nullptr;
    TimeControlFrameOffsetOverrideWidget* editor = nullptr;

    // Opens the pop-up as the monitor panel does: values first, then show.
    void Open(int value, bool enabled)
    {
        // The pop-up was usually closed just before, by the previous test or within the same one,
        // so this waits up to two seconds until it permits reopening.
        QVERIFY(QTest::qWaitFor([this] { return popUp->IsReopenAllowed(); }, 2000));
        editor->SetValue(value);
        editor->SetOverrideEnabled(enabled);
        popUp->show();
        QVERIFY(QTest::qWaitForWindowExposed(popUp));
        // Focus and selection checks depend on the pop-up being the active window, not merely
        // exposed.
        QVERIFY(QTest::qWaitForWindowActive(popUp));
    }

private slots:
    void initTestCase()
    {
        host.resize(300, 200);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        popUp = new PopUpWidget(&host);
        editor = new TimeControlFrameOffsetOverrideWidget;
        popUp->AddWidget(editor);
        popUp->RebuildLayout();
    }
    void cleanup() { popUp->close(); }

    void setters_emit_nothing_and_show_selects_the_value()
    {
        // Created before Open, so a signal from either setter or from showing would be counted.
        QSignalSpy changed(editor, &TimeControlFrameOffsetOverrideWidget::ValueChanged);
        Open(1001, true);
        QCOMPARE(changed.count(), 0);
        QSpinBox* spin = editor->GetOffsetSpin();
        QCOMPARE(QApplication::focusWidget(), spin);
        QCOMPARE(spin->findChild<QLineEdit*>()->selectedText(), QStringLiteral("1001"));
        QVERIFY(editor->GetEnabledCheck()->isChecked());
        // A second opening selects again.
        popUp->close();
        Open(-24, false);
        QCOMPARE(spin->findChild<QLineEdit*>()->selectedText(), QStringLiteral("-24"));
        QCOMPARE(changed.count(), 0);
    }

    void return_emits_once()
    {
        Open(0, true);
        QSignalSpy changed(editor, &TimeControlFrameOffsetOverrideWidget::ValueChanged);
        QTest::keyClicks(editor->GetOffsetSpin(), "86400");
        QTest::keyClick(editor->GetOffsetSpin(), Qt::Key_Return);
        popUp->close(); // the spin box loses the focus with the value unchanged
        // Return and the later focus loss each end an edit in a spin box; a count of 1 shows that
        // the second, with 86400 unchanged, adds no signal.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0), (QVariantList{86400, true}));
    }

    void ticking_emits_the_current_value()
    {
        Open(12, false);
        QSignalSpy changed(editor, &TimeControlFrameOffsetOverrideWidget::ValueChanged);
        // Clicks near the left edge, where the box is drawn; the default click position is the
        // widget's centre, which can lie beyond the label.
        QTest::mouseClick(editor->GetEnabledCheck(), Qt::LeftButton, {}, QPoint(4, editor->GetEnabledCheck()->height() / 2));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0), (QVariantList{12, true}));
    }

    // A signal is expected when Reset changes something: 5 unticked becomes 0, and 0 ticked loses
    // its tick, but 0 unticked is already the reset state.
    void reset_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("emits");
        QTest::newRow("0, unticked") << 0 << false << false;
        QTest::newRow("0, ticked") << 0 << true << true;
        QTest::newRow("5, unticked") << 5 << false << true;
    }
    void reset()
    {
        QFETCH(int, value);
        QFETCH(bool, enabled);
        QFETCH(bool, emits);
        Open(value, enabled);
        QSignalSpy changed(editor, &TimeControlFrameOffsetOverrideWidget::ValueChanged);
        QTest::mouseClick(editor->GetResetButton(), Qt::LeftButton);
        QCOMPARE(changed.count(), emits ? 1 : 0);
        if (emits)
            QCOMPARE(changed.at(0), (QVariantList{0, false}));
        // Checked for the silent row too, since the end state is the same with or without a
        // signal.
        QCOMPARE(editor->GetOffsetSpin()->value(), 0);
        QVERIFY(!editor->GetEnabledCheck()->isChecked());
    }

    void limits()
    {
        editor->SetValue(2000000);
        QCOMPARE(editor->GetOffsetSpin()->value(), 999999);
        editor->SetValue(-2000000);
        QCOMPARE(editor->GetOffsetSpin()->value(), -999999);
        Open(0, false);
        QSignalSpy changed(editor, &TimeControlFrameOffsetOverrideWidget::ValueChanged);
        QTest::keyClicks(editor->GetOffsetSpin(), "12345678");
        QTest::keyClick(editor->GetOffsetSpin(), Qt::Key_Return);
        QCOMPARE(changed.count(), 1);
        // Checks just the bound, so it holds whether excess digits are refused while typing or the
        // number is clamped on commit.
        QVERIFY(qAbs(changed.at(0).at(0).toInt()) <= 999999);
    }
};

QTEST_MAIN(TestFrameOffsetOverride)
#include "tst_frameoffsetoverride.moc"
