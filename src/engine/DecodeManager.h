#pragma once

#include "engine/PictureDuePacer.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class AudioDecoder;
class AudioFrame;
class Clip;
class ImageSequenceDecoder;
class Timeline;
class Track;
class VideoDecoder;
class VideoFrame;
struct AudioStreamInfo;

// Runs one decode task of one timeline, audio or video: walks its own copy of
// the timeline's decode track clip by clip, opens the right decoder for each
// clip (audio, movie or image sequence), maps decoded media times into
// timeline times, cuts audio at clip edges, fills gaps with silence or empty
// pictures, corrects seeks that land past their target, and keeps the
// timeline's frame cache filled around the playback time in the decode
// direction within its budget. The video task also hands out the cached
// picture for the playback time with its neighbours (VideoFrameChanged).
//
// Threads. The object lives on its decode worker's thread and StartDecoding
// blocks that thread until Stop. Requests (seek, cache refresh, track update,
// stop) arrive as queued calls on that thread and are delivered while the loop
// processes the thread's events: at least every 40 ms, after every picture
// handed out, and on every idle pass (5 ms audio; video: when the next
// picture is due while playing, at most 10 ms). So apart from
// the two stop words below, every field is read and written on the decode
// thread only. What the loop shares with the GUI thread lives in the Timeline
// (playback time, decode bias, decode tracks: atomic words) and its
// CacheManager (guarded lists, atomic spans).
class DecodeManager : public QObject
{
    Q_OBJECT

public:
    enum DecodeType : int { NoDecode = 0, AudioDecode = 1, VideoDecode = 2 };

    explicit DecodeManager(QObject* parent = nullptr);
    ~DecodeManager() override;

    // Decodes the timeline's audio (1) or video (2) until Stop; blocks.
    // exportMode makes export pictures (packed copies).
    void StartDecoding(Timeline* timeline, int decodeType, bool exportMode);
    // Any thread: ends the loop after the current decode step (a running
    // backward video step is aborted).
    void Stop();
    bool IsRunning() const { return running.load(std::memory_order_acquire); }
    // A fresh copy of the timeline's decode track, then a forced seek.
    void ResetDecodeTrack();
    // Retargets to the timeline's playback time (unless it is the pending
    // target already and force is not set).
    void SeekToPlaybackTime(bool force);
    // After the task: closes and deletes the decoders (the image-sequence
    // pool is shut down first).
    void DeleteDecoders();

signals:
    // Every event pass of an audio decode.
    void ProcessAudioOutput();
    // The picture for the playback time with its previous and next pictures
    // (empty pointers where there is none; three empty pointers clear).
    void VideoFrameChanged(std::shared_ptr<VideoFrame> videoFrame,
                           std::shared_ptr<VideoFrame> previousFrame,
                           std::shared_ptr<VideoFrame> nextFrame);

public slots:
    // A decoded block of the current clip (null: the clip has no audio, or
    // its stream ended / started); streamInfo may be null.
    void CacheAudioFrame(std::shared_ptr<AudioFrame> audioFrame, AudioStreamInfo* streamInfo);
    // A decoded picture of the current clip (null: its stream ended).
    void CacheVideoFrame(std::shared_ptr<VideoFrame> videoFrame);
    // Starts over at the playback time: re-seeks the running clip, or ends it
    // to pick the clip there.
    void Restart();
    // Releases deferred frames, hands out the picture for the playback time
    // (video) and processes the thread's events when due.
    void ProcessEvents();

private:
    // The cached span of the task's type; a decode pass that leaves it as it
    // was has made no progress.
    struct CacheSpan
    {
        int count = 0;
        int64_t start = 0;
        int64_t end = 0;
        bool operator==(const CacheSpan&) const = default;
    };

