/*
 * Edits one stored multiplier through a spin box that shows it either as a multiplier or as frames
 * per second. The owner stores the speed and frame rate before the panel shows; the show event
 * then sets range, value and labels in that order. A finished edit is converted to a multiplier,
 * redrawn and announced with ValueChanged.
 */
#include "ui/controls/PlaybackSpeedWidget.h"

#include "app/Settings.h"
#include "engine/PlaybackTypes.h"

#include <QBoxLayout>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

PlaybackSpeedWidget::PlaybackSpeedWidget(QWidget* parent)
    : QWidget(parent)
{
    setMinimumWidth(200);
    CreateWidgets();
    CreateLayout();
    CreateConnections();
}

void PlaybackSpeedWidget::CreateWidgets()
{
    spinBox = new QDoubleSpinBox(this);
    spinBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    spinBox->setAlignment(Qt::AlignRight);
    UpdateRange();
    unitButton = new QPushButton(this);
    unitButton->setFlat(true);
    // A click on the button must not take the focus from the spin box, which would end the edit
    // with editingFinished.
    unitButton->setFocusPolicy(Qt::NoFocus);
    unitButton->setStyleSheet(
        QStringLiteral("QPushButton:hover{color: palette(highlight);} QPushButton:pressed{border: none;}"));
    captionLabel = new QLabel(this);
    valueLabel = new QLabel(this);
}

void PlaybackSpeedWidget::CreateLayout()
{
    auto* entryRow = new QHBoxLayout();
    entryRow->setContentsMargins(0, 0, 0, 0);
    entryRow->addStretch();
    entryRow->addWidget(unitButton);
    entryRow->addWidget(spinBox);
    entryRow->addStretch();

    auto* resultRow = new QHBoxLayout();
    resultRow->setContentsMargins(0, 0, 0, 0);
    resultRow->addStretch();
    resultRow->addWidget(captionLabel);
    resultRow->addWidget(valueLabel);
    resultRow->addStretch();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 6, 20, 20);
    column->addLayout(entryRow);
    column->addLayout(resultRow);
}

void PlaybackSpeedWidget::CreateConnections()
{
    connect(spinBox, &QDoubleSpinBox::editingFinished, this, &PlaybackSpeedWidget::OnEditingFinished);
    connect(unitButton, &QPushButton::clicked, this, &PlaybackSpeedWidget::ToggleMultiplierAsFps);
}

void PlaybackSpeedWidget::SetValue(double value)
{
    multiplier = value;
}

void PlaybackSpeedWidget::SetFrameRate(bool mixed, double rate)
{
    mixedRates = mixed;
    frameRate = rate > 0.0 ? rate : 24.0;
}

// Has to run before UpdateValueDisplay: setValue clamps to the current range, so a value in frames
// per second must not meet a range still given in multipliers.
void PlaybackSpeedWidget::UpdateRange()
{
    if (settings::setPlaybackMultiplierAsFps) {
        spinBox->setRange(minPlaybackSpeed * frameRate, maxPlaybackSpeed * frameRate);
        spinBox->setSingleStep(1.0);
    } else {
        spinBox->setRange(minPlaybackSpeed, maxPlaybackSpeed);
        spinBox->setSingleStep(0.1);
    }
    spinBox->setFocus(Qt::OtherFocusReason);
}

void PlaybackSpeedWidget::UpdateValueDisplay()
{
    resultingRate = frameRate * multiplier;
    if (settings::setPlaybackMultiplierAsFps) {
        valueLabel->setText(QStringLiteral("%1x").arg(multiplier, 0, 'f', 2));
        spinBox->setValue(resultingRate);
    } else {
        valueLabel->setText(QString::number(resultingRate, 'f', 2));
        spinBox->setValue(multiplier);
    }
    // Read back because the spin box rounds to its two decimals: 0.333 shows as 0.33, and a
    // comparison with 0.333 would look like an edit.
    shownValue = spinBox->value();
}

void PlaybackSpeedWidget::UpdateLabels()
{
    QString unit;
    QString caption;
    if (settings::setPlaybackMultiplierAsFps) {
        unit = mixedRates ? QStringLiteral("FPS (timeline start)") : QStringLiteral("FPS");
        caption = QStringLiteral("Resulting multiplier:");
    } else {
        unit = QStringLiteral("Multiplier");
        caption = mixedRates ? QStringLiteral("FPS (timeline start):") : QStringLiteral("Resulting fps:");
    }
    unitButton->setText(QStringLiteral("%1").arg(unit));
    captionLabel->setText(QStringLiteral("%1").arg(caption));
}

void PlaybackSpeedWidget::OnEditingFinished()
{
    // The spin box also reports editingFinished when it loses focus, so this can run after Escape.
    if (escapePressed) {
        UpdateValueDisplay(); // Escape: the typed text is dropped
        return;
    }
    double value = spinBox->value();
    // An entry of 12 at 24 frames per second gives 0.5. SetFrameRate keeps the divisor above 0.
    if (settings::setPlaybackMultiplierAsFps)
        value /= frameRate;
    multiplier = value;
    UpdateValueDisplay();
    emit ValueChanged(multiplier);
}

// Shows the last applied multiplier in the other unit; the multiplier itself does not change, so
// ValueChanged is not sent.
void PlaybackSpeedWidget::ToggleMultiplierAsFps()
{
    const QSignalBlocker blocker(spinBox);
    settings::setPlaybackMultiplierAsFps = !settings::setPlaybackMultiplierAsFps;
    UpdateRange();
    UpdateValueDisplay();
    UpdateLabels();
    spinBox->selectAll();
}

// On a close, both the owner's Finished handler and the hide event end up here. The second call
// applies nothing, since the first brought shownValue up to date.
void PlaybackSpeedWidget::CommitPendingEdit()
{
    if (escapePressed)
        return;
    spinBox->interpretText(); // an unacceptable text keeps the previous value
    if (spinBox->value() != shownValue)
        OnEditingFinished();
}

void PlaybackSpeedWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Cleared at each show, as an Escape counts only for the showing in which it was pressed.
    escapePressed = false;
    UpdateRange();
    UpdateValueDisplay();
    UpdateLabels();
    spinBox->selectAll();
}

void PlaybackSpeedWidget::hideEvent(QHideEvent* event)
{
    // Leaving the panel applies what was typed (no focus-out reaches the
    // field when its pop-up closes).
    CommitPendingEdit();
    QWidget::hideEvent(event);
}

void PlaybackSpeedWidget::keyPressEvent(QKeyEvent* event)
{
    // The flag is set before the pop-up gets the key and closes, so the commit calls that follow
    // find it.
    if (event->key() == Qt::Key_Escape)
        escapePressed = true;
    event->ignore(); // on to the pop-up, which closes on Escape
}
