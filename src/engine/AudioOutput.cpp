#include "engine/AudioOutput.h"

#include "app/Logger.h"
#include "app/Settings.h"
#include "platform/SoundOutputProbe.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr float gainFactor = 1.5f;
// Amplified samples pass unchanged up to this level and approach full scale
// smoothly above it (a soft knee), so loud passages are not clipped hard.
constexpr float kneeLevel = 0.8f;
constexpr int64_t frameBytes = AudioSampleFrameBytes();

constexpr std::array<const char*, 4> stateNames = {"Active", "Suspended", "Stopped", "Idle"};
constexpr std::array<const char*, 5> errorNames = {"NoError", "OpenError", "IOError", "UnderrunError",
                                                   "FatalError"};

// The volume setting in percent, kept to the range the volume control offers.
int CurrentVolume()
{
    return std::clamp(settings::volume.load(), 0, 150);
}

QAudioFormat GlobalAudioFormat()
{
    QAudioFormat format;
    format.setSampleFormat(QAudioFormat::Float);
    format.setChannelCount(audioChannelCount);
    format.setSampleRate(audioSampleRate);
    format.setChannelConfig(QAudioFormat::ChannelConfigStereo);
    return format;
}

// A stopped sink is kept this long before it is deleted: the sound server's
// answers to what the sink asked of it before it stopped (a drain it starts
// on its own when it runs dry) can still arrive and reach the sink object.
constexpr int retiredSinkLifeMs = 1000;
// What the destructor waits, at most, for those answers.
constexpr int retiredSinkFinalWaitMs = 100;

float SinkVolume()
{
    if (settings::muted)
        return 0.0f;
    const double linear = QAudio::convertVolume(CurrentVolume() / 100.0, QAudio::LogarithmicVolumeScale,
                                                QAudio::LinearVolumeScale);
    return static_cast<float>(linear);
}

float SoftLimit(float v)
{
    const float a = std::fabs(v);
    if (!(a > kneeLevel))
        return v;
    const float limited = kneeLevel + (1.0f - kneeLevel) * std::tanh((a - kneeLevel) / (1.0f - kneeLevel));
    return std::copysign(limited, v);
}

} // namespace

AudioOutput::AudioOutput(QObject* parent)
    : QObject(parent)
    , stream(settings::audioOutputBufferSize.load())
    , device(QMediaDevices::defaultAudioOutput())
    , mediaDevices(new QMediaDevices(this))
{
    clock.start();
    connect(mediaDevices, &QMediaDevices::audioOutputsChanged, this, &AudioOutput::OnAudioOutputDevicesChanged);
}

AudioOutput::~AudioOutput()
{
    DropSink();
    // Sinks stopped a moment ago may still be answered by the sound server:
    // give the answers a short while to arrive before the sinks go.
    if (!retiredSinks.isEmpty()) {
        qint64 youngest = retiredSinkFinalWaitMs;
        for (const RetiredSink& retired : retiredSinks)
            youngest = std::min(youngest, retired.stopped.elapsed());
        if (youngest < retiredSinkFinalWaitMs)
            QThread::msleep(static_cast<unsigned long>(retiredSinkFinalWaitMs - youngest));
    }
    for (const RetiredSink& retired : retiredSinks)
        delete retired.sink;
    retiredSinks.clear();
}

void AudioOutput::Fail(const QString& message, bool warning, int64_t delayMs)
{
    // Retries of the same outage are not logged again.
    if (!stream.Fail(clock.elapsed(), delayMs))
        return;
    if (warning)
        Logger::Warning(message);
    else
        Logger::Error(message);
}

bool AudioOutput::CreateSink()
{
    const QAudioFormat format = GlobalAudioFormat();
    device = QMediaDevices::defaultAudioOutput();
    // Qt's list of outputs may still hold one the server has dropped, and a
    // sink started on it would wait for it forever: ask the server.
    if (device.isNull() || platform::ProbeSoundOutput(device.id()) == platform::SoundOutputPresence::Absent) {
        Fail(QStringLiteral("Audio output device not found"), true);
        return false;
    }
    if (!device.isFormatSupported(format)) {
        Fail(QStringLiteral("Unsupported audio output format for device: %1").arg(device.description()), false);
        return false;
    }
    sink = new QAudioSink(device, format, this);
    // Reports of a sink that was dropped since are no news to anyone.
    QAudioSink* const reporter = sink;
    connect(sink, &QAudioSink::stateChanged, this, [this, reporter](QAudio::State state) {
        if (reporter == sink)
            OnStateChanged(state);
    });
    sink->setVolume(SinkVolume());
    return true;
}

