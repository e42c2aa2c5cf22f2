// The viewer controls strip: requests out, updates in, the overlay options
// pop-up.
#include "ComboTestHelpers.h"

#include "ui/controls/FlatButton.h"
#include "ui/controls/ViewerControlsWidget.h"

#include <QSignalSpy>
#include <QtTest>

using combotest::Choose;
using combotest::ShownRow;

// Drives the viewer controls strip in both directions. Picking a row or clicking the wipe button
// has to come out as a request signal, which a QSignalSpy records, while the Update... calls have
// to move the controls and send nothing. The tests build their own Strip and share no state.
// Choose picks a combo row as input and ShownRow reads back what the combo displays. The last test
// follows the overlay options pop-up through its placements and the short guard that stops it from
// reopening straight after a close.
class TestViewerControls : public QObject
{
    Q_OBJECT

private:
    struct Strip
    {
        QWidget window;
        // Not deleted here: the strip is handed the window as its parent, and a Qt parent deletes
        // its children.
        ViewerControlsWidget* bar;

        Strip()
        {
            window.setGeometry(100, 100, 500, 300);
            bar = new ViewerControlsWidget(nullptr, &window);
            bar->setGeometry(0, 100, 300, 30);
            window.show();
        }
    };

private slots:
    void widgets()
    {
        Strip strip;
        // 70 pixels unless the font needs more to show "H-Split" whole.
        QVERIFY(strip.bar->LayoutComboBox()->width() >= 70);
        QCOMPARE(strip.bar->LayoutComboBox()->width(),
                 std::max(70, strip.bar->LayoutComboBox()->sizeHint().width()));
        const QFontMetrics metrics = strip.bar->LayoutComboBox()->fontMetrics();
        // 28 pixels of the width are set aside beside the text. At the minimum width of 70 that
        // leaves 42 for "H-Split", and a wider font has to widen the combo.
        QVERIFY(24 + 4 + metrics.horizontalAdvance(QStringLiteral("H-Split")) <= strip.bar->LayoutComboBox()->width());
        QCOMPARE(strip.bar->OverlayComboBox()->width(), 24);
        // The count fixes the row numbers used further down: with 11 rows the last is row 10,
        // "Edit Custom...", and "Options..." sits just before it at row 9.
        QCOMPARE(strip.bar->OverlayComboBox()->Count(), 11);
        QCOMPARE(strip.bar->OverlayComboBox()->ItemText(10), QStringLiteral("Edit Custom..."));
        QCOMPARE(strip.bar->TransparencyComboBox()->ItemData(3).toFloat(), 0.25f);
        QCOMPARE(strip.bar->WipeButton()->toolTip(), QStringLiteral("A/B Wipe"));
    }

    void choicesBecomeRequests()
    {
        Strip strip;
        // A spy records only what is emitted after it is made, so the spies come before the first
        // choice.
        QSignalSpy layout(strip.bar, &ViewerControlsWidget::LayoutChangeRequested);
        QSignalSpy background(strip.bar, &ViewerControlsWidget::BackgroundChangeRequested);
        QSignalSpy opacity(strip.bar, &ViewerControlsWidget::OpacityChangeRequested);
        QSignalSpy overlay(strip.bar, &ViewerControlsWidget::ViewerOverlayChangeRequested);
        QVERIFY(Choose(strip.bar->LayoutComboBox(), 1));
        QCOMPARE(layout.count(), 1);
        QCOMPARE(layout.at(0).at(0).value<ViewerLayoutType>(), ViewerLayoutType::HSplit);
        QVERIFY(Choose(strip.bar->BackgroundComboBox(), 2));
        QCOMPARE(background.at(0).at(0).value<ViewerBackgroundType>(), ViewerBackgroundType::LightGrey);
        QVERIFY(Choose(strip.bar->TransparencyComboBox(), 2));
        // The signal has two arguments. The chosen opacity is the second, taken from row 2 of the
        // combo, which stands for 0.5.
        QCOMPARE(opacity.at(0).at(0).toInt(), 0);
        QCOMPARE(opacity.at(0).at(1).toFloat(), 0.5f);
        QVERIFY(Choose(strip.bar->OverlayComboBox(), 5));
        QCOMPARE(overlay.at(0).at(0).value<ViewerOverlayDrawable>(), ViewerOverlayDrawable::DynamicSymmetry);
    }

