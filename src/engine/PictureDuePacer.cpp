#include "engine/PictureDuePacer.h"

#include <algorithm>
#include <cmath>

namespace {

// The rate is measured over at least this much real time, so that the
// clock's own tick (about 1 ms, late under load) does not make it jump.
constexpr int64_t kRateWindowUs = 20000;
// A measured rate beyond this is a seek, not playback: it is not taken.
constexpr double kMaxRate = 64.0;

} // namespace

void PictureDuePacer::Reset()
{
    anchorNowUs = -1;
    rate = 0.0;
    rateKnown = false;
}

int64_t PictureDuePacer::NextSleepUs(int64_t nowUs, int64_t playbackTime, bool playing,
                                     bool hasPicture, int64_t pictureStart, int64_t pictureEnd)
{
    if (!playing) {
        Reset();
        return kIdleStepUs;
    }
    if (anchorNowUs < 0 || nowUs < anchorNowUs) {
        anchorNowUs = nowUs;
        anchorTime = playbackTime;
    } else if (nowUs - anchorNowUs >= kRateWindowUs) {
        const double moved = double(playbackTime - anchorTime);
        const double measured = std::abs(moved) / double(nowUs - anchorNowUs);
        if (measured <= kMaxRate) {
            rate = measured;
            rateKnown = true;
            if (moved != 0.0)
                forward = moved > 0.0;
        }
        anchorNowUs = nowUs;
        anchorTime = playbackTime;
    }
    // Until the time has been watched moving there is no due time: short
    // steps, so the first pictures of playback are not late.
    if (!rateKnown)
        return kMinStepUs;
    if (rate <= 0.0)
        return kIdleStepUs; // the clock is held
    if (!hasPicture)
        return kMinStepUs;
    // The playback time at which the handed-out picture stops covering it.
    const double left = forward ? double(pictureEnd) + 1.0 - double(playbackTime)
                                : double(playbackTime) - double(pictureStart) + 1.0;
    if (left <= 0.0)
        return kMinStepUs; // due already: its successor was not ready
    const double us = std::min(std::ceil(left / rate), double(kIdleStepUs));
    return std::max(static_cast<int64_t>(us), kMinStepUs);
}
