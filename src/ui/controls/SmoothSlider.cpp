#include "ui/controls/SmoothSlider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

#include <cmath>

SmoothSlider::SmoothSlider(QWidget* parent)
    : QSlider(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

int SmoothSlider::Inverted(int value) const
{
    // Mirrored within the range (the same as max - value for a range from 0).
    return invertedAppearance() ? minimum() + maximum() - value : value;
}

int SmoothSlider::ValueAt(double x) const
{
    if (width() <= 0)
        return value();
    const double span = maximum() - minimum();
    const double value = std::round(minimum() + x * span / static_cast<float>(width()));
    return Inverted(static_cast<int>(value));
}

void SmoothSlider::ApplyPointerValue(int value)
{
    if (value == this->value() || value < minimum() || value > maximum())
        return;
    setValue(value);
    emit SliderPositionChanged();
}

void SmoothSlider::mousePressEvent(QMouseEvent* event)
{
    if (!testAttribute(Qt::WA_UnderMouse)) {
        // A press outside the slider (it only gets one as a window of its own).
        if (!parentWidget())
            hide();
        event->accept();
        return;
    }

    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    if (event->button() != Qt::LeftButton)
        return;
    if (handle.contains(event->position().toPoint()))
        return; // dragging the handle is the move handler's work

    const double x = event->position().x();
    const int w = width();
    const int zone = static_cast<int>(static_cast<float>(w) * 0.005f);
    const int p = static_cast<int>(x);
    int value;
    if (p < zone)
        value = Inverted(minimum());
    else if (p > w - zone)
        value = Inverted(maximum());
    else
        value = ValueAt(x);
    ApplyPointerValue(value);
}

void SmoothSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() != Qt::LeftButton)
        return;
    ApplyPointerValue(ValueAt(event->position().x()));
}

void SmoothSlider::mouseReleaseEvent(QMouseEvent*)
{
    clearFocus();
}

void SmoothSlider::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        hide();
    else
        event->ignore(); // passed on to the parent; arrow keys never move it
}
