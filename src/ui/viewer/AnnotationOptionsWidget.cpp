/*
 * Edits the size, opacity and colour that annotation tools draw with. A spin box change goes first
 * into the annotationtool current values and from there into the active tool's settings entry,
 * while OnActiveToolChanged runs the other way, from settings to current values to spin boxes.
 * Every colour choice ends in ApplyColor, and the swatches mirror the colour dialog's custom
 * colours, which are saved to the presets on each refresh. Undo, redo, clear and the eyedropper
 * only send requests.
 */
#include "ui/viewer/AnnotationOptionsWidget.h"

#include "app/KeyBindingManager.h"
#include "app/Settings.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/IconImage.h"
#include "ui/controls/MonitorSpinBox.h"
#include "ui/controls/UiGlobals.h"

#include <QBoxLayout>
#include <QColorDialog>
#include <QFrame>
#include <QGridLayout>
#include <QSignalBlocker>

#include <algorithm>

namespace {

constexpr int eyedropperBinding = 161;
constexpr int undoBinding = 17;
constexpr int redoBinding = 18;

// Guards the index into the per-tool settings arrays.
bool IsTool(int tool)
{
    return tool >= 0 && tool < settings::annotationToolCount;
}

} // namespace

AnnotationOptionsWidget::AnnotationOptionsWidget(KeyBindingManager* keys, QWidget* parent)
    : QWidget(parent)
    , keyBindings(keys)
{
    // The presets must be loaded before UpdateColorSwatches, which ends by saving the dialog's
    // colours over them; in the other order the stored presets would be lost.
    LoadCustomColors();
    CreateWidgets();
    UpdateColorSwatches();
    UpdateToolTips();
    CreateLayout();
    // Connecting last keeps the initial setValue calls from reaching StoreToolSettings, which
    // would write them into the entry of tool 0.
    CreateConnections();
}

void AnnotationOptionsWidget::CreateWidgets()
{
    sizeSpinBox = new MonitorSpinBox(QStringLiteral("Size"));
    sizeSpinBox->setMinimum(0.1);
    // This is only the starting limit; OnActiveToolChanged sets it to 50 or 10 to suit the tool.
    sizeSpinBox->setMaximum(10);
    sizeSpinBox->setSingleStep(1);
    sizeSpinBox->setValue(annotationtool::currentSize);

    opacitySpinBox = new MonitorSpinBox(QStringLiteral("Opacity"));
    opacitySpinBox->setMinimum(1);
    opacitySpinBox->setMaximum(100);
    opacitySpinBox->setSingleStep(10);
    opacitySpinBox->setDecimals(0);
    opacitySpinBox->setSuffix(QStringLiteral("%"));
    // Opacity is kept as a fraction and shown as a whole percentage, so 0.5 appears as 50.
    opacitySpinBox->setValue(int(annotationtool::currentOpacity * 100.0f));

    colorButton = FlatButton::Create(QImage(), QSize(24, 24), 3, QStringLiteral("Color Select"));
    colorButton->SetColors(settings::annotationToolColor, QColor());
    for (int i = 0; i < swatchCount; ++i)
        swatches.append(FlatButton::Create(QImage(), QSize(10, 10), 1, QString()));

    const QImage undoImage = IconImage(QStringLiteral(":/icons/undo.png"));
    eyeDropperButton = FlatButton::Create(IconImage(QStringLiteral(":/icons/eyedropper.png")), QSize(24, 24), 4, QString());
    undoButton = FlatButton::Create(undoImage, QSize(24, 24), 3, QString());
    // The redo icon is the undo icon flipped left to right.
    redoButton = FlatButton::Create(undoImage.mirrored(true, false), QSize(24, 24), 3, QString());
    clearButton = FlatButton::Create(IconImage(QStringLiteral(":/icons/clear.png")), QSize(24, 24), 5,
                                     QStringLiteral("Clear Active Layer"));
}

