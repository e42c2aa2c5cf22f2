#include "timeline/CacheManager.h"

#include "app/Logger.h"
#include "app/Settings.h"
#include "media/MediaTime.h"
#include "platform/Platform.h"

#include <algorithm>
#include <limits>

namespace {

constexpr float audioBudgetShare = 0.012f;
constexpr int deferredReleaseCount = 5;

double Seconds(int64_t us)
{
    return static_cast<double>(us) / 1000000.0;
}

double Megabytes(int64_t bytes)
{
    return static_cast<double>(bytes) / 1000000.0;
}

int64_t FrameBytes(const AudioFrame& frame)
{
    return static_cast<int64_t>(frame.data.size());
}

int64_t FrameBytes(const VideoFrame& frame)
{
    return frame.byteSize;
}

// The steps the audio and the video halves share. Each template takes one
// CacheManager::FrameStore; the *Locked ones run with its mutex held.

// Share of the bytes lying behind the time: the frames from the front that
// end at or before it, up to the first one that ends after it.
template <typename Store>
double ShareBeforeLocked(const Store& store, int64_t time)
{
    const int64_t total = store.bytes.load(std::memory_order_relaxed);
    if (total <= 0)
        return 0.0;
    int64_t before = 0;
    for (const auto& frame : store.frames) {
        if (frame->endTime > time)
            break;
        before += FrameBytes(*frame);
    }
    return static_cast<double>(before) / static_cast<double>(total);
}

enum class TrimSide { None, Front, Back };

// Which end of an over-budget list gives up frames: the front once the
// playhead has passed everything cached, else the side away from the decode
// direction when more than `ratio` of the bytes lies on the other side.
template <typename Store>
TrimSide TrimSideLocked(const Store& store, int64_t time, bool forward, double ratio,
                        int64_t cachedEnd)
{
    const double before = ShareBeforeLocked(store, time);
    if (cachedEnd < time)
        return TrimSide::Front;
    if (forward && before > 1.0 - ratio)
        return TrimSide::Front;
    if (!forward && 1.0 - before > ratio)
        return TrimSide::Back;
    return TrimSide::None;
}

template <typename Store, typename List>
void TakeFirstLocked(Store& store, List& released)
{
    auto frame = store.frames.takeFirst();
    store.bytes.fetch_sub(FrameBytes(*frame), std::memory_order_relaxed);
    released.append(std::move(frame));
}

template <typename Store, typename List>
void TakeLastLocked(Store& store, List& released)
{
    auto frame = store.frames.takeLast();
    store.bytes.fetch_sub(FrameBytes(*frame), std::memory_order_relaxed);
    released.append(std::move(frame));
}

// Empties the list: everything (also what earlier clears deferred) goes to
// `released` at once, or the list moves to the deferred frames.
template <typename Store, typename List>
void ClearLocked(Store& store, bool immediately, List& released)
{
    if (immediately) {
        released.swap(store.deferred);
        released.append(std::move(store.frames));
    } else {
        store.deferred.append(std::move(store.frames));
    }
    store.frames.clear();
    store.bytes.store(0, std::memory_order_relaxed);
}

template <typename Store>
void ReleaseDeferred(Store& store)
{
    bool cleared = false;
    {
        typename std::remove_reference_t<decltype(store.frames)> released;
        std::unique_lock lock(store.mutex);
        const qsizetype n = std::min<qsizetype>(deferredReleaseCount, store.deferred.size());
        for (qsizetype i = 0; i < n; ++i)
            released.append(store.deferred.takeFirst());
        cleared = n > 0 && store.deferred.isEmpty();
        lock.unlock();
    }
    // The last of a clear is gone: the heaps give back what it freed.
    if (cleared)
        platform::TrimHeap();
}

template <typename Store>
bool HasDeferred(const Store& store)
{
    std::unique_lock lock(store.mutex);
    return !store.deferred.isEmpty();
}

template <typename Store, typename List>
void TakeDeferred(Store& store, List& frames)
{
    std::unique_lock lock(store.mutex);
    frames.append(std::move(store.deferred));
    store.deferred.clear();
}

void AppendEmptyEntries(CacheManager::VideoFrameList& frames)
{
    for (int i = 0; i < 3; ++i)
        frames.append(nullptr);
}

// The cache adjusts end times of pictures that may already be on screen
// (atomic words, so the GUI thread reads them whole); writing only real
// changes keeps those writes to the rare cases that need them.
void SetIfDifferent(SharedValue<int64_t>& field, int64_t value)
{
    if (field != value)
        field = value;
}

} // namespace

