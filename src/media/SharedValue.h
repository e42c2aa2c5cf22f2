#pragma once

#include <atomic>
#include <type_traits>

// One word of a value record that several threads read and write after the
// record has been published (seek offsets, scanned stream times, file error
// states). It behaves like the plain value it holds - assignment, implicit
// read, += - but every access is atomic: stores release, loads acquire, so a
// thread that sees the value also sees what the writer wrote before it.
//
// Unlike std::atomic it is copyable, so the records that hold it stay value
// types (a copy reads the source word once). Function templates such as
// std::min or QString::arg do not see through the conversion: pass .load().
template <typename T>
class SharedValue
{
    static_assert(std::is_trivially_copyable_v<T>, "SharedValue holds single words only");

public:
    constexpr SharedValue() noexcept : value(T{}) {}
    constexpr SharedValue(T v) noexcept : value(v) {}
    SharedValue(const SharedValue& other) noexcept : value(other.load()) {}
    SharedValue& operator=(const SharedValue& other) noexcept
    {
        store(other.load());
        return *this;
    }
    SharedValue& operator=(T v) noexcept
    {
        store(v);
        return *this;
    }

    operator T() const noexcept { return load(); }
    T load() const noexcept { return value.load(std::memory_order_acquire); }
    void store(T v) noexcept { value.store(v, std::memory_order_release); }
    // Stores v and returns the value it replaced.
    T exchange(T v) noexcept { return value.exchange(v, std::memory_order_acq_rel); }

    // Atomic read-modify-write: concurrent adders never lose an update.
    SharedValue& operator+=(T delta) noexcept
        requires std::is_arithmetic_v<T>
    {
        T old = value.load(std::memory_order_relaxed);
        while (!value.compare_exchange_weak(old, static_cast<T>(old + delta),
                                            std::memory_order_acq_rel,
                                            std::memory_order_relaxed)) {
        }
        return *this;
    }

private:
    std::atomic<T> value;
};
