// The annotation tool bars: the stored tool, per-tool sizes across switches,
// size steps, the fill drop-down, the ghosting pop-up, the custom colours,
// the text pop-up and the icons.

#include "app/KeyBindingManager.h"
#include "app/Settings.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/IconImage.h"
#include "ui/controls/MonitorComboBox.h"
#include "ui/controls/MonitorSpinBox.h"
#include "ui/controls/PopUpWidget.h"
#include "ui/viewer/AnnotationOptionsWidget.h"
#include "ui/viewer/AnnotationToolsWidget.h"
#include "ui/viewer/GhostingOptionsWidget.h"
#include "ui/viewer/TextToolPopup.h"

#include "../controls/ComboTestHelpers.h"

#include <QColorDialog>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

using settings::annotationToolSizes;

namespace {

// The two bars wired as the monitor panel wires them.
struct Bars
{
    KeyBindingManager keys;
    AnnotationToolsWidget tools{&keys};
    AnnotationOptionsWidget options{&keys};

    Bars()
    {
        QObject::connect(&tools, &AnnotationToolsWidget::ActiveToolChanged, &options,
                         &AnnotationOptionsWidget::OnActiveToolChanged);
    }
    double Size() const { return options.GetSizeSpinBox()->value(); }
};

} // namespace

