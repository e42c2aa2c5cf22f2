#include "engine/AudioOutputManager.h"

#include "app/Logger.h"
#include "app/Settings.h"
#include "engine/AudioDevice.h"
#include "engine/AudioOutput.h"
#include "engine/AudioStretcher.h"
#include "media/MediaTime.h"
#include "timeline/Timeline.h"

#include <QElapsedTimer>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {
constexpr int writeIntervalMs = 10;
// Drift within this many microseconds (media time) ends a drift series.
constexpr int64_t driftTolerance = 10000;
// Samples of a drift series before its average is judged.
constexpr unsigned int driftSeriesLength = 5;
// A first read after a reset that comes later than this is shortened.
constexpr int64_t lateTolerance = 2000;
// Reads of the device's free space that such a shortening may skip.
constexpr int maxSkipRounds = 4;
constexpr int64_t frameBytes = AudioSampleFrameBytes();

// The shortest decimal text that reads back as the same float.
QString ShortestText(float value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return QString::fromLatin1(text, static_cast<qsizetype>(result.ptr - text));
}

int64_t WholeFrames(int64_t bytes)
{
    return bytes > 0 ? bytes - bytes % frameBytes : 0;
}

} // namespace

AudioOutputManager::AudioOutputManager(Timeline* timeline, QObject* parent)
    : AudioOutputManager(timeline, std::make_unique<AudioOutput>(), parent)
{
}

AudioOutputManager::AudioOutputManager(Timeline* t, std::unique_ptr<AudioDevice> device,
                                       QObject* parent)
    : QObject(parent)
    , timeline(t)
    , output(std::move(device))
    , stretcher(new AudioStretcher(this))
{
    wallClock.start();
    writeTimer.setInterval(writeIntervalMs);
    writeTimer.setTimerType(Qt::PreciseTimer);
    connect(&writeTimer, &QTimer::timeout, this, &AudioOutputManager::WriteToAudioOutput);
}

AudioOutputManager::~AudioOutputManager()
{
    writeTimer.stop();
}

float AudioOutputManager::GetPlaybackMultiplier() const
{
    return stretcher->GetPlaybackMultiplier();
}

void AudioOutputManager::SetAudioPlaybackTimeline(Timeline* newTimeline)
{
    pendingBytes.clear();
    timeline = newTimeline;
    // The read position belongs to the previous timeline's cache.
    needsResync = true;
    if (timeline) {
        writeTimer.start();
    } else {
        writeTimer.stop();
        output->Reset();
    }
}

void AudioOutputManager::SetAudioPlaybackReady(bool ready)
{
    playbackReady = ready;
    if (!ready) {
        pendingBytes.clear();
        needsResync = true;
    }
}

void AudioOutputManager::DiscardPendingAudio()
{
    pendingBytes.clear();
    needsResync = true;
}

void AudioOutputManager::ResetAudioOutputDevice(const QString& message)
{
    output->Release();
    Logger::Info(message.isNull() ? QStringLiteral("Audio output device reset") : message);
}

void AudioOutputManager::UpdateAudioOutputState(bool newPlaying, bool newPlayForward,
                                                int64_t duration, float playbackMultiplier)
{
    output->ApplyVolume();
    playing = newPlaying;
    if (!playing && output->IsIdle() && output->GetBytesUsed() > 0)
        output->Reset();

    const float oldMultiplier = stretcher->GetPlaybackMultiplier();
    stretcher->SetPlaybackMultiplier(playbackMultiplier);
    const bool changed = newPlayForward != playForward || stretcher->GetPlaybackMultiplier() != oldMultiplier;
    if (changed || !playing) {
        playForward = newPlayForward;
        pendingBytes.clear();
        needsResync = true;
        if (!playing)
            return;
    }
    // A scrub while the previous snippet still plays replaces it.
    if (duration >= 0 && scrubDuration >= 0 && !pendingBytes.isEmpty())
        pendingBytes.clear();
    // Entering or leaving a scrub moves the read position: a snippet starts
    // at the playback time, playback continues from the clock.
    if (duration >= 0 || scrubDuration >= 0)
        needsResync = true;
    scrubDuration = duration;
    scrubRead = false;
}

void AudioOutputManager::WriteToAudioOutput()
{
    if (!timeline)
        return;
    output->Poll();
    if (playing && playbackReady)
        FeedPlaying();
    else
        FeedIdle();
}

void AudioOutputManager::FeedIdle()
{
    // Paused or waiting for the cache: play out what is pending, then keep
    // the device fed with zeros (no device is created here).
    if (!pendingBytes.isEmpty()) {
        pendingBytes.remove(0, static_cast<qsizetype>(output->Write(pendingBytes)));
    } else if (output->GetBytesFree() > 0) {
        output->Write(output->GetSilenceBuffer());
    }
}

