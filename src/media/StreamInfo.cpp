#include "media/StreamInfo.h"

extern "C" {
#include <libavutil/rational.h>
}

#include <cmath>

std::pair<int, int> FrameRateToFraction(double frameRate)
{
    if (!(frameRate > 0.0) || !std::isfinite(frameRate) || frameRate > 1.0e6)
        return {0, 1};

    // A rate written with three decimals is at most 0.0005 away from the
    // exact one, so that is the tolerance for recognising whole and NTSC rates.
    constexpr double tolerance = 0.0006;
    const double whole = std::round(frameRate);
    if (whole >= 1.0 && std::abs(frameRate - whole) < tolerance)
        return {static_cast<int>(whole), 1};

    const double ntsc = frameRate * 1.001;
    const double ntscWhole = std::round(ntsc);
    if (ntscWhole >= 1.0 && std::abs(ntsc - ntscWhole) < tolerance)
        return {static_cast<int>(ntscWhole) * 1000, 1001};

    const AVRational q = av_d2q(frameRate, 1001);
    if (q.num <= 0 || q.den <= 0)
        return {0, 1};
    return {q.num, q.den};
}