class TestAnnotationToolBars : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        for (int i = 0; i < settings::annotationToolCount; ++i) {
            *annotationToolSizes[i] = 2.0f;
            *settings::annotationToolOpacities[i] = 1.0f;
        }
        settings::annotationToolIncrementSize = 1.0f;
    }

    // A stored tool out of range starts the pencil and is written back.
    void storedToolOutOfRange()
    {
        settings::activeAnnotationTool = 9;
        Bars bars;
        QSignalSpy changed(&bars.tools, &AnnotationToolsWidget::ActiveToolChanged);
        bars.tools.SyncUiToSettings();
        QCOMPARE(settings::activeAnnotationTool, 0);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).value<AnnotationToolType>(), AnnotationToolType::Pencil);
        QVERIFY(bars.tools.GetToolButton(AnnotationToolType::Pencil)->IsChecked());
        QVERIFY(!bars.tools.GetToolButton(AnnotationToolType::Text)->IsChecked());
    }

    // Each tool keeps its own size: switching from a large pencil to the
    // text tool (maximum 10) neither clamps the text size to 10 nor changes
    // the pencil's; back on the pencil the maximum is 50 again.
    void sizesKeptAcrossSwitches()
    {
        Bars bars;
        *annotationToolSizes[3] = 4.0f;
        *annotationToolSizes[0] = 40.0f;
        bars.tools.SetActiveTool(AnnotationToolType::Pencil);
        QCOMPARE(bars.Size(), 40.0);
        QCOMPARE(annotationtool::currentSize, 40.0f);

        bars.tools.SetActiveTool(AnnotationToolType::Text);
        QCOMPARE(bars.Size(), 4.0);
        QCOMPARE(*annotationToolSizes[3], 4.0f);
        QCOMPARE(*annotationToolSizes[0], 40.0f);
        QCOMPARE(annotationtool::currentSize, 4.0f);

        bars.tools.SetActiveTool(AnnotationToolType::Pencil);
        QCOMPARE(bars.Size(), 40.0);
        bars.options.GetSizeSpinBox()->setValue(45);
        QCOMPARE(*annotationToolSizes[0], 45.0f);

        // A text size stored above its maximum is shown clamped and kept so.
        *annotationToolSizes[3] = 12.0f;
        bars.tools.SetActiveTool(AnnotationToolType::Text);
        QCOMPARE(bars.Size(), 10.0);
        QCOMPARE(annotationtool::currentSize, 10.0f);
        QCOMPARE(*annotationToolSizes[0], 45.0f);
    }

    // Opacity per tool, in percent on the bar and 0-1 for the overlay.
    void opacityPerTool()
    {
        Bars bars;
        *settings::annotationToolOpacities[2] = 0.5f;
        bars.tools.SetActiveTool(AnnotationToolType::Eraser);
        QCOMPARE(bars.options.GetOpacitySpinBox()->value(), 50.0);
        QCOMPARE(annotationtool::currentOpacity, 0.5f);
        bars.options.GetOpacitySpinBox()->setValue(80);
        QCOMPARE(*settings::annotationToolOpacities[2], 0.8f);
        bars.tools.SetActiveTool(AnnotationToolType::Arrow);
        QCOMPARE(annotationtool::currentOpacity, 1.0f);
    }

    // The size commands step by the increment and stop at the maximum.
    void sizeIncrement()
    {
        Bars bars;
        settings::annotationToolIncrementSize = 0.5f;
        bars.tools.SetActiveTool(AnnotationToolType::Arrow);
        QCOMPARE(bars.Size(), 2.0);
        bars.options.IncreaseActiveToolSize();
        QCOMPARE(bars.Size(), 2.5);
        QCOMPARE(*annotationToolSizes[4], 2.5f);
        bars.options.GetSizeSpinBox()->setValue(10);
        bars.options.IncreaseActiveToolSize();
        QCOMPARE(bars.Size(), 10.0);
        bars.options.DecreaseActiveToolSize();
        QCOMPARE(bars.Size(), 9.5);
    }

    // "Color..." asks for a fill colour and keeps the selected fill row;
    // the fill rows request their alphas; Update selects offered values only.
    void fillDropDown()
    {
        Bars bars;
        bars.tools.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bars.tools));
        MonitorComboBox* fill = bars.tools.GetFillComboBox();
        QSignalSpy opacity(&bars.tools, &AnnotationToolsWidget::AnnotationBackgroundOpacityChangeRequested);
        QSignalSpy colour(&bars.tools, &AnnotationToolsWidget::AnnotationSelectBackgroundFillColorRequested);
        QVERIFY(combotest::Choose(fill, 2));
        QCOMPARE(opacity.count(), 1);
        QCOMPARE(opacity.first().at(0).toInt(), 127);
        QVERIFY(combotest::Choose(fill, 6)); // after the separator row
        QCOMPARE(colour.count(), 1);
        QCOMPARE(opacity.count(), 1);
        QCOMPARE(combotest::ShownRow(fill), 2);

        bars.tools.UpdateAnnotationOpacity(100);
        QCOMPARE(combotest::ShownRow(fill), 2);
        bars.tools.UpdateAnnotationOpacity(255);
        QCOMPARE(combotest::ShownRow(fill), 4);
        bars.tools.UpdateAnnotationOpacity(-1);
        QCOMPARE(combotest::ShownRow(fill), 4);

        QSignalSpy layer(&bars.tools, &AnnotationToolsWidget::AnnotationActiveLayerChangeRequested);
        QVERIFY(combotest::Choose(bars.tools.GetLayerComboBox(), 1));
        QCOMPARE(layer.first().at(0).value<AnnotationLayer>(), AnnotationLayer::Background);
        bars.tools.UpdateAnnotationVisibility(AnnotationVisibility::On);
        QCOMPARE(combotest::ShownRow(bars.tools.GetVisibilityComboBox()), 2);
    }

    // Toggles, tool buttons and the ghosting pop-up with its reopen guard.
    void buttonsAndGhosting()
    {
        Bars bars;
        bars.tools.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bars.tools));
        QSignalSpy hold(&bars.tools, &AnnotationToolsWidget::EnableHoldFramesRequested);
        QTest::mouseClick(bars.tools.GetHoldFramesButton(), Qt::LeftButton);
        QCOMPARE(hold.count(), 1);
        QCOMPARE(hold.first().at(0).toBool(), true);
        QVERIFY(bars.tools.GetHoldFramesButton()->IsChecked());
        bars.tools.UpdateHoldFramesBtn(false);
        QCOMPARE(hold.count(), 1);

        QTest::mouseClick(bars.tools.GetToolButton(AnnotationToolType::Ellipse), Qt::LeftButton);
        QCOMPARE(bars.tools.GetActiveTool(), 5);
        QCOMPARE(settings::activeAnnotationTool, 5);

        settings::numGhostedFramesPrev = 3;
        settings::byAnnotationGhosting = true;
        QTest::mouseClick(bars.tools.GetGhostingButton(), Qt::RightButton);
        PopUpWidget* popUp = bars.tools.GetGhostingPopUp();
        QVERIFY(popUp && popUp->isVisible());
        auto* options = popUp->findChild<GhostingOptionsWidget*>();
        QCOMPARE(options->GetPreviousSpinBox()->value(), 3);
        QVERIFY(options->GetByAnnotationButton()->isChecked());
        QSignalSpy updated(&bars.tools, &AnnotationToolsWidget::GhostingPropertiesUpdated);
        options->GetNextSpinBox()->setValue(7);
        QCOMPARE(settings::numGhostedFramesNext, 7);
        QCOMPARE(updated.count(), 1);

        popUp->close();
        QTest::mouseClick(bars.tools.GetGhostingButton(), Qt::RightButton); // within the guard
        QVERIFY(!popUp->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(popUp->IsReopenAllowed(), 2000);
        QTest::mouseClick(bars.tools.GetGhostingButton(), Qt::RightButton);
        QVERIFY(popUp->isVisible());
        popUp->close();
    }

    void toolTips()
    {
        Bars bars;
        QCOMPARE(bars.tools.GetToolButton(AnnotationToolType::Pencil)->toolTip(), QStringLiteral("Pencil (P)"));
        QCOMPARE(bars.tools.GetGhostingButton()->toolTip(), QStringLiteral("Ghosting (G)\nRight-click for options"));
        QCOMPARE(bars.options.GetEyeDropperButton()->toolTip(), QStringLiteral("Eyedropper (I)"));
    }

    // Without a settings file the preset list starts empty; the first save
    // takes every custom colour, and they load back.
    void customColours()
    {
        settings::annotationColorPresets.clear();
        QColorDialog::setCustomColor(1, QColor(10, 20, 30));
        AnnotationOptionsWidget::SaveCustomColors();
        QCOMPARE(settings::annotationColorPresets.size(), QColorDialog::customCount());
        QCOMPARE(settings::annotationColorPresets[1], QStringLiteral("#0a141e"));
        settings::annotationColorPresets[2] = QStringLiteral("#ff8000");
        AnnotationOptionsWidget::LoadCustomColors();
        QCOMPARE(QColorDialog::customColor(2), QColor(255, 128, 0));

        Bars bars;
        QCOMPARE(bars.options.GetSwatch(2)->GetColor(), QColor(255, 128, 0));
        QSignalSpy eyedropper(&bars.options, &AnnotationOptionsWidget::SetEyeDropperEnabledRequested);
        bars.options.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bars.options));
        QTest::mouseClick(bars.options.GetSwatch(2), Qt::LeftButton);
        QCOMPARE(settings::annotationToolColor, QColor(255, 128, 0));
        QCOMPARE(bars.options.GetColorButton()->GetColor(), QColor(255, 128, 0));
        QCOMPARE(eyedropper.count(), 1);
        QCOMPARE(eyedropper.first().at(0).toBool(), false);
    }

    // Escape closes the text pop-up and reports it once; edits are sent
    // while it is shown.
    void textPopUpEscape()
    {
        TextToolPopup popup;
        QSignalSpy closed(&popup, &TextToolPopup::PopupClosed);
        QSignalSpy text(&popup, &TextToolPopup::TextChanged);
        popup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        QTest::keyClicks(popup.GetTextEdit(), QStringLiteral("ab"));
        QCOMPARE(text.last().at(0).toString(), QStringLiteral("ab"));
        QTest::keyClick(popup.GetTextEdit(), Qt::Key_Escape);
        QVERIFY(!popup.isVisible());
        QCOMPARE(closed.count(), 1);
        popup.show(); // a new stroke starts with an empty edit
        QVERIFY(popup.GetTextEdit()->toPlainText().isEmpty());
        popup.close();
        QCOMPARE(closed.count(), 2);
    }

    void icons_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : {"pencil", "laser_pointer", "eraser", "text", "arrow", "ellipse", "rectangle",
                                 "hold_frame", "ghost", "layer_fg", "layer_bg", "anno_vis_off", "anno_vis_playback_off",
                                 "anno_vis_on", "annotation_bg", "eyedropper", "undo", "clear"})
            QTest::newRow(name) << QStringLiteral(":/icons/%1.png").arg(QLatin1String(name));
    }

    // Each icon renders as a light grey symbol on transparent.
    void icons()
    {
        QFETCH(QString, name);
        const QImage image = IconImage(name);
        QVERIFY(!image.isNull());
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() == 255) {
                    ++opaque;
                    QVERIFY(c.red() >= 150 && c.red() == c.green() && c.green() == c.blue());
                }
            }
        }
        QVERIFY(opaque > 0);
    }
};

QTEST_MAIN(TestAnnotationToolBars)
#include "tst_annotationtoolbars.moc"
