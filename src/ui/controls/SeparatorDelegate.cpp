/*
 * Both overrides ask the same role test first, so a row painted as a line also gets the line's
 * height, and a row that fails the test goes to the base delegate.
 */
#include "ui/controls/SeparatorDelegate.h"

#include <QPainter>

namespace {

bool IsSeparator(const QModelIndex& index)
{
    return index.data(Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
}

} // namespace

void SeparatorDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!IsSeparator(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QRect& r = option.rect;
    // Halfway down the row: top 10 and bottom 15 give y = 12.
    const int y = (r.top() + r.bottom()) / 2;
    painter->save();
    painter->setPen(QPen(option.palette.color(QPalette::Current, QPalette::Text), 1));
    painter->drawLine(r.left(), y, r.right(), y);
    painter->restore();
}

QSize SeparatorDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (IsSeparator(index))
        return QSize(option.rect.width(), 6);
    return QStyledItemDelegate::sizeHint(option, index);
}
