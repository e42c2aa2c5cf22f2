#include "media/PictureMemory.h"

#include "media/PictureSlabs.h"

extern "C" {
#include <libavutil/mem.h>
}

#include <deque>
#include <mutex>
#include <utility>

namespace {

// Freed pictures are kept for the next picture of the same size, up to this
// many bytes in all (the oldest go first). A picture is megabytes: left to
// the allocator, each one is mapped afresh and its every page faulted in on
// the first write, which costs as much as converting it; backward decoding,
// which frees a whole chunk at once and then makes the next, paid it for
// every picture.
constexpr int64_t kKeptBytes = 256LL * 1000 * 1000;

// Pictures of this size and more come from the slabs (see PictureSlabs): in
// large pages where the system has them, and back to the system when they
// are freed. Smaller ones (thumbnails) come from the allocator; a 720p
// picture from it stayed in the heap of the decode thread that made it,
// after the cache let it go.
constexpr int64_t kLargeBytes = 256LL << 10;

uint8_t* NewMemory(int64_t bytes)
{
    if (bytes >= kLargeBytes)
        return PictureSlabs::Shared().Allocate(static_cast<std::size_t>(bytes));
    return static_cast<uint8_t*>(av_malloc(static_cast<size_t>(bytes)));
}

void DeleteMemory(uint8_t* memory, int64_t bytes)
{
    if (bytes >= kLargeBytes)
        PictureSlabs::Shared().Free(memory, static_cast<std::size_t>(bytes));
    else
        av_free(memory);
}

// Any thread frees and allocates; the mutex guards both fields.
class PicturePool
{
public:
    ~PicturePool()
    {
        for (const auto& [bytes, memory] : kept)
            DeleteMemory(memory, bytes);
    }

    uint8_t* Take(int64_t bytes)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The most recently freed first: its pages are most likely cached.
        for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
            if (it->first == bytes) {
                uint8_t* memory = it->second;
                keptBytes -= bytes;
                kept.erase(std::next(it).base());
                return memory;
            }
        }
        return nullptr;
    }

    void Keep(uint8_t* memory, int64_t bytes)
    {
        std::deque<std::pair<int64_t, uint8_t*>> dropped;
        {
            std::lock_guard<std::mutex> lock(mutex);
            kept.emplace_back(bytes, memory);
            keptBytes += bytes;
            while (keptBytes > kKeptBytes && !kept.empty()) {
                keptBytes -= kept.front().first;
                dropped.push_back(kept.front());
                kept.pop_front();
            }
        }
        for (const auto& [size, oldest] : dropped)
            DeleteMemory(oldest, size);
    }

private:
    std::mutex mutex;
    std::deque<std::pair<int64_t, uint8_t*>> kept; // oldest first
    int64_t keptBytes = 0;
};

PicturePool& Pool()
{
    static PicturePool pool;
    return pool;
}

} // namespace

uint8_t* AllocPictureMemory(int64_t bytes)
{
    if (bytes <= 0)
        return nullptr;
    if (uint8_t* memory = Pool().Take(bytes))
        return memory;
    return NewMemory(bytes);
}

void FreePictureMemory(uint8_t* memory, int64_t bytes)
{
    if (!memory)
        return;
    if (bytes <= 0) {
        av_free(memory);
        return;
    }
    if (bytes > kKeptBytes / 4) {
        DeleteMemory(memory, bytes);
        return;
    }
    Pool().Keep(memory, bytes);
}
