#pragma once

#include "engine/AudioDevice.h"

#include <QAudio>
#include <QAudioDevice>
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>

class QAudioSink;
class QIODevice;
class QMediaDevices;

// The system's default audio output: one QAudioSink in push mode, in the
// global audio format.
//
// Creates the sink lazily on Start, applies the volume and mute settings
// (volumes above 100 % as a software gain on the written samples, limited
// softly below full scale), watches the system's list of outputs, counts
// underruns and grows its buffer after them. It never drops the sink on its
// own: it raises flags that the feeder polls, and the feeder releases it.
// Without any output device (no sound server) it logs that once and stays
// silent: Start fails at once, Write takes nothing, the queries read 0.
//
// The sink is asked for its room and given audio only while the stream it
// opened at the last start is ours (see streamOpen): from a reset or a drop
// on, nothing reaches that stream, whatever the sink reports later. A
// dropped sink is stopped at once and deleted a second later.
//
// Created on and used only by the audio-output worker thread, which owns the
// sink, the device watcher and their signals; no locks. The volume and mute
// settings are written by the GUI thread and read here whole.
class AudioOutput : public QObject, public AudioDevice
{
    Q_OBJECT

public:
    explicit AudioOutput(QObject* parent = nullptr);
    ~AudioOutput() override;

    bool Start() override;
    void Release() override;
    void Resume() override;
    void Reset() override;
    void ApplyVolume() override;
    int64_t Write(const QByteArray& data) override;

    bool IsPlaying() const override;
    bool IsSuspended() const override;
    bool IsIdle() const override;
    bool IsStopped() const override;
    bool HasFailed() const override { return failed; }
    bool HaveDevicesChanged() const override { return devicesChanged; }
    bool IsBufferSizeIncreased() const override { return bufferSizeIncreased; }
    bool IsRefreshRequested() const override { return refreshRequested; }

    int GetConfiguredBufferSize() const override { return bufferSize; }
    int64_t GetBufferSize() const override;
    int64_t GetBytesFree() const override;
    int64_t GetBytesUsed() const override;
    int64_t GetProcessedUs() const override;
    QByteArray GetSilenceBuffer() const override { return silenceBuffer; }

    QString GetDeviceDescription() const override;
    int GetDeviceChangeCount() const override { return deviceChangeCount; }
    int GetUnderrunCount() const override { return underrunCount; }
    QString GetStateName() const override;

    // The rules applied to every state the sink reports, with the sink's
    // error at that moment (OnStateChanged passes the sink's own).
    void HandleStateChange(QAudio::State state, QAudio::Error error);

    // Gain applied in software for a volume in percent: 1 up to 100 %, then
    // (volume / 100) × 1.5, so 101 % gives 1.515 and 150 % gives 2.25.
    static float SoftwareGain(int volume);
    // Copy of the first `bytes` bytes of float samples times `gain`; samples
    // that would pass the knee (0.8) are limited smoothly to full scale.
    static QByteArray Amplify(const char* data, qsizetype bytes, float gain);

    // Sink buffer growth after an underrun, and its ceiling, in bytes.
    static constexpr int bufferGrowthStep = 10000;
    static constexpr int bufferCeiling = 100000;

signals:
    void NotifyBytesFree(int bytes);
    void StateChanged(QAudio::State state);

public slots:
    void OnStateChanged(QAudio::State state);
    void OnAudioOutputDevicesChanged();
    void OnNotify();

private:
    // A stopped sink waiting to be deleted, and since when it is stopped.
    struct RetiredSink
    {
        QAudioSink* sink = nullptr;
        QElapsedTimer stopped;
    };

    // Whether our stream is open and the sink says it plays (Active or Idle):
    // only then is the sink asked for its room or given audio.
    bool IsStreamLive() const;
    // What the sink takes now: its bytesFree while the stream is live, else 0.
    int64_t SinkRoom() const;
    void CloseStream();
    void DropSink();

    QAudioSink* sink = nullptr;   // child of this object; null after Release
    // True from a start that opened the sink's stream until we stop or reset
    // it, or the sink reports it stopped. The sink's own state cannot tell:
    // Qt's PulseAudio sink sets it from the sound server's thread, and a
    // drain it started before a stop can set it back to Idle after the stop
    // closed the stream.
    bool streamOpen = false;
    bool starting = false;           // inside the sink's start
    QList<RetiredSink> retiredSinks; // stopped, not yet deleted; children of this object
    QIODevice* ioDevice = nullptr; // push device of the running sink
    QAudioDevice device;
    int bufferSize;                // requested; grows after underruns, never shrinks
    bool bufferSizeIncreased = false;
    // Also raised by a const query that finds the stream failed (SinkRoom).
    mutable bool refreshRequested = false;
    QByteArray silenceBuffer;
    bool devicesChanged = false;
    int deviceChangeCount = 0;
    int64_t processedBaseUs = 0;
    int underrunCount = 0;
    QAudio::Error lastError = QAudio::NoError;
    bool failed = false;
    QAudio::State lastState = QAudio::StoppedState; // last state the sink reported
    bool resetRequested = false;      // the next Idle report follows our own Reset
    bool missingDeviceLogged = false; // "not found" is logged once until a device appears
    QMediaDevices* mediaDevices = nullptr; // child of this object
};
