// Letting the workers catch up with the decode tracks: an edit of the
// primary timeline gives the timeline new decode-track copies at once, while
// its workers take them only when they next handle their events, and ended
// workers keep theirs until their thread finishes. Until then a worker may
// still read clips (and their Sources) the model no longer reaches.

#include "engine/AvManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

void AvManager::SettleDecodeTracks()
{
    QElapsedTimer timer;
    timer.start();
    while ((trackUpdatePending || audioTrackUpdating || videoTrackUpdating
            || !finishingWorkers.isEmpty())
           && timer.elapsed() < settleLimitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}
