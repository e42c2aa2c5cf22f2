// The decode loop's clip passes: one decoder run over one clip of the decode
// track, and the mapping of what it decodes into the timeline's frame cache.

#include "engine/DecodeManager.h"

#include "app/Logger.h"
#include "media/AudioDecoder.h"
#include "media/AudioFrame.h"
#include "timeline/CacheManager.h"
#include "timeline/Clip.h"
#include "media/DecodeStatus.h"
#include "media/ImageSequenceDecoder.h"
#include "media/MediaTime.h"
#include "media/Source.h"
#include "media/StreamInfo.h"
#include "timeline/Timeline.h"
#include "timeline/Track.h"
#include "media/VideoDecoder.h"
#include "media/VideoFrame.h"

#include <limits>
#include <utility>

namespace {

constexpr int64_t kMaxTime = std::numeric_limits<int64_t>::max();
// A seek decodes audio from this far before its target; earlier blocks are
// not cached.
constexpr int64_t kAudioSeekLeadUs = 100000;
// Added to a positive seek offset on every further overshoot.
constexpr int64_t kSeekOffsetStepUs = 100000;
// A pass that starts this close to its stream's end may give nothing
// without the file being at fault (the last block or picture lies before
// the seek's position).
constexpr int64_t kUndecodableEndMarginUs = 500000;

bool EndsClip(DecodeStatus status)
{
    return status == DecodeStatus::StartReached || status == DecodeStatus::EndReached;
}

// Drops `bytes` (whole sample frames) from the front or the back of a block.
void CutAudio(AudioFrame& block, int64_t bytes, bool front)
{
    const qsizetype n = static_cast<qsizetype>(std::clamp<int64_t>(bytes, 0, block.data.size()));
    if (front)
        block.data.remove(0, n);
    else
        block.data.chop(n);
    block.sizeBytes = static_cast<uint64_t>(block.data.size());
    block.sampleFrames = static_cast<int>(AudioBytesToSampleFrames(block.data.size()).first);
}

} // namespace

// ---- one pass over a clip --------------------------------------------------------------

void DecodeManager::RunClipPass(Clip* clip)
{
    const CacheSpan before = CurrentSpan();
    const int restarts = restartCount;
    passForward = forward;
    passReachedEnd = false;
    passOpenedDecoder = false;
    passDecodedCount = 0;
    passSeekTime = seekTime;
    passStreamEndTime = -1;
    seekWithinClip = false;
    const bool hasMedia = clip->GetType() != ClipType::Empty;
    if (IsVideo()) {
        if (hasMedia && clip->HasVideo()) {
            if (clip->IsImageSequence())
                DecodeImageSequenceClip(clip);
            else
                DecodeVideoClip(clip);
        } else {
            passReachedEnd = true;
            CacheEmptyVideoFrame(clip);
        }
    } else if (hasMedia && clip->HasAudio()) {
        DecodeAudioClip(clip);
    } else {
        // The clip becomes silence.
        passReachedEnd = true;
        CacheAudioFrame(nullptr, nullptr);
        clipActive.store(false, std::memory_order_release);
    }
    if (!IsRunning() || !passReachedEnd || restarts != restartCount || currentClip != clip)
        return;
    if (passDecodedCount > 0) {
        if (const Source* source = clip->GetSource())
            decodedSources.insert(source->GetAbsolutePath());
    } else if (passForward) {
        // Backwards, a pass from a stream's first block gives nothing too;
        // a file that gives nothing at all is found going forwards.
        ReportUndecodable(clip);
    }
    // A pass that ran to its end without caching anything would be retried
    // at once, forever.
    if (CurrentSpan() == before)
        FinishStalledPass(clip);
}

void DecodeManager::FinishStalledPass(Clip* clip)
{
    const CacheSpan before = CurrentSpan();
    if (!IsVideo())
        CacheAudioFrame(nullptr, nullptr); // silence over the clip
    else if (passForward && before.count > 0 && before.end >= clip->GetStartTime())
        EndVideoStream(clip); // the last picture lasts to the clip's end
    else
        CacheEmptyVideoFrame(clip);
    // Still nothing to continue from: wait a while before trying again.
    if (CurrentSpan() == before) {
        IdleSleep();
        ProcessEvents();
    }
}

