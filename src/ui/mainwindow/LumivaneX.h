#pragma once

#include "ui/mainwindow/LumivaneBase.h"

// The main window of the program. The constructor initialises the window and
// schedules its showing with a zero-delay timer, so nothing is shown before
// the event loop runs (a launch that hands its arguments to a running
// instance never runs it). The constructor reports nothing to its caller.
//
// GUI thread only.
class LumivaneX : public LumivaneBase
{
    Q_OBJECT

public:
    explicit LumivaneX(const QStringList& paths, QWidget* parent = nullptr);
    ~LumivaneX() override;

private:
    void Initialize();
};