CacheManager::CacheManager(QObject* parent)
    : QObject(parent)
{
    SetMaximumSize(settings::cacheSize.load(std::memory_order_relaxed));
}

CacheManager::~CacheManager()
{
    // What a retired timeline cached goes back to the system with it.
    ClearVideoCache(true);
    ClearAudioCache(true);
}

// ---------------------------------------------------------------------------
// Budget

void CacheManager::SetMaximumSize(int megabytes)
{
    const int64_t bytes = int64_t(std::max(minimumSizeMegabytes, megabytes)) * 1000000;
    // Single precision on purpose: the audio budget is defined by this product.
    const float audio = static_cast<float>(bytes) * audioBudgetShare;
    maxBytes.store(bytes, std::memory_order_relaxed);
    audioMaxBytes.store(static_cast<int64_t>(audio), std::memory_order_relaxed);
}

int CacheManager::GetMaximumSize() const
{
    return static_cast<int>(GetMaximumBytes() / 1000000);
}

bool CacheManager::CanCacheAudio() const
{
    return GetAudioSize() < GetAudioMaximumBytes();
}

bool CacheManager::CanCacheVideo() const
{
    return GetVideoSize() < GetMaximumBytes();
}

// ---------------------------------------------------------------------------
// Audio list

void CacheManager::UpdateAudioSpanLocked()
{
    audioFrameCount.store(static_cast<int>(audio.frames.size()), std::memory_order_relaxed);
    if (audio.frames.isEmpty()) {
        audioStartTime.store(0, std::memory_order_relaxed);
        audioEndTime.store(0, std::memory_order_relaxed);
        audio.bytes.store(0, std::memory_order_relaxed);
        return;
    }
    audioStartTime.store(audio.frames.constFirst()->startTime, std::memory_order_relaxed);
    audioEndTime.store(audio.frames.constLast()->endTime, std::memory_order_relaxed);
}

void CacheManager::AppendAudioLocked(std::shared_ptr<AudioFrame> frame)
{
    if (!audio.frames.isEmpty())
        audio.frames.last()->endTime = frame->startTime - 1;
    audio.bytes.fetch_add(FrameBytes(*frame), std::memory_order_relaxed);
    audio.frames.append(std::move(frame));
    UpdateAudioSpanLocked();
}

void CacheManager::AddAudioFrame(std::shared_ptr<AudioFrame> frame)
{
    if (!frame)
        return;
    std::unique_lock lock(audio.mutex);
    if (audio.frames.isEmpty()) {
        AppendAudioLocked(std::move(frame));
    } else if (frame->startTime < audio.frames.constFirst()->startTime) {
        audio.bytes.fetch_add(FrameBytes(*frame), std::memory_order_relaxed);
        audio.frames.prepend(std::move(frame));
        // The cursor keeps pointing at its block; "none" stays none.
        if (audioCursor >= 0)
            ++audioCursor;
        UpdateAudioSpanLocked();
    } else if (frame->startTime > audio.frames.constLast()->startTime) {
        AppendAudioLocked(std::move(frame));
    }
    // Otherwise it starts within the cached starts and is dropped.
}

void CacheManager::DropFirstAudioLocked(AudioFrameList& released)
{
    TakeFirstLocked(audio, released);
    if (audioCursor >= 0)
        --audioCursor;
    UpdateAudioSpanLocked();
}

void CacheManager::TrimAudio(int64_t time, bool forward, double ratio)
{
    if (!(GetAudioSize() >= GetAudioMaximumBytes()))
        return;
    AudioFrameList released; // freed after the lock is let go
    std::unique_lock lock(audio.mutex);
    if (audio.frames.isEmpty())
        return;
    // Audio blocks are small: one at a time.
    switch (TrimSideLocked(audio, time, forward, ratio, GetAudioEndTime())) {
    case TrimSide::Front:
        DropFirstAudioLocked(released);
        break;
    case TrimSide::Back:
        TakeLastLocked(audio, released);
        UpdateAudioSpanLocked();
        break;
    case TrimSide::None:
        break;
    }
    lock.unlock();
}

