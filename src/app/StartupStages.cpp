/*
 * Prints a line the first time a name is marked, with one lock covering both the name set and the
 * output.
 */
#include "app/StartupStages.h"

#include <QDateTime>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

namespace startupstages {

bool Enabled()
{
    static const bool enabled = std::getenv("LMVS2_STARTUP_STAGES") != nullptr;
    return enabled;
}

void Mark(const char* name)
{
    if (!Enabled() || !name)
        return;
    // Read before locking, so time spent waiting for another thread is not added to the mark.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    static std::mutex mutex;
    static std::set<std::string> written; // guarded by mutex
    std::lock_guard lock(mutex);
    if (!written.insert(name).second)
        return;
    std::fprintf(stderr, "lmv-stage %s %lld\n", name, static_cast<long long>(now));
    std::fflush(stderr);
}

} // namespace startupstages
