/*
 * Alternates between handling its thread's queued events and emitting the cursor position, until a
 * Shutdown delivered by that event handling clears the running flag.
 */
#include "ui/viewer/InputWorker.h"

#include <QCoreApplication>
#include <QCursor>
#include <QThread>

InputWorker::InputWorker(QObject* parent)
    : QObject(parent)
{
}

void InputWorker::Run()
{
    running = true;
    while (running) {
        // The queued Shutdown arrives here.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!running)
            break;
        emit MousePositionChanged(QCursor::pos());
        QThread::msleep(sampleIntervalMs);
    }
}

void InputWorker::Shutdown()
{
    running = false;
    // Also ends the thread's own event loop once Run has returned, so the thread can finish.
    QThread::currentThread()->exit(0);
}