void DecodeManager::ReportUndecodable(const Clip* clip)
{
    // Files that cannot be found or opened are reported by the decoders, once.
    const Source* source = clip->GetSource();
    if (!passOpenedDecoder || !source)
        return;
    const QString path = source->GetAbsolutePath();
    // A file that has given something is readable: a pass that gives
    // nothing started at or past the end of its stream (a seek past the end
    // of a stream shorter than its clip, or into its last block).
    if (failedSources.contains(path) || decodedSources.contains(path))
        return;
    // Nor is a pass that started near the stream's end a failure (the end
    // as the stream's scan found it; the file's length where the scan found
    // none).
    const int64_t streamEnd = passStreamEndTime > 0 ? passStreamEndTime : source->GetDuration();
    if (passSeekTime + kUndecodableEndMarginUs >= streamEnd)
        return;
    failedSources.insert(path);
    Logger::Error(QStringLiteral("Failed to decode any %1 of %2")
                      .arg(IsVideo() ? QStringLiteral("video") : QStringLiteral("audio"), path));
}

// ---- audio -------------------------------------------------------------------------------

int64_t DecodeManager::AudioSeekTime(const Clip* clip) const
{
    return seekTime - (audioDelay + clip->GetAudioSeekOffset());
}

void DecodeManager::DecodeAudioClip(Clip* clip)
{
    if (!audioDecoder) {
        audioDecoder = new AudioDecoder();
        connect(audioDecoder, &AudioDecoder::ProcessEventsRequested, this,
                &DecodeManager::ProcessEvents);
        connect(audioDecoder, &AudioDecoder::AudioFrameDecoded, this,
                &DecodeManager::CacheAudioFrame);
    }
    Source* source = clip->GetSource();
    audioDelay = source && timeline->IsUseSourceAudioDelayEnabled() ? source->GetAudioDelay() : 0;
    if (!source || source->GetDuration() < std::abs(audioDelay) || clip->HasSourceError()
        || source->IsFileMissingAt(0) || !audioDecoder->Open(source, 0, source->GetAudioStreamIndex())) {
        if (!source)
            audioDelay = 0;
        passReachedEnd = true;
        CacheAudioFrame(nullptr, nullptr);
        clipActive.store(false, std::memory_order_release);
        return;
    }
    passOpenedDecoder = true;
    audioDecoder->SetForward(forward);
    audioDecoder->SetSyncVideoStream(source->GetVideoAvStreamIndex(), source->GetVideoStartTime());
    audioDecoder->Seek(AudioSeekTime(clip));
    clipActive.store(true, std::memory_order_release);

    while (clipActive.load(std::memory_order_acquire) && IsRunning()) {
        if (timeline->HasAudioCacheSpace()) {
            if (EndsClip(audioDecoder->DecodeNext())) {
                clipActive.store(false, std::memory_order_release);
                passReachedEnd = true;
            }
        } else {
            SleepMs(static_cast<int>(audioIdleSleepMs));
        }
        ProcessEvents();
        timeline->TrimAudioCache();
        if (seekWithinClip) {
            timeline->ClearAudioCache(false);
            audioDecoder->Seek(AudioSeekTime(clip)); // direction unchanged
            seekWithinClip = false;
        } else if (IsTargetPending()) {
            if (!audioDecoder->IsForward())
                clipActive.store(false, std::memory_order_release);
        } else if (audioDecoder->IsForward() != timeline->IsDecodingForward()) {
            clipActive.store(false, std::memory_order_release);
        }
    }
    audioDecoder->Close();
}