void AnnotationOptionsWidget::CreateLayout()
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 2, 0, 2);
    row->setSpacing(0);
    const auto separator = [row] {
        row->addSpacing(4);
        row->addWidget(UiGlobals::CreateVerticalSeparator());
        row->addSpacing(4);
    };
    row->addSpacing(30);
    row->addWidget(sizeSpinBox);
    row->addSpacing(10);
    row->addWidget(opacitySpinBox);
    separator();
    row->addWidget(colorButton);
    row->addSpacing(2);
    auto* grid = new QGridLayout();
    grid->setContentsMargins(0, 2, 0, 0);
    // Swatches fill the grid column by column in two rows: index 5 lands in row 1, column 2, and
    // eight swatches make four columns.
    for (int i = 0; i < swatchCount; ++i)
        grid->addWidget(swatches[i], i % 2, i / 2);
    // The grid has no parent widget until it joins the row, so this is the step that makes the
    // swatches children of the bar.
    row->addLayout(grid);
    row->addSpacing(2);
    row->addWidget(eyeDropperButton);
    separator();
    row->addWidget(undoButton);
    row->addWidget(redoButton);
    separator();
    row->addWidget(clearButton);
    row->addStretch();
}

void AnnotationOptionsWidget::CreateConnections()
{
    connect(sizeSpinBox, &MonitorSpinBox::valueChanged, this, &AnnotationOptionsWidget::SetActiveToolSize);
    connect(opacitySpinBox, &MonitorSpinBox::valueChanged, this, &AnnotationOptionsWidget::SetActiveToolOpacity);
    connect(colorButton, &FlatButton::clicked, this, &AnnotationOptionsWidget::ShowColorSelectDialog);
    for (FlatButton* swatch : swatches)
        connect(swatch, &FlatButton::clicked, this, &AnnotationOptionsWidget::SetColorFromBtn);
    connect(eyeDropperButton, &FlatButton::clicked, this, &AnnotationOptionsWidget::OnEyeDropperToggled);
    connect(undoButton, &FlatButton::clicked, this, &AnnotationOptionsWidget::Undo);
    connect(redoButton, &FlatButton::clicked, this, &AnnotationOptionsWidget::Redo);
    connect(clearButton, &FlatButton::clicked, this, &AnnotationOptionsWidget::Clear);
}

// Writes through the pointers held in the settings arrays. The current values must be up to date
// before the call, and an index outside the tool range leaves the settings alone.
void AnnotationOptionsWidget::StoreToolSettings()
{
    if (!IsTool(activeTool))
        return;
    *settings::annotationToolSizes[activeTool] = annotationtool::currentSize;
    *settings::annotationToolOpacities[activeTool] = annotationtool::currentOpacity;
}

void AnnotationOptionsWidget::SetActiveToolSize(double size)
{
    annotationtool::currentSize = float(size);
    StoreToolSettings();
}

void AnnotationOptionsWidget::SetActiveToolOpacity(double percent)
{
    // The spin box works in percent, so 75 is stored as 0.75.
    annotationtool::currentOpacity = float(percent) / 100.0f;
    StoreToolSettings();
}

// Goes through the spin box instead of writing the size directly, so that its limits apply and its
// valueChanged signal updates the current value and the settings.
void AnnotationOptionsWidget::IncreaseActiveToolSize()
{
    sizeSpinBox->setValue(annotationtool::currentSize + settings::annotationToolIncrementSize);
}

void AnnotationOptionsWidget::DecreaseActiveToolSize()
{
    sizeSpinBox->setValue(annotationtool::currentSize - settings::annotationToolIncrementSize);
}

void AnnotationOptionsWidget::OnActiveToolChanged(AnnotationToolType tool)
{
    // This must come before the spin boxes change: their handlers store into the entry of
    // activeTool, and with the old index the new tool's values would overwrite the previous
    // tool's.
    activeTool = int(tool);
    if (IsTool(activeTool)) {
        annotationtool::currentSize = *settings::annotationToolSizes[activeTool];
        annotationtool::currentOpacity = *settings::annotationToolOpacities[activeTool];
    }
    // Pencil and eraser may go up to size 50, the other tools up to 10.
    const bool wide = tool == AnnotationToolType::Pencil || tool == AnnotationToolType::Eraser;
    {
        // A lower maximum may clamp the previous tool's size; that value is
        // not the new tool's and must not be stored as its size.
        const QSignalBlocker blocker(sizeSpinBox);
        sizeSpinBox->setMaximum(wide ? 50 : 10);
    }
    sizeSpinBox->setValue(annotationtool::currentSize);
    // Reads back what the spin box accepted. If a stored size of 30 meets a limit of 10 while the
    // box already shows 10, no valueChanged comes and the current size would otherwise stay at 30.
    annotationtool::currentSize = float(sizeSpinBox->value());
    opacitySpinBox->setValue(int(annotationtool::currentOpacity * 100.0f));
}

