/*
 * Draws a wedge-shaped volume bar with a percentage and lets the left mouse button set the value.
 * Pointer positions and SetVolume both limit the value, skip unchanged ones and pass real changes
 * to NotifyChange, which repaints and emits VolumeChanged. SetMuted stands apart: it changes what
 * is shown without emitting.
 */
#include "ui/controls/VolumeSlider.h"

#include "app/Settings.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

VolumeSlider::VolumeSlider(bool large, QWidget* parent)
    : QWidget(parent)
{
    if (large) {
        setFixedSize(130, 30);
        textRect = QRect(5, 2, 26, 14);
        fontSize = 8;
    } else {
        setFixedSize(80, 22);
        textRect = QRect(0, 0, 26, 14);
        fontSize = 7;
    }
}

void VolumeSlider::SetVolume(int value)
{
    // std::clamp is undefined when its lower bound exceeds its upper one, hence the std::max.
    value = std::clamp(value, minimum, std::max(minimum, maximum));
    if (value == volume)
        return;
    volume = value;
    NotifyChange();
}

void VolumeSlider::SetMaximum(int value)
{
    // At least 1, because paintEvent divides by the maximum.
    maximum = std::max(1, value);
    if (volume > maximum) {
        const int limited = std::max(minimum, maximum);
        if (limited != volume) {
            volume = limited;
            NotifyChange();
        }
    }
    update();
}

void VolumeSlider::SetMuted(bool muted)
{
    // Unmuting takes the level back from the settings, since the 0 shown while muted overwrites
    // the slider's own value.
    volume = muted ? 0 : settings::volume.load();
    update();
}

void VolumeSlider::NotifyChange()
{
    // Handlers may run in here and change the volume again, so callers store the new value first;
    // the signal then sends whatever the member holds afterwards.
    if (settings::hardwareRenderingEnabled)
        QCoreApplication::processEvents();
    update();
    emit VolumeChanged(volume);
}

void VolumeSlider::SetFromPointer(double x)
{
    const long px = std::lround(x); // half away from zero
    // With a width of 130 and a maximum of 200, pixel 66 gives 101.5, cut to 101, which the next
    // step snaps to 100. The limit comes after the snap, so drags beyond the edges and a maximum
    // below 100 stay in range.
    int value = static_cast<int>(static_cast<float>(maximum) / static_cast<float>(width()) * static_cast<float>(px));
    if (value >= 99 && value <= 101)
        value = 100;
    value = std::clamp(value, minimum, std::max(minimum, maximum));
    if (value == volume)
        return;
    volume = value;
    NotifyChange();
}

void VolumeSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        SetFromPointer(event->position().x());
}

void VolumeSlider::mouseMoveEvent(QMouseEvent* event)
{
    // The comparison is exact: holding a second button as well stops the drag from changing the
    // volume.
    if (event->buttons() == Qt::LeftButton)
        SetFromPointer(event->position().x());
}

void VolumeSlider::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::gray, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.fillRect(rect(), palette().brush(QPalette::Current, QPalette::Window));

    QPainterPath wedge;
    wedge.moveTo(0, h - 2);
    wedge.lineTo(w - 1, h - 2);
    wedge.lineTo(w - 1, 0);
    wedge.closeSubpath();

    // The wedge filled up to the volume, then its outline.
    const int filled = static_cast<int>(static_cast<float>(volume) / static_cast<float>(maximum) * static_cast<float>(w));
    // Volume 100 of 200 on a 130-pixel slider clips the fill at 65 pixels. The clip is widened
    // again before the outline is drawn, or the outline would be cut off there too.
    painter.setClipRect(QRect(0, 0, filled, h - 1));
    painter.fillPath(wedge, Qt::gray);
    painter.setClipRect(rect());
    painter.drawPath(wedge);

    QFont font = settings::fixedFont;
    font.setFixedPitch(true);
    font.setPointSize(fontSize);
    painter.setFont(font);
    painter.drawText(textRect, Qt::AlignRight, QStringLiteral("%1%").arg(volume));
}
