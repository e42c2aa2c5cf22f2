// Parse requests of the engine manager. A large import asks for thousands of
// parses at once; one thread each would start them all together. Instead
// about one parse task per core runs at a time and the others start in
// request order as slots free up, so every request still reports (a
// timeline deleted while it waited has nobody to report to). GUI thread only.

#include "engine/AvManager.h"

#include "engine/AvWorkerTask.h"

#include <QThread>

#include <algorithm>

int AvManager::RunningParseCount() const
{
    return int(std::count_if(workers.begin(), workers.end(), [](const AvWorkerEntry* entry) {
        return entry->Type() == AvWorkerTask::ParseSource;
    }));
}

void AvManager::StartQueuedParses()
{
    // No task starts while the engine shuts down.
    if (shutdownDepth > 0)
        return;
    const int maxRunning = std::max(1, QThread::idealThreadCount());
    int running = RunningParseCount();
    while (running < maxRunning && !queuedParses.isEmpty()) {
        Timeline* timeline = queuedParses.takeFirst();
        if (!timeline)
            continue;
        StartTask(AvWorkerTask::ParseSource, timeline);
        ++running;
    }
}
