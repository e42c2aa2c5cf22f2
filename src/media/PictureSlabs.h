#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <utility>

// Memory for decoded pictures and codec buffers of a few hundred kilobytes
// and more, carved from large slabs (platform::MapLargeBuffer: aligned to a
// large page, in large pages where the system has them) instead of a mapping
// of its own per picture. The system limits how many mappings a process may
// have (about 65,000 on Linux), and a cache of gigabytes of small pictures
// reached that limit with a mapping each; with slabs a process holds about one
// mapping per kSlabBytes of pictures, whatever their sizes.
//
// A block is whole pages placed by best fit among the free ranges of every
// slab, so that pictures of one size reuse one another's places and the
// fullest slabs fill first. A freed block's pages go back to the system at
// once (platform::ReleaseLargeBufferPages) and it joins the free ranges
// next to it; a slab left empty is unmapped. Blocks larger than
// kLargestCarved get a mapping of their own, as before: there cannot be many
// of them.
//
// Memory comes zero-filled (fresh pages, or pages given back before).
// Threads: any thread allocates and frees; the mutex guards the slab list and
// the free ranges. Pages are given back and slabs unmapped outside the lock.
class PictureSlabs
{
public:
    static constexpr std::size_t kSlabBytes = std::size_t(256) << 20;
    static constexpr std::size_t kLargestCarved = kSlabBytes / 4;
    static constexpr std::size_t kPageBytes = 4096;

    PictureSlabs() = default;
    ~PictureSlabs();
    PictureSlabs(const PictureSlabs&) = delete;
    PictureSlabs& operator=(const PictureSlabs&) = delete;

    // The process's slabs, shared by the picture memory and the codecs'
    // buffers; it lives until the process exits.
    static PictureSlabs& Shared();

    // At least bytes of memory aligned to a page, or null when none can be
    // had (or bytes is 0).
    uint8_t* Allocate(std::size_t bytes);
    // Returns a block from Allocate; bytes as asked for. Null is ignored.
    void Free(uint8_t* memory, std::size_t bytes);

    struct Usage
    {
        int slabs = 0;             // slabs mapped
        std::size_t slabBytes = 0; // their size in all
        std::size_t usedBytes = 0; // of it, in blocks handed out
        int ownMappings = 0;       // blocks above kLargestCarved
    };
    Usage GetUsage() const;

private:
    struct Slab
    {
        std::size_t bytes = 0;
        std::size_t usedBytes = 0;
    };

    static std::size_t BlockBytes(std::size_t bytes);
    // With the mutex held: whether [start, start + length) lies in a slab
    // that has at least that much handed out.
    bool HoldsBlock(std::uintptr_t start, std::size_t length) const;
    // With the mutex held: takes a free range of at least length bytes, or
    // returns 0 when there is none.
    std::uintptr_t TakeFreeRange(std::size_t length);
    void AddFreeRange(std::uintptr_t start, std::size_t length);
    void RemoveFreeRange(std::map<std::uintptr_t, std::size_t>::iterator range);

    mutable std::mutex mutex;
    std::map<std::uintptr_t, Slab> slabs; // by start address
    // The free ranges inside the slabs, by address (for joining neighbours)
    // and by (length, address) (for the best fit).
    std::map<std::uintptr_t, std::size_t> freeByAddress;
    std::set<std::pair<std::size_t, std::uintptr_t>> freeBySize;
    int ownMappings = 0;
};
