/*
 * Changes of image, colours, checked state or size go through UpdateIcon, which rebuilds the
 * cached icon and its rectangle and schedules a repaint; paintEvent only draws from that cache.
 * Mouse presses and releases just emit signals and leave the look alone. The hover flag is passed
 * in and not stored, so a rebuild from a setter or a resize gives the unhovered look.
 */
#include "ui/controls/FlatButton.h"

#include "ui/controls/StateIcon.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

FlatButton::FlatButton(QWidget* parent)
    : QWidget(parent)
{
    defaultFillColor = palette().brush(QPalette::Current, backgroundRole()).color();
    fillColor = defaultFillColor;
    setFixedSize(30, 30);
}

FlatButton* FlatButton::Create(const QImage& image, QSize size, int margin, const QString& toolTip)
{
    auto* button = new FlatButton();
    button->setFixedSize(size);
    button->image = image;
    button->margin = margin;
    // Comes after the size and margin are set, because the icon rectangle is computed from both.
    button->UpdateIcon(false);
    button->setToolTip(toolTip);
    return button;
}

void FlatButton::SetColors(const QColor& fill, const QColor& tint)
{
    fillColor = fill.isValid() ? fill : defaultFillColor;
    tintColor = tint;
    UpdateIcon(false);
}

void FlatButton::SetImage(const QImage& newImage, int newMargin)
{
    image = newImage;
    margin = newMargin;
    UpdateIcon(false);
}

void FlatButton::SetChecked(bool value)
{
    if (value == checked)
        return;
    checked = value;
    UpdateIcon(false);
}

void FlatButton::UpdateIcon(bool hovered)
{
    QPixmap pixmap;
    if (!image.isNull()) {
        pixmap = QPixmap::fromImage(image);
        if (tintColor.isValid() || hovered || checked)
            pixmap = TintedPixmap(pixmap, tintColor.isValid() ? tintColor : iconHighlightColor);
    }
    icon = pixmap.isNull() ? QIcon() : QIcon(pixmap);
    // Both corners are inclusive, hence the extra 1: at width 30 and margin 5 the icon spans
    // columns 5 to 24, which is 20 pixels.
    iconRect = QRect(QPoint(margin, margin), QPoint(width() - 1 - margin, height() - 1 - margin));
    update();
}

void FlatButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit pressed();
    else if (event->button() == Qt::RightButton)
        emit rightPressed();
}

void FlatButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt keeps sending mouse events to the pressed widget, so a release may lie outside it; that
    // one emits released without clicked.
    const bool inside = rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        emit released();
        if (inside)
            emit clicked();
    } else if (event->button() == Qt::RightButton) {
        emit rightReleased();
        if (inside)
            emit rightClicked();
    }
}

void FlatButton::enterEvent(QEnterEvent*)
{
    if (hoverEnabled && isEnabled())
        UpdateIcon(true);
}

void FlatButton::leaveEvent(QEvent*)
{
    if (hoverEnabled && isEnabled())
        UpdateIcon(false);
}

void FlatButton::resizeEvent(QResizeEvent*)
{
    UpdateIcon(false);
}

void FlatButton::showEvent(QShowEvent*)
{
    // The cursor is asked directly, as the button may appear under a pointer that is not moving.
    UpdateIcon(rect().contains(mapFromGlobal(QCursor::pos())));
}

void FlatButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (icon.isNull() || !iconRect.isValid())
        painter.fillRect(iconRect, fillColor);
    else
        icon.paint(&painter, iconRect, Qt::AlignCenter, QIcon::Normal, QIcon::Off);
}
