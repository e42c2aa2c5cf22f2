/*
 * Edits the ghosting settings through two count boxes, two tint buttons and a pair of radio
 * buttons. An edit by the user runs UpdateGhostingProperties, which copies the state of all the
 * controls into the settings and then emits GhostingPropertiesChanged. The other direction is
 * showEvent, which loads the settings into the controls each time the widget is shown. Loading
 * must not trigger the edit path, or half-loaded controls would overwrite the settings.
 */
#include "ui/viewer/GhostingOptionsWidget.h"

#include "app/Settings.h"
#include "ui/controls/FlatButton.h"

#include <QBoxLayout>
#include <QColorDialog>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>

namespace {

QSpinBox* CreateCountSpinBox()
{
    auto* spinBox = new QSpinBox();
    spinBox->setFixedWidth(50);
    spinBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // Both counts run from 0, meaning no ghosts on that side, to 10; a stored value outside the
    // range is shown clamped.
    spinBox->setRange(0, 10);
    spinBox->setValue(1);
    return spinBox;
}

QVBoxLayout* CreateColumn(const QString& title, QWidget* spinBox, QWidget* button)
{
    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* label = new QLabel(title);
    label->setTextFormat(Qt::RichText);
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
    column->addSpacing(4);
    column->addWidget(spinBox);
    column->addWidget(button);
    return column;
}

} // namespace

GhostingOptionsWidget::GhostingOptionsWidget(QWidget* parent)
    : QWidget(parent)
{
    // The order matters: the layout and the connections use the widgets made first, and connecting
    // last keeps the initial values from being written to the settings.
    CreateWidgets();
    CreateLayout();
    CreateConnections();
}

void GhostingOptionsWidget::CreateWidgets()
{
    previousSpinBox = CreateCountSpinBox();
    nextSpinBox = CreateCountSpinBox();
    previousTintButton = FlatButton::Create(QImage(), QSize(50, 20), 0, QString());
    nextTintButton = FlatButton::Create(QImage(), QSize(50, 20), 0, QString());
    byFrameButton = new QRadioButton(QStringLiteral("By Frame"));
    byAnnotationButton = new QRadioButton(QStringLiteral("By Annotation"));
}

void GhostingOptionsWidget::CreateLayout()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 2, 10, 10);
    outer->setSpacing(0);
    auto* columns = new QHBoxLayout();
    columns->addLayout(CreateColumn(QStringLiteral("<strong>Previous</strong>"), previousSpinBox, previousTintButton));
    columns->addSpacing(16);
    columns->addLayout(CreateColumn(QStringLiteral("<strong>Next</strong>"), nextSpinBox, nextTintButton));
    outer->addLayout(columns);
    outer->addSpacing(12);
    auto* mode = new QHBoxLayout();
    mode->setContentsMargins(0, 0, 0, 0);
    mode->addWidget(byFrameButton);
    mode->addWidget(byAnnotationButton);
    outer->addLayout(mode);
}

void GhostingOptionsWidget::CreateConnections()
{
    connect(previousSpinBox, &QSpinBox::valueChanged, this, &GhostingOptionsWidget::UpdateGhostingProperties);
    connect(nextSpinBox, &QSpinBox::valueChanged, this, &GhostingOptionsWidget::UpdateGhostingProperties);
    // The radio buttons use clicked, which setChecked does not emit, so showEvent can check one
    // without a signal blocker.
    connect(byFrameButton, &QRadioButton::clicked, this, &GhostingOptionsWidget::UpdateGhostingProperties);
    connect(byAnnotationButton, &QRadioButton::clicked, this, &GhostingOptionsWidget::UpdateGhostingProperties);
    connect(previousTintButton, &FlatButton::clicked, this, &GhostingOptionsWidget::ShowColorSelectDialog);
    connect(nextTintButton, &FlatButton::clicked, this, &GhostingOptionsWidget::ShowColorSelectDialog);
}

// Writes everything at once rather than the one changed value, so the controls must be fully
// loaded before it runs.
void GhostingOptionsWidget::UpdateGhostingProperties()
{
    settings::numGhostedFramesPrev = previousSpinBox->value();
    settings::numGhostedFramesNext = nextSpinBox->value();
    settings::ghostedFramesPrevTintColor = previousTintButton->GetColor();
    settings::ghostedFramesNextTintColor = nextTintButton->GetColor();
    settings::byAnnotationGhosting = byAnnotationButton->isChecked();
    emit GhostingPropertiesChanged();
}

void GhostingOptionsWidget::ShowColorSelectDialog()
{
    // Both tint buttons share this slot; sender() tells which was clicked, and a direct call does
    // nothing.
    auto* button = qobject_cast<FlatButton*>(sender());
    if (!button)
        return;
    const QColor color = QColorDialog::getColor(button->GetColor(), this, QStringLiteral("Select Tint"),
                                                QColorDialog::DontUseNativeDialog);
    // getColor blocks until the chooser closes and returns an invalid colour on cancel, so the
    // tint stays as it was.
    if (!color.isValid())
        return;
    button->SetColors(color, QColor());
    UpdateGhostingProperties();
}

void GhostingOptionsWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    {
        // Without the blockers, the first setValue would save all controls. With 3 and 5 stored
        // and both boxes at 1, setting the first to 3 would store 1 as the next count, and the 5
        // would be lost before it was read.
        const QSignalBlocker previousBlocker(previousSpinBox);
        const QSignalBlocker nextBlocker(nextSpinBox);
        previousSpinBox->setValue(settings::numGhostedFramesPrev);
        nextSpinBox->setValue(settings::numGhostedFramesNext);
    }
    previousTintButton->SetColors(settings::ghostedFramesPrevTintColor, QColor());
    nextTintButton->SetColors(settings::ghostedFramesNextTintColor, QColor());
    (settings::byAnnotationGhosting ? byAnnotationButton : byFrameButton)->setChecked(true);
    // Focus goes to the widget itself rather than to a spin box.
    setFocus(Qt::OtherFocusReason);
}