void CacheManager::ClearAudioCache(bool immediately)
{
    bool freed = false;
    {
        AudioFrameList released;
        std::unique_lock lock(audio.mutex);
        freed = !audio.frames.isEmpty();
        ClearLocked(audio, immediately, released);
        audioCursor = -1; // the cursor's block is gone
        UpdateAudioSpanLocked();
        lock.unlock();
        freed = freed || !released.isEmpty();
    }
    // What this clear frees (at once or deferred) and what earlier clears
    // freed goes back to the system.
    if (freed)
        platform::TrimHeap();
}

void CacheManager::ReleaseDeferredAudioFrames()
{
    ReleaseDeferred(audio);
}

bool CacheManager::HasDeferredAudioFrames() const
{
    return HasDeferred(audio);
}

void CacheManager::TakeDeferredAudioFrames(AudioFrameList& frames)
{
    TakeDeferred(audio, frames);
}

void CacheManager::InsertEmptyAudio(int64_t start, int64_t end, bool before)
{
    {
        std::unique_lock lock(audio.mutex);
        if (!audio.frames.isEmpty()) {
            if (before)
                end = audio.frames.constFirst()->startTime - 1;
            else
                start = audio.frames.constLast()->endTime + 1;
        }
    }
    // A filler before the audio needs a positive length; after it, a single
    // microsecond is enough.
    if (before ? end - start <= 0 : end - start < 0)
        return;
    const int64_t bytes = TimeToAudioBytes(before ? end - start : end - start + 1);
    // A gap of more than 12 hours has more sample frames than an int counts.
    const int64_t sampleFrames = std::min<int64_t>(AudioBytesToSampleFrames(bytes).first,
                                                   std::numeric_limits<int>::max());
    auto filler = std::make_shared<AudioFrame>(static_cast<uint64_t>(std::max<int64_t>(bytes, 0)),
                                               start, end, static_cast<int>(sampleFrames), true);
    AddAudioFrame(std::move(filler));
}

void CacheManager::PrependEmptyAudio(int64_t start, int64_t end)
{
    InsertEmptyAudio(start, end, true);
}

void CacheManager::AppendEmptyAudio(int64_t start, int64_t end)
{
    InsertEmptyAudio(start, end, false);
}

int CacheManager::FindAudioIndexLocked(int64_t time) const
{
    if (audio.frames.isEmpty() || time < GetAudioStartTime() || time > GetAudioEndTime())
        return -1;
    qsizetype lo = 0;
    qsizetype hi = audio.frames.size() - 1;
    while (lo <= hi) {
        const qsizetype mid = (lo + hi) / 2;
        const AudioFrame& frame = *audio.frames.at(mid);
        if (time < frame.startTime)
            hi = mid - 1;
        else if (time > frame.endTime)
            lo = mid + 1;
        else
            return static_cast<int>(mid);
    }
    return -1;
}

std::shared_ptr<AudioFrame> CacheManager::FindAudioFrame(int64_t time, bool setCursor)
{
    std::unique_lock lock(audio.mutex);
    const int index = FindAudioIndexLocked(time);
    if (setCursor)
        audioCursor = index;
    return index >= 0 ? audio.frames.at(index) : nullptr;
}

std::shared_ptr<AudioFrame> CacheManager::GetCurrentAudioFrame() const
{
    std::unique_lock lock(audio.mutex);
    if (audioCursor >= 0 && audioCursor < audio.frames.size())
        return audio.frames.at(audioCursor);
    return nullptr;
}

std::shared_ptr<AudioFrame> CacheManager::GetNextAudioFrame(bool forward)
{
    std::unique_lock lock(audio.mutex);
    if (audioCursor < 0)
        return nullptr;
    audioCursor += forward ? 1 : -1;
    if (audioCursor >= 0 && audioCursor < audio.frames.size())
        return audio.frames.at(audioCursor);
    return nullptr;
}

bool CacheManager::HasAudioCursor() const
{
    std::unique_lock lock(audio.mutex);
    return audioCursor >= 0;
}

// ---------------------------------------------------------------------------
// Video list

