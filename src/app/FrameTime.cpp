/*
 * Converts between frame indices and microsecond times. StartOf alone defines where a frame
 * begins; the end, the middle and the correction in TimeToFrame derive from it, so a change to its
 * rounding moves them together. Values out of range are clamped and NaN becomes 0, because casting
 * them to an integer is undefined.
 */
#include "app/FrameTime.h"

#include <cmath>
#include <limits>

namespace {

// Taken off the frame duration so that a product a hair above a whole number does not round up to
// the next microsecond: at 1000000/24, frame 24 starts at 1000000, not 1000001.
constexpr double kEpsilon = 1e-11;

// ceil() to int64 without undefined behaviour for values out of range.
int64_t CeilToInt64(double v)
{
    if (std::isnan(v))
        return 0;
    const double c = std::ceil(v);
    // The constant is 2^63, one more than int64 can hold, so equality must be clamped too.
    if (c >= 9.2233720368547758e18)
        return std::numeric_limits<int64_t>::max();
    if (c <= -9.2233720368547758e18)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(c);
}

int TruncToInt(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// Start of frame n as a double index; n may be one past INT_MAX, so it is
// taken as int64 rather than wrapping in 32-bit arithmetic.
int64_t StartOf(int64_t n, double frameDuration)
{
    return CeilToInt64(static_cast<double>(n) * (frameDuration - kEpsilon));
}

} // namespace

int64_t FrameToTime(int frame, double frameDuration)
{
    return StartOf(frame, frameDuration);
}

int64_t FrameToEndTime(int frame, double frameDuration)
{
    // With 40000 per frame, frame 0 ends at 39999 and frame 1 starts at 40000.
    return StartOf(int64_t(frame) + 1, frameDuration) - 1;
}

int64_t FrameToMidTime(int frame, double frameDuration)
{
    const int64_t a = StartOf(frame, frameDuration);
    const int64_t b = StartOf(int64_t(frame) + 1, frameDuration);
    // Halve each side first when the sum could overflow; equal otherwise.
    if ((a > 0 && b > std::numeric_limits<int64_t>::max() - a)
        || (a < 0 && b < std::numeric_limits<int64_t>::min() - a))
        return a / 2 + b / 2;
    return (a + b) / 2;
}

int TimeToFrame(int64_t time, double frameDuration)
{
    // Written as a negation so that NaN is refused along with zero and negative durations.
    if (!(frameDuration > 0.0))
        return 0;
    const int q = TruncToInt(static_cast<double>(time) / frameDuration);
    // Returns before q + 1 below could overflow.
    if (q == std::numeric_limits<int>::max())
        return q;
    const int64_t nextStart = StartOf(int64_t(q) + 1, frameDuration);
    // The quotient can fall just short of a whole number at a frame's first microsecond, giving
    // the frame before; comparing with the next start corrects that.
    return nextStart <= time ? q + 1 : q;
}

int TimeToFrameCeil(int64_t time, double frameDuration)
{
    if (!(frameDuration > 0.0))
        return 0;
    const int base = TimeToFrame(time, frameDuration);
    double whole = 0.0;
    const double frac = std::modf(static_cast<double>(time) / frameDuration, &whole);
    // With 40000 per frame, 40500 is 0.0125 into frame 1 and gives 1, while 41000 is 0.025 in and
    // gives 2.
    if ((frac >= 0.015 || std::isnan(frac)) && base < std::numeric_limits<int>::max())
        return base + 1;
    return base;
}

int64_t FrameStartTimeAt(int64_t time, double frameDuration)
{
    // With 40000 per frame, time 50000 gives the start 40000 here, and 60000 and 79999 from the
    // two functions below.
    return FrameToTime(TimeToFrame(time, frameDuration), frameDuration);
}

int64_t FrameMidTimeAt(int64_t time, double frameDuration)
{
    return FrameToMidTime(TimeToFrame(time, frameDuration), frameDuration);
}

int64_t FrameEndTimeAt(int64_t time, double frameDuration)
{
    return FrameToEndTime(TimeToFrame(time, frameDuration), frameDuration);
}
