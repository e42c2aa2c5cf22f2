// The part of Timeline that the engine's threads share: playback time, decode
// direction, output id, decode tracks, the frame cache and cached-audio reads.

#include "timeline/Timeline.h"

#include "media/AudioFrame.h"
#include "timeline/CacheManager.h"
#include "media/MediaTime.h"
#include "timeline/Track.h"
#include "media/VideoFrame.h"

#include <QSet>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Frees a decode-track copy on the thread it belongs to (the GUI thread): at
// once when the last holder lets go there, else through that thread's event
// loop, so a worker dropping the last reference never deletes a QObject that
// lives elsewhere.
void ReleaseDecodeTrack(Track* track)
{
    if (track->thread() == QThread::currentThread())
        delete track;
    else
        track->deleteLater();
}

std::shared_ptr<Track> MakeDecodeTrack(const Track* masterTrack)
{
    if (!masterTrack)
        return {};
    return std::shared_ptr<Track>(Track::CreateCopy(masterTrack), &ReleaseDecodeTrack);
}

constexpr int64_t kSampleFrameBytes = AudioSampleFrameBytes();
// Read offset after a backward read reached the start of the cached audio:
// reading goes on from the last sample frame of whatever block the cursor
// comes to (a block the decoder prepends meanwhile), never from before one.
constexpr int64_t kFromBlockEnd = std::numeric_limits<int64_t>::max();

// Bytes a cached block stands for: a gap filler's nominal size, else the data
// actually held (never more than can be read).
int64_t BlockBytes(const AudioFrame& frame)
{
    return frame.isEmpty ? int64_t(frame.sizeBytes) : int64_t(frame.data.size());
}

// Offset of the last whole sample frame in a block, -1 when it has none.
int64_t LastSampleFrameOffset(const AudioFrame& frame)
{
    return (BlockBytes(frame) / kSampleFrameBytes - 1) * kSampleFrameBytes;
}

} // namespace

// ---- playback state ------------------------------------------------------------

void Timeline::SetPlaybackTime(int64_t time)
{
    const int64_t end = GetEndTime();
    playbackTimePastEnd = end < time;
    playbackTime = std::min(time, end);
}

int Timeline::GetPlaybackFrame() const
{
    return TimeToFrame(playbackTime);
}

void Timeline::SetPlaybackFrame(int frame)
{
    SetPlaybackTime(FrameToTime(std::min(frame, GetEndFrame())));
}

void Timeline::SetOutputId(int id)
{
    if (outputId.exchange(id) != id)
        emit TimelineUpdated();
}

// ---- decode tracks and export copies ------------------------------------------

void Timeline::ReplaceDecodeTracks()
{
    std::shared_ptr<Track> audio = MakeDecodeTrack(masterTrack);
    std::shared_ptr<Track> video = MakeDecodeTrack(masterTrack);
    {
        // Swapped whole; a worker holding the old copies keeps them alive.
        std::lock_guard lock(decodeTrackMutex);
        audioDecodeTrack.swap(audio);
        videoDecodeTrack.swap(video);
    }
    // The old copies are let go here, outside the lock.
}

void Timeline::CreateDecodeTracks()
{
    // The override chain is followed until it ends or comes back to a timeline
    // already done (timelines overriding each other).
    QList<Timeline*> chain;
    for (Timeline* t = this; t && !chain.contains(t); t = t->GetAudioOverrideTimeline()) {
        chain << t;
        t->ReplaceDecodeTracks();
    }
    for (Timeline* t : std::as_const(chain)) {
        AudioOverrideDecode decode;
        if (const Timeline* o = t->GetAudioOverrideTimeline()) {
            decode.track = o->GetAudioDecodeTrack();
            decode.rangeStartTime = o->GetPlaybackRangeStartTime();
            decode.rangeEndTime = o->GetPlaybackRangeEndTime();
        }
        std::lock_guard lock(t->decodeTrackMutex);
        std::swap(t->audioOverrideDecode, decode);
    }
}

Timeline::AudioOverrideDecode Timeline::GetAudioOverrideDecode() const
{
    std::lock_guard lock(decodeTrackMutex);
    return audioOverrideDecode;
}

std::shared_ptr<Track> Timeline::GetAudioDecodeTrack() const
{
    std::lock_guard lock(decodeTrackMutex);
    return audioDecodeTrack;
}

std::shared_ptr<Track> Timeline::GetVideoDecodeTrack() const
{
    std::lock_guard lock(decodeTrackMutex);
    return videoDecodeTrack;
}

