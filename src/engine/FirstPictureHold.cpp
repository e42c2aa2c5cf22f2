/*
 * One decode thread at a time is parked on a condition variable. Arm puts the state to Armed, the
 * first HoldAfterPicture claims that arming and waits, and Release, EndHold or the timeout returns
 * it to Off. The atomic flag lets calls made outside an arming return without touching the mutex.
 */
#include "engine/FirstPictureHold.h"

#include "app/StartupStages.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace firstpicturehold {
namespace {

enum class State { Off, Armed, Holding };

struct Hold
{
    std::mutex mutex;
    std::condition_variable released;
    State state = State::Off;       // guarded by mutex
    std::atomic<bool> pending = false; // state != Off; written under mutex, read anywhere
};

Hold& Instance()
{
    static Hold hold;
    return hold;
}

// Off from Holding, or (unless holdingOnly) from Armed too.
void End(bool holdingOnly)
{
    Hold& hold = Instance();
    if (!hold.pending)
        return;
    {
        std::lock_guard lock(hold.mutex);
        if (holdingOnly && hold.state != State::Holding)
            return;
        hold.state = State::Off;
        hold.pending = false;
    }
    hold.released.notify_all();
}

} // namespace

void Arm()
{
    Hold& hold = Instance();
    std::lock_guard lock(hold.mutex);
    hold.state = State::Armed;
    hold.pending = true;
}

void HoldAfterPicture()
{
    Hold& hold = Instance();
    if (!hold.pending)
        return;
    std::unique_lock lock(hold.mutex);
    // Tested again under the lock: of two workers that both saw pending, the second finds Holding
    // and goes on.
    if (hold.state != State::Armed)
        return;
    hold.state = State::Holding;
    startupstages::Mark("hold-start");
    // The wait gives up the mutex, so End can get in; the predicate ignores spurious wake-ups.
    hold.released.wait_for(lock, std::chrono::milliseconds(kMaxHoldMs),
                           [&hold] { return hold.state != State::Holding; });
    hold.state = State::Off;
    hold.pending = false;
    startupstages::Mark("hold-end");
}

void Release() { End(false); }

void EndHold() { End(true); }

bool IsPending() { return Instance().pending; }

} // namespace firstpicturehold
