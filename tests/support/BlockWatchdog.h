#pragma once

// Ends the test run when the calling thread does not get past a scope in
// time, even when it is blocked in a system call (a read of a pipe without a
// writer), where a timer of the event loop would never fire: a thread of its
// own waits for the scope's end and aborts the process past the deadline.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace testsupport {

class BlockWatchdog
{
public:
    explicit BlockWatchdog(const char* what, int seconds = 60)
        : thread([this, what, seconds] {
            std::unique_lock lock(mutex);
            if (!ended.wait_for(lock, std::chrono::seconds(seconds), [this] { return done; })) {
                std::fprintf(stderr, "FATAL: blocked for over %d s: %s\n", seconds, what);
                std::fflush(stderr);
                std::abort();
            }
        })
    {
    }
    ~BlockWatchdog()
    {
        {
            const std::lock_guard lock(mutex);
            done = true;
        }
        ended.notify_all();
        thread.join();
    }
    BlockWatchdog(const BlockWatchdog&) = delete;
    BlockWatchdog& operator=(const BlockWatchdog&) = delete;

private:
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false; // guarded by mutex; written by the watched thread
    std::thread thread; // last: starts once the fields above exist
};

} // namespace testsupport
