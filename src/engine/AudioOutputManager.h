#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

class AudioDevice;
class AudioStretcher;
class Timeline;

// Makes the sound of playback. Every 10 ms it reads the cached audio of the
// playing (primary) timeline at the place that matches the playback clock,
// time-stretches it when the speed is not 1 (pitch kept), and pushes it into
// the audio output device. It keeps the sound in step with the clock by
// measuring the drift between what the device has played and the playback
// time, plays one frame's worth of audio for a scrub, keeps the device fed
// with silence while nothing should sound, rebuilds the device when the
// system's outputs change or the device keeps underrunning, and tries a
// failed device again about once a second while playing, so the sound comes
// back by itself once an output exists again.
//
// Position model: after a reset of the playback position at playback time P
// with the device's played count p0, the audio heard at played count p is
// the media time P + direction × speed × (p - p0). New audio is read from
// where the clock will be when it sounds: P moved on by speed × the audio on
// its way (device queue, pending bytes, stretcher output) plus the input the
// stretcher holds as look-ahead; the stretcher's start pad and delay are
// handled inside AudioStretcher (output frame k after a reset is input frame
// k × speed). A drift correction moves only the read position this way, so
// the stretcher keeps its history and needs no refill.
//
// Each step asks for no more audio than the device can take: the read (or
// the stretcher's input, about speed × as many sample frames) fills the
// device's free space, so the pending buffer never exceeds the device's free
// space and nothing grows over a long run at any speed.
//
// Lives on the audio-output worker thread (created there by the audio-output
// task); every method runs there. The timeline's playback time is written by
// the GUI thread and read here whole; the cached audio is read through the
// timeline under the cache's audio lock. The volume, muted and
// audioOnBackwardsPlayback settings are atomics written by the GUI thread and
// read here each time they are needed.
class AudioOutputManager : public QObject
{
    Q_OBJECT

public:
    // Plays through the system's default output (AudioOutput).
    AudioOutputManager(Timeline* timeline, QObject* parent = nullptr);
    // Plays through the given device (tests use a simulated one).
    AudioOutputManager(Timeline* timeline, std::unique_ptr<AudioDevice> device,
                       QObject* parent = nullptr);
    ~AudioOutputManager() override;

    // Clears the pending audio and follows `timeline`; the feeding timer runs
    // only while there is one (without one, the device's queue is dropped).
    void SetAudioPlaybackTimeline(Timeline* timeline);
    // Drops the buffered audio; the next playing step re-synchronises with
    // the clock (the engine seeked).
    void DiscardPendingAudio();
    // Releases the device (rebuilt by the next playing step) and logs
    // `message`, or "Audio output device reset" when it is null.
    void ResetAudioOutputDevice(const QString& message = QString());
    // Logs the status block through Logger::Output.
    void LogAudioOutputInfo();

    // Monotonic microseconds used to time the reads (tests drive their own).
    void SetTimeSource(std::function<int64_t()> source);

    // Inspection (tests, benchmark).
    AudioDevice* GetDevice() const { return output.get(); }
    qsizetype GetPendingByteCount() const { return pendingBytes.size(); }
    float GetPlaybackMultiplier() const;
    bool IsPlaying() const { return playing; }
    bool IsTimerActive() const { return writeTimer.isActive(); }
    // The media time the device is playing now, by the position model above.
    int64_t GetAudioPosition() const;
    // Number of times the drift check moved the read position.
    int GetDriftResyncCount() const { return driftResyncCount; }

public slots:
    // The engine reports whether the cache holds audio for the playback
    // time; false drops the pending audio and asks for a re-sync.
    void SetAudioPlaybackReady(bool ready);
    // New play state, direction, scrub length (-1: not scrubbing; else the
    // duration of one frame to sound while stopped) and speed.
    void UpdateAudioOutputState(bool playing, bool playForward, int64_t duration,
                                float playbackMultiplier);
    // One feeding step (the 10 ms timer).
    void WriteToAudioOutput();

private:
    void FeedPlaying();
    void FeedIdle();
    // Reads what the device can take this step into pendingBytes; false when
    // nothing could be read at the read position.
    bool ReadForPlayback(int64_t freeBytes);
    // After the first read following a reset: drops the part of it that the
    // time taken to read (and prime the stretcher) has made late.
    void SkipProcessingDelay(int64_t freeBytes);
    void WritePendingOrSilence();
    // Starts over at the clock: stretcher reset, pending audio dropped.
    void ResetPlaybackPosition();
    // Moves only the read position back in step with the clock (drift).
    void MoveReadPosition();
    void CheckDrift();
    void EndDriftSeries();
    // Audio played since the last start or resume, in media microseconds
    // (speed applied, negative backwards).
    int64_t PlayedOffset() const;
    // Where new audio is read: the playback time moved on by the audio on its
    // way to the device (in clock terms), or the playback time itself for a
    // scrub snippet.
    int64_t ReadStartTime() const;

    Timeline* timeline = nullptr; // the primary timeline; lives on the GUI thread
    QTimer writeTimer;
    std::unique_ptr<AudioDevice> output;
    QByteArray pendingBytes; // read or stretched, not yet accepted by the device
    int64_t scrubDuration = -1;
    bool scrubRead = false;
    bool playing = false;
    bool playForward = true;
    bool playbackReady = false;
    AudioStretcher* stretcher = nullptr; // child; also holds the speed
    int64_t audioStartTime = 0; // media time at played offset 0
    int64_t lastDriftTime = -1;
    int64_t driftTotal = 0;
    unsigned int driftCount = 0;
    bool needsResync = false;
    int driftResyncCount = 0;
    int64_t NowUs() const;

    QElapsedTimer wallClock;        // monotonic, for the processing delay
    std::function<int64_t()> timeSource; // replaces wallClock when set
    int64_t resetWallUs = 0;        // wallClock at the last reset
    int64_t resetBufferedUs = 0;    // audio queued in the device then
    bool firstReadPending = false;  // no audio read since the last reset
    bool awaitingFirstPlay = false; // a new device has not played anything yet
};