void CacheManager::UpdateVideoSpanLocked()
{
    videoFrameCount.store(static_cast<int>(video.frames.size()), std::memory_order_relaxed);
    if (video.frames.isEmpty()) {
        videoMediaStartTime.store(0, std::memory_order_relaxed);
        videoStartTime.store(0, std::memory_order_relaxed);
        videoFirstFrame.store(0, std::memory_order_relaxed);
        videoMediaEndTime.store(0, std::memory_order_relaxed);
        videoEndTime.store(0, std::memory_order_relaxed);
        videoLastFrame.store(0, std::memory_order_relaxed);
        video.bytes.store(0, std::memory_order_relaxed);
        return;
    }
    const VideoFrame& first = *video.frames.constFirst();
    const VideoFrame& last = *video.frames.constLast();
    videoMediaStartTime.store(first.startTime, std::memory_order_relaxed);
    videoStartTime.store(first.frameStartTime, std::memory_order_relaxed);
    videoFirstFrame.store(first.frame, std::memory_order_relaxed);
    videoMediaEndTime.store(last.endTime, std::memory_order_relaxed);
    videoEndTime.store(last.frameEndTime, std::memory_order_relaxed);
    videoLastFrame.store(last.lastFrame, std::memory_order_relaxed);
}

void CacheManager::AppendVideoLocked(std::shared_ptr<VideoFrame> frame)
{
    video.bytes.fetch_add(FrameBytes(*frame), std::memory_order_relaxed);
    video.frames.append(std::move(frame));
    UpdateVideoSpanLocked();
}

void CacheManager::AddVideoFrame(std::shared_ptr<VideoFrame> frame)
{
    if (!frame)
        return;
    std::unique_lock lock(video.mutex);
    if (video.frames.isEmpty()) {
        AppendVideoLocked(std::move(frame));
    } else if (frame->startTime < video.frames.constFirst()->startTime) {
        // Cut the new first picture so it ends where the old first begins.
        const VideoFrame& oldFirst = *video.frames.constFirst();
        frame->endTime = oldFirst.startTime - 1;
        frame->frameEndTime = oldFirst.frameStartTime - 1;
        video.bytes.fetch_add(FrameBytes(*frame), std::memory_order_relaxed);
        video.frames.prepend(std::move(frame));
        UpdateVideoSpanLocked();
    } else if (frame->startTime > video.frames.constLast()->startTime) {
        VideoFrame& oldLast = *video.frames.last();
        SetIfDifferent(oldLast.endTime, frame->startTime - 1);
        SetIfDifferent(oldLast.frameEndTime, frame->frameStartTime - 1);
        AppendVideoLocked(std::move(frame));
    }
    // Otherwise it starts within the cached starts and is dropped.
}

void CacheManager::TrimVideo(int64_t time, bool forward, double ratio)
{
    if (!(GetVideoSize() >= GetMaximumBytes()))
        return;
    VideoFrameList released; // freed after the lock is let go
    std::unique_lock lock(video.mutex);
    if (video.frames.isEmpty())
        return;
    const TrimSide side = TrimSideLocked(video, time, forward, ratio, GetVideoEndTime());
    if (side == TrimSide::Front && GetVideoEndTime() < time) {
        // Everything cached lies behind the playhead: one picture a call.
        TakeFirstLocked(video, released);
    } else if (side != TrimSide::None) {
        // Pictures are large: back within budget at once.
        while (!video.frames.isEmpty() && GetVideoSize() >= GetMaximumBytes()) {
            if (side == TrimSide::Front)
                TakeFirstLocked(video, released);
            else
                TakeLastLocked(video, released);
        }
    }
    UpdateVideoSpanLocked();
    lock.unlock();
}

void CacheManager::ClearVideoCache(bool immediately)
{
    bool freed = false;
    {
        VideoFrameList released;
        std::unique_lock lock(video.mutex);
        freed = !video.frames.isEmpty();
        ClearLocked(video, immediately, released);
        UpdateVideoSpanLocked();
        lock.unlock();
        freed = freed || !released.isEmpty();
    }
    // What this clear frees (at once or deferred) and what earlier clears
    // freed goes back to the system.
    if (freed)
        platform::TrimHeap();
}

void CacheManager::ReleaseDeferredVideoFrames()
{
    ReleaseDeferred(video);
}

bool CacheManager::HasDeferredVideoFrames() const
{
    return HasDeferred(video);
}

void CacheManager::TakeDeferredVideoFrames(VideoFrameList& frames)
{
    TakeDeferred(video, frames);
}

void CacheManager::ExtendLastVideoFrame(int64_t time)
{
    std::unique_lock lock(video.mutex);
    if (video.frames.isEmpty())
        return;
    VideoFrame& last = *video.frames.last();
    if (last.endTime < time)
        last.endTime = time;
    if (last.frameEndTime < time)
        last.frameEndTime = time;
    UpdateVideoSpanLocked();
}

