// The engine manager's playback half: transport commands on the clock, the
// decode bias, every tick spread to the decoding timelines, the clock held
// while decoding lags, stepped playback by bookmarks, and the hand-over of
// decoded pictures to the viewer outputs. GUI thread only.

#include "engine/AvManager.h"

#include "app/Settings.h"
#include "engine/FirstPictureHold.h"
#include "engine/PlaybackManager.h"
#include "timeline/FrameBookmark.h"
#include "timeline/Timeline.h"

// Play, Pause and the clock's state signal all come through here, often with the same value, so an
// unchanged bias returns before the workers are walked.
void AvManager::SetDecodeBias(DecodeBias bias)
{
    if (bias == decodeBias)
        return;
    decodeBias = bias;
    // Decode tasks only: export copies decode their own way.
    for (const AvWorkerEntry* entry : std::as_const(workers))
        if (entry->task->IsDecode() && entry->task->timeline)
            entry->task->timeline->SetDecodeBias(static_cast<int>(bias));
}

static DecodeBias PlayBias(bool forward)
{
    return forward ? DecodeBias::PlayForward : DecodeBias::PlayBackward;
}

// Starts the clock before the bias is set, and ends the first-picture hold even when there turn
// out to be no clips to play.
void AvManager::Play(bool playForward, bool steppedPlayback)
{
    firstpicturehold::EndHold();
    if (!HasPrimaryTimelineClips())
        return;
    // InitializeSteppedPlayback moves the clock as a side effect, so it stands last in the
    // condition and runs only for a forward, stepped request. When it finds no usable bookmark,
    // stepped is false and playback runs normally.
    const bool stepped = playForward && steppedPlayback && InitializeSteppedPlayback(-1);
    playbackManager->Play(playForward, stepped);
    SetDecodeBias(PlayBias(playForward));
}

// The caller's bias is set after the clock has paused. OnPlaybackStateChanged sets None for a
// stopped clock, so in the other order its None could replace the bias asked for here.
void AvManager::Pause(DecodeBias bias)
{
    playbackManager->Pause();
    SetDecodeBias(bias);
}

void AvManager::TogglePlayPause(bool steppedPlayback)
{
    // The playing case comes before the clip check, so playback can still be stopped when the
    // primary timeline has no clips left.
    if (playbackManager->IsPlaying()) {
        playbackManager->Pause();
        SetDecodeBias(DecodeBias::None);
        return;
    }
    // The toggle has no direction of its own: it resumes in the one the clock still holds. Stepped
    // playback is therefore skipped when that direction is backward.
    const bool forward = playbackManager->IsPlayingForward();
    if (!HasPrimaryTimelineClips())
        return;
    const bool stepped = steppedPlayback && forward && InitializeSteppedPlayback(-1);
    playbackManager->Play(forward, stepped);
    SetDecodeBias(PlayBias(forward));
}

void AvManager::SetPlaybackTime(int64_t time, bool audioScrub, bool ignoreIfCacheNotReady,
                                bool ignoreInitializeStepped, bool audioScrubForward)
{
    firstpicturehold::EndHold();
    // The request is all or nothing: one audio or video decode timeline without this time in its
    // cache drops it, scrub included, before the clock has moved. Workers without a timeline don't
    // count.
    if (ignoreIfCacheNotReady) {
        for (const AvWorkerEntry* entry : std::as_const(workers)) {
            const Timeline* t = entry->task->timeline;
            if (!t)
                continue;
            if ((entry->Type() == AvWorkerTask::DecodeAudio && !t->IsAudioCachedAt(time))
                || (entry->Type() == AvWorkerTask::DecodeVideo && !t->IsVideoCachedAt(time)))
                return;
        }
    }
    // During stepped playback a seek lands on a bookmarked frame instead of the exact time.
    // InitializeSteppedPlayback has then already set the clock, and setting it again below would
    // undo the snap. If no bookmark qualifies, the plain seek is used.
    const bool snapped = !ignoreInitializeStepped && playbackManager->IsPlaying()
                         && playbackManager->IsSteppedPlayback() && InitializeSteppedPlayback(time);
    if (!snapped)
        playbackManager->SetPlaybackTime(time, true);
    // The scrub length is read from the frame at the playback position, so this has to follow the
    // move.
    if (audioScrub)
        RequestAudioScrub(audioScrubForward);
}

void AvManager::SetPlaybackSpeed(float speed)
{
    playbackManager->SetPlaybackSpeed(speed);
}

void AvManager::SetLoopState(LoopState state)
{
    playbackManager->SetLoopState(state);
}

void AvManager::ToggleLoopState()
{
    playbackManager->CycleLoopState();
}