void DecodeManager::CacheAudioFrame(std::shared_ptr<AudioFrame> block, AudioStreamInfo* info)
{
    Clip* clip = currentClip;
    if (!timeline || !clip)
        return;
    const bool forwards = passForward;
    const int64_t clipStart = clip->GetStartTime();
    const int64_t clipEnd = clip->GetEndTime();
    const int64_t cutIn = clip->GetCutInTime();

    if (info && info->endTime.load() > 0)
        passStreamEndTime = info->endTime.load();
    if (block)
        ++passDecodedCount;
    if (!block) {
        // No audio in the clip, or its stream ended (forward) / started.
        if (forwards) {
            int64_t from = clipStart;
            if (info && (IsTargetPending() || timeline->GetCachedAudioFrameCount() == 0))
                from = std::max(clipStart, clipStart + info->endTime.load() - cutIn);
            timeline->AppendEmptyAudio(from, clipEnd);
        } else {
            timeline->PrependEmptyAudio(clipStart, clipEnd);
        }
        if (IsTargetPending() && timeline->IsAudioCachedAtPlaybackTime())
            targetTime = -1;
        return;
    }

    if (!forwards && !IsTargetPending())
        seekTime = block->startTime - 1; // where the next backward pass seeks
    // Stream edges are recognised on the times as decoded.
    const int64_t offset = info ? info->offsetToVideoStart.load() : 0;
    const bool firstOfStream = info && block->startTime + offset == info->startTime.load();
    const bool lastOfStream = info && block->endTime + offset == info->endTime.load();
    const int64_t start = clipStart + (block->startTime + audioDelay) - cutIn;
    const int64_t end = clipStart + (block->endTime + audioDelay) - cutIn;

    // Clip edges.
    if (end < clipStart) {
        if (!forwards)
            clipActive.store(false, std::memory_order_release);
        return;
    }
    if (start > clipEnd) {
        if (forwards)
            clipActive.store(false, std::memory_order_release);
        return;
    }
    block->startTime = start;
    block->endTime = end;
    if (start < clipStart) {
        CutAudio(*block, TimeToAudioBytes(clipStart - start), true);
        block->startTime = clipStart;
    }
    if (end > clipEnd) {
        CutAudio(*block, TimeToAudioBytes(end - clipEnd), false);
        block->endTime = clipEnd;
    }
    if (block->data.isEmpty()) {
        // A block over the clip's start can hold fewer samples than its span
        // says (a rate converter's first output is short by its delay), and
        // the cut at the start then leaves none. Its part of the clip is
        // silence: left uncovered, no block would ever start at the clip's
        // start again, and a seek there would be taken as landing too late
        // for ever.
        if (start < clipStart && !(forwards && IsTargetPending() && end + kAudioSeekLeadUs < targetTime)) {
            if (forwards)
                timeline->AppendEmptyAudio(clipStart, block->endTime);
            else
                timeline->PrependEmptyAudio(clipStart, block->endTime);
            CheckTargetCached();
        }
        return;
    }

    // Seeking: only what is near the target is kept, and a first block past
    // the target means the seek landed too late.
    if (forwards && IsTargetPending()) {
        if (block->startTime + kAudioSeekLeadUs < targetTime)
            return;
        if (info && targetTime >= clipStart + info->startTime.load() - cutIn
            && block->startTime > targetTime && timeline->GetCachedAudioFrameCount() == 0) {
            OnSeekOvershoot(clip, block->startTime - targetTime);
            return;
        }
    }
    seekOvershootCount = 0;

    // Silence between the clip's start and a stream that starts later (or
    // after a stream that ends early), around the block.
    if (forwards && firstOfStream && block->startTime > clipStart)
        timeline->AppendEmptyAudio(clipStart, block->startTime - 1);
    if (!forwards && lastOfStream && block->endTime < clipEnd)
        timeline->PrependEmptyAudio(block->endTime + 1, clipEnd);
    const int64_t blockStart = block->startTime;
    const int64_t blockEnd = block->endTime;
    timeline->AddAudioFrame(std::move(block));
    if (forwards && lastOfStream && blockEnd < clipEnd)
        timeline->AppendEmptyAudio(clipStart, clipEnd);
    if (!forwards && firstOfStream && blockStart > clipStart)
        timeline->PrependEmptyAudio(clipStart, blockStart - 1);
    CheckTargetCached();
}

// ---- video -------------------------------------------------------------------------------

int64_t DecodeManager::VideoSeekTime(const Clip* clip) const
{
    return seekTime - clip->GetVideoSeekOffset();
}

void DecodeManager::DecodeVideoClip(Clip* clip)
{
    if (!videoDecoder) {
        videoDecoder = new VideoDecoder(exportMode);
        connect(videoDecoder, &VideoDecoder::ProcessEventsRequested, this,
                &DecodeManager::ProcessEvents);
        connect(videoDecoder, &VideoDecoder::VideoFrameDecoded, this,
                &DecodeManager::CacheVideoFrame);
        videoDecoder->UseInlineWorker();
    }
    Source* source = clip->GetSource();
    if (!source || clip->HasSourceError() || source->IsFileMissingAt(0)
        || !videoDecoder->Open(source, 0, clip->GetVideoStreamIndex())) {
        passReachedEnd = true;
        CacheEmptyVideoFrame(clip);
        return;
    }
    passOpenedDecoder = true;
    // A backward chunk holds at most a quarter of the cache's budget.
    videoDecoder->SetBackwardChunkBytes(timeline->GetCache()->GetMaximumBytes() / 4);
    videoDecoder->SetForward(forward);
    videoDecoder->Seek(VideoSeekTime(clip));
    clipActive.store(true, std::memory_order_release);
    RunVideoClipLoop(*videoDecoder, [this, clip] { videoDecoder->Seek(VideoSeekTime(clip)); });
    WaitForIdleWorkers(*videoDecoder);
    videoDecoder->Close();
}

