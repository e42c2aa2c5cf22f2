#pragma once

#include <cstddef>
#include <memory>
#include <vector>

// A list whose elements never move: a pointer to one stays valid while
// others are appended (readers keep pointers to stream records while the
// probe appends more). Unlike std::deque it allocates nothing while empty,
// which matters for a table of a million records, most of them empty.
//
// Not thread-safe by itself: the owner guards it (Source's records lock).
template<typename T>
class StableList
{
public:
    StableList() = default;
    StableList(const StableList& other) { CopyFrom(other); }
    StableList& operator=(const StableList& other)
    {
        if (this != &other) {
            items.clear();
            CopyFrom(other);
        }
        return *this;
    }
    StableList(StableList&&) noexcept = default;
    StableList& operator=(StableList&&) noexcept = default;

    std::size_t size() const { return items.size(); }
    bool empty() const { return items.empty(); }
    T& operator[](std::size_t i) { return *items[i]; }
    const T& operator[](std::size_t i) const { return *items[i]; }
    T& front() { return *items.front(); }
    const T& front() const { return *items.front(); }
    T& emplace_back() { return *items.emplace_back(std::make_unique<T>()); }

private:
    void CopyFrom(const StableList& other)
    {
        items.reserve(other.items.size());
        for (const auto& item : other.items)
            items.push_back(std::make_unique<T>(*item));
    }

    std::vector<std::unique_ptr<T>> items;
};
