#pragma once

#include <cstdint>
#include <limits>

// Times and counts shared by the parts of VideoDecoder (VideoDecoder.cpp,
// VideoDecoderBackward.cpp, VideoDecoderSeek.cpp).
namespace videodecoder {

inline constexpr int64_t kMaxTime = std::numeric_limits<int64_t>::max();
inline constexpr int64_t kMinTime = std::numeric_limits<int64_t>::min();
// A backward chunk seeks this far before its newest frame.
inline constexpr int64_t kBackwardSeekUs = 100000;
// A seek that fails decodes from the stream's start instead when the wanted
// time lies at most this far in; further in, the seek fails.
inline constexpr int64_t kFromStartSpanUs = 30000000;
// Forwards, pictures up to this many frame durations before a seek's target
// are converted.
inline constexpr double kSeekConvertFrames = 24.0;
// The last-frame scan of an index-less file starts this far before the end
// first and twice as far each time nothing decodes from there.
inline constexpr int64_t kEndScanBackUs = 2000000;

// At most this many frame threads for the threaded end scan: each one costs
// a codec context and pictures of its own to start, more than it saves on a
// last GOP, and at start-up the scan shares the cores with the window being
// built.
inline constexpr int kEndScanFrameThreads = 4;

} // namespace videodecoder