// Shared last step of the dialog, the swatches and SetColor. It also asks for the eyedropper to be
// switched off, so picking a colour by any of these routes ends that mode.
void AnnotationOptionsWidget::ApplyColor(const QColor& color)
{
    settings::annotationToolColor = color;
    colorButton->SetColors(color, QColor());
    emit SetEyeDropperEnabledRequested(false);
}

void AnnotationOptionsWidget::ShowColorSelectDialog()
{
    // A cancelled dialog returns an invalid colour, which leaves the tool colour unchanged; the
    // swatches are refreshed in either case.
    const QColor color = QColorDialog::getColor(settings::annotationToolColor, this, QStringLiteral("Select Color"),
                                                QColorDialog::DontUseNativeDialog);
    if (color.isValid())
        ApplyColor(color);
    // The dialog may have changed the custom colours.
    UpdateColorSwatches();
}

void AnnotationOptionsWidget::SetColor(const QColor& color)
{
    ApplyColor(color);
}

void AnnotationOptionsWidget::SetColorFromBtn()
{
    // Works only as a slot: in a direct call sender() is null, the cast fails and nothing happens.
    if (auto* button = qobject_cast<FlatButton*>(sender()))
        ApplyColor(button->GetColor());
}

void AnnotationOptionsWidget::SetEyeDropperEnabled(bool enabled)
{
    emit SetEyeDropperEnabledRequested(enabled);
}

// Requests the opposite of the state shown but does not touch the button; its check mark changes
// only through SetEyeDropperChecked.
void AnnotationOptionsWidget::OnEyeDropperToggled()
{
    emit SetEyeDropperEnabledRequested(!eyeDropperButton->IsChecked());
}

void AnnotationOptionsWidget::SetEyeDropperChecked(bool checked)
{
    eyeDropperButton->SetChecked(checked);
}

void AnnotationOptionsWidget::Undo()
{
    emit UndoRequested();
}

void AnnotationOptionsWidget::Redo()
{
    emit RedoRequested();
}

void AnnotationOptionsWidget::Clear()
{
    emit ClearRequested();
}

void AnnotationOptionsWidget::UpdateToolTips()
{
    // Without a key binding manager the tooltips are the plain titles.
    const auto tip = [this](int binding, const char* text) {
        const QString t = QLatin1String(text);
        return keyBindings ? keyBindings->GetTitleWithShortcut(binding, t) : t;
    };
    eyeDropperButton->setToolTip(tip(eyedropperBinding, "Eyedropper"));
    undoButton->setToolTip(tip(undoBinding, "Undo"));
    redoButton->setToolTip(tip(redoBinding, "Redo"));
}

// Swatch i shows custom colour i of the dialog. Refreshing also saves the dialog's custom colours,
// including those beyond the swatches.
void AnnotationOptionsWidget::UpdateColorSwatches()
{
    for (int i = 0; i < swatches.size(); ++i)
        swatches[i]->SetColors(QColorDialog::customColor(i), QColor());
    SaveCustomColors();
}

void AnnotationOptionsWidget::LoadCustomColors()
{
    // Taking the smaller count keeps both index ranges valid; with an empty preset list the dialog
    // keeps its own colours.
    const int count = std::min(QColorDialog::customCount(), int(settings::annotationColorPresets.size()));
    for (int i = 0; i < count; ++i)
        QColorDialog::setCustomColor(i, QColor::fromString(settings::annotationColorPresets[i]));
}

void AnnotationOptionsWidget::SaveCustomColors()
{
    // Without a settings file the list starts empty: it takes one entry per
    // custom colour, so the first run's colours are kept too.
    QStringList& presets = settings::annotationColorPresets;
    while (presets.size() < QColorDialog::customCount())
        presets.append(QString());
    const int count = std::min(QColorDialog::customCount(), int(presets.size()));
    // Presets beyond the dialog's count stay as they are. The name() form is #RRGGBB, so alpha is
    // not kept.
    for (int i = 0; i < count; ++i)
        presets[i] = QColorDialog::customColor(i).name();
}