Timeline* Timeline::CreateExportCopy(const Timeline* timeline)
{
    if (!timeline)
        return nullptr;
    auto* copy = new Timeline(nullptr, false);
    if (timeline->masterTrack) {
        copy->masterTrack = Track::CreateCopy(timeline->masterTrack);
        copy->masterTrack->setParent(copy);
        copy->ConnectMasterTrack();
    }
    const int64_t time = timeline->playbackTime;
    copy->playbackTime = std::min(time, copy->GetEndTime());
    copy->playbackTimePastEnd = copy->GetEndTime() < time;
    copy->SetPlaybackRange(timeline->playbackRangeStartFrame, timeline->GetPlaybackRangeEndFrame());
    copy->UpdateClipPositions();
    copy->SetAudioOverrideTimelineId(timeline->audioOverrideTimelineId);
    if (!copy->IsSourceTimeline())
        copy->SetAudioOverrideTimeline(timeline->GetAudioOverrideTimeline());
    copy->CreateDecodeTracks();
    return copy;
}

// ---- frame cache -----------------------------------------------------------------

void Timeline::SetCacheSize(int megabytes)
{
    cache->SetMaximumSize(megabytes);
}

int Timeline::GetCacheSize() const
{
    return cache->GetMaximumSize();
}

void Timeline::ClearAudioCache(bool immediately)
{
    cache->ClearAudioCache(immediately);
}

void Timeline::ClearVideoCache(bool immediately)
{
    cache->ClearVideoCache(immediately);
}

void Timeline::ReleaseDeferredAudioFrames()
{
    cache->ReleaseDeferredAudioFrames();
}

void Timeline::ReleaseDeferredVideoFrames()
{
    cache->ReleaseDeferredVideoFrames();
}

bool Timeline::HasDeferredAudioFrames() const
{
    return cache->HasDeferredAudioFrames();
}

bool Timeline::HasDeferredVideoFrames() const
{
    return cache->HasDeferredVideoFrames();
}

void Timeline::TakeDeferredAudioFrames(QList<std::shared_ptr<AudioFrame>>& frames)
{
    cache->TakeDeferredAudioFrames(frames);
}

void Timeline::TakeDeferredVideoFrames(QList<std::shared_ptr<VideoFrame>>& frames)
{
    cache->TakeDeferredVideoFrames(frames);
}

bool Timeline::HasAudioCacheSpace() const
{
    return cache->CanCacheAudio();
}

bool Timeline::HasVideoCacheSpace() const
{
    return cache->CanCacheVideo();
}

void Timeline::AddAudioFrame(std::shared_ptr<AudioFrame> frame)
{
    cache->AddAudioFrame(std::move(frame));
}

void Timeline::AddVideoFrame(std::shared_ptr<VideoFrame> frame)
{
    if (frame)
        frame->timeline = this;
    cache->AddVideoFrame(std::move(frame));
}

void Timeline::PrependEmptyAudio(int64_t startTime, int64_t endTime)
{
    cache->PrependEmptyAudio(startTime, endTime);
}

void Timeline::AppendEmptyAudio(int64_t startTime, int64_t endTime)
{
    cache->AppendEmptyAudio(startTime, endTime);
}

void Timeline::ExtendLastVideoFrame(int64_t time)
{
    cache->ExtendLastVideoFrame(time);
}

int Timeline::GetCachedAudioFrameCount() const
{
    return cache->GetAudioFrameCount();
}

int64_t Timeline::GetCachedAudioStartTime() const
{
    return cache->GetAudioStartTime();
}

int64_t Timeline::GetCachedAudioEndTime() const
{
    return cache->GetAudioEndTime();
}

int64_t Timeline::GetCachedVideoStartTime() const
{
    return cache->GetVideoMediaStartTime();
}

int64_t Timeline::GetCachedVideoEndTime() const
{
    return cache->GetVideoMediaEndTime();
}

int64_t Timeline::GetCachedVideoFrameStartTime() const
{
    return cache->GetVideoStartTime();
}

int64_t Timeline::GetCachedVideoFrameEndTime() const
{
    return cache->GetVideoEndTime();
}

void Timeline::FindCachedVideoFrames(int64_t time, QList<std::shared_ptr<VideoFrame>>& frames) const
{
    cache->GetVideoFrame(time, frames);
}

std::shared_ptr<VideoFrame> Timeline::GetFirstCachedVideoFrame() const
{
    return cache->GetFirstVideoFrame();
}

std::shared_ptr<VideoFrame> Timeline::GetLastCachedVideoFrame() const
{
    return cache->GetLastVideoFrame();
}

void Timeline::TrimAudioCache()
{
    cache->TrimAudio(playbackTime, IsDecodingForward(), 0.5);
}

