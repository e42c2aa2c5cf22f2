#pragma once

#include <QMenu>

// The menu class of every main-window menu and sub-menu. Tablet input over
// it is left unaccepted, so Qt delivers it as synthesised mouse events.
//
// GUI thread only.
class CustomMenu : public QMenu
{
    Q_OBJECT

public:
    explicit CustomMenu(QWidget* parent = nullptr);
    CustomMenu(const QString& title, QWidget* parent = nullptr);

protected:
    void tabletEvent(QTabletEvent* event) override;
};
