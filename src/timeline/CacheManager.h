#pragma once

#include "media/AudioFrame.h"
#include "media/VideoFrame.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// The frame cache of one timeline: the decoded audio blocks and pictures
// around the playhead, in two time-ordered lists, kept within a byte budget
// (the video budget, plus 1.2 % of it for audio). The decode loop fills and
// trims it; the audio output reads audio through a cursor; the engine sets
// the budget and takes over frames a clear has deferred. Reached only through
// the owning Timeline's forwarders.
//
// Threads. The object lives on the GUI thread, a Qt child of its timeline.
// (std::mutex rather than QMutex: its hand-over is visible to ThreadSanitizer.)
// - The audio store's mutex guards the audio list, its deferred list, the
//   audio span fields and the audio cursor. The audio decode thread changes
//   the list; the audio-output thread (or an export's audio thread) reads it
//   and moves the cursor; every cursor move happens under the mutex.
// - The video store's mutex guards the video list and its deferred list.
//   The video decode thread changes them (inserts, trims, deferred clears, lookups); the GUI
//   thread takes first/last pictures and clears after the task ended. Frames
//   leave memory outside the locks, so a lock is never held while a large
//   picture is freed.
// - The span, size and count words are atomics, written under their mutex
//   and read without it (cache display, "is the playhead cached" tests):
//   a reader may see a value one step old, never a torn one.
// - The budgets are written by the GUI thread and read by the decode threads.
class CacheManager : public QObject
{
    Q_OBJECT

public:
    using AudioFrameList = QList<std::shared_ptr<AudioFrame>>;
    using VideoFrameList = QList<std::shared_ptr<VideoFrame>>;

    // No cache is smaller than this, however the budget is shared out.
    static constexpr int minimumSizeMegabytes = 256;

    explicit CacheManager(QObject* parent = nullptr);
    ~CacheManager() override;

    // Budget: max(256, MB) x 1,000,000 bytes of video; audio gets 1.2 % on top.
    void SetMaximumSize(int megabytes);
    int GetMaximumSize() const;
    int64_t GetMaximumBytes() const { return maxBytes.load(std::memory_order_relaxed); }
    int64_t GetAudioMaximumBytes() const { return audioMaxBytes.load(std::memory_order_relaxed); }

    void AddAudioFrame(std::shared_ptr<AudioFrame> frame);
    void AddVideoFrame(std::shared_ptr<VideoFrame> frame);
    // Give up one block / pictures on the side away from the decode
    // direction once over budget, keeping about `ratio` of the bytes ahead.
    void TrimAudio(int64_t time, bool forward, double ratio);
    void TrimVideo(int64_t time, bool forward, double ratio);
    bool CanCacheAudio() const;
    bool CanCacheVideo() const;

    // Empty the cache: immediately releases everything (also what earlier
    // clears deferred); otherwise the frames move to the deferred list.
    // Clearing the audio also drops the audio cursor.
    void ClearAudioCache(bool immediately);
    void ClearVideoCache(bool immediately);
    // Release at most 5 deferred frames from the front.
    void ReleaseDeferredAudioFrames();
    void ReleaseDeferredVideoFrames();
    bool HasDeferredAudioFrames() const;
    bool HasDeferredVideoFrames() const;
    // Append every deferred frame to the caller's list and forget them.
    void TakeDeferredAudioFrames(AudioFrameList& frames);
    void TakeDeferredVideoFrames(VideoFrameList& frames);

    // Silent gap fillers before / after the cached audio.
    void PrependEmptyAudio(int64_t start, int64_t end);
    void AppendEmptyAudio(int64_t start, int64_t end);
    // Stretches the last picture's end times up to time.
    void ExtendLastVideoFrame(int64_t time);

    // Appends exactly three entries: the picture covering the time, the one
    // before and the one after (empty pointers where there is none).
    void GetVideoFrame(int64_t time, VideoFrameList& frames) const;
    std::shared_ptr<VideoFrame> FindVideoFrame(int64_t time) const;
    std::shared_ptr<VideoFrame> GetFirstVideoFrame() const;
    std::shared_ptr<VideoFrame> GetLastVideoFrame() const;

