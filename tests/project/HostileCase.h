#pragma once

// One row of the table of hostile project files and requests: a case runs
// against the real engine and client API (ApiFixture) and checks its own
// outcome with QVERIFY/QCOMPARE; the table runs each one under the thread
// watchdog, so a hang ends the run with the case's name instead of a timeout.

#include <QMetaType>

namespace hostile {

struct HostileCase
{
    const char* name = "";
    // The case's body; failures are reported through Qt Test's macros.
    void (*run)() = nullptr;
    // The watchdog's bound for the whole case, in seconds.
    int seconds = 60;
};

} // namespace hostile

Q_DECLARE_METATYPE(hostile::HostileCase)
