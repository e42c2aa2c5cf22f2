/*
 * Builds the loop delay controls and links them to the settings in both directions: showEvent
 * copies the stored values in, and user changes go out through signals or, for the hold flag,
 * straight into the settings. Widgets are created before the layout and the connections, which
 * both use them.
 */
#include "ui/controls/LoopOptionsWidget.h"

#include "app/Settings.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>

LoopOptionsWidget::LoopOptionsWidget(QWidget* parent)
    : QWidget(parent)
{
    CreateWidgets();
    CreateLayout();
    CreateConnections();
}

void LoopOptionsWidget::CreateWidgets()
{
    delaySpinBox = new QDoubleSpinBox();
    delaySpinBox->setMinimum(static_cast<double>(0.1f));
    delaySpinBox->setMaximum(10.0);
    delaySpinBox->setSingleStep(0.1);
    delaySpinBox->setAlignment(Qt::AlignRight);
    delaySpinBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    enabledCheckBox = new QCheckBox(QStringLiteral("Enabled"));
    holdCheckBox = new QCheckBox(QStringLiteral("Hold Empty Frame"));
}

void LoopOptionsWidget::CreateLayout()
{
    auto* delayRow = new QHBoxLayout();
    delayRow->addWidget(delaySpinBox);
    delayRow->addWidget(new QLabel(QStringLiteral("seconds")));

    auto* groupColumn = new QVBoxLayout();
    groupColumn->addLayout(delayRow);
    groupColumn->addWidget(enabledCheckBox);
    groupColumn->addWidget(holdCheckBox);
    auto* group = new QGroupBox(QStringLiteral("Delay"));
    group->setLayout(groupColumn);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 0, 6, 6);
    column->addWidget(group);
}

void LoopOptionsWidget::CreateConnections()
{
    // valueChanged also fires when code sets the value, so showEvent emits DelayChanged if the
    // stored delay differs from the number in the box. The check boxes use clicked, which
    // setChecked does not trigger.
    connect(delaySpinBox, &QDoubleSpinBox::valueChanged, this,
            [this](double value) { emit DelayChanged(static_cast<float>(value)); });
    connect(enabledCheckBox, &QCheckBox::clicked, this, &LoopOptionsWidget::DelayEnabledChanged);
    connect(holdCheckBox, &QCheckBox::clicked, this, &LoopOptionsWidget::SetLoopDelayHoldEmptyFrame);
}

void LoopOptionsWidget::SetLoopDelayHoldEmptyFrame(bool hold)
{
    settings::loopDelayHoldEmptyFrame = hold;
}

void LoopOptionsWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The box clamps to its limits: a stored delay of 20 shows as 10 and is reported as 10.
    delaySpinBox->setValue(settings::loopDelay);
    enabledCheckBox->setChecked(settings::loopDelayEnabled);
    holdCheckBox->setChecked(settings::loopDelayHoldEmptyFrame);
}
