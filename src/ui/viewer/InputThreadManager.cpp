#include "ui/viewer/InputThreadManager.h"

#include "ui/viewer/InputWorker.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QWidget>

InputThreadManager::InputThreadManager(QObject* parent)
    : QObject(parent)
{
}

InputThreadManager::~InputThreadManager()
{
    Stop();
}

void InputThreadManager::Start(QWidget* viewerWidget)
{
    if (running)
        return;
    viewer = viewerWidget;
    thread = new QThread();
    worker = new InputWorker();
    connect(this, &InputThreadManager::RunInputWorker, worker, &InputWorker::Run);
    connect(this, &InputThreadManager::ShutdownInputWorker, worker, &InputWorker::Shutdown);
    // Only this start's samples are heard: once it is stopped, samples still
    // queued for the GUI thread carry an old start number and are dropped.
    const quint64 start = ++startCount;
    connect(worker, &InputWorker::MousePositionChanged, this, [this, start](QPoint p) {
        if (start == startCount && running)
            OnMousePositionChanged(p);
    });
    // Both are deleted once the thread has finished, whether Stop saw it
    // finish or gave up waiting.
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    worker->moveToThread(thread);
    thread->start(QThread::TimeCriticalPriority);
    running = true;
    emit RunInputWorker();
}

void InputThreadManager::Stop()
{
    if (!thread)
        return;
    emit ShutdownInputWorker();
    disconnect(this, nullptr, worker, nullptr);
    thread->wait(QDeadlineTimer(stopTimeoutMs, Qt::CoarseTimer));
    thread = nullptr;
    worker = nullptr;
    running = false;
}

void InputThreadManager::OnMousePositionChanged(QPoint globalPosition)
{
    if (!viewer)
        return;
    emit MousePositionChanged(viewer->mapFromGlobal(globalPosition));
}
