#pragma once

#include "engine/PlaybackTypes.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

// The playback clock. Lives on the GUI thread as a child of the engine
// manager. A precise 1 ms timer advances the playback time by speed times
// the time elapsed since the previous tick, forwards or backwards; at the
// ends of the playback range it stops, wraps or reverses by the loop state,
// optionally after a loop delay; it holds while decoding lags; and it keeps
// the display awake while playing. It knows nothing of timelines.
//
// Elapsed time is measured on a monotonic clock, so a change of the wall
// clock cannot make the playhead jump. Tests inject their own time source.
class PlaybackManager : public QObject
{
    Q_OBJECT

public:
    using TimeSource = std::function<int64_t()>; // microseconds, monotonic

    explicit PlaybackManager(QObject* parent = nullptr);

    void Play(bool forward, bool stepped);
    void Pause();
    void SetPlaybackTime(int64_t time, bool isSeek);
    void SetEndTime(int64_t endTime);
    void SetPlaybackRange(int64_t startTime, int64_t endTime);
    void ResetPlaybackRange();
    void SetPlaybackSpeed(float speed);

    void SetLoopState(LoopState state);
    void CycleLoopState();
    LoopState GetLoopState() const;

    void SetClockHeld(bool held) { clockHeld = held; }
    bool IsClockHeld() const { return clockHeld; }
    void SetSteppedStartTime(int64_t time) { steppedStartTime = time; }
    bool IsSteppedPlayback() const { return steppedPlayback; }
    bool IsPlaying() const { return clockTimer.isActive(); }
    bool IsPlayingForward() const { return playForward; }
    int64_t GetPlaybackTime() const { return playbackTime; }
    float GetPlaybackSpeed() const { return playbackSpeed; }
    int64_t GetEndTime() const { return endTime; }
    int64_t GetRangeStartTime() const { return rangeStartTime; }
    int64_t GetRangeEndTime() const { return rangeEndTime; }

    bool IsAutoPlayEnabled() const;
    void SetAutoPlayEnabled(bool enabled);
    bool IsAudioScrubEnabled() const;
    void SetAudioScrubEnabled(bool enabled);

    // For tests: replaces the monotonic clock.
    void SetTimeSource(TimeSource source);
    static int64_t MonotonicTimeUs();

public slots:
    void UpdatePlaybackTime(); // one tick

signals:
    void PlaybackTimeChanged(int64_t playbackTime, bool isSeek);
    void PlaybackStateChanged(bool playing, bool playForward);
    void PlaybackSpeedChanged(float playbackSpeed);
    void PlaybackRangeChanged(int64_t startTime, int64_t endTime);
    void PlaybackEndTimeChanged(int64_t endTime);
    void LoopStateChanged(LoopState loopState);
    void LoopDelayActiveStateChanged();

private:
    void Stop();
    bool StartLoopDelay(bool isSeek, int64_t lo, int64_t hi);
    void StopLoopDelay();
    static LoopState ReadLoopState();
    int64_t LowerBound() const;
    int64_t UpperBound() const;

    bool LoopDelayRunning() const;

    QTimer clockTimer;
    // End of a running loop delay on the clock's time source; -1 when none
    // runs. Measured on the same clock as the ticks, which poll it.
    int64_t loopDelayEndTime = -1;
    int64_t playbackTime = 0;
    int64_t endTime = 0;
    int64_t rangeStartTime = 0;
    int64_t rangeEndTime = 0;
    bool playForward = true;
    bool steppedPlayback = false;
    int64_t steppedStartTime = 0;
    float playbackSpeed = 1.0f;
    int64_t lastClockTime = 0;
    bool clockHeld = false;
    bool loopDelayStarted = false; // this clock started the running delay
    TimeSource now;
};