void AudioOutputManager::FeedPlaying()
{
    if (output->HaveDevicesChanged())
        ResetAudioOutputDevice(QStringLiteral("Audio output devices changed"));
    else if (output->IsBufferSizeIncreased())
        ResetAudioOutputDevice(
            QStringLiteral("Audio output buffer size increased: %1").arg(output->GetConfiguredBufferSize()));
    else if (output->IsRefreshRequested())
        ResetAudioOutputDevice(QStringLiteral("Audio output device refreshed"));

    // Without a working device nothing is written until it is tried again
    // (about once a second) or released; the pictures play on silently.
    if (output->HasFailed() && !output->IsRetryDue())
        return;

    // The played count restarts at a start or resume: the position is taken
    // after it, so the model starts from the count the device will report.
    if (output->IsSuspended()) {
        output->Resume();
        ResetPlaybackPosition();
    } else if (output->IsStopped()) {
        if (!output->Start())
            return;
        awaitingFirstPlay = true;
        ResetPlaybackPosition();
    } else if (needsResync || !timeline->HasAudioReadPosition()) {
        ResetPlaybackPosition();
    }
    if (!output->IsPlaying())
        return;

    const int64_t free = WholeFrames(output->GetBytesFree());
    if (scrubDuration >= 0) {
        if (!scrubRead) {
            timeline->ReadAudioForDuration(pendingBytes, scrubDuration, playForward);
            scrubRead = true;
        } else if (free > pendingBytes.size()) {
            pendingBytes.append(static_cast<qsizetype>(free - pendingBytes.size()), '\0');
        }
        if (free <= 0)
            return;
    } else {
        if (free <= 0)
            return;
        if (playForward || settings::audioOnBackwardsPlayback) {
            CheckDrift();
            // Nothing at the read position: the silence written instead moves
            // the device on but not the read position, so take the position
            // from the clock again at the next step.
            const bool got = ReadForPlayback(free);
            if (got && firstReadPending)
                SkipProcessingDelay(free);
            if (!got)
                needsResync = true;
        } else {
            // Silent backwards: when sound is switched on, start at the clock.
            needsResync = true;
        }
    }
    WritePendingOrSilence();
}

bool AudioOutputManager::ReadForPlayback(int64_t freeBytes)
{
    // Only what the device can take: pending audio first, then fresh reads.
    const int64_t wanted = WholeFrames(freeBytes - pendingBytes.size());
    if (wanted <= 0)
        return true;
    if (stretcher->GetPlaybackMultiplier() == 1.0f) {
        timeline->ReadAudio(pendingBytes, wanted, playForward);
        return !pendingBytes.isEmpty();
    }
    const int64_t wantedFrames = wanted / frameBytes;
    const bool forward = playForward;
    Timeline* source = timeline;
    stretcher->Fill(wantedFrames, [source, forward](int64_t frames) {
        QByteArray input;
        source->ReadAudio(input, frames * frameBytes, forward);
        return input;
    });
    stretcher->TakeOutput(&pendingBytes, wantedFrames);
    return !pendingBytes.isEmpty();
}

void AudioOutputManager::SetTimeSource(std::function<int64_t()> source)
{
    timeSource = std::move(source);
}

int64_t AudioOutputManager::NowUs() const
{
    return timeSource ? timeSource() : wallClock.nsecsElapsed() / 1000;
}

void AudioOutputManager::SkipProcessingDelay(int64_t freeBytes)
{
    firstReadPending = false;
    // The first audio after a reset was read for the moment the device's
    // queue at the reset runs out. When reading (and priming the stretcher)
    // took longer than that queue lasted, the device waited for it while the
    // clock moved on: skip that much of the new audio, reading on to fill
    // the device, and count it in the position.
    const int64_t lateUs = NowUs() - resetWallUs - resetBufferedUs;
    if (lateUs < lateTolerance)
        return;
    int64_t toSkip = lateUs * audioSampleRate / 1000000;
    for (int round = 0; round < maxSkipRounds && toSkip > 0; ++round) {
        const int64_t frames = std::min<int64_t>(toSkip, pendingBytes.size() / frameBytes);
        if (frames <= 0)
            break;
        pendingBytes.remove(0, static_cast<qsizetype>(frames * frameBytes));
        toSkip -= frames;
        const auto skipped = static_cast<int64_t>(double(frames) * 1e6 / audioSampleRate
                                                  * double(stretcher->GetPlaybackMultiplier()));
        audioStartTime += playForward ? skipped : -skipped;
        ReadForPlayback(freeBytes);
    }
}

void AudioOutputManager::WritePendingOrSilence()
{
    if (!pendingBytes.isEmpty())
        pendingBytes.remove(0, static_cast<qsizetype>(output->Write(pendingBytes)));
    else
        output->Write(output->GetSilenceBuffer());
}

int64_t AudioOutputManager::PlayedOffset() const
{
    const double played = static_cast<double>(output->GetProcessedUs())
                          * static_cast<double>(stretcher->GetPlaybackMultiplier());
    const auto offset = static_cast<int64_t>(played);
    return playForward ? offset : -offset;
}

int64_t AudioOutputManager::GetAudioPosition() const
{
    return audioStartTime + PlayedOffset();
}

