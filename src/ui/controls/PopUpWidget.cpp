#include "ui/controls/PopUpWidget.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

PopUpWidget::PopUpWidget(QWidget* parent)
    : QWidget(parent)
{
    setWindowFlags(Qt::Popup);
    setFocusPolicy(Qt::NoFocus);
    guardTimer.setSingleShot(true);
    guardTimer.setInterval(guardIntervalMs);
}

void PopUpWidget::AddWidget(QWidget* widget)
{
    widget->setParent(this);
    // A content widget may come explicitly hidden (kept out of sight by its
    // earlier parent until the pop-up adopts it): it shows with the pop-up.
    widget->setVisible(true);
    contents.append(widget);
}

void PopUpWidget::RebuildLayout()
{
    // A layout set on a widget cannot be replaced: delete the old one first
    // (its items go with it; the content widgets stay children of the pop-up).
    delete layout();
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : std::as_const(contents))
        box->addWidget(widget);
    resize(sizeHint());
}

bool PopUpWidget::IsReopenAllowed() const
{
    return !guardTimer.isActive();
}

void PopUpWidget::mousePressEvent(QMouseEvent* event)
{
    if (guardTimer.isActive())
        return; // swallowed: the pop-up stays open
    // For a pop-up window the base closes it on a press outside its rectangle.
    QWidget::mousePressEvent(event);
}

void PopUpWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    guardTimer.start();
}

void PopUpWidget::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    emit Finished();
    guardTimer.start();
}

void PopUpWidget::tabletEvent(QTabletEvent* event)
{
    QWidget::tabletEvent(event);
}
