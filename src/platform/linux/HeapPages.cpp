#include "platform/Platform.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>

namespace platform {

namespace {

constexpr std::uintptr_t kLargePage = 2u << 20;
// The heap grows by this much at a time, and this much stays when it shrinks.
constexpr int kHeapStep = 64 << 20;
// What the allocator maps on its own from this size on; below it, the
// arenas serve and recycle. The allocator's own adaptive threshold would
// settle about here after the first large pictures; setting the step above
// fixes the threshold, so it is set here too. Pictures and codec buffers of
// 2 MiB and more come from MapLargeBuffer anyway.
constexpr int kMapThreshold = 4 << 20;
// Once start-up is over: a heap shrinks when this much at its top is free,
// down to the padding. With kHeapStep as the padding, the heap of a thread
// (64 MiB at most) never shrank at all, and every thread's heap kept what
// the thread's largest moment had needed.
constexpr int kSteadyHeapStep = 1 << 20;
constexpr int kSteadyTrimThreshold = 8 << 20;
constexpr std::chrono::milliseconds kTrimInterval{1000};

// Written by the first TrimHeap, read by every one.
std::atomic<bool> steadyHeap{false};
// When the last trim ran (steady clock, in its ticks); 0 before the first.
// Written and read by TrimHeap on any thread.
std::atomic<std::int64_t> lastTrim{0};

} // namespace

// The process's first thread allocates most of the window's and the OpenGL
// driver's many small blocks from the allocator's main heap. Faulted in page
// by page, the start-up's first 64 MiB of it cost more than building the
// window itself on a virtual machine. The heap is grown once by a whole step
// here, and the kernel asked for large pages on that step; the allocator
// keeps a step when it trims, so it does not hand the pages back at once.
void PrepareHeap()
{
    if (mallopt(M_MMAP_THRESHOLD, kMapThreshold) == 0 || mallopt(M_TOP_PAD, kHeapStep) == 0)
        return;
    const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
    // Small blocks until one does not fit in the heap as it is: that one
    // grows it by the step. Returned at once: the step stays, being padding.
    std::array<void*, 64> blocks{};
    std::size_t used = 0;
    while (used < blocks.size() && reinterpret_cast<std::uintptr_t>(sbrk(0)) == before)
        blocks[used++] = std::malloc(1 << 20);
    const auto after = reinterpret_cast<std::uintptr_t>(sbrk(0));
    for (std::size_t i = 0; i < used; ++i)
        std::free(blocks[i]);
    const std::uintptr_t start = (before + kLargePage - 1) & ~(kLargePage - 1);
    if (after > start && after != std::uintptr_t(-1))
        madvise(reinterpret_cast<void*>(start), after - start, MADV_HUGEPAGE);
}

void TrimHeap()
{
    const std::int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
    std::int64_t last = lastTrim.load(std::memory_order_relaxed);
    const auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(kTrimInterval).count();
    if (last != 0 && now - last < interval)
        return;
    // One trim at a time: a caller that lost the race leaves it to the winner.
    if (!lastTrim.compare_exchange_strong(last, now, std::memory_order_relaxed))
        return;
    if (!steadyHeap.exchange(true)) {
        mallopt(M_TOP_PAD, kSteadyHeapStep);
        mallopt(M_TRIM_THRESHOLD, kSteadyTrimThreshold);
    }
    malloc_trim(0);
}

} // namespace platform