bool AudioOutput::Start()
{
    if (stream.HasFailed()) {
        if (!stream.IsRetryDue(clock.elapsed()))
            return false;
        // A sink whose start failed, or whose stream the server ended, is
        // not started again: a new one is built on the then-default output.
        DropSink();
    }
    if (!sink && !CreateSink())
        return false;
    processedBaseUs = 0;
    // Asked at every start: a restarted sink would otherwise ask for what the
    // server granted its previous stream, which shrinks from start to start.
    sink->setBufferSize(stream.GetRequestedBytes());
    // The start reports Stopped (of the old stream), then Idle (of the new).
    stream.BeginOpen();
    ioDevice = sink->start();
    if (!ioDevice) {
        Fail(QStringLiteral("Failed to initialize audio output device: %1").arg(device.description()), false);
        return false;
    }
    if (stream.Opened())
        Logger::Info(QStringLiteral("Audio output device restored: %1").arg(device.description()));
    // The device may round the requested size; the silence matches what it took.
    if (sink->bufferSize() != silenceBuffer.size())
        silenceBuffer = QByteArray(static_cast<qsizetype>(sink->bufferSize()), '\0');
    return true;
}

bool AudioOutput::IsStreamLive() const
{
    if (!sink || !stream.IsOpen())
        return false;
    const QAudio::State state = sink->state();
    return state == QAudio::ActiveState || state == QAudio::IdleState;
}

void AudioOutput::CloseStream(bool byReset)
{
    // First forget the stream, then stop it: nothing of ours reaches the
    // sink's stream from here on, whatever state it reports later.
    stream.Close(byReset);
    ioDevice = nullptr;
    sink->stop();
}

void AudioOutput::DropSink()
{
    if (!sink)
        return;
    QAudioSink* const dropped = sink;
    sink = nullptr;
    disconnect(dropped, nullptr, this, nullptr);
    stream.Close(false);
    ioDevice = nullptr;
    dropped->stop();
    // Kept a while before it is deleted (see retiredSinkLifeMs); a sink that
    // has lived its while goes at the next drop (from the event loop: its
    // destructor runs the loop once, which must not happen inside the
    // feeder's step) or with this object.
    for (qsizetype i = 0; i < retiredSinks.size();) {
        if (retiredSinks[i].stopped.elapsed() >= retiredSinkLifeMs) {
            retiredSinks[i].sink->deleteLater();
            retiredSinks.removeAt(i);
        } else {
            ++i;
        }
    }
    RetiredSink retired;
    retired.sink = dropped;
    retired.stopped.start();
    retiredSinks.append(retired);
}

void AudioOutput::Release()
{
    DropSink();
    stream.Release();
    underrunCount = 0;
    bufferSizeIncreased = false;
    refreshRequested = false;
    devicesChanged = false;
}

void AudioOutput::Resume()
{
    if (!sink || !stream.IsOpen() || sink->state() != QAudio::SuspendedState)
        return;
    processedBaseUs = sink->processedUSecs();
    sink->resume();
}

void AudioOutput::Reset()
{
    if (sink && stream.IsOpen())
        CloseStream(true);
}

void AudioOutput::ApplyVolume()
{
    if (sink)
        sink->setVolume(SinkVolume());
}

float AudioOutput::SoftwareGain(int volume)
{
    volume = std::clamp(volume, 0, 150);
    if (volume <= 100)
        return 1.0f;
    return (static_cast<float>(volume) / 100.0f) * gainFactor;
}

QByteArray AudioOutput::Amplify(const char* data, qsizetype bytes, float gain)
{
    QByteArray out(data, bytes);
    const qsizetype count = bytes / static_cast<qsizetype>(sizeof(float));
    float* samples = reinterpret_cast<float*>(out.data());
    for (qsizetype i = 0; i < count; ++i)
        samples[i] = SoftLimit(samples[i] * gain);
    return out;
}

int64_t AudioOutput::Write(const QByteArray& data)
{
    if (!ioDevice || !IsStreamLive())
        return 0;
    // Only whole sample frames, and only what the sink takes now: a split
    // frame would swap the channels of everything after it.
    const int64_t room = std::min<int64_t>(data.size(), SinkRoom());
    const qsizetype bytes = static_cast<qsizetype>(room - room % frameBytes);
    if (bytes <= 0)
        return 0;
    const float gain = settings::muted ? 1.0f : SoftwareGain(CurrentVolume());
    if (gain == 1.0f)
        return ioDevice->write(data.constData(), bytes);
    return ioDevice->write(Amplify(data.constData(), bytes, gain));
}

bool AudioOutput::IsPlaying() const
{
    return IsStreamLive();
}

bool AudioOutput::IsSuspended() const
{
    return sink && stream.IsOpen() && sink->state() == QAudio::SuspendedState;
}

bool AudioOutput::IsIdle() const
{
    return IsStreamLive() && sink->state() == QAudio::IdleState;
}

bool AudioOutput::IsStopped() const
{
    return !sink || !stream.IsOpen() || sink->state() == QAudio::StoppedState;
}

int64_t AudioOutput::GetBufferSize() const
{
    return sink ? sink->bufferSize() : 0;
}

