#pragma once

#include "ui/mainwindow/LumivaneBase.h"

class QKeyEvent;

// The main window of the program. The constructor runs the base's start-up
// steps (Initialize) with this edition's overrides; the window shows itself
// once the event loop runs (a launch that hands its arguments to a running
// instance never runs it, and destroys the window unshown).
//
// GUI thread only.
class LumivaneX : public LumivaneBase
{
    Q_OBJECT

public:
    explicit LumivaneX(const QStringList& paths, QWidget* parent = nullptr);
    ~LumivaneX() override;

public slots:
    void SetSideBarVisible(bool visible) override;
    void SetNotesSideBarVisible(bool visible) override;
    void ApplicationEscape() override;

protected:
    // Control held over the window reaches the viewer (cursor, Ctrl-drag).
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};