    // The block covering the time; with setCursor the cursor moves to it
    // (or to none).
    std::shared_ptr<AudioFrame> FindAudioFrame(int64_t time, bool setCursor);
    std::shared_ptr<AudioFrame> GetCurrentAudioFrame() const;
    // Moves the cursor one block and returns the block there. A cursor that
    // points at no block stays where it is and gives nothing.
    std::shared_ptr<AudioFrame> GetNextAudioFrame(bool forward);
    bool HasAudioCursor() const;

    QString CacheInfoText(const QString& label) const;

    int64_t GetAudioStartTime() const { return audioStartTime.load(std::memory_order_relaxed); }
    int64_t GetAudioEndTime() const { return audioEndTime.load(std::memory_order_relaxed); }
    int64_t GetAudioSize() const { return audio.bytes.load(std::memory_order_relaxed); }
    int GetAudioFrameCount() const { return audioFrameCount.load(std::memory_order_relaxed); }
    int64_t GetVideoStartTime() const { return videoStartTime.load(std::memory_order_relaxed); }
    int64_t GetVideoEndTime() const { return videoEndTime.load(std::memory_order_relaxed); }
    int64_t GetVideoMediaStartTime() const
    {
        return videoMediaStartTime.load(std::memory_order_relaxed);
    }
    int64_t GetVideoMediaEndTime() const { return videoMediaEndTime.load(std::memory_order_relaxed); }
    int GetVideoFirstFrame() const { return videoFirstFrame.load(std::memory_order_relaxed); }
    int GetVideoLastFrame() const { return videoLastFrame.load(std::memory_order_relaxed); }
    int64_t GetVideoSize() const { return video.bytes.load(std::memory_order_relaxed); }
    int GetVideoFrameCount() const { return videoFrameCount.load(std::memory_order_relaxed); }

private:
    // One time-ordered list of cached frames and the frames a clear set
    // aside, guarded by its own mutex; the audio and the video halves of the
    // cache are one each, handled by the same steps (CacheManager.cpp).
    template <typename Frame>
    struct FrameStore {
        using List = QList<std::shared_ptr<Frame>>;
        mutable std::mutex mutex;
        List frames;   // ascending start times (video: no holes)
        List deferred; // waiting to be released
        // Written under the mutex; read anywhere without it.
        std::atomic<int64_t> bytes{0};
    };

    // Each runs with its store's mutex held; a dropped frame goes to
    // `released`, which the caller destroys after unlocking.
    void AppendAudioLocked(std::shared_ptr<AudioFrame> frame);
    void DropFirstAudioLocked(AudioFrameList& released);
    void UpdateAudioSpanLocked();
    void AppendVideoLocked(std::shared_ptr<VideoFrame> frame);
    void UpdateVideoSpanLocked();
    int FindVideoIndexLocked(int64_t time) const; // -1 when no picture covers it
    int FindAudioIndexLocked(int64_t time) const;
    void InsertEmptyAudio(int64_t start, int64_t end, bool before);

    // audio.mutex also guards the audio cursor and the audio span fields.
    FrameStore<AudioFrame> audio;
    int audioCursor = -1; // index read by the audio output; <0 none
    FrameStore<VideoFrame> video;

    // Written under audio.mutex by the audio decode thread (or a clear);
    // read anywhere without it.
    std::atomic<int64_t> audioStartTime{0};
    std::atomic<int64_t> audioEndTime{0};
    std::atomic<int> audioFrameCount{0};
    // Written under video.mutex by the video decode thread (or a clear);
    // read anywhere without it.
    std::atomic<int64_t> videoMediaStartTime{0};
    std::atomic<int64_t> videoMediaEndTime{0};
    std::atomic<int64_t> videoStartTime{0};
    std::atomic<int64_t> videoEndTime{0};
    std::atomic<int> videoFirstFrame{0};
    std::atomic<int> videoLastFrame{0};
    std::atomic<int> videoFrameCount{0};
    // Budgets: the GUI thread writes, the decode threads read.
    std::atomic<int64_t> maxBytes{0};
    std::atomic<int64_t> audioMaxBytes{0};
};
