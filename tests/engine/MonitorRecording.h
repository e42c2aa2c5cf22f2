#pragma once

// Recording what the harness's PulseAudio null sink plays (the shared
// MonitorRecorder of tests/support) and the part of a recording that sounded.

#include "AudioTestSignal.h"
#include "MonitorRecorder.h"

#include <QByteArray>

#include <cmath>
#include <vector>

namespace audiotest {

// The left channel of a recording from the first to the last sample above
// the noise floor.
inline std::vector<float> SoundingPart(const QByteArray& recorded)
{
    const std::vector<float> left = Channel(recorded);
    size_t first = 0, last = left.size();
    while (first < left.size() && std::fabs(left[first]) < 0.005f)
        ++first;
    while (last > first && std::fabs(left[last - 1]) < 0.005f)
        --last;
    return {left.begin() + static_cast<std::ptrdiff_t>(first), left.begin() + static_cast<std::ptrdiff_t>(last)};
}

} // namespace audiotest