int CacheManager::FindVideoIndexLocked(int64_t time) const
{
    // The last picture starting at or before the time; it holds the time
    // unless its span was cut short. A plain upper bound over the start
    // times always ends, whatever the pictures' end times say.
    const auto it = std::upper_bound(
        video.frames.cbegin(), video.frames.cend(), time,
        [](int64_t t, const std::shared_ptr<VideoFrame>& f) { return t < f->frameStartTime; });
    if (it == video.frames.cbegin())
        return -1;
    const qsizetype index = (it - video.frames.cbegin()) - 1;
    const VideoFrame& frame = *video.frames.at(index);
    return time <= frame.frameEndTime ? static_cast<int>(index) : -1;
}

void CacheManager::GetVideoFrame(int64_t time, VideoFrameList& frames) const
{
    std::unique_lock lock(video.mutex);
    if (video.frames.isEmpty() || time < GetVideoStartTime() || time > GetVideoEndTime()) {
        lock.unlock();
        AppendEmptyEntries(frames);
        return;
    }
    const int index = FindVideoIndexLocked(time);
    if (index < 0) {
        lock.unlock();
        Logger::Error("Video frame not found in cache!!!");
        AppendEmptyEntries(frames);
        return;
    }
    frames.append(video.frames.at(index));
    frames.append(index > 0 ? video.frames.at(index - 1) : nullptr);
    frames.append(index + 1 < video.frames.size() ? video.frames.at(index + 1) : nullptr);
}

std::shared_ptr<VideoFrame> CacheManager::FindVideoFrame(int64_t time) const
{
    std::unique_lock lock(video.mutex);
    if (video.frames.isEmpty() || time < GetVideoStartTime() || time > GetVideoEndTime())
        return nullptr;
    const int index = FindVideoIndexLocked(time);
    if (index < 0) {
        lock.unlock();
        Logger::Error("Video frame not found in cache!!!");
        return nullptr;
    }
    return video.frames.at(index);
}

std::shared_ptr<VideoFrame> CacheManager::GetFirstVideoFrame() const
{
    std::unique_lock lock(video.mutex);
    return video.frames.isEmpty() ? nullptr : video.frames.constFirst();
}

std::shared_ptr<VideoFrame> CacheManager::GetLastVideoFrame() const
{
    std::unique_lock lock(video.mutex);
    return video.frames.isEmpty() ? nullptr : video.frames.constLast();
}

// ---------------------------------------------------------------------------
// Diagnostics

QString CacheManager::CacheInfoText(const QString& label) const
{
    QString text;
    text += QStringLiteral("--------------------\n");
    text += QStringLiteral("Cache Info (%1)\n").arg(label);
    text += QStringLiteral("\tAudio Frame Count: %1\n").arg(GetAudioFrameCount());
    text += QStringLiteral("\tAudio Start Time: %1 (%2)\n")
                .arg(Seconds(GetAudioStartTime()))
                .arg(GetAudioStartTime());
    text += QStringLiteral("\tAudio End Time: %1 (%2)\n")
                .arg(Seconds(GetAudioEndTime()))
                .arg(GetAudioEndTime());
    text += QStringLiteral("\tAudio Size: %1 MB\n").arg(Megabytes(GetAudioSize()));
    text += QStringLiteral("\tAudio Maximum Size: %1 MB\n\n").arg(Megabytes(GetAudioMaximumBytes()));
    text += QStringLiteral("\tVideo Frame Count: %1\n").arg(GetVideoFrameCount());
    text += QStringLiteral("\tVideo Start Time: %1 (%2)\n")
                .arg(Seconds(GetVideoMediaStartTime()))
                .arg(GetVideoMediaStartTime());
    text += QStringLiteral("\tVideo End Time: %1 (%2)\n")
                .arg(Seconds(GetVideoMediaEndTime()))
                .arg(GetVideoMediaEndTime());
    text += QStringLiteral("\tVideo Size: %1 MB\n").arg(Megabytes(GetVideoSize()));
    text += QStringLiteral("\tVideo Maximum Size: %1 MB\n").arg(Megabytes(GetMaximumBytes()));
    text += QStringLiteral("--------------------\n");
    return text;
}
