/*
 * A timer drives playback: each tick scales the real time passed by the speed and hands the new
 * time to SetPlaybackTime, which seeks use too. Outside the current bounds, that method stops,
 * wraps or reverses according to the loop setting, perhaps after a delay. The bounds are the
 * playback range while the timer runs and the whole timeline otherwise. Loop options live in the
 * global settings and are read at each use.
 */
#include "engine/PlaybackManager.h"

#include "app/Settings.h"
#include "platform/Platform.h"

#include <chrono>
#include <cmath>

std::atomic<bool> loopDelayActive = false;

PlaybackManager::PlaybackManager(QObject* parent)
    : QObject(parent)
    , now(&PlaybackManager::MonotonicTimeUs)
{
    // The interval sets only how often the time is updated; the distance moved comes from the
    // clock, so a late tick loses nothing.
    clockTimer.setTimerType(Qt::PreciseTimer);
    clockTimer.setInterval(1);
    connect(&clockTimer, &QTimer::timeout, this, &PlaybackManager::UpdatePlaybackTime);
    SetPlaybackTime(0, true);
}

int64_t PlaybackManager::MonotonicTimeUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void PlaybackManager::SetTimeSource(TimeSource source)
{
    now = source ? std::move(source) : TimeSource(&PlaybackManager::MonotonicTimeUs);
    // Two sources may count from different origins, so the next tick must not subtract a reading
    // of the old one.
    lastClockTime = now();
}

LoopState PlaybackManager::ReadLoopState()
{
    if (settings::loopState < 0 || settings::loopState > 2)
        settings::loopState = 0;
    return static_cast<LoopState>(settings::loopState);
}

LoopState PlaybackManager::GetLoopState() const
{
    return ReadLoopState();
}

void PlaybackManager::SetLoopState(LoopState state)
{
    const int v = static_cast<int>(state);
    settings::loopState = (v >= 0 && v < 3) ? v : 0;
    emit LoopStateChanged(static_cast<LoopState>(settings::loopState));
}

void PlaybackManager::CycleLoopState()
{
    // A value outside 0..2 steps to 1, as if it were the 0 that ReadLoopState turns it into.
    switch (settings::loopState) {
    case 0: settings::loopState = 1; break;
    case 1: settings::loopState = 2; break;
    case 2: settings::loopState = 0; break;
    default: settings::loopState = 1; break;
    }
    emit LoopStateChanged(static_cast<LoopState>(settings::loopState));
}

bool PlaybackManager::IsAutoPlayEnabled() const { return settings::autoPlayEnabled; }
void PlaybackManager::SetAutoPlayEnabled(bool enabled) { settings::autoPlayEnabled = enabled; }
bool PlaybackManager::IsAudioScrubEnabled() const { return settings::audioScrubEnabled; }
void PlaybackManager::SetAudioScrubEnabled(bool enabled) { settings::audioScrubEnabled = enabled; }

bool PlaybackManager::LoopDelayRunning() const
{
    return loopDelayEndTime >= 0 && now() < loopDelayEndTime;
}

void PlaybackManager::StopLoopDelay()
{
    loopDelayEndTime = -1;
    loopDelayStarted = false;
    loopDelayActive = false;
}

int64_t PlaybackManager::LowerBound() const
{
    if (!IsPlaying())
        return 0;
    return steppedPlayback ? steppedStartTime : rangeStartTime;
}

int64_t PlaybackManager::UpperBound() const
{
    return IsPlaying() ? rangeEndTime : endTime;
}

void PlaybackManager::Stop()
{
    steppedPlayback = false;
    if (!clockTimer.isActive())
        return;
    clockTimer.stop();
    StopLoopDelay();
    platform::SetPreventIdleSleep(false);
    emit PlaybackStateChanged(false, playForward);
}

void PlaybackManager::Pause()
{
    Stop();
}

void PlaybackManager::UpdatePlaybackTime()
{
    const int64_t t = now();
    const int64_t elapsed = t - lastClockTime;
    lastClockTime = t;
    // lastClockTime has moved on already, so time spent held is not made up in one jump. Otherwise
    // 1000 us at speed 1.5 moves the time by 1500.
    if (!clockHeld) {
        const float advance = static_cast<float>(elapsed) * playbackSpeed;
        const auto delta = static_cast<int64_t>(std::trunc(advance));
        playbackTime += playForward ? delta : -delta;
    }
    SetPlaybackTime(playbackTime, false);
}

void PlaybackManager::SetPlaybackTime(int64_t time, bool isSeek)
{
    playbackTime = time;
    // Stopping comes before the bounds are read: a seek that pauses playback is then judged
    // against the whole timeline, not the range.
    if (isSeek && settings::pausePlaybackOnSeek)
        Stop();

    const int64_t lo = LowerBound();
    const int64_t hi = UpperBound();
    if (lo <= playbackTime && playbackTime <= hi) {
        emit PlaybackTimeChanged(playbackTime, isSeek);
        return;
    }

    switch (ReadLoopState()) {
    case LoopState::PingPong:
        if (StartLoopDelay(isSeek, lo, hi))
            return;
        playbackTime = playbackTime < lo ? lo : hi;
        playForward = !playForward;
        emit PlaybackStateChanged(IsPlaying(), playForward);
        emit PlaybackTimeChanged(playbackTime, true);
        return;
    case LoopState::Loop:
        if (StartLoopDelay(isSeek, lo, hi))
            return;
        playbackTime = playForward ? lo : hi;
        emit PlaybackTimeChanged(playbackTime, true);
        return;
    case LoopState::PlayOnce:
        playbackTime = playbackTime < lo ? lo : hi;
        if (IsPlaying())
            Stop();
        emit PlaybackTimeChanged(playbackTime, isSeek);
        return;
    }
}

