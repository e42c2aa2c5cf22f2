#pragma once

#include <QStyledItemDelegate>

// Draws the separator rows of a combo box (rows whose
// Qt::AccessibleDescriptionRole text is "separator", as
// QComboBox::insertSeparator stores them) as one 1-pixel line in the text
// colour, 6 pixels high; other rows as usual.
class SeparatorDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