int64_t AudioOutputManager::ReadStartTime() const
{
    const int64_t now = timeline->GetPlaybackTime();
    if (scrubDuration >= 0)
        return now;
    const double speed = stretcher->GetPlaybackMultiplier();
    // Everything already on its way plays first: the device's queue, the
    // pending bytes and the stretcher's waiting output, during which the
    // clock moves on by speed × their length; then the input the stretcher
    // holds beyond what it gave out (its look-ahead), already in media time.
    double aheadUs = double(output->GetBufferedTime()) + double(AudioBytesToTime(pendingBytes.size()));
    double lookAheadFrames = 0.0;
    if (stretcher->GetPlaybackMultiplier() != 1.0f) {
        aheadUs += double(stretcher->GetOutputFrameCount()) * 1e6 / audioSampleRate;
        lookAheadFrames = std::max(0.0, double(stretcher->GetInputFramesSinceReset())
                                            - speed * double(stretcher->GetOutputFramesSinceReset()));
    }
    const auto ahead = static_cast<int64_t>(aheadUs * speed + lookAheadFrames * 1e6 / audioSampleRate);
    return std::max<int64_t>(0, playForward ? now + ahead : now - ahead);
}

void AudioOutputManager::ResetPlaybackPosition()
{
    if (stretcher->GetPlaybackMultiplier() != 1.0f)
        stretcher->Reset();
    pendingBytes.clear();
    EndDriftSeries();
    audioStartTime = timeline->GetPlaybackTime() - PlayedOffset();
    timeline->StartAudioRead(pendingBytes, ReadStartTime());
    needsResync = false;
    resetWallUs = NowUs();
    resetBufferedUs = output->GetBufferedTime();
    firstReadPending = true;
}

void AudioOutputManager::MoveReadPosition()
{
    // The audio on its way keeps playing; only the next read moves, to where
    // the clock will be once that audio has played. The stretcher keeps its
    // history, so the join is smoothed and costs no refill.
    audioStartTime = timeline->GetPlaybackTime() - PlayedOffset();
    QByteArray unused;
    timeline->StartAudioRead(unused, ReadStartTime());
}

void AudioOutputManager::EndDriftSeries()
{
    driftCount = 0;
    driftTotal = 0;
    lastDriftTime = -1;
}

void AudioOutputManager::CheckDrift()
{
    const int64_t now = timeline->GetPlaybackTime();
    if (now == lastDriftTime)
        return;
    const int64_t drift = audioStartTime + PlayedOffset() - now;
    lastDriftTime = now;
    if (awaitingFirstPlay && output->GetProcessedUs() > 0) {
        // A new device starts playing some time after its first audio was
        // written; correct that wait at once instead of over a series.
        awaitingFirstPlay = false;
        if (std::llabs(drift) > driftTolerance) {
            MoveReadPosition();
            ++driftResyncCount;
            EndDriftSeries();
            return;
        }
    }
    if (std::llabs(drift) <= driftTolerance) {
        EndDriftSeries();
        return;
    }
    driftTotal += drift;
    ++driftCount;
    if (driftCount < driftSeriesLength)
        return;
    const int64_t average = driftTotal / static_cast<int64_t>(driftCount);
    if (std::llabs(average) > driftTolerance) {
        MoveReadPosition();
        ++driftResyncCount;
    }
    EndDriftSeries();
}

void AudioOutputManager::LogAudioOutputInfo()
{
    const auto flag = [](bool b) { return QString::number(b ? 1 : 0); };
    QString text;
    text += QStringLiteral("AudioOutputManager\n");
    text += QStringLiteral("------------------\n");
    text += QStringLiteral("Audio Device: %1\n").arg(output->GetDeviceDescription());
    text += QStringLiteral("Audio Device Changed Count: %1\n").arg(output->GetDeviceChangeCount());
    text += QStringLiteral("Audio Output Playback Ready: %1\n").arg(flag(playbackReady));
    text += QStringLiteral("Audio Output Playing: %1\n").arg(flag(playing));
    text += QStringLiteral("Audio Output State: %1\n").arg(output->GetStateName());
    text += QStringLiteral("Audio Output Underruns: %1\n").arg(output->GetUnderrunCount());
    text += QStringLiteral("Device Buffer Size: %1 (%2)\n")
                .arg(output->GetBufferSize())
                .arg(output->GetConfiguredBufferSize());
    text += QStringLiteral("Device Buffer Bytes Free: %1\n").arg(output->GetBytesFree());
    text += QStringLiteral("Device Buffer Bytes Used: %1\n").arg(output->GetBytesUsed());
    text += QStringLiteral("Cache Buffer Size: %1\n").arg(pendingBytes.size());
    text += QStringLiteral("Play Forward: %1\n").arg(flag(playForward));
    text += QStringLiteral("Playback Multiplier: %1\n").arg(ShortestText(stretcher->GetPlaybackMultiplier()));
    text += QStringLiteral("Timer Started: %1\n").arg(flag(writeTimer.isActive()));
    Logger::Output(text);
}