    void commandRowsKeepTheOverlay()
    {
        Strip strip;
        MonitorComboBox* combo = strip.bar->OverlayComboBox();
        // The overlay combo is disabled in some layouts, as updatesMoveTheControlsOnly shows for
        // Grid and Single, so a layout that enables it is set before a row is picked.
        strip.bar->UpdateViewerLayout(ViewerLayoutType::AB);
        // Puts the combo on row 3. The command rows below must leave it there, and -1 or the
        // command's own row would show that the choice had stuck.
        strip.bar->UpdateViewerOverlayDrawable(ViewerOverlayDrawable::Grid);
        QSignalSpy overlay(strip.bar, &ViewerControlsWidget::ViewerOverlayChangeRequested);
        QSignalSpy edit(strip.bar, &ViewerControlsWidget::EditCustomOverlayRequested);

        QVERIFY(Choose(combo, 9)); // "Options..."
        QVERIFY(strip.bar->OverlayOptionsPopUp() && strip.bar->OverlayOptionsPopUp()->isVisible());
        // "Options..." is a command and not an overlay: the combo goes back to row 3, and neither
        // an overlay nor an edit request goes out.
        QCOMPARE(ShownRow(combo), 3);
        QCOMPARE(overlay.count(), 0);
        QCOMPARE(edit.count(), 0);

        // A second "Options..." within 100 ms of the pop-up closing does not
        // reopen it.
        PopUpWidget* popUp = strip.bar->OverlayOptionsPopUp();
        // Waits until reopening is allowed before closing, so that the refusal checked below can
        // come only from this close.
        QTRY_VERIFY(popUp->IsReopenAllowed());
        popUp->close();
        // Calls the handler directly with row 9, so that no time spent in the combo's own list
        // eats into the 100 ms.
        strip.bar->OnViewerOverlayChanged(9);
        QVERIFY(!popUp->isVisible());

        QVERIFY(Choose(combo, 10)); // "Edit Custom..."
        QCOMPARE(edit.count(), 1);
        QCOMPARE(ShownRow(combo), 3);
        QCOMPARE(overlay.count(), 0);
    }

    void updatesMoveTheControlsOnly()
    {
        Strip strip;
        QSignalSpy layout(strip.bar, &ViewerControlsWidget::LayoutChangeRequested);
        QSignalSpy opacity(strip.bar, &ViewerControlsWidget::OpacityChangeRequested);
        strip.bar->UpdateViewerLayout(ViewerLayoutType::Grid);
        QCOMPARE(ShownRow(strip.bar->LayoutComboBox()), 3);
        QVERIFY(!strip.bar->OverlayComboBox()->isEnabled());
        // The combo must drop to -1 here. If it stayed on row 3 it would go on showing Grid, a
        // layout the viewer has left.
        strip.bar->UpdateViewerLayout(ViewerLayoutType::Single); // no row: no layout shown
        QCOMPARE(ShownRow(strip.bar->LayoutComboBox()), -1);
        QVERIFY(!strip.bar->OverlayComboBox()->isEnabled());
        QVERIFY(!strip.bar->WipeButton()->isEnabled());
        // Going back to AB checks that the overlay combo and the wipe button are enabled again,
        // and not just switched off once.
        strip.bar->UpdateViewerLayout(ViewerLayoutType::AB);
        QCOMPARE(ShownRow(strip.bar->LayoutComboBox()), 0);
        QVERIFY(strip.bar->OverlayComboBox()->isEnabled());
        QVERIFY(strip.bar->WipeButton()->isEnabled());

        QCOMPARE(ShownRow(strip.bar->TransparencyComboBox()), 0);
        // 0.3 matches no row, so the combo keeps the row it had (0) and does not jump to the
        // nearest one. 0.25 below matches row 3 and moves it.
        strip.bar->UpdateViewerTransparency(0.3f);
        QCOMPARE(ShownRow(strip.bar->TransparencyComboBox()), 0);
        strip.bar->UpdateViewerTransparency(0.25f);
        QCOMPARE(ShownRow(strip.bar->TransparencyComboBox()), 3);
        strip.bar->UpdateViewerBackground(ViewerBackgroundType::White);
        QCOMPARE(ShownRow(strip.bar->BackgroundComboBox()), 3);
        // None of the updates above may send a request. Otherwise a change reported to the strip
        // would come back as a new request for the same change.
        QCOMPARE(layout.count(), 0);
        QCOMPARE(opacity.count(), 0);
    }

