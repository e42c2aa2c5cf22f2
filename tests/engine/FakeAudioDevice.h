#pragma once

// A simulated push-mode audio device for the feeder's tests: a queue of at
// most bufferSize bytes that plays (is consumed) only when the test advances
// its time, so what is "heard" at each moment can be compared with the clock.

#include "engine/AudioDevice.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

class FakeAudioDevice : public AudioDevice
{
public:
    static constexpr int64_t frameBytes = 8;

    bool Start() override
    {
        ++startCount;
        if (failStart) {
            failed = true;
            return false;
        }
        failed = false;
        started = true;
        playedFramesBase = playedFrames;
        startLatencyLeft = startLatencyUs;
        return true;
    }
    void Release() override
    {
        started = false;
        queue.clear();
        failed = false;
        devicesChanged = false;
        ++releaseCount;
    }
    void Poll() override { ++pollCount; }
    void Resume() override {}
    void Reset() override { queue.clear(); }
    void ApplyVolume() override { ++volumeApplied; }
    int64_t Write(const QByteArray& data) override
    {
        if (!started)
            return 0;
        int64_t n = std::min<int64_t>(data.size(), GetBytesFree());
        n -= n % frameBytes;
        queue.append(data.constData(), static_cast<qsizetype>(n));
        written += n;
        return n;
    }

    bool IsPlaying() const override { return started; }
    bool IsSuspended() const override { return false; }
    bool IsIdle() const override { return started && queue.isEmpty(); }
    bool IsStopped() const override { return !started; }
    bool HasFailed() const override { return failed; }
    bool IsRetryDue() const override { return retryDue; }
    bool HaveDevicesChanged() const override { return devicesChanged; }
    bool IsBufferSizeIncreased() const override { return false; }
    bool IsRefreshRequested() const override { return false; }

    int GetConfiguredBufferSize() const override { return bufferSize; }
    int64_t GetBufferSize() const override { return started ? bufferSize : 0; }
    int64_t GetBytesFree() const override { return started ? bufferSize - queue.size() : 0; }
    int64_t GetBytesUsed() const override { return started ? queue.size() : 0; }
    int64_t GetProcessedUs() const override
    {
        return started ? (playedFrames - playedFramesBase) * 1000000 / 48000 : 0;
    }
    QByteArray GetSilenceBuffer() const override { return QByteArray(bufferSize, '\0'); }

    QString GetDeviceDescription() const override { return QStringLiteral("Fake"); }
    int GetDeviceChangeCount() const override { return 0; }
    int GetUnderrunCount() const override { return underruns; }
    QString GetStateName() const override { return started ? QStringLiteral("Active") : QStringLiteral("Stopped"); }

    // Plays `us` microseconds of the queue. Returns the left-channel value of
    // the first sample frame played (0 when nothing was queued). Running dry
    // counts as an underrun; the played count advances only by what played.
    float Play(int64_t us)
    {
        if (!started)
            return 0.0f;
        // A new device waits a while before it starts playing.
        const int64_t waiting = std::min(us, startLatencyLeft);
        startLatencyLeft -= waiting;
        us -= waiting;
        fraction += us * 48000;
        const int64_t frames = fraction / 1000000;
        fraction %= 1000000;
        float first = 0.0f;
        if (!queue.isEmpty())
            std::memcpy(&first, queue.constData(), sizeof first);
        const int64_t available = queue.size() / frameBytes;
        if (available < frames)
            ++underruns;
        const int64_t n = std::min(frames, available);
        if (keepPlayed)
            played.append(queue.constData(), static_cast<qsizetype>(n * frameBytes));
        queue.remove(0, static_cast<qsizetype>(n * frameBytes));
        playedFrames += n;
        return first;
    }

    int bufferSize = 10000;
    int64_t startLatencyUs = 0; // time a started device waits before it plays
    int64_t startLatencyLeft = 0;
    bool failStart = false;
    bool retryDue = false;   // a failed device may be tried again
    int pollCount = 0;
    bool devicesChanged = false;
    bool started = false;
    bool failed = false;
    QByteArray queue;
    bool keepPlayed = false;
    QByteArray played; // what played, when keepPlayed is set
    int64_t written = 0;
    int64_t playedFrames = 0;
    int64_t playedFramesBase = 0;
    int64_t fraction = 0;
    int underruns = 0;
    int startCount = 0;
    int releaseCount = 0;
    int volumeApplied = 0;
};
