#pragma once

#include <QWidget>

class QCheckBox;
class QDoubleSpinBox;

// The loop-options panel: the loop delay's length (0.1 to 10 s), whether it
// is on, and whether the viewer shows an empty frame while it runs. Shows the
// stored settings each time it opens; the hold flag is stored here, delay and
// enabled go out as signals (the playback options store them).
//
// GUI thread only.
class LoopOptionsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit LoopOptionsWidget(QWidget* parent = nullptr);

    QDoubleSpinBox* DelaySpinBox() const { return delaySpinBox; }
    QCheckBox* EnabledCheckBox() const { return enabledCheckBox; }
    QCheckBox* HoldCheckBox() const { return holdCheckBox; }

signals:
    void DelayChanged(float delay);
    void DelayEnabledChanged(bool enabled);

public slots:
    void SetLoopDelayHoldEmptyFrame(bool hold);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CreateWidgets();
    void CreateLayout();
    void CreateConnections();

    QDoubleSpinBox* delaySpinBox = nullptr;
    QCheckBox* enabledCheckBox = nullptr;
    QCheckBox* holdCheckBox = nullptr;
};