void DecodeManager::DecodeImageSequenceClip(Clip* clip)
{
    if (!imageSequenceDecoder) {
        imageSequenceDecoder = new ImageSequenceDecoder(exportMode);
        connect(imageSequenceDecoder, &ImageSequenceDecoder::VideoFrameDecoded, this,
                &DecodeManager::CacheVideoFrame);
        imageSequenceDecoder->CreateWorkers(-1);
    }
    passOpenedDecoder = true;
    imageSequenceDecoder->SetSource(clip->GetSource());
    imageSequenceDecoder->SetForward(forward);
    imageSequenceDecoder->Seek(seekTime);
    clipActive.store(true, std::memory_order_release);
    RunVideoClipLoop(*imageSequenceDecoder, [this] { imageSequenceDecoder->Seek(seekTime); });
    WaitForIdleWorkers(*imageSequenceDecoder);
}

template <typename Decoder, typename SeekFn>
void DecodeManager::RunVideoClipLoop(Decoder& decoder, SeekFn seek)
{
    while (clipActive.load(std::memory_order_acquire) && IsRunning()) {
        if (timeline->HasVideoCacheSpace()) {
            // A decoder may still read a picture it has just emitted (a
            // backward step seeks from its start time): what a step emits is
            // stamped and cached once the step has returned.
            holdStepFrames = true;
            const DecodeStatus status = decoder.DecodeNext();
            holdStepFrames = false;
            CacheStepFrames();
            if (EndsClip(status)) {
                clipActive.store(false, std::memory_order_release);
                passReachedEnd = true;
            } else if (status == DecodeStatus::Busy) {
                // Every worker is busy: what frees them are queued
                // completions, so wait a moment and deliver them.
                SleepMs(1);
                PumpEvents();
            }
        } else {
            WaitForNextPicture(); // the cache is full
        }
        ProcessEvents();
        timeline->TrimVideoCache();
        if (seekWithinClip) {
            WaitForIdleWorkers(decoder);
            timeline->ClearVideoCache(false);
            decoder.SetForward(true);
            forward = true;
            passForward = true;
            seek();
            seekWithinClip = false;
        } else if (IsTargetPending()) {
            if (!decoder.IsForward())
                clipActive.store(false, std::memory_order_release);
        } else if (decoder.IsForward() != timeline->IsDecodingForward()) {
            clipActive.store(false, std::memory_order_release);
        }
    }
}

template <typename Decoder>
void DecodeManager::WaitForIdleWorkers(const Decoder& decoder)
{
    // Completions arrive as queued events. A stopped loop leaves busy
    // workers to the decoder's shutdown.
    while (IsRunning() && decoder.GetBusyWorkerCount() > 0) {
        PumpEvents();
        if (decoder.GetBusyWorkerCount() > 0)
            SleepMs(1);
    }
}

void DecodeManager::CacheEmptyVideoFrame(Clip* clip)
{
    Q_UNUSED(clip); // CacheVideoFrame places it on the current clip
    CacheVideoFrame(std::make_shared<VideoFrame>(nullptr, nullptr, 0, 0, 0, 0, nullptr, exportMode));
    ProcessEvents();
}

void DecodeManager::EndVideoStream(Clip* clip)
{
    const CacheSpan span = CurrentSpan();
    if (passForward && (span.count == 0 || span.end < clip->GetStartTime())) {
        // The stream ended before any picture of this clip was cached: the
        // clip shows an empty picture, not the previous clip's last one.
        CacheEmptyVideoFrame(clip);
        return;
    }
    timeline->ExtendLastVideoFrame(clip->GetEndTime());
    CheckTargetCached();
}

