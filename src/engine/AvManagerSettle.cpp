// Letting the workers catch up with the decode tracks: an edit of the
// primary timeline gives the timeline new decode-track copies at once, while
// its workers take them only when they next handle their events, and ended
// workers keep theirs until their thread finishes. Until then a worker may
// still read clips (and their Sources) the model no longer reaches.

#include "engine/AvManager.h"

#include "app/Logger.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

void AvManager::SettleDecodeTracks()
{
    QElapsedTimer timer;
    timer.start();
    auto pending = [this] {
        return trackUpdatePending || audioTrackUpdating || videoTrackUpdating
               || !finishingWorkers.isEmpty();
    };
    // Workers answer through queued events: wait for them rather than spin;
    // the timer wakes the wait at the limit.
    QTimer limit;
    limit.setSingleShot(true);
    limit.start(settleLimitMs);
    while (pending() && timer.elapsed() < settleLimitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (pending())
        Logger::Warning(QStringLiteral("Decode workers did not take their new decode tracks within %1 ms")
                            .arg(settleLimitMs));
}
