#include "platform/Platform.h"

#include <sys/mman.h>

#include <cstdint>

namespace platform {

namespace {

constexpr std::uintptr_t kLargePage = 2u << 20; // x86-64 and arm64 (4 KiB base pages)
constexpr std::uintptr_t kPage = 4096;

constexpr std::uintptr_t RoundUp(std::uintptr_t value, std::uintptr_t step)
{
    return (value + step - 1) / step * step;
}

} // namespace

// The mapping is made a large page longer than needed, then its head and
// tail are given back so that it starts on a large-page boundary. The kernel
// backs every whole large page inside it with one (when it has one free);
// the rest, at the end, stays in base pages, so nothing is allocated beyond
// the buffer.
void* MapLargeBuffer(std::size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    const std::uintptr_t length = RoundUp(bytes, kPage);
    const std::uintptr_t span = length + kLargePage;
    void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto first = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t start = RoundUp(first, kLargePage);
    if (start > first)
        munmap(mapped, start - first);
    if (first + span > start + length)
        munmap(reinterpret_cast<void*>(start + length), first + span - (start + length));
    // Only advice: without large pages the memory is ordinary pages.
    madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(start);
}

void UnmapLargeBuffer(void* memory, std::size_t bytes)
{
    if (memory && bytes)
        munmap(memory, RoundUp(bytes, kPage));
}

void ReleaseLargeBufferPages(void* memory, std::size_t bytes)
{
    if (memory && bytes)
        madvise(memory, bytes, MADV_DONTNEED);
}

void AdviseLargePages(void* memory, std::size_t bytes)
{
    if (!memory)
        return;
    const auto first = reinterpret_cast<std::uintptr_t>(memory);
    const std::uintptr_t start = RoundUp(first, kLargePage);
    const std::uintptr_t end = (first + bytes) / kLargePage * kLargePage;
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

} // namespace platform