    void wipeClicksToggle()
    {
        Strip strip;
        // The wipe button is disabled without a fitting layout, and a disabled button ignores
        // clicks.
        strip.bar->UpdateViewerLayout(ViewerLayoutType::AB);
        QSignalSpy wipe(strip.bar, &ViewerControlsWidget::WipeEnabledRequested);
        QTest::mouseClick(strip.bar->WipeButton(), Qt::LeftButton, {}, QPoint(12, 12));
        QTest::mouseClick(strip.bar->WipeButton(), Qt::LeftButton, {}, QPoint(12, 12));
        QCOMPARE(wipe.count(), 2);
        // No UpdateWipeState comes between the two clicks, so the button has to flip its own
        // state: the first click asks for true, the second for false.
        QCOMPARE(wipe.at(0).at(0).toBool(), true);
        QCOMPARE(wipe.at(1).at(0).toBool(), false);
        // Sets the button from outside: it becomes checked, but the count stays at the 2 requests
        // from the clicks.
        strip.bar->UpdateWipeState(true);
        QVERIFY(strip.bar->WipeButton()->IsChecked());
        QCOMPARE(wipe.count(), 2);
    }

    void overlayOptionsPlacements()
    {
        Strip strip;
        ViewerControlsWidget* bar = strip.bar;
        // With both flags false the pop-up is centred on the given point, which is in the strip's
        // own coordinates.
        bar->ShowOverlayOptionsPopUp(QPoint(100, 10), false, false);
        PopUpWidget* popUp = bar->OverlayOptionsPopUp();
        QVERIFY(popUp->isVisible());
        // Compared by differences: offscreen shifts every moved pop-up alike.
        const QPoint centred = bar->mapToGlobal(QPoint(100 - popUp->width() / 2, 10 - popUp->height() / 2));
        // Reference position for the differences. A constant offset added by the platform is in
        // both positions and cancels out when they are subtracted.
        const QPoint first = popUp->pos();

        QTRY_VERIFY(popUp->IsReopenAllowed());
        popUp->close();
        bar->ShowOverlayOptionsPopUp(QPoint(100, 10), true, false); // within the guard: nothing
        QVERIFY(!popUp->isVisible());
        // The refused call above must not be remembered: once the guard has run out, a new call is
        // needed to show the pop-up.
        QTRY_VERIFY(popUp->IsReopenAllowed());
        bar->ShowOverlayOptionsPopUp(QPoint(0, 0), true, false);
        // With the first flag set, the point is ignored and the pop-up hangs under the strip's
        // right end, 6 pixels past it and 4 below. For a strip 300 wide and 30 high and a pop-up
        // 200 wide, that is (106, 34).
        const QPoint below = bar->mapToGlobal(QPoint(bar->width() - popUp->width() + 6, bar->height() + 4));
        QCOMPARE(popUp->pos() - first, below - centred);
        const QPoint second = popUp->pos();

        QTRY_VERIFY(popUp->IsReopenAllowed());
        popUp->close();
        QTRY_VERIFY(popUp->IsReopenAllowed());
        // With both flags set, neither the point nor the strip decides the place: the pop-up
        // returns to its last position.
        bar->ShowOverlayOptionsPopUp(QPoint(5, 5), true, true); // where it was
        QCOMPARE(popUp->pos(), second);
    }
};

QTEST_MAIN(TestViewerControls)
#include "tst_viewercontrols.moc"
