#include "media/PictureSlabs.h"

#include "platform/Platform.h"

#include <iterator>

PictureSlabs::~PictureSlabs()
{
    // Blocks still held die with their slabs: only an owner that outlives
    // every block it handed out may be destroyed (the shared one never is).
    for (const auto& [start, slab] : slabs)
        platform::UnmapLargeBuffer(reinterpret_cast<void*>(start), slab.bytes);
}

PictureSlabs& PictureSlabs::Shared()
{
    // Never destroyed: pictures held by other static objects are freed
    // during the process's exit, in no order we choose.
    static PictureSlabs* const shared = new PictureSlabs;
    return *shared;
}

std::size_t PictureSlabs::BlockBytes(std::size_t bytes)
{
    return (bytes + kPageBytes - 1) / kPageBytes * kPageBytes;
}

uint8_t* PictureSlabs::Allocate(std::size_t bytes)
{
    if (bytes == 0 || bytes > SIZE_MAX - kSlabBytes)
        return nullptr;
    const std::size_t length = BlockBytes(bytes);
    if (length > kLargestCarved) {
        auto* memory = static_cast<uint8_t*>(platform::MapLargeBuffer(bytes));
        if (memory) {
            std::lock_guard lock(mutex);
            ++ownMappings;
        }
        return memory;
    }
    {
        std::lock_guard lock(mutex);
        if (const std::uintptr_t start = TakeFreeRange(length))
            return reinterpret_cast<uint8_t*>(start);
    }
    // A new slab, mapped outside the lock.
    void* mapped = platform::MapLargeBuffer(kSlabBytes);
    if (!mapped)
        return nullptr;
    std::uintptr_t start = 0;
    {
        std::lock_guard lock(mutex);
        // Another thread may have mapped one meanwhile, or freed a block:
        // the new slab is kept only when nothing else holds the block, so
        // that no slab stays mapped with no block in it.
        start = TakeFreeRange(length);
        if (!start) {
            slabs.emplace(reinterpret_cast<std::uintptr_t>(mapped), Slab{kSlabBytes, 0});
            AddFreeRange(reinterpret_cast<std::uintptr_t>(mapped), kSlabBytes);
            return reinterpret_cast<uint8_t*>(TakeFreeRange(length));
        }
    }
    platform::UnmapLargeBuffer(mapped, kSlabBytes);
    return reinterpret_cast<uint8_t*>(start);
}

void PictureSlabs::Free(uint8_t* memory, std::size_t bytes)
{
    if (!memory || bytes == 0)
        return;
    const std::size_t length = BlockBytes(bytes);
    if (length > kLargestCarved) {
        platform::UnmapLargeBuffer(memory, bytes);
        std::lock_guard lock(mutex);
        --ownMappings;
        return;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(memory);
    {
        std::lock_guard lock(mutex);
        if (!HoldsBlock(start, length))
            return; // not one of ours: touching it would not be safe
    }
    // Given back while the block is still ours (its slab cannot go): once
    // it is among the free ranges another thread may take it and write to it.
    platform::ReleaseLargeBufferPages(memory, length);
    std::uintptr_t emptySlab = 0;
    {
        std::lock_guard lock(mutex);
        const auto slab = std::prev(slabs.upper_bound(start));
        slab->second.usedBytes -= length;
        AddFreeRange(start, length);
        if (slab->second.usedBytes == 0) {
            // One free range spans the whole slab now.
            RemoveFreeRange(freeByAddress.find(slab->first));
            emptySlab = slab->first;
            slabs.erase(slab);
        }
    }
    if (emptySlab)
        platform::UnmapLargeBuffer(reinterpret_cast<void*>(emptySlab), kSlabBytes);
}

bool PictureSlabs::HoldsBlock(std::uintptr_t start, std::size_t length) const
{
    auto slab = slabs.upper_bound(start);
    if (slab == slabs.begin())
        return false;
    --slab;
    return start + length <= slab->first + slab->second.bytes && slab->second.usedBytes >= length;
}

std::uintptr_t PictureSlabs::TakeFreeRange(std::size_t length)
{
    // The shortest range that holds the block, the lowest address among
    // equals.
    const auto best = freeBySize.lower_bound({length, 0});
    if (best == freeBySize.end())
        return 0;
    const auto [rangeLength, start] = *best;
    RemoveFreeRange(freeByAddress.find(start));
    if (rangeLength > length) {
        freeByAddress.emplace(start + length, rangeLength - length);
        freeBySize.emplace(rangeLength - length, start + length);
    }
    auto slab = std::prev(slabs.upper_bound(start));
    slab->second.usedBytes += length;
    return start;
}

void PictureSlabs::AddFreeRange(std::uintptr_t start, std::size_t length)
{
    // Joined with the free ranges on either side inside the same slab
    // (slabs may lie next to each other, but a range never spans two).
    const auto slab = std::prev(slabs.upper_bound(start));
    const std::uintptr_t slabStart = slab->first;
    const std::uintptr_t slabEnd = slab->first + slab->second.bytes;
    auto next = freeByAddress.lower_bound(start);
    if (next != freeByAddress.begin()) {
        const auto previous = std::prev(next);
        if (previous->first >= slabStart && previous->first + previous->second == start) {
            start = previous->first;
            length += previous->second;
            RemoveFreeRange(previous);
        }
    }
    next = freeByAddress.lower_bound(start + length);
    if (next != freeByAddress.end() && next->first == start + length && next->first < slabEnd) {
        length += next->second;
        RemoveFreeRange(next);
    }
    freeByAddress.emplace(start, length);
    freeBySize.emplace(length, start);
}

void PictureSlabs::RemoveFreeRange(std::map<std::uintptr_t, std::size_t>::iterator range)
{
    freeBySize.erase({range->second, range->first});
    freeByAddress.erase(range);
}

PictureSlabs::Usage PictureSlabs::GetUsage() const
{
    std::lock_guard lock(mutex);
    Usage usage;
    usage.ownMappings = ownMappings;
    for (const auto& [start, slab] : slabs) {
        ++usage.slabs;
        usage.slabBytes += slab.bytes;
        usage.usedBytes += slab.usedBytes;
    }
    return usage;
}