    bool IsVideo() const { return decodeType == VideoDecode; }
    void DecodeLoop();
    void RunClipPass(Clip* clip);
    void SelectClip(int64_t time);
    void DecodeAudioClip(Clip* clip);
    void DecodeVideoClip(Clip* clip);
    void DecodeImageSequenceClip(Clip* clip);
    template <typename Decoder, typename SeekFn>
    void RunVideoClipLoop(Decoder& decoder, SeekFn seek);
    template <typename Decoder>
    void WaitForIdleWorkers(const Decoder& decoder);
    void CacheEmptyVideoFrame(Clip* clip);
    void CacheStepFrames();
    void EndVideoStream(Clip* clip);
    void FinishStalledPass(Clip* clip);
    void ReportUndecodable(const Clip* clip);
    void OnSeekOvershoot(Clip* clip, int64_t distance);
    void CheckTargetCached();
    bool HandOutVideoFrame();
    void PumpEvents();
    void SleepMs(int ms) const;
    void IdleSleep() const;
    // Video, with nothing to decode: sleeps until the next picture is due
    // (at most the idle step).
    void WaitForNextPicture();
    CacheSpan CurrentSpan() const;
    int64_t DecodeDuration() const;
    int64_t VideoSeekTime(const Clip* clip) const;
    int64_t AudioSeekTime(const Clip* clip) const;
    bool IsTargetPending() const { return targetTime >= 0; }
    void RetireDecodeTrack();
    void DeleteRetiredTracks();

    Timeline* timeline = nullptr; // not owned; null outside StartDecoding
    // Stop words: written by Stop (any thread; normally the decode thread
    // while it processes the worker's stop request) and by the loop; read by
    // the loop between decode steps.
    std::atomic<bool> running{false};
    std::atomic<bool> clipActive{false};
    QElapsedTimer eventTimer;    // since the thread's events were last processed
    Track* decodeTrack = nullptr; // own copy of the decode track (QObject child)
    // Copies replaced while a clip of theirs may still be decoded; deleted
    // between clip passes.
    std::vector<std::unique_ptr<Track>> retiredTracks;
    Clip* currentClip = nullptr; // clip of decodeTrack being decoded
    int decodeType = NoDecode;
    bool forward = true;
    int64_t seekTime = 0;    // source time where the current clip's decoder seeks
    int64_t targetTime = -1; // playback time a seek heads for; -1 none
    bool restartRequested = false;
    bool seekWithinClip = false;
    // The aligned copy of an audio-override track: the timeline's duration
    // there (the track's own end no longer says it); -1 otherwise.
    int64_t alignedDuration = -1;
    AudioDecoder* audioDecoder = nullptr;                 // owned
    VideoDecoder* videoDecoder = nullptr;                 // owned
    ImageSequenceDecoder* imageSequenceDecoder = nullptr; // owned
    std::shared_ptr<VideoFrame> lastEmittedFrame;
    int lastEmittedFrameNumber = -1;
    int64_t audioDelay = 0;
    float audioIdleSleepMs = 5.0f;
    PictureDuePacer picturePacer; // WaitForNextPicture's rate of the playback time
    bool exportMode = false;
    QList<std::shared_ptr<VideoFrame>> frameLookup; // reused lookup result
    // Pictures emitted during the running decode step, cached after it.
    bool holdStepFrames = false;
    QList<std::shared_ptr<VideoFrame>> stepFrames;
    int seekOvershootCount = 0;
    // The direction the running pass's decoder works in; decoded frames are
    // placed by it (the loop's `forward` turns as soon as a seek's target is
    // reached, while the decoder still finishes its step).
    bool passForward = true;
    // So that a pass that cannot decode anything moves on instead of being
    // retried forever: the pass ended because its decoder reached the end or
    // start (or could not open), the decoder did open, and the number of
    // retargets so far.
    bool passReachedEnd = false;
    bool passOpenedDecoder = false;
    int restartCount = 0;
    // So that only media that truly decodes nothing is reported: blocks or
    // pictures the decoder gave in the pass (kept or not), the source time
    // the pass started at, and the end of the audio stream as its record
    // gives it (-1 unknown).
    int passDecodedCount = 0;
    int64_t passSeekTime = 0;
    int64_t passStreamEndTime = -1;
    QSet<QString> failedSources;  // files whose undecodable media was logged
    QSet<QString> decodedSources; // files whose media decoded in some pass
};
