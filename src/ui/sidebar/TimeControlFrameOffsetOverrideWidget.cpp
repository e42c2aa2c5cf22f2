/*
 * Lays out an offset field, a check box and a reset button, and reports user changes through one
 * signal that carries both values. committedValue holds the last offset set or sent, which lets
 * the editor tell a new value from a repeated end of editing. The setters emit nothing, so a host
 * can fill in the values without getting them back.
 */
#include "ui/sidebar/TimeControlFrameOffsetOverrideWidget.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TimeControlFrameOffsetOverrideWidget::TimeControlFrameOffsetOverrideWidget(QWidget* parent)
    : QWidget(parent)
{
    offsetSpin = new QSpinBox(this);
    offsetSpin->setRange(-offsetLimit, offsetLimit);
    offsetSpin->setFixedWidth(82);
    offsetSpin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    offsetSpin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    resetButton = new QPushButton(tr("Reset"), this);
    resetButton->setFixedWidth(54);
    enabledCheck = new QCheckBox(tr("Enabled"), this);

    auto* valueRow = new QHBoxLayout;
    valueRow->setContentsMargins(0, 0, 0, 0);
    valueRow->addStretch();
    valueRow->addWidget(offsetSpin);
    valueRow->addWidget(resetButton);
    auto* enabledRow = new QHBoxLayout;
    enabledRow->setContentsMargins(0, 0, 0, 0);
    enabledRow->addWidget(enabledCheck);
    enabledRow->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 6, 20, 20);
    layout->setSpacing(2);
    layout->addLayout(valueRow);
    layout->addLayout(enabledRow);

    // A spin box finishes editing on Return and again when it loses the
    // focus (the pop-up closing): the second one only counts with a new value.
    connect(offsetSpin, &QSpinBox::editingFinished, this, [this] {
        // Return on 5 emits while the field has the focus; losing the focus afterwards with 5
        // still there is silent. Typing 7 and leaving the field emits, since 7 differs from 5.
        if (offsetSpin->hasFocus() || offsetSpin->value() != committedValue)
            OnValueEdited();
    });
    // clicked, unlike toggled, is not emitted by setChecked, which keeps SetOverrideEnabled and
    // Reset from emitting through here.
    connect(enabledCheck, &QCheckBox::clicked, this, &TimeControlFrameOffsetOverrideWidget::OnValueEdited);
    connect(resetButton, &QPushButton::clicked, this, &TimeControlFrameOffsetOverrideWidget::Reset);
}

void TimeControlFrameOffsetOverrideWidget::SetValue(int offset)
{
    offsetSpin->setValue(offset);
    // Read back after clamping: for 2000000 the field holds 999999, and remembering the raw number
    // would make the next loss of focus look like an edit.
    committedValue = offsetSpin->value();
}

void TimeControlFrameOffsetOverrideWidget::SetOverrideEnabled(bool enabled)
{
    enabledCheck->setChecked(enabled);
}

void TimeControlFrameOffsetOverrideWidget::OnValueEdited()
{
    committedValue = offsetSpin->value();
    emit ValueChanged(offsetSpin->value(), enabledCheck->isChecked());
}

void TimeControlFrameOffsetOverrideWidget::Reset()
{
    // Already off and at zero, so there is no change to report.
    if (!enabledCheck->isChecked() && offsetSpin->value() == 0)
        return;
    enabledCheck->setChecked(false);
    offsetSpin->setValue(0);
    committedValue = 0;
    emit ValueChanged(0, false);
}

void TimeControlFrameOffsetOverrideWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    offsetSpin->selectAll();
    offsetSpin->setFocus(Qt::OtherFocusReason);
}
