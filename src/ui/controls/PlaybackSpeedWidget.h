#pragma once

#include <QWidget>

class QDoubleSpinBox;
class QLabel;
class QPushButton;

// The custom-speed panel: a speed entered as a multiplier of normal speed or
// as frames per second (the unit button switches; the choice persists in
// setPlaybackMultiplierAsFps), with the other unit shown as the result.
//
// Return applies what was typed; so does leaving the panel (it hides with
// its pop-up), except after Escape, which applies nothing. A value below the
// minimum or an empty field goes back to the previous value.
//
// GUI thread only.
class PlaybackSpeedWidget : public QWidget
{
    Q_OBJECT

public:
    explicit PlaybackSpeedWidget(QWidget* parent = nullptr);

    // Stores the multiplier; the display follows at the next show.
    void SetValue(double multiplier);
    double GetValue() const { return multiplier; }
    // A rate of 0 or less (none known) is taken as 24.
    void SetFrameRate(bool mixed, double rate);
    // Applies a typed value not applied yet (nothing after Escape).
    void CommitPendingEdit();

    QDoubleSpinBox* SpinBox() const { return spinBox; }
    QPushButton* UnitButton() const { return unitButton; }
    QLabel* CaptionLabel() const { return captionLabel; }
    QLabel* ValueLabel() const { return valueLabel; }

signals:
    void ValueChanged(double multiplier);

public slots:
    void UpdateRange();
    void UpdateValueDisplay();
    void UpdateLabels();
    void OnEditingFinished();
    void ToggleMultiplierAsFps();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateWidgets();
    void CreateLayout();
    void CreateConnections();

    QDoubleSpinBox* spinBox = nullptr;
    QPushButton* unitButton = nullptr;
    QLabel* captionLabel = nullptr;
    QLabel* valueLabel = nullptr;
    double multiplier = 1.0;
    double frameRate = 24.0;
    double resultingRate = 24.0;
    bool mixedRates = false;
    double shownValue = 0.0;     // what UpdateValueDisplay put in the spin box
    bool escapePressed = false;  // since the last show: nothing is applied
};