// True tells the caller to leave without wrapping or sending a time. The first crossing starts the
// delay, later ticks beyond the bound land here again, and the first one after its end returns
// false so that the wrap or turn goes ahead.
bool PlaybackManager::StartLoopDelay(bool isSeek, int64_t lo, int64_t hi)
{
    const bool crossing = playForward ? playbackTime > hi : playbackTime < lo;
    if (!crossing)
        return false;
    if (isSeek || !settings::loopDelayEnabled) {
        StopLoopDelay();
        return false;
    }
    if (LoopDelayRunning())
        return true;
    // loopDelayStarted outlives the end time; without it an expired delay would look like none and
    // start again.
    if (loopDelayStarted) {
        // The delay has run out: the caller wraps or reverses now.
        StopLoopDelay();
        return false;
    }
    playbackTime = playForward ? hi : lo;
    const auto delayMs = static_cast<int64_t>(settings::loopDelay * 1000.0f);
    loopDelayEndTime = now() + delayMs * 1000;
    loopDelayStarted = true;
    loopDelayActive = true;
    if (settings::loopDelayEnabled && settings::loopDelayHoldEmptyFrame)
        emit LoopDelayActiveStateChanged();
    return true;
}

void PlaybackManager::Play(bool forward, bool stepped)
{
    steppedPlayback = forward && stepped;
    if (forward == playForward) {
        if (clockTimer.isActive())
            return;
    } else {
        StopLoopDelay();
        playForward = forward;
        // Ticks during a delay carry the time past the bound. Reversing at, say, 5000 beyond the
        // range end, the next tick could still be outside and SetPlaybackTime would flip the
        // direction back, so the time is put on the bound first.
        if (settings::loopDelayEnabled && ReadLoopState() == LoopState::PingPong) {
            const int64_t lo = steppedPlayback ? steppedStartTime : rangeStartTime;
            if (forward && playbackTime < lo)
                playbackTime = lo;
            else if (!forward && playbackTime > rangeEndTime)
                playbackTime = rangeEndTime;
        }
        if (clockTimer.isActive()) {
            emit PlaybackStateChanged(true, playForward);
            return;
        }
    }

    const int64_t lo = steppedPlayback ? steppedStartTime : rangeStartTime;
    // Starting at the far end restarts from the opposite one: with a range of 20 to 100, forward
    // play at 100 begins at 20.
    if (forward && playbackTime >= rangeEndTime)
        SetPlaybackTime(lo, true);
    else if (!forward && playbackTime <= lo)
        SetPlaybackTime(rangeEndTime, true);
    // A seek above may have paused playback and cleared the stepped flag.
    steppedPlayback = forward && stepped;
    // Without a new reading the first tick would add the whole pause to the playback time.
    lastClockTime = now();
    clockTimer.start();
    platform::SetPreventIdleSleep(true);
    emit PlaybackStateChanged(clockTimer.isActive(), playForward);
}

void PlaybackManager::SetEndTime(int64_t t)
{
    if (t == endTime)
        return;
    endTime = t > 0 ? t : 0;
    emit PlaybackEndTimeChanged(endTime);
    if (endTime < playbackTime)
        SetPlaybackTime(endTime, true);
}

void PlaybackManager::SetPlaybackRange(int64_t start, int64_t end)
{
    if (start == rangeStartTime && end == rangeEndTime)
        return;
    if (start < 0)
        start = 0;
    // The end is cut to endTime, so a longer end time has to be set before a range that needs it:
    // 0..500 with endTime 300 becomes 0..300.
    if (end < start)
        end = start;
    else if (end > endTime)
        end = endTime;
    rangeStartTime = start;
    rangeEndTime = end;
    emit PlaybackRangeChanged(start, end);
}

void PlaybackManager::ResetPlaybackRange()
{
    const int64_t end = endTime > 0 ? endTime : 0;
    if (rangeStartTime == 0 && rangeEndTime == end)
        return;
    rangeStartTime = 0;
    rangeEndTime = end;
    emit PlaybackRangeChanged(0, rangeEndTime);
}

void PlaybackManager::SetPlaybackSpeed(float speed)
{
    // NaN fails both comparisons and would pass through unclamped, so it has its own test and
    // becomes the minimum speed.
    if (speed < minPlaybackSpeed || std::isnan(speed))
        speed = minPlaybackSpeed;
    else if (speed > maxPlaybackSpeed)
        speed = maxPlaybackSpeed;
    playbackSpeed = speed;
    emit PlaybackSpeedChanged(playbackSpeed);
}
