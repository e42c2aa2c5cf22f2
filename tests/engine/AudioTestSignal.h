#pragma once

// Test signals and measurements for audio in the global format (48 kHz,
// interleaved float stereo).

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace audiotest {

constexpr int rate = 48000;
constexpr int channels = 2;
constexpr int64_t frameBytes = 8;

// `frames` frames of a sine (the same on both channels) whose phase starts at
// frame `first`, so consecutive blocks join without a break.
inline QByteArray SineBytes(double freq, double amplitude, int64_t first, int64_t frames)
{
    QByteArray bytes(static_cast<qsizetype>(frames * frameBytes), Qt::Uninitialized);
    float* out = reinterpret_cast<float*>(bytes.data());
    for (int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(first + i) / rate;
        const float v = static_cast<float>(amplitude * std::sin(2.0 * M_PI * freq * t));
        for (int c = 0; c < channels; ++c)
            *out++ = v;
    }
    return bytes;
}

// One channel of interleaved float bytes.
inline std::vector<float> Channel(const QByteArray& bytes, int channel = 0)
{
    const int64_t frames = bytes.size() / frameBytes;
    const float* in = reinterpret_cast<const float*>(bytes.constData());
    std::vector<float> out(static_cast<size_t>(frames));
    for (int64_t i = 0; i < frames; ++i)
        out[static_cast<size_t>(i)] = in[i * channels + channel];
    return out;
}

inline double Rms(const std::vector<float>& s, size_t from = 0, size_t count = SIZE_MAX)
{
    const size_t end = std::min(s.size(), count == SIZE_MAX ? s.size() : from + count);
    if (from >= end)
        return 0.0;
    double sum = 0.0;
    for (size_t i = from; i < end; ++i)
        sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(end - from));
}

// Sum of the squares of all samples.
inline double Energy(const std::vector<float>& s)
{
    double sum = 0.0;
    for (float v : s)
        sum += double(v) * v;
    return sum;
}

inline double PeakAbs(const std::vector<float>& s)
{
    double peak = 0.0;
    for (float v : s)
        peak = std::max(peak, double(std::fabs(v)));
    return peak;
}

// Magnitude of one frequency in a block of windowed samples (Goertzel).
inline double Magnitude(const std::vector<double>& windowed, double freq)
{
    const double coeff = 2.0 * std::cos(2.0 * M_PI * freq / rate);
    double s1 = 0.0, s2 = 0.0;
    for (double x : windowed) {
        const double s0 = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coeff * s1 * s2));
}

// The strongest frequency between 50 and 4000 Hz of the `count` samples
// from `from` (Hann window; coarse scan, then a fine one around the peak).
inline double DominantFrequency(const std::vector<float>& s, size_t from, size_t count)
{
    count = std::min(count, s.size() - std::min(from, s.size()));
    if (count < 1024)
        return 0.0;
    std::vector<double> windowed(count);
    for (size_t i = 0; i < count; ++i)
        windowed[i] = (0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(count - 1))) * s[from + i];
    auto best = [&](double lo, double hi, double step) {
        double bestFreq = lo, bestMag = -1.0;
        for (double f = lo; f <= hi; f += step) {
            const double m = Magnitude(windowed, f);
            if (m > bestMag) {
                bestMag = m;
                bestFreq = f;
            }
        }
        return bestFreq;
    };
    const double coarse = best(50.0, 4000.0, 5.0);
    return best(coarse - 5.0, coarse + 5.0, 0.25);
}

} // namespace audiotest