void AvManager::SetAutoPlayEnabled(bool enabled)
{
    playbackManager->SetAutoPlayEnabled(enabled);
}

void AvManager::SetAudioScrubEnabled(bool enabled)
{
    playbackManager->SetAudioScrubEnabled(enabled);
}

void AvManager::RequestAudioScrub(bool forward)
{
    // Scrubbing is for a standing clock only; during playback the request is ignored.
    if (!primaryTimeline || !playbackManager->IsAudioScrubEnabled() || playbackManager->IsPlaying())
        return;
    const int64_t duration =
        int64_t(primaryTimeline->GetFrameDurationAtFrame(primaryTimeline->GetPlaybackFrame()));
    // The ordinary state reports pass -1 as the duration, so a scrub is sent only with a real,
    // positive length of one frame.
    if (duration > 0)
        emit AudioOutputStateUpdated(true, forward, duration, playbackManager->GetPlaybackSpeed());
}

void AvManager::RefreshAudioOutputState()
{
    emit AudioOutputStateUpdated(playbackManager->IsPlaying(), playbackManager->IsPlayingForward(),
                                 -1, playbackManager->GetPlaybackSpeed());
}

void AvManager::ResetAudioOutputDevice()
{
    emit ResetAudioOutputDeviceRequested();
}

// ---- stepped playback --------------------------------------------------------------------

bool AvManager::InitializeSteppedPlayback(int64_t time)
{
    // Returning false, here or for an empty bookmark list, means the clock was not touched, which
    // lets callers fall back to normal playback or a plain seek.
    if (!primaryTimeline)
        return false;
    Timeline* primary = primaryTimeline;
    const int first = primary->GetPlaybackRangeStartFrame();
    const int last = primary->GetPlaybackRangeEndFrame(); // the end frame while open
    QList<int> frames;
    // Both ends of the playback range are included. The choice below relies on the bookmarks
    // coming in ascending frame order.
    for (const FrameBookmark* b : primary->GetFrameBookmarks())
        if (b->timelineFrame >= first && b->timelineFrame <= last
            && PassesBookmarkFilter(b, bookmarkFilter))
            frames.append(b->timelineFrame);
    if (frames.isEmpty())
        return false;

    // A negative time stands for the current playback position; Play and TogglePlayPause pass -1
    // for this.
    const int target = time < 0 ? primary->GetPlaybackFrame() : primary->TimeToFrame(time);
    // Starting from the first bookmark covers a target before all of them. With bookmarks at 10,
    // 40 and 90, target 60 gives 40, and target 5 gives 10.
    int chosen = frames.first();
    for (int f : std::as_const(frames))
        if (f <= target)
            chosen = f; // the last one at or before the target
    playbackManager->SetPlaybackTime(primary->FrameToTime(chosen), true);
    // The stepped start is the first bookmark in the range, not the chosen one: in the example
    // above the clock stands at 40 while the start is 10.
    playbackManager->SetSteppedStartTime(primary->FrameToTime(frames.first()));
    return true;
}

// There is no fallback to a plain seek here: on false the clock stays where it was.
bool AvManager::SeekSteppedPlayback(int64_t time)
{
    return InitializeSteppedPlayback(time);
}

// ---- the clock's signals ----------------------------------------------------------------

void AvManager::OnPlaybackStateChanged(bool playing, bool playForward)
{
    SetDecodeBias(playing ? PlayBias(playForward) : DecodeBias::None);
    emit PlaybackStateChanged(playing, playForward);
    emit AudioOutputStateUpdated(playing, playForward, -1, playbackManager->GetPlaybackSpeed());
}

void AvManager::OnPlaybackTimeChanged(int64_t time, bool isSeek)
{
    bool notReady = false;
    for (const AvWorkerEntry* entry : std::as_const(workers)) {
        const int type = entry->Type();
        Timeline* t = entry->task->timeline;
        // The audio output never counts as not ready, so it can't hold the clock.
        if (type == AvWorkerTask::AudioOutput) {
            // It drops what it has buffered.
            if (isSeek)
                emit SeekRequested(entry->Id());
            continue;
        }
        // Parse tasks and export copies are never moved by the clock.
        if (!entry->task->IsDecode() || !t)
            continue;
        // The timeline must have the new time first, because the cache checks below ask about its
        // own playback time.
        t->SetPlaybackTime(time);
        const bool cached = type == AvWorkerTask::DecodeVideo ? t->IsVideoCachedAtPlaybackTime()
                                                              : t->IsAudioCachedAtPlaybackTime();
        if (!cached) {
            // One timeline without its data is enough to hold the clock for all. Only a seek also
            // sends the worker to the new position.
            notReady = true;
            if (isSeek)
                emit SeekRequested(entry->Id());
        }
    }

    if (primaryTimeline) {
        emit PlaybackTimeChanged(time);
        const int frame = primaryTimeline->TimeToFrame(time);
        // Several ticks can fall within one frame; listeners get each time but a frame only when
        // it differs from the last one reported.
        if (frame != lastPlaybackFrame) {
            lastPlaybackFrame = frame;
            emit PlaybackFrameChanged(frame);
        }
    }
    if (notReady && isSeek)
        emit SeekInProgress();
    // The clock stands until every decoding timeline holds its playback time.
    playbackManager->SetClockHeld(notReady);

    const bool ready = !notReady;
    // Readiness is kept on the audio worker's entry and announced only when it flips, not on every
    // tick.
    if (AvWorkerEntry* audio = AudioOutputEntry(); audio && audio->audioPlaybackReady != ready) {
        audio->audioPlaybackReady = ready;
        emit AudioPlaybackReadyChanged(ready);
    }
}

