#include "ui/mainwindow/LumivaneX.h"

#include "app/Settings.h"
#include "ui/mainwindow/MonitorPanel.h"

#include <QKeyEvent>

// Without a stored geometry (a first launch) the window opens at 1280 x 720
// rather than at the strips' small size hint; the first show restores a
// stored geometry over it.
LumivaneX::LumivaneX(const QStringList& paths, QWidget* parent) : LumivaneBase(paths, parent)
{
    resize(1280, 720);
    Initialize();
}

LumivaneX::~LumivaneX() = default;

// The docks and the "Side Bar" and "Notes" actions join with the side bar
// and the notes panel; the setting is kept meanwhile.
void LumivaneX::SetSideBarVisible(bool visible) { settings::sideBarVisible = visible; }
void LumivaneX::SetNotesSideBarVisible(bool visible) { settings::notesVisible = visible; }

void LumivaneX::ApplicationEscape()
{
    LumivaneBase::ApplicationEscape();
    monitorPanel->SetEyedropperEnabled(false);
}

void LumivaneX::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Control)
        monitorPanel->SetControlKeyPressed(true);
    QWidget::keyPressEvent(event);
}

void LumivaneX::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Control)
        monitorPanel->SetControlKeyPressed(false);
    QWidget::keyReleaseEvent(event);
}
