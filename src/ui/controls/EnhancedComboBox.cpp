/*
 * Sets the row delegate once at construction; each opening then moves the view's current index and
 * selection to the combo's current row before the base class shows the pop-up.
 */
#include "ui/controls/EnhancedComboBox.h"

#include "ui/controls/SeparatorDelegate.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

EnhancedComboBox::EnhancedComboBox(QWidget* parent)
    : QComboBox(parent)
{
    setItemDelegate(new SeparatorDelegate(this));
}

void EnhancedComboBox::showPopup()
{
    QAbstractItemView* itemView = view();
    if (itemView && model()) {
        // With no current row, currentIndex() is -1 and this index is invalid.
        const QModelIndex current = model()->index(currentIndex(), modelColumn(), rootModelIndex());
        itemView->setCurrentIndex(current);
        if (QItemSelectionModel* selection = itemView->selectionModel())
            selection->select(current, QItemSelectionModel::ClearAndSelect);
    }
    QComboBox::showPopup();
}
