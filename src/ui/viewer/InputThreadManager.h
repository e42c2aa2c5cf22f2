#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class InputWorker;
class QThread;
class QWidget;

// Owns the input polling thread of a viewer: one fresh thread and worker per
// stroke drawn with the mouse, started at the press and stopped at the
// release. Samples arrive as queued signals and are mapped into the viewer's
// coordinates here, on the GUI thread; samples of a worker that was stopped
// are dropped, so a quick next press never receives the last stroke's late
// points.
//
// Lives on the GUI thread. The thread and worker are deleted after the thread
// has finished (never while it runs), also when Stop gave up waiting.
class InputThreadManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int stopTimeoutMs = 250;

    explicit InputThreadManager(QObject* parent = nullptr);
    ~InputThreadManager() override;

    // Nothing while running.
    void Start(QWidget* viewer);
    // Asks the worker to end and waits at most stopTimeoutMs for its thread.
    void Stop();
    bool IsRunning() const { return running; }

    // The current start's thread and worker (null when idle).
    QThread* GetThread() const { return thread; }
    InputWorker* GetWorker() const { return worker; }

public slots:
    void OnMousePositionChanged(QPoint globalPosition);

signals:
    void RunInputWorker();
    void ShutdownInputWorker();
    // A sample in the viewer's coordinates (it may lie outside the viewer).
    void MousePositionChanged(QPoint p);

private:
    QThread* thread = nullptr;
    InputWorker* worker = nullptr;
    QPointer<QWidget> viewer;
    bool running = false;
    quint64 startCount = 0; // numbers the starts; a sample of an older one is dropped
};
