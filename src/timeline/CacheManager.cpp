#include "timeline/CacheManager.h"

#include "app/Logger.h"
#include "app/Settings.h"
#include "media/MediaTime.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int minimumCacheMegabytes = 256;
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

// Share of the bytes lying behind the time: the blocks from the front that
// end at or before it, up to the first one that ends after it.
template <typename List, typename SizeOf>
double ShareBefore(const List& frames, int64_t time, int64_t totalBytes, SizeOf sizeOf)
{
    if (totalBytes <= 0)
        return 0.0;
    int64_t before = 0;
    for (const auto& frame : frames) {
        if (frame->endTime > time)
            break;
        before += sizeOf(*frame);
    }
    return static_cast<double>(before) / static_cast<double>(totalBytes);
}

void AppendEmptyEntries(CacheManager::VideoFrameList& frames)
{
    for (int i = 0; i < 3; ++i)
        frames.append(nullptr);
}

int64_t AudioDataBytes(const AudioFrame& frame)
{
    return static_cast<int64_t>(frame.data.size());
}

int64_t VideoDataBytes(const VideoFrame& frame)
{
    return frame.byteSize;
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

CacheManager::~CacheManager() = default;

// ---------------------------------------------------------------------------
// Budget

void CacheManager::SetMaximumSize(int megabytes)
{
    const int64_t bytes = int64_t(std::max(minimumCacheMegabytes, megabytes)) * 1000000;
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
    audioFrameCount.store(static_cast<int>(audioFrames.size()), std::memory_order_relaxed);
    if (audioFrames.isEmpty()) {
        audioStartTime.store(0, std::memory_order_relaxed);
        audioEndTime.store(0, std::memory_order_relaxed);
        audioBytes.store(0, std::memory_order_relaxed);
        return;
    }
    audioStartTime.store(audioFrames.constFirst()->startTime, std::memory_order_relaxed);
    audioEndTime.store(audioFrames.constLast()->endTime, std::memory_order_relaxed);
}

void CacheManager::AppendAudioLocked(std::shared_ptr<AudioFrame> frame)
{
    if (!audioFrames.isEmpty())
        audioFrames.last()->endTime = frame->startTime - 1;
    audioBytes.fetch_add(AudioDataBytes(*frame), std::memory_order_relaxed);
    audioFrames.append(std::move(frame));
    UpdateAudioSpanLocked();
}

void CacheManager::AddAudioFrame(std::shared_ptr<AudioFrame> frame)
{
    if (!frame)
        return;
    std::unique_lock lock(audioMutex);
    if (audioFrames.isEmpty()) {
        AppendAudioLocked(std::move(frame));
    } else if (frame->startTime < audioFrames.constFirst()->startTime) {
        audioBytes.fetch_add(AudioDataBytes(*frame), std::memory_order_relaxed);
        audioFrames.prepend(std::move(frame));
        // The cursor keeps pointing at its block; "none" stays none.
        if (audioCursor >= 0)
            ++audioCursor;
        UpdateAudioSpanLocked();
    } else if (frame->startTime > audioFrames.constLast()->startTime) {
        AppendAudioLocked(std::move(frame));
    }
    // Otherwise it starts within the cached starts and is dropped.
}

void CacheManager::DropFirstAudioLocked(AudioFrameList& released)
{
    std::shared_ptr<AudioFrame> frame = audioFrames.takeFirst();
    audioBytes.fetch_sub(AudioDataBytes(*frame), std::memory_order_relaxed);
    released.append(std::move(frame));
    if (audioCursor >= 0)
        --audioCursor;
    UpdateAudioSpanLocked();
}

void CacheManager::DropLastAudioLocked(AudioFrameList& released)
{
    std::shared_ptr<AudioFrame> frame = audioFrames.takeLast();
    audioBytes.fetch_sub(AudioDataBytes(*frame), std::memory_order_relaxed);
    released.append(std::move(frame));
    UpdateAudioSpanLocked();
}

void CacheManager::TrimAudio(int64_t time, bool forward, double ratio)
{
    if (!(GetAudioSize() >= GetAudioMaximumBytes()))
        return;
    AudioFrameList released;
    std::unique_lock lock(audioMutex);
    if (audioFrames.isEmpty())
        return;
    const double before = ShareBefore(audioFrames, time, GetAudioSize(), AudioDataBytes);
    if (GetAudioEndTime() < time)
        DropFirstAudioLocked(released);
    else if (forward && before > 1.0 - ratio)
        DropFirstAudioLocked(released);
    else if (!forward && 1.0 - before > ratio)
        DropLastAudioLocked(released);
    lock.unlock();
}

void CacheManager::ClearAudioCache(bool immediately)
{
    AudioFrameList released;
    std::unique_lock lock(audioMutex);
    if (immediately) {
        released.swap(deferredAudioFrames);
        released.append(std::move(audioFrames));
    } else {
        deferredAudioFrames.append(std::move(audioFrames));
    }
    audioFrames.clear();
    audioBytes.store(0, std::memory_order_relaxed);
    audioCursor = -1; // the cursor's block is gone
    UpdateAudioSpanLocked();
    lock.unlock();
}

void CacheManager::ReleaseDeferredAudioFrames()
{
    AudioFrameList released;
    std::unique_lock lock(audioMutex);
    const qsizetype n = std::min<qsizetype>(deferredReleaseCount, deferredAudioFrames.size());
    for (qsizetype i = 0; i < n; ++i)
        released.append(deferredAudioFrames.takeFirst());
    lock.unlock();
}

bool CacheManager::HasDeferredAudioFrames() const
{
    std::unique_lock lock(audioMutex);
    return !deferredAudioFrames.isEmpty();
}

void CacheManager::TakeDeferredAudioFrames(AudioFrameList& frames)
{
    std::unique_lock lock(audioMutex);
    frames.append(std::move(deferredAudioFrames));
    deferredAudioFrames.clear();
}

void CacheManager::InsertEmptyAudio(int64_t start, int64_t end, bool before)
{
    {
        std::unique_lock lock(audioMutex);
        if (!audioFrames.isEmpty()) {
            if (before)
                end = audioFrames.constFirst()->startTime - 1;
            else
                start = audioFrames.constLast()->endTime + 1;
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
    if (audioFrames.isEmpty() || time < GetAudioStartTime() || time > GetAudioEndTime())
        return -1;
    qsizetype lo = 0;
    qsizetype hi = audioFrames.size() - 1;
    while (lo <= hi) {
        const qsizetype mid = (lo + hi) / 2;
        const AudioFrame& frame = *audioFrames.at(mid);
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
    std::unique_lock lock(audioMutex);
    const int index = FindAudioIndexLocked(time);
    if (setCursor)
        audioCursor = index;
    return index >= 0 ? audioFrames.at(index) : nullptr;
}

std::shared_ptr<AudioFrame> CacheManager::GetCurrentAudioFrame() const
{
    std::unique_lock lock(audioMutex);
    if (audioCursor >= 0 && audioCursor < audioFrames.size())
        return audioFrames.at(audioCursor);
    return nullptr;
}

std::shared_ptr<AudioFrame> CacheManager::GetNextAudioFrame(bool forward)
{
    std::unique_lock lock(audioMutex);
    if (audioCursor < 0)
        return nullptr;
    audioCursor += forward ? 1 : -1;
    if (audioCursor >= 0 && audioCursor < audioFrames.size())
        return audioFrames.at(audioCursor);
    return nullptr;
}

bool CacheManager::HasAudioCursor() const
{
    std::unique_lock lock(audioMutex);
    return audioCursor >= 0;
}

// ---------------------------------------------------------------------------
// Video list

void CacheManager::UpdateVideoSpanLocked()
{
    videoFrameCount.store(static_cast<int>(videoFrames.size()), std::memory_order_relaxed);
    if (videoFrames.isEmpty()) {
        videoMediaStartTime.store(0, std::memory_order_relaxed);
        videoStartTime.store(0, std::memory_order_relaxed);
        videoFirstFrame.store(0, std::memory_order_relaxed);
        videoMediaEndTime.store(0, std::memory_order_relaxed);
        videoEndTime.store(0, std::memory_order_relaxed);
        videoLastFrame.store(0, std::memory_order_relaxed);
        videoBytes.store(0, std::memory_order_relaxed);
        return;
    }
    const VideoFrame& first = *videoFrames.constFirst();
    const VideoFrame& last = *videoFrames.constLast();
    videoMediaStartTime.store(first.startTime, std::memory_order_relaxed);
    videoStartTime.store(first.frameStartTime, std::memory_order_relaxed);
    videoFirstFrame.store(first.frame, std::memory_order_relaxed);
    videoMediaEndTime.store(last.endTime, std::memory_order_relaxed);
    videoEndTime.store(last.frameEndTime, std::memory_order_relaxed);
    videoLastFrame.store(last.lastFrame, std::memory_order_relaxed);
}

void CacheManager::AppendVideoLocked(std::shared_ptr<VideoFrame> frame)
{
    videoBytes.fetch_add(frame->byteSize, std::memory_order_relaxed);
    videoFrames.append(std::move(frame));
    UpdateVideoSpanLocked();
}

void CacheManager::AddVideoFrame(std::shared_ptr<VideoFrame> frame)
{
    if (!frame)
        return;
    std::unique_lock lock(videoMutex);
    if (videoFrames.isEmpty()) {
        AppendVideoLocked(std::move(frame));
    } else if (frame->startTime < videoFrames.constFirst()->startTime) {
        // Cut the new first picture so it ends where the old first begins.
        const VideoFrame& oldFirst = *videoFrames.constFirst();
        frame->endTime = oldFirst.startTime - 1;
        frame->frameEndTime = oldFirst.frameStartTime - 1;
        videoBytes.fetch_add(frame->byteSize, std::memory_order_relaxed);
        videoFrames.prepend(std::move(frame));
        UpdateVideoSpanLocked();
    } else if (frame->startTime > videoFrames.constLast()->startTime) {
        VideoFrame& oldLast = *videoFrames.last();
        SetIfDifferent(oldLast.endTime, frame->startTime - 1);
        SetIfDifferent(oldLast.frameEndTime, frame->frameStartTime - 1);
        AppendVideoLocked(std::move(frame));
    }
    // Otherwise it starts within the cached starts and is dropped.
}

void CacheManager::DropFirstVideoLocked(VideoFrameList& released)
{
    std::shared_ptr<VideoFrame> frame = videoFrames.takeFirst();
    videoBytes.fetch_sub(frame->byteSize, std::memory_order_relaxed);
    released.append(std::move(frame));
    UpdateVideoSpanLocked();
}

void CacheManager::DropLastVideoLocked(VideoFrameList& released)
{
    std::shared_ptr<VideoFrame> frame = videoFrames.takeLast();
    videoBytes.fetch_sub(frame->byteSize, std::memory_order_relaxed);
    released.append(std::move(frame));
    UpdateVideoSpanLocked();
}

void CacheManager::TrimVideo(int64_t time, bool forward, double ratio)
{
    if (!(GetVideoSize() >= GetMaximumBytes()))
        return;
    VideoFrameList released; // freed after the lock is let go
    std::unique_lock lock(videoMutex);
    if (videoFrames.isEmpty())
        return;
    const double before = ShareBefore(videoFrames, time, GetVideoSize(), VideoDataBytes);
    if (GetVideoEndTime() < time) {
        DropFirstVideoLocked(released);
    } else if (forward && before > 1.0 - ratio) {
        while (!videoFrames.isEmpty() && GetVideoSize() >= GetMaximumBytes())
            DropFirstVideoLocked(released);
    } else if (!forward && 1.0 - before > ratio) {
        while (!videoFrames.isEmpty() && GetVideoSize() >= GetMaximumBytes())
            DropLastVideoLocked(released);
    }
    lock.unlock();
}

void CacheManager::ClearVideoCache(bool immediately)
{
    VideoFrameList released;
    std::unique_lock lock(videoMutex);
    if (immediately) {
        released.swap(deferredVideoFrames);
        released.append(std::move(videoFrames));
    } else {
        deferredVideoFrames.append(std::move(videoFrames));
    }
    videoFrames.clear();
    UpdateVideoSpanLocked();
    lock.unlock();
}

void CacheManager::ReleaseDeferredVideoFrames()
{
    VideoFrameList released;
    std::unique_lock lock(videoMutex);
    const qsizetype n = std::min<qsizetype>(deferredReleaseCount, deferredVideoFrames.size());
    for (qsizetype i = 0; i < n; ++i)
        released.append(deferredVideoFrames.takeFirst());
    lock.unlock();
}

bool CacheManager::HasDeferredVideoFrames() const
{
    std::unique_lock lock(videoMutex);
    return !deferredVideoFrames.isEmpty();
}

void CacheManager::TakeDeferredVideoFrames(VideoFrameList& frames)
{
    std::unique_lock lock(videoMutex);
    frames.append(std::move(deferredVideoFrames));
    deferredVideoFrames.clear();
}

void CacheManager::ExtendLastVideoFrame(int64_t time)
{
    std::unique_lock lock(videoMutex);
    if (videoFrames.isEmpty())
        return;
    VideoFrame& last = *videoFrames.last();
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
        videoFrames.cbegin(), videoFrames.cend(), time,
        [](int64_t t, const std::shared_ptr<VideoFrame>& f) { return t < f->frameStartTime; });
    if (it == videoFrames.cbegin())
        return -1;
    const qsizetype index = (it - videoFrames.cbegin()) - 1;
    const VideoFrame& frame = *videoFrames.at(index);
    return time <= frame.frameEndTime ? static_cast<int>(index) : -1;
}

void CacheManager::GetVideoFrame(int64_t time, VideoFrameList& frames) const
{
    std::unique_lock lock(videoMutex);
    if (videoFrames.isEmpty() || time < GetVideoStartTime() || time > GetVideoEndTime()) {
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
    frames.append(videoFrames.at(index));
    frames.append(index > 0 ? videoFrames.at(index - 1) : nullptr);
    frames.append(index + 1 < videoFrames.size() ? videoFrames.at(index + 1) : nullptr);
}

std::shared_ptr<VideoFrame> CacheManager::FindVideoFrame(int64_t time) const
{
    std::unique_lock lock(videoMutex);
    if (videoFrames.isEmpty() || time < GetVideoStartTime() || time > GetVideoEndTime())
        return nullptr;
    const int index = FindVideoIndexLocked(time);
    if (index < 0) {
        lock.unlock();
        Logger::Error("Video frame not found in cache!!!");
        return nullptr;
    }
    return videoFrames.at(index);
}

std::shared_ptr<VideoFrame> CacheManager::GetFirstVideoFrame() const
{
    std::unique_lock lock(videoMutex);
    return videoFrames.isEmpty() ? nullptr : videoFrames.constFirst();
}

std::shared_ptr<VideoFrame> CacheManager::GetLastVideoFrame() const
{
    std::unique_lock lock(videoMutex);
    return videoFrames.isEmpty() ? nullptr : videoFrames.constLast();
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
