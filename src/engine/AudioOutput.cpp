#include "engine/AudioOutput.h"

#include "app/Logger.h"
#include "app/Settings.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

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
    , device(QMediaDevices::defaultAudioOutput())
    , bufferSize(settings::audioOutputBufferSize.load())
    , mediaDevices(new QMediaDevices(this))
{
    connect(mediaDevices, &QMediaDevices::audioOutputsChanged, this, &AudioOutput::OnAudioOutputDevicesChanged);
}

AudioOutput::~AudioOutput()
{
    DropSink();
}

bool AudioOutput::Start()
{
    if (!sink) {
        const QAudioFormat format = GlobalAudioFormat();
        device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) {
            // Without a sound server this would repeat after every release:
            // say it once, until a device turns up again.
            if (!missingDeviceLogged)
                Logger::Warning("Audio output device not found");
            missingDeviceLogged = true;
            failed = true;
            return false;
        }
        missingDeviceLogged = false;
        if (!device.isFormatSupported(format)) {
            Logger::Error(QStringLiteral("Unsupported audio output format for device: %1").arg(device.description()));
            failed = true;
            return false;
        }
        sink = new QAudioSink(device, format, this);
        sink->setBufferSize(bufferSize);
        connect(sink, &QAudioSink::stateChanged, this, &AudioOutput::OnStateChanged);
        silenceBuffer = QByteArray(static_cast<qsizetype>(sink->bufferSize()), '\0');
        sink->setVolume(SinkVolume());
    }
    processedBaseUs = 0;
    lastState = QAudio::StoppedState;
    ioDevice = sink->start();
    if (!ioDevice) {
        Logger::Error(QStringLiteral("Failed to initialize audio output device: %1").arg(device.description()));
        failed = true;
        return false;
    }
    // The device may round the requested size; the silence matches what it took.
    if (sink->bufferSize() != silenceBuffer.size())
        silenceBuffer = QByteArray(static_cast<qsizetype>(sink->bufferSize()), '\0');
    return true;
}

void AudioOutput::DropSink()
{
    if (!sink)
        return;
    // The stop of a sink being dropped is no news to anyone.
    disconnect(sink, nullptr, this, nullptr);
    sink->stop();
    sink->deleteLater();
    sink = nullptr;
    ioDevice = nullptr;
}

void AudioOutput::Release()
{
    DropSink();
    underrunCount = 0;
    failed = false;
    bufferSizeIncreased = false;
    refreshRequested = false;
    devicesChanged = false;
}

void AudioOutput::Resume()
{
    if (!sink || sink->state() != QAudio::SuspendedState)
        return;
    processedBaseUs = sink->processedUSecs();
    sink->resume();
}

void AudioOutput::Reset()
{
    if (sink && sink->state() != QAudio::StoppedState) {
        resetRequested = true;
        sink->reset();
    }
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
    if (!ioDevice || !sink)
        return 0;
    // Only whole sample frames, and only what the sink takes now: a split
    // frame would swap the channels of everything after it.
    const int64_t room = std::min<int64_t>(data.size(), std::max<int64_t>(sink->bytesFree(), 0));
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
    return sink && (sink->state() == QAudio::ActiveState || sink->state() == QAudio::IdleState);
}

bool AudioOutput::IsSuspended() const
{
    return sink && sink->state() == QAudio::SuspendedState;
}

bool AudioOutput::IsIdle() const
{
    return sink && sink->state() == QAudio::IdleState;
}

bool AudioOutput::IsStopped() const
{
    return !sink || sink->state() == QAudio::StoppedState;
}

int64_t AudioOutput::GetBufferSize() const
{
    return sink ? sink->bufferSize() : 0;
}

int64_t AudioOutput::GetBytesFree() const
{
    return sink ? sink->bytesFree() : 0;
}

int64_t AudioOutput::GetBytesUsed() const
{
    return sink ? sink->bufferSize() - sink->bytesFree() : 0;
}

int64_t AudioOutput::GetProcessedUs() const
{
    return sink ? sink->processedUSecs() - processedBaseUs : 0;
}

QString AudioOutput::GetDeviceDescription() const
{
    return device.isNull() ? QString() : device.description();
}

QString AudioOutput::GetStateName() const
{
    if (!sink)
        return QStringLiteral("Stopped");
    const auto state = static_cast<size_t>(sink->state());
    return QLatin1String(state < stateNames.size() ? stateNames[state] : "Unknown");
}

void AudioOutput::OnStateChanged(QAudio::State state)
{
    QAudio::Error error = sink ? sink->error() : QAudio::NoError;
    // A push-mode sink goes from Active to Idle only when it ran dry (the
    // feeder never leaves it empty on purpose), but PulseAudio reports that
    // without the underrun error: count it as the underrun it is. The Idle
    // that follows our own Reset is no underrun.
    if (error == QAudio::NoError && state == QAudio::IdleState && lastState == QAudio::ActiveState
        && !resetRequested)
        error = QAudio::UnderrunError;
    lastState = state;
    resetRequested = false;
    HandleStateChange(state, error);
}

void AudioOutput::HandleStateChange(QAudio::State state, QAudio::Error error)
{
    if (error == QAudio::UnderrunError) {
        ++underrunCount;
        if (!bufferSizeIncreased && !refreshRequested) {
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
                bufferSize = std::min(bufferSize + bufferGrowthStep, bufferCeiling);
                bufferSizeIncreased = true;
            }
        }
    } else if (error != QAudio::NoError) {
        const auto index = static_cast<size_t>(error);
        Logger::Error(QStringLiteral("Audio Output Error: %1")
                          .arg(QLatin1String(index < errorNames.size() ? errorNames[index] : "Unknown")));
    }

    if (state == QAudio::ActiveState) {
        lastError = error;
    } else if (state == QAudio::IdleState && sink) {
        // The whole buffer is queued, yet the sink says it is idle: unstick it.
        const qsizetype free = sink->bytesFree();
        if (sink->bufferSize() > free && free == 0 && sink->state() != QAudio::StoppedState)
            sink->reset();
    }
    emit StateChanged(state);
}

void AudioOutput::OnAudioOutputDevicesChanged()
{
    devicesChanged = true;
    ++deviceChangeCount;
}

void AudioOutput::OnNotify()
{
    if (sink && sink->bytesFree() > 0)
        emit NotifyBytesFree(static_cast<int>(sink->bytesFree()));
}
