#pragma once

#include <QSlider>

// A slider that jumps straight to the pressed position instead of paging and
// follows the pointer while the left button is held. Presses within
// width × 0.005 pixels of either end snap to the range's ends; a drag past an
// end keeps the last value in range. Arrow keys do nothing; Escape hides it,
// and used as a window of its own it also hides on a press outside it.
// The position formula uses the horizontal pointer position and the width
// whatever the orientation.
//
// GUI thread only.
class SmoothSlider : public QSlider
{
    Q_OBJECT

public:
    explicit SmoothSlider(QWidget* parent = nullptr);

signals:
    // After each value change made by a mouse press or drag.
    void SliderPositionChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The value at horizontal position x, without end zones, rounded half
    // away from zero and mirrored for an inverted appearance.
    int ValueAt(double x) const;
    int Inverted(int value) const;
    // Sets value and signals when it differs and lies in range.
    void ApplyPointerValue(int value);
};
