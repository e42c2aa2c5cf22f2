#include "engine/AvWorkerEntry.h"

#include "engine/AvWorker.h"
#include "engine/AvWorkerTask.h"

#include <QThread>

AvWorkerEntry::AvWorkerEntry(QThread* t, AvWorker* w, AvWorkerTask* k)
    : thread(t)
    , worker(w)
    , task(k)
{
}

AvWorkerEntry::~AvWorkerEntry()
{
    // The manager destroys an entry once its thread reported finished; the
    // thread may still be leaving its run function, which the wait covers.
    // With no event loop left to run on, the worker goes at once: a deferred
    // delete posted to a finished thread would never run.
    if (thread && !thread->wait(QDeadlineTimer(5000))) {
        // Still running (not expected): both go when it ends.
        if (worker)
            QObject::connect(thread, &QThread::finished, worker, &QObject::deleteLater);
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        QObject::connect(thread, &QThread::finished, [t = task] { delete t; });
        return;
    }
    delete task;
    delete worker;
    if (thread)
        thread->deleteLater();
}

int AvWorkerEntry::Id() const
{
    return worker ? worker->GetId() : -1;
}

int AvWorkerEntry::Type() const
{
    return task ? task->type : 0;
}
