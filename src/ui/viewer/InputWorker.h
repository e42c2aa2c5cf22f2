#pragma once

#include <QObject>
#include <QPoint>

#include <atomic>

// Samples the global cursor position about once per millisecond on the input
// polling thread while a stroke is drawn with the mouse. It touches no
// widget: the samples are global positions, mapped into the viewer on the
// GUI thread by InputThreadManager.
//
// Lives on the polling thread (moved there by InputThreadManager).
class InputWorker : public QObject
{
    Q_OBJECT

public:
    static constexpr int sampleIntervalMs = 1;

    explicit InputWorker(QObject* parent = nullptr);

    bool IsRunning() const { return running; }

public slots:
    // The sampling loop; returns after Shutdown.
    void Run();
    // Ends the loop and the thread's event loop.
    void Shutdown();

signals:
    void MousePositionChanged(QPoint globalPosition);

private:
    // Written by Run and Shutdown on the polling thread; read by tests from
    // the GUI thread.
    std::atomic<bool> running{false};
};
