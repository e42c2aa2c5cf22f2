#pragma once

#include "media/MediaTime.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// What the audio feeder needs of an audio output device: a push-mode sink of
// the global audio format (48 kHz, interleaved float stereo, 8 bytes per
// sample frame) that is started, fed and queried every 10 ms, and that raises
// flags instead of acting on its own when it wants to be rebuilt.
//
// AudioOutput implements it on the system's default output; tests implement
// it with a simulated device. Every call comes from the audio-output worker
// thread.
class AudioDevice
{
public:
    virtual ~AudioDevice() = default;

    // Creates the sink when there is none and starts it; false when it could
    // not be started (HasFailed is then set until a start succeeds or a
    // Release; a failed device is tried again once IsRetryDue).
    virtual bool Start() = 0;
    // Stops and drops the sink and clears the per-sink flags; the next Start
    // builds a new one on the then-default device.
    virtual void Release() = 0;
    // Continues a suspended sink; its played time counts from here.
    virtual void Resume() = 0;
    // Drops the audio queued in the sink.
    virtual void Reset() = 0;
    // Applies the volume and mute settings to the sink.
    virtual void ApplyVolume() = 0;
    // Pushes audio; returns the bytes accepted (whole sample frames), 0
    // without a running sink.
    virtual int64_t Write(const QByteArray& data) = 0;
    // Looks after the device once per feeding step: notices a stream the
    // sound server ended and a change of the default output.
    virtual void Poll() = 0;

    virtual bool IsPlaying() const = 0;   // Active or Idle
    virtual bool IsSuspended() const = 0;
    virtual bool IsIdle() const = 0;
    virtual bool IsStopped() const = 0;   // no sink, or stopped
    virtual bool HasFailed() const = 0;
    // A failed device may be started again now.
    virtual bool IsRetryDue() const = 0;
    virtual bool HaveDevicesChanged() const = 0;
    virtual bool IsBufferSizeIncreased() const = 0;
    virtual bool IsRefreshRequested() const = 0;

    virtual int GetConfiguredBufferSize() const = 0; // requested sink buffer, bytes
    virtual int64_t GetBufferSize() const = 0;       // actual sink buffer, bytes
    virtual int64_t GetBytesFree() const = 0;
    virtual int64_t GetBytesUsed() const = 0;        // queued, not yet played
    // Played audio since the last start or resume, in microseconds.
    virtual int64_t GetProcessedUs() const = 0;
    // Zeros as long as the sink's buffer.
    virtual QByteArray GetSilenceBuffer() const = 0;

    virtual QString GetDeviceDescription() const = 0;
    virtual int GetDeviceChangeCount() const = 0;
    virtual int GetUnderrunCount() const = 0;
    virtual QString GetStateName() const = 0;

    // Time of the audio queued in the sink, in microseconds.
    int64_t GetBufferedTime() const { return AudioBytesToTime(GetBytesUsed()); }
};
