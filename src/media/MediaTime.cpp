/*
 * Converts between microseconds, byte counts of the held audio format and display text, and tells
 * whether a path opens as media. The audio conversions share one sample frame size, channels times
 * the sample size read once from FFmpeg. They go through whole sample frames, so a result never
 * splits one.
 */
#include "media/MediaTime.h"

#include "media/MediaInput.h"

extern "C" {
#include <libavutil/samplefmt.h>
#include <libavutil/time.h>
}

#include <cmath>
#include <limits>

namespace {
// Taken from FFmpeg once, on first use (thread-safe); never written again.
int BytesPerSample()
{
    static const int bytes = av_get_bytes_per_sample(AV_SAMPLE_FMT_FLT);
    return bytes;
}
} // namespace

int64_t GetWallClockTimeUs()
{
    return av_gettime();
}

double FrameDurationUs(double frameRate)
{
    // Written as a negated test so that NaN, which fails every comparison, also gives 0.
    if (!(frameRate > 0.0) || std::isinf(frameRate))
        return 0.0;
    return (1.0 / frameRate) * 1000000.0;
}

int GetAudioSampleFormat()
{
    return AV_SAMPLE_FMT_FLT;
}

int GetAudioBytesPerSample()
{
    return BytesPerSample();
}

// Cuts the part frame towards zero: 33333 us is 1599.98 frames, so 1599 frames or 12792 bytes.
int64_t TimeToAudioBytes(int64_t timeUs)
{
    const double frames = audioSampleRate * (static_cast<double>(timeUs) / 1000000.0);
    const int64_t frameBytes = int64_t(audioChannelCount) * BytesPerSample();
    const double limit = static_cast<double>(std::numeric_limits<int64_t>::max() / frameBytes);
    if (frames >= limit)
        return (std::numeric_limits<int64_t>::max() / frameBytes) * frameBytes;
    if (frames <= -limit)
        return -(std::numeric_limits<int64_t>::max() / frameBytes) * frameBytes;
    return static_cast<int64_t>(frames) * frameBytes;
}

// Bytes past the last whole frame are dropped, and 12792 bytes give 33312 us, so a round trip can
// come back slightly earlier.
int64_t AudioBytesToTime(int64_t bytes)
{
    const int64_t frames = bytes / (int64_t(audioChannelCount) * BytesPerSample());
    return static_cast<int64_t>(static_cast<double>(frames) / audioSampleRate * 1000000.0);
}

std::pair<int64_t, int64_t> AudioBytesToSampleFrames(int64_t bytes)
{
    const int64_t frameBytes = int64_t(audioChannelCount) * BytesPerSample();
    return {bytes / frameBytes, bytes % frameBytes};
}

bool CanOpenMediaFile(const QString& path)
{
    FormatContextPtr ctx;
    return OpenMediaInput(path, &ctx) >= 0;
}

QString FormatTimeText(int64_t timeUs)
{
    int64_t t = timeUs;
    // Half a hundredth is added before the split so a carry reaches every field: 59996000 us
    // becomes 00:01:00.00. Times too near the maximum skip it, as the sum would overflow.
    if (t <= std::numeric_limits<int64_t>::max() - 5001)
        t += 5000;
    const int64_t secs = t / 1000000;
    const auto pad = [](int64_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return QStringLiteral("%1:%2:%3.%4")
        .arg(pad(secs / 3600), pad((secs / 60) % 60), pad(secs % 60), pad((t % 1000000) / 10000));
}
