#pragma once

#include <QRect>
#include <QWidget>

// The wedge-shaped volume slider with the percentage written in its corner.
// A left press jumps to the pointer and a left drag follows it (99 to 101
// snap to 100). Volumes are whole percent within [minimum, maximum].
//
// GUI thread only.
class VolumeSlider : public QWidget
{
    Q_OBJECT

public:
    // large: the pop-up variant (130 × 30, 8 pt text), else 80 × 22, 7 pt.
    explicit VolumeSlider(bool large, QWidget* parent = nullptr);

    int GetVolume() const { return volume; }
    // Clamped to the range; a change repaints and emits VolumeChanged.
    void SetVolume(int value);
    // At least 1; a volume above it comes down (and signals).
    void SetMaximum(int value);
    // Shows 0 while muted, else the stored volume setting; emits nothing.
    void SetMuted(bool muted);

signals:
    void VolumeChanged(int volume);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void SetFromPointer(double x);
    void NotifyChange();

    int volume = 100;
    int minimum = 0;
    int maximum = 150;
    QRect textRect;
    int fontSize = 7;
};
