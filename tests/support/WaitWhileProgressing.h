#pragma once

#include <QElapsedTimer>
#include <QTest>

namespace testsupport {

// Waits (running the event loop) until done() holds. A slow machine is given
// time as long as progress() keeps changing: it gives up only after idleMs
// without progress, or after totalMs in all. False when done() never held.
template <typename Done, typename Progress>
bool WaitWhileProgressing(Done done, Progress progress, int idleMs, int totalMs)
{
    QElapsedTimer total, idle;
    total.start();
    idle.start();
    auto last = progress();
    while (!done()) {
        if (idle.elapsed() > idleMs || total.elapsed() > totalMs)
            return false;
        // Events, then a pause: done() and progress() may take locks the
        // awaited work needs (an audio server's), so they are not polled
        // in a busy loop.
        QTest::qWait(10);
        const auto now = progress();
        if (now != last) {
            last = now;
            idle.restart();
        }
    }
    return true;
}
} // namespace testsupport
