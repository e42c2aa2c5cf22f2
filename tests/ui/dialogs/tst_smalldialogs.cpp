// The HUD options pop-up content and the integer prompt.

#include "app/Settings.h"
#include "ui/dialogs/HudOptionsWidget.h"
#include "ui/dialogs/IntInputDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

namespace {

// The six HUD settings as one value, so a row's stored and expected states can each be checked
// with a single comparison. The defaulted == compares member by member.
struct HudValues {
    bool visible;
    int position;
    bool filePath, fileName, frame, pictureType;
    bool operator==(const HudValues&) const = default;
};

// Reads the settings in the member order of HudValues. Five of the six are bools, so two
// initializers in the wrong order would still compile and compare the wrong settings.
HudValues StoredHud()
{
    return {settings::hudVisible, settings::hudPosition, settings::hudShowFilePath,
            settings::hudShowFileName, settings::hudShowFrame, settings::hudShowPictureType};
}

void StoreHud(const HudValues& v)
{
    settings::hudVisible = v.visible;
    settings::hudPosition = v.position;
    settings::hudShowFilePath = v.filePath;
    settings::hudShowFileName = v.fileName;
    settings::hudShowFrame = v.frame;
    settings::hudShowPictureType = v.pictureType;
}

} // namespace

// Lets QVariant, and so the test table, carry HudValues. The macro has to stand outside the
// unnamed namespace.
Q_DECLARE_METATYPE(HudValues)

class TestSmallDialogs : public QObject
{
    Q_OBJECT

private slots:
    void hud_data()
    {
        QTest::addColumn<HudValues>("stored");
        QTest::addColumn<QString>("action");
        QTest::addColumn<HudValues>("expected");
        const HudValues base{true, 3, false, true, true, false};
        QTest::newRow("open only") << base << "" << base;
        QTest::newRow("Top-Right stores 2") << base << "Top-Right" << HudValues{true, 2, false, true, true, false};
        QTest::newRow("Bottom-Left stores 1") << base << "Bottom-Left" << HudValues{true, 1, false, true, true, false};
        QTest::newRow("Frame") << base << "Frame" << HudValues{true, 3, false, true, false, false};
        // An unknown position keeps the row shown before (Bottom-Right, from
        // the first opening); the next change stores that row's value.
        QTest::newRow("stored 7 keeps the row") << HudValues{false, 7, true, false, false, true} << "Frame"
                                                << HudValues{false, 3, true, false, true, true};
    }
    // Opens the widget twice: first on known settings, to fix the row the position box shows, then
    // on the row's own settings. Opening must neither store nor signal; one change must signal
    // once and write the controls' values back.
    void hud()
    {
        QFETCH(HudValues, stored);
        QFETCH(QString, action);
        QFETCH(HudValues, expected);
        HudOptionsWidget widget;
        StoreHud({true, 3, false, true, true, false});
        widget.show();
        widget.hide();
        StoreHud(stored);
        // Created after the first opening, so the counts below cover just the second opening and
        // the action.
        QSignalSpy refresh(&widget, &HudOptionsWidget::RefreshOverlayRequested);
        widget.show();
        QCOMPARE(refresh.count(), 0);
        QCOMPARE(StoredHud(), stored);
        if (action == "Frame") {
            // Another value changed elsewhere is rewritten from its control.
            settings::hudShowFileName = !settings::hudShowFileName;
            // Clicks 4 pixels from the left edge, on the box itself; the centre of a check box
            // wider than its text can miss the clickable part.
            QTest::mouseClick(widget.GetFrameCheck(), Qt::LeftButton, {}, QPoint(4, widget.GetFrameCheck()->height() / 2));
        } else if (!action.isEmpty()) {
            QComboBox* combo = widget.GetPositionCombo();
            // Both texts name a row other than the shown one (3), so the index really changes;
            // setting the same row again would emit nothing.
            combo->setCurrentIndex(combo->findText(action));
        }
        QCOMPARE(refresh.count(), action.isEmpty() ? 0 : 1);
        QCOMPARE(StoredHud(), expected);
    }

    // Values outside the limits are clamped: 1 becomes 5 under the minimum, 12 becomes 10 under
    // the maximum.
    void int_input()
    {
        IntInputDialog dialog(QStringLiteral("Frames"), QStringLiteral("Count:"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Frames"));
        QCOMPARE(dialog.GetValue(), 0);
        dialog.SetMinimum(5);
        dialog.SetValue(1);
        QCOMPARE(dialog.GetValue(), 5);
        dialog.SetMaximum(10);
        dialog.SetValue(12);
        QCOMPARE(dialog.GetValue(), 10);

        for (bool ok : {true, false}) {
            bool focused = false;
            // Queued before exec(), which blocks: the lambda runs inside the dialog's own event
            // loop. Its references stay valid because exec() returns within the same round.
            QTimer::singleShot(0, [&] {
                QVERIFY(QTest::qWaitForWindowActive(&dialog));
                focused = QApplication::focusWidget() == dialog.GetSpinBox();
                // Selected first, so the typed 7 replaces the old number instead of being added to
                // its digits.
                dialog.GetSpinBox()->selectAll();
                QTest::keyClicks(dialog.GetSpinBox(), "7");
                QTest::mouseClick(ok ? dialog.GetOkButton() : dialog.GetCancelButton(), Qt::LeftButton);
            });
            QCOMPARE(dialog.exec(), ok ? int(QDialog::Accepted) : int(QDialog::Rejected));
            QVERIFY(focused);
            // Cancel keeps the typed number as well, so a caller has to look at the result of
            // exec() before using the value.
            QCOMPARE(dialog.GetValue(), 7);
        }
    }
};

QTEST_MAIN(TestSmallDialogs)
#include "tst_smalldialogs.moc"
