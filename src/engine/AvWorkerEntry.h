#pragma once

#include <cstdint>

class AvWorker;
class QThread;
struct AvWorkerTask;

// The engine manager's record of one worker: its thread, the worker object
// moved to that thread, the task it runs and what the manager remembers of
// it. GUI thread only.
//
// Destroying an entry deletes the task, the worker and the thread. The
// manager destroys it only after the thread has finished, so nothing runs on
// the worker any more; the thread object itself is deleted later.
struct AvWorkerEntry
{
    AvWorkerEntry(QThread* thread, AvWorker* worker, AvWorkerTask* task);
    ~AvWorkerEntry();
    AvWorkerEntry(const AvWorkerEntry&) = delete;
    AvWorkerEntry& operator=(const AvWorkerEntry&) = delete;

    int Id() const;
    int Type() const;

    QThread* thread = nullptr;  // no parent
    AvWorker* worker = nullptr; // lives on thread
    AvWorkerTask* task = nullptr; // owned
    bool audioPlaybackReady = false; // audio output: last ready state sent to it
    int64_t lastFrameStartTime = -1; // video decode: last picture handed out; -1 none
    int64_t lastFrameEndTime = -1;
};
