#include "ui/controls/CustomMenu.h"

CustomMenu::CustomMenu(QWidget* parent)
    : QMenu(parent)
{
}

CustomMenu::CustomMenu(const QString& title, QWidget* parent)
    : QMenu(title, parent)
{
}

void CustomMenu::tabletEvent(QTabletEvent* event)
{
    // The plain widget handling ignores it.
    QWidget::tabletEvent(event);
}
