#include "ui/controls/ApplicationStyle.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

ApplicationStyle::ApplicationStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

// The outline sits between the text and the background, so that an empty box
// reads as a box without competing with the entry's text.
QColor ApplicationStyle::MenuBoxOutline(const QPalette& palette, QPalette::ColorGroup group)
{
    const QColor text = palette.color(group, QPalette::Text);
    const QColor window = palette.color(group, QPalette::Window);
    return QColor((text.red() * 5 + window.red() * 3) / 8, (text.green() * 5 + window.green() * 3) / 8,
                  (text.blue() * 5 + window.blue() * 3) / 8);
}

QColor ApplicationStyle::MenuTick(const QPalette& palette, QPalette::ColorGroup group)
{
    return palette.color(group, QPalette::Text);
}

QColor ApplicationStyle::MenuSeparator(const QPalette& palette)
{
    return palette.color(QPalette::Active, QPalette::Mid);
}

void ApplicationStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                     const QWidget* widget) const
{
    if (element == PE_IndicatorCheckBox && qobject_cast<const QMenu*>(widget)) {
        DrawMenuCheckBox(option, painter);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void ApplicationStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const
{
    if (element == CE_MenuItem) {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        // A separator with a text (a section title) keeps the style's look.
        if (item && item->menuItemType == QStyleOptionMenuItem::Separator && item->text.isEmpty()) {
            DrawMenuSeparator(option, painter);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

// Nothing is filled: the box shows the entry's own background (the menu's,
// or the highlight under the pointer). The outline is drawn without
// antialiasing, so it is one colour on whole pixels; only the tick is
// smoothed, and it stays inside the outline.
void ApplicationStyle::DrawMenuCheckBox(const QStyleOption* option, QPainter* painter)
{
    const QPalette::ColorGroup group = option->state & State_Enabled ? QPalette::Active : QPalette::Disabled;
    QRect box = option->rect;
    const int side = std::min(box.width(), box.height());
    box = QRect(box.x() + (box.width() - side) / 2, box.y() + (box.height() - side) / 2, side, side);
    if (side < 4)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(MenuBoxOutline(option->palette, group), 1));
    painter->drawRect(box.adjusted(0, 0, -1, -1));
    if (option->state & State_On) {
        const QRectF inner = QRectF(box).adjusted(3.0, 3.0, -3.0, -3.0);
        QPainterPath tick;
        tick.moveTo(inner.left(), inner.top() + inner.height() * 0.55);
        tick.lineTo(inner.left() + inner.width() * 0.38, inner.bottom() - inner.height() * 0.08);
        tick.lineTo(inner.right(), inner.top() + inner.height() * 0.1);
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setClipRect(box.adjusted(1, 1, -1, -1));
        painter->setPen(QPen(MenuTick(option->palette, group), std::max(1.5, side / 8.0), Qt::SolidLine,
                             Qt::RoundCap, Qt::RoundJoin));
        painter->drawPath(tick);
    }
    painter->restore();
}

// One pixel high, across the entry less a small margin at each end, at the
// entry's middle row.
void ApplicationStyle::DrawMenuSeparator(const QStyleOption* option, QPainter* painter)
{
    const QRect r = option->rect;
    const int margin = std::max(4, option->fontMetrics.height() / 3);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillRect(QRect(r.left() + margin, r.top() + r.height() / 2, std::max(0, r.width() - 2 * margin), 1),
                      MenuSeparator(option->palette));
    painter->restore();
}
