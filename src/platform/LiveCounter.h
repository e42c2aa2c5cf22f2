#pragma once

#include <atomic>

// Counts the live objects of one class, so that tests and measures can prove
// that a repeated action (a project replaced, a timeline retired) leaves
// nothing behind. A class holds one as a member: LiveCounter<Source> live;
// Objects are made and destroyed on any thread, so the count is atomic;
// every thread may read it.
template <typename Counted>
class LiveCounter
{
public:
    LiveCounter() noexcept { count.fetch_add(1, std::memory_order_relaxed); }
    LiveCounter(const LiveCounter&) noexcept : LiveCounter() {}
    LiveCounter& operator=(const LiveCounter&) noexcept { return *this; }
    ~LiveCounter() { count.fetch_sub(1, std::memory_order_relaxed); }

    // The objects alive now.
    static int Get() noexcept { return count.load(std::memory_order_relaxed); }

private:
    static inline std::atomic<int> count{0};
};