void AvManager::OnPlaybackSpeedChanged(float speed)
{
    emit PlaybackSpeedChanged(speed);
    emit AudioOutputStateUpdated(playbackManager->IsPlaying(), playbackManager->IsPlayingForward(),
                                 -1, speed);
}

void AvManager::OnPlaybackRangeChanged(int64_t startTime, int64_t endTime)
{
    emit PlaybackRangeChanged(startTime, endTime);
}

void AvManager::OnPlaybackEndTimeChanged(int64_t endTime)
{
    emit PlaybackEndTimeChanged(endTime);
}

void AvManager::OnLoopStateChanged(LoopState state)
{
    emit LoopStateChanged(state);
}

// ---- frame hand-over ----------------------------------------------------------------------

void AvManager::OnVideoFrameChanged(int workerId, VideoFramePtr picture, VideoFramePtr previous,
                                    VideoFramePtr next)
{
    AvWorkerEntry* entry = FindEntry(workers, workerId);
    if (!entry || !entry->task->timeline)
        return; // a retired worker's late picture
    Timeline* timeline = entry->task->timeline;
    const bool hasPicture = picture && !picture->isEmpty;
    // The times are recorded before the bookmark filter below, so a picture held back from the
    // viewer still counts as arrived in AreVideoFramesCurrent. A null picture records -1 for both.
    entry->lastFrameStartTime = picture ? int64_t(picture->frameStartTime) : int64_t(-1);
    entry->lastFrameEndTime = picture ? int64_t(picture->frameEndTime) : int64_t(-1);

    // Stepped playback shows the primary's bookmarked pictures only; the
    // viewer keeps the last one meanwhile. Pictures without a frame (empty
    // ones, the clear at the end of a task) always pass.
    if (hasPicture && playbackManager->IsSteppedPlayback() && playbackManager->IsPlaying()
        && timeline == primaryTimeline
        && !PassesBookmarkFilter(timeline->GetFrameBookmark(picture->frame), bookmarkFilter))
        return;

    emit VideoFrameChanged(timeline->GetOutputId(), std::move(picture), std::move(previous),
                           std::move(next));
}

bool AvManager::AreVideoFramesCurrent() const
{
    const int64_t t = playbackManager->GetPlaybackTime();
    for (const AvWorkerEntry* entry : workers) {
        const Timeline* timeline = entry->task->timeline;
        if (entry->Type() != AvWorkerTask::DecodeVideo || !timeline)
            continue;
        // Past the timeline's end the output should be empty, so a start time of 0 or more means
        // an old picture is still there.
        if (t > timeline->GetEndTime()) {
            if (entry->lastFrameStartTime >= 0)
                return false;
        } else if (t < entry->lastFrameStartTime || t > entry->lastFrameEndTime) {
            return false;
        }
    }
    // With no video decode worker there is nothing to wait for, and the answer is true.
    return true;
}

// ---- the clock's values --------------------------------------------------------------------

int64_t AvManager::GetPlaybackTime() const { return playbackManager->GetPlaybackTime(); }
float AvManager::GetPlaybackSpeed() const { return playbackManager->GetPlaybackSpeed(); }
bool AvManager::IsPlaying() const { return playbackManager->IsPlaying(); }
bool AvManager::IsPlayingForward() const { return playbackManager->IsPlayingForward(); }
bool AvManager::IsSteppedPlaybackActive() const { return playbackManager->IsSteppedPlayback(); }
LoopState AvManager::GetLoopState() const { return playbackManager->GetLoopState(); }
bool AvManager::IsAutoPlayEnabled() const { return playbackManager->IsAutoPlayEnabled(); }
bool AvManager::IsAudioScrubEnabled() const { return playbackManager->IsAudioScrubEnabled(); }
