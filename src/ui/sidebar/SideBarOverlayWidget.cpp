/*
 * Tints its whole area with white at alpha 50 of 255, painting nothing without a parent.
 */
#include "ui/sidebar/SideBarOverlayWidget.h"

#include <QPainter>

SideBarOverlayWidget::SideBarOverlayWidget(QWidget* parent)
    : QWidget(parent)
{
}

void SideBarOverlayWidget::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    if (!parentWidget())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), QColor(255, 255, 255, 50));
}
