#pragma once

#include "engine/AudioDevice.h"
#include "engine/AudioStreamState.h"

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
// softly below full scale), watches the system's outputs, counts underruns
// and grows its buffer after them. It never drops the sink on its own for
// those: it raises flags that the feeder polls, and the feeder releases it.
//
// Whether its stream is live is kept by one state machine (AudioStreamState:
// closed, opening, open, failed, with the requested buffer size and when a
// failed start is tried again). Every start asks the sink for the requested
// buffer size again (a restarted sink would otherwise keep what the server
// granted its last stream, which can shrink at each restart). A failed start
// (no output device, no sound server) and a stream the sound server ended
// (its output went away) are tried again about once a second by the
// feeder's next start, on the then-default output, without a release; the
// outage is logged once. Qt does not tell of every change of the outputs
// (for PulseAudio it may say nothing), so Poll also looks at the default
// output once a second and raises devicesChanged when it is not the one in
// use.
//
// The sink is asked for its room and given audio only while the stream it
// opened at the last start is open: from a reset or a drop on, nothing
// reaches that stream, whatever the sink reports later. A dropped sink is
// stopped at once and deleted a second later.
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
    void Poll() override;

    bool IsPlaying() const override;
    bool IsSuspended() const override;
    bool IsIdle() const override;
    bool IsStopped() const override;
    bool HasFailed() const override { return stream.HasFailed(); }
    bool IsRetryDue() const override { return stream.IsRetryDue(clock.elapsed()); }
    bool HaveDevicesChanged() const override { return devicesChanged; }
    bool IsBufferSizeIncreased() const override { return bufferSizeIncreased; }
    bool IsRefreshRequested() const override { return refreshRequested; }

    int GetConfiguredBufferSize() const override { return stream.GetRequestedBytes(); }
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
    // How often Poll looks at the system's default output.
    static constexpr int devicePollIntervalMs = 1000;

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
    // What the sink takes now: its bytesFree while the stream is live, else
    // 0 (also for a stream the server ended, whose room reads as -1).
    int64_t SinkRoom() const;
    // Builds the sink on the then-default output; false (logged once per
    // outage) when there is none or it rejects the format.
    bool CreateSink();
    void CloseStream(bool byReset);
    void DropSink();
    // Marks the start or the stream failed and logs `message` when this
    // begins an outage (`warning`: as a warning, else as an error).
    void Fail(const QString& message, bool warning, int64_t delayMs = AudioStreamState::retryIntervalMs);
    // The default output, compared with the one in use.
    void CheckDefaultOutput();

    QAudioSink* sink = nullptr;   // child of this object; null after Release
    AudioStreamState stream;      // phase of the sink's stream, requested buffer size
    QElapsedTimer clock;          // monotonic, for the retries and the device poll
    int64_t lastDevicePollMs = 0;
    QList<RetiredSink> retiredSinks; // stopped, not yet deleted; children of this object
    QIODevice* ioDevice = nullptr; // push device of the open stream
    QAudioDevice device;
    bool bufferSizeIncreased = false;
    bool refreshRequested = false;
    QByteArray silenceBuffer;
    bool devicesChanged = false;
    int deviceChangeCount = 0;
    int64_t processedBaseUs = 0;
    int underrunCount = 0;
    QAudio::Error lastError = QAudio::NoError;
    QMediaDevices* mediaDevices = nullptr; // child of this object
};