void Timeline::TrimVideoCache()
{
    cache->TrimVideo(playbackTime, IsDecodingForward(), 0.5);
}

bool Timeline::HasAudioReadPosition() const
{
    return cache->HasAudioCursor();
}

QString Timeline::GetCacheInfoText() const
{
    return cache->CacheInfoText(QStringLiteral("OutputID: %1").arg(outputId.load()));
}

// ---- cache coverage ----------------------------------------------------------------

bool Timeline::IsCachedAt(int64_t time, bool audio) const
{
    if (audio) {
        if (cache->GetAudioFrameCount() <= 0)
            return false;
        return cache->GetAudioStartTime() <= time && time <= cache->GetAudioEndTime();
    }
    if (cache->GetVideoFrameCount() <= 0)
        return false;
    return cache->GetVideoStartTime() <= time && time <= cache->GetVideoEndTime();
}

bool Timeline::IsAudioCachedAtPlaybackTime() const
{
    return playbackTimePastEnd || IsCachedAt(playbackTime, true);
}

bool Timeline::IsAudioCachedAt(int64_t time) const
{
    return time > GetEndTime() || IsCachedAt(time, true);
}

bool Timeline::IsVideoCachedAtPlaybackTime() const
{
    return playbackTimePastEnd || IsCachedAt(playbackTime, false);
}

bool Timeline::IsVideoCachedAt(int64_t time) const
{
    return time > GetEndTime() || IsCachedAt(time, false);
}

// ---- reading cached audio -------------------------------------------------------------

void Timeline::StartAudioRead(QByteArray& buffer, int64_t time)
{
    buffer.clear();
    if (time < 0)
        time = playbackTime;
    const std::shared_ptr<AudioFrame> frame = cache->FindAudioFrame(time, true);
    if (!frame)
        return;
    // The byte position of the time inside the block, on a sample frame.
    const int64_t offset = TimeToAudioBytes(time - frame->startTime);
    audioReadOffset = std::clamp<int64_t>(offset - offset % kSampleFrameBytes, 0, BlockBytes(*frame));
}

void Timeline::ReadAudio(QByteArray& buffer, int64_t bytes, bool forward)
{
    if (bytes <= 0)
        return;
    std::shared_ptr<AudioFrame> frame = cache->GetCurrentAudioFrame();
    if (forward) {
        while (frame && bytes > 0) {
            const int64_t size = BlockBytes(*frame);
            audioReadOffset = std::clamp<int64_t>(audioReadOffset, 0, size);
            const int64_t n = std::min(size - audioReadOffset, bytes);
            if (n > 0) {
                if (frame->isEmpty)
                    buffer.append(qsizetype(n), '\0');
                else
                    buffer.append(frame->data.constData() + audioReadOffset, qsizetype(n));
                audioReadOffset += n;
                bytes -= n;
            }
            if (audioReadOffset >= size) {
                audioReadOffset = 0;
                frame = cache->GetNextAudioFrame(true);
            }
        }
        return;
    }

    // Backwards: whole sample frames only, from audioReadOffset down to the
    // block's start, then on from the previous block's last sample frame. The
    // offset always names a whole sample frame inside the block.
    int64_t frames = bytes / kSampleFrameBytes;
    while (frame && frames > 0) {
        const int64_t last = LastSampleFrameOffset(*frame);
        audioReadOffset = std::min(audioReadOffset - audioReadOffset % kSampleFrameBytes, last);
        if (audioReadOffset >= 0) {
            const int64_t n = std::min(audioReadOffset / kSampleFrameBytes + 1, frames);
            const qsizetype at = buffer.size();
            buffer.resize(at + qsizetype(n * kSampleFrameBytes));
            char* out = buffer.data() + at;
            if (frame->isEmpty) {
                std::memset(out, 0, size_t(n * kSampleFrameBytes));
            } else {
                const char* in = frame->data.constData() + audioReadOffset;
                for (int64_t i = 0; i < n; ++i, in -= kSampleFrameBytes, out += kSampleFrameBytes)
                    std::memcpy(out, in, size_t(kSampleFrameBytes));
            }
            audioReadOffset -= n * kSampleFrameBytes;
            frames -= n;
        }
        if (audioReadOffset < 0) {
            frame = cache->GetNextAudioFrame(false);
            audioReadOffset = frame ? LastSampleFrameOffset(*frame) : kFromBlockEnd;
        }
    }
}

void Timeline::ReadAudioForDuration(QByteArray& buffer, int64_t duration, bool forward)
{
    if (duration <= 0 || !cache->GetCurrentAudioFrame())
        return;
    ReadAudio(buffer, TimeToAudioBytes(duration), forward);
}