void DecodeManager::CacheStepFrames()
{
    const QList<std::shared_ptr<VideoFrame>> frames = std::exchange(stepFrames, {});
    // A picture of the step may start a new seek (an overshoot): the rest of
    // the step was decoded for the old position and is dropped, so one late
    // seek is counted once.
    const auto restartsBefore = restartCount;
    for (const std::shared_ptr<VideoFrame>& picture : frames) {
        if (restartCount != restartsBefore)
            break;
        CacheVideoFrame(picture);
    }
}

void DecodeManager::CacheVideoFrame(std::shared_ptr<VideoFrame> picture)
{
    if (picture && !picture->isEmpty)
        ++passDecodedCount;
    if (holdStepFrames) {
        stepFrames << std::move(picture);
        return;
    }
    Clip* clip = currentClip;
    if (!timeline || !clip)
        return;
    if (!picture) {
        EndVideoStream(clip); // the end of the clip's stream
        return;
    }
    // A picture delivered a second time (a backward chunk's boundary) is in
    // the cache already and is not stamped again.
    if (picture->timeline || picture->frame >= 0)
        return;
    const bool forwards = passForward;
    const int index =
        picture->isEmpty
            ? 0
            : clip->SourceTimeToFrame(picture->startTime + (picture->endTime - picture->startTime) / 2)
                  - clip->GetCutInFrame();
    const int frame = clip->GetStartFrame() + index;
    const int64_t frameStartTime = clip->FrameToTime(index);
    // An empty picture stands for the whole clip.
    const int lastFrame = picture->isEmpty ? clip->GetEndFrame() : frame;
    const int64_t frameEndTime = clip->FrameToEndTime(lastFrame - clip->GetStartFrame());

    if (forwards) {
        if (index < 0)
            return;
    } else {
        if (!IsTargetPending())
            seekTime = picture->startTime - 1; // where the next backward pass seeks
        if (index < 0) {
            clipActive.store(false, std::memory_order_release);
            return;
        }
    }
    if (index >= clip->GetFrameCount()) {
        if (forwards)
            clipActive.store(false, std::memory_order_release);
        return;
    }

    // Seek overshoot: the first picture after a seek lies past the target.
    if (forwards && targetTime > 0 && frameStartTime > targetTime
        && timeline->GetCache()->GetVideoFrameCount() == 0) {
        OnSeekOvershoot(clip, frameStartTime - targetTime);
        return;
    }
    seekOvershootCount = 0;

    const int64_t clipStart = clip->GetStartTime();
    const int64_t cutIn = clip->GetCutInTime();
    int64_t start = clipStart + picture->startTime - cutIn;
    if (start < clipStart || index == 0)
        start = clipStart;
    int64_t end = picture->endTime;
    if (end != kMaxTime)
        end = clipStart + picture->endTime - cutIn;
    if (lastFrame == clip->GetEndFrame())
        end = frameEndTime;
    picture->startTime = start;
    picture->endTime = end;
    picture->frameStartTime = frameStartTime;
    picture->frameEndTime = frameEndTime;
    picture->frame = frame;
    picture->lastFrame = lastFrame;
    timeline->AddVideoFrame(std::move(picture));
    CheckTargetCached();
}

// ---- seeks -------------------------------------------------------------------------------

void DecodeManager::OnSeekOvershoot(Clip* clip, int64_t distance)
{
    ++seekOvershootCount;
    const bool video = IsVideo();
    const int64_t offset = video ? clip->GetVideoSeekOffset() : clip->GetAudioSeekOffset();
    int64_t add = 0;
    if (offset > 0)
        add = kSeekOffsetStepUs;
    else if (seekOvershootCount > 1)
        add = distance;
    if (seekOvershootCount > 1)
        Logger::Warning(video ? "Seek video past target... adjusting offset"
                              : "Seek audio past target... adjusting offset");
    if (add != 0) {
        if (video)
            clip->AddVideoSeekOffset(add);
        else
            clip->AddAudioSeekOffset(add);
    }
    SeekToPlaybackTime(true);
}

void DecodeManager::CheckTargetCached()
{
    if (!IsTargetPending())
        return;
    const CacheSpan span = CurrentSpan();
    if (span.count == 0 || targetTime < span.start || targetTime > span.end)
        return;
    targetTime = -1;
    forward = timeline->IsDecodingForward();
    // Playing backwards, the clip is reopened backwards from the target.
    if (!forward)
        clipActive.store(false, std::memory_order_release);
}