int64_t AudioOutput::SinkRoom() const
{
    if (!IsStreamLive())
        return 0;
    // A stream the sound server ended reads -1: nothing may be written to it
    // (Poll replaces it).
    return std::max<int64_t>(sink->bytesFree(), 0);
}

int64_t AudioOutput::GetBytesFree() const
{
    return SinkRoom();
}

int64_t AudioOutput::GetBytesUsed() const
{
    if (!IsStreamLive())
        return 0;
    return std::max<int64_t>(sink->bufferSize() - GetBytesFree(), 0);
}

int64_t AudioOutput::GetProcessedUs() const
{
    return sink && stream.IsOpen() ? sink->processedUSecs() - processedBaseUs : 0;
}

QString AudioOutput::GetDeviceDescription() const
{
    return device.isNull() ? QString() : device.description();
}

QString AudioOutput::GetStateName() const
{
    if (IsStopped())
        return QStringLiteral("Stopped");
    const auto state = static_cast<size_t>(sink->state());
    return QLatin1String(state < stateNames.size() ? stateNames[state] : "Unknown");
}

void AudioOutput::OnStateChanged(QAudio::State state)
{
    // The sink reports its changes from the sound server's thread too, so a
    // report arrives queued, after later changes: a report of a stream we
    // stopped (our own reset or drop) is stale, and a Stopped report means
    // the stream is gone, whoever stopped it.
    QAudio::Error error = sink ? sink->error() : QAudio::NoError;
    bool underrun = false;
    if (!stream.TakeReport(state, error == QAudio::NoError, &underrun))
        return;
    if (state == QAudio::StoppedState && !stream.IsOpening())
        ioDevice = nullptr;
    // A push-mode sink goes from Active to Idle only when it ran dry (the
    // feeder never leaves it empty on purpose), but PulseAudio reports that
    // without the underrun error: count it as the underrun it is. The Idle
    // that follows our own Reset is no underrun.
    if (underrun)
        error = QAudio::UnderrunError;
    HandleStateChange(state, error);
}

void AudioOutput::HandleStateChange(QAudio::State state, QAudio::Error error)
{
    if (error == QAudio::UnderrunError) {
        ++underrunCount;
        if (!bufferSizeIncreased && !refreshRequested) {
            const int bufferSize = stream.GetRequestedBytes();
            if (state == QAudio::ActiveState) {
                // A second underrun while playing on: ask for a new sink.
                if (lastError == QAudio::UnderrunError)
                    refreshRequested = true;
                lastError = error;
                emit StateChanged(state);
                return;
            }
            if (state != QAudio::IdleState) {
                emit StateChanged(state);
                return;
            }
            if (bufferSize < bufferCeiling) {
                stream.SetRequestedBytes(std::min(bufferSize + bufferGrowthStep, bufferCeiling));
                bufferSizeIncreased = true;
            }
        }
    } else if (error != QAudio::NoError && !stream.IsInOutage()) {
        // During an outage every retry's start reports its error: the outage
        // was logged once already.
        const auto index = static_cast<size_t>(error);
        Logger::Error(QStringLiteral("Audio Output Error: %1")
                          .arg(QLatin1String(index < errorNames.size() ? errorNames[index] : "Unknown")));
    }

    if (state == QAudio::ActiveState) {
        lastError = error;
    } else if (state == QAudio::IdleState && IsIdle()) {
        // The whole buffer is queued, yet the sink says it is idle, now and
        // not only in the report: unstick it.
        const int64_t free = GetBytesFree();
        if (sink->bufferSize() > free && free == 0)
            Reset();
    }
    emit StateChanged(state);
}

void AudioOutput::OnAudioOutputDevicesChanged()
{
    devicesChanged = true;
    ++deviceChangeCount;
}

void AudioOutput::Poll()
{
    // The sound server ended our stream (its output went away, or the server
    // killed it): its room reads as -1, and a write to it would leave Qt's
    // sink holding the sound server's lock, which stops all sound for good.
    // Stop it and build a new sink shortly, once the list of outputs has
    // caught up (a sink built on an output that is gone never opens).
    if (IsStreamLive() && sink->bytesFree() < 0) {
        CloseStream(false);
        Fail(QStringLiteral("Audio output stream ended by the sound server"), true,
             AudioStreamState::lostStreamHoldOffMs);
    }
    const int64_t now = clock.elapsed();
    if (now - lastDevicePollMs >= devicePollIntervalMs) {
        lastDevicePollMs = now;
        CheckDefaultOutput();
    }
}

void AudioOutput::CheckDefaultOutput()
{
    // Only a sink in use can be on the wrong output; a failed start looks
    // for the default output itself at its next try.
    if (!sink)
        return;
    const QAudioDevice current = QMediaDevices::defaultAudioOutput();
    if (current.isNull() != device.isNull() || current.id() != device.id())
        OnAudioOutputDevicesChanged();
}

void AudioOutput::OnNotify()
{
    const int64_t free = GetBytesFree();
    if (free > 0)
        emit NotifyBytesFree(static_cast<int>(free));
}
