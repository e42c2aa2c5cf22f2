#pragma once

#include <QWidget>

class QCheckBox;
class QPushButton;
class QSpinBox;

// Editor of a timeline's time-code frame offset override: an offset value,
// "Enabled" and "Reset". It never touches a timeline: its host sets the
// values before showing it and applies ValueChanged, which each committed
// edit emits once. Showing it selects the value for typing.
//
// GUI thread only.
class TimeControlFrameOffsetOverrideWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int offsetLimit = 999999;

    explicit TimeControlFrameOffsetOverrideWidget(QWidget* parent = nullptr);

    // Neither emits.
    void SetValue(int offset); // clamped to +-offsetLimit
    void SetOverrideEnabled(bool enabled);

    QSpinBox* GetOffsetSpin() const { return offsetSpin; }
    QPushButton* GetResetButton() const { return resetButton; }
    QCheckBox* GetEnabledCheck() const { return enabledCheck; }

signals:
    void ValueChanged(int frameOffset, bool enabled);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnValueEdited();
    void Reset();

    QSpinBox* offsetSpin = nullptr;
    QPushButton* resetButton = nullptr;
    QCheckBox* enabledCheck = nullptr;
    int committedValue = 0; // last value set or emitted
};
