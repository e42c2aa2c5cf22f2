/*
 * Answers questions about length, clips and frames by passing them to one master track, with a
 * neutral value when there is none. Clip edits go the same way but do nothing on a source
 * timeline. When the track reports a new layout, OnTrackUpdated brings the playback position and
 * range in line and then tells the listeners. The range is kept in frames with times derived from
 * them, and a source timeline writes it through to its source's cut range. Bookmark changes are
 * announced through two notice methods, which hold signals back while a batch, shared by all
 * timelines, is open.
 */
#include "timeline/Timeline.h"

#include "app/ProjectValues.h"
#include "timeline/CacheManager.h"
#include "timeline/Clip.h"
#include "timeline/FrameBookmark.h"
#include "timeline/NotePlainText.h"
#include "media/MediaTime.h"
#include "timeline/RangeBookmark.h"
#include "media/Source.h"
#include "media/StreamInfo.h"
#include "timeline/Track.h"

#include <cmath>

#include <algorithm>
#include <cmath>
#include <utility>

// The background annotation exists from here on, so later code uses it without a null check. The
// master track is optional.
Timeline::Timeline(QObject* parent, bool createMasterTrack)
    : QObject(parent)
    , cache(new CacheManager(this))
    , backgroundAnnotation(new FrameBookmark())
{
    if (createMasterTrack) {
        masterTrack = new Track(this);
        ConnectMasterTrack();
    }
}

// Delegates with false so that no plain master track is made first; the track built from the path
// is then the one that gets connected.
Timeline::Timeline(const QString& path, const QString& relativePath, const QUuid& sourceId,
                   QObject* parent)
    : Timeline(parent, false)
{
    masterTrack = new Track(path, relativePath, sourceId, this);
    ConnectMasterTrack();
}

// The range records and the background annotation are plain structs without a Qt parent, so they
// are deleted by hand.
Timeline::~Timeline()
{
    qDeleteAll(rangeBookmarks);
    delete backgroundAnnotation;
    // Decode tracks still held by a worker stay alive until it lets go.
}

void Timeline::ConnectMasterTrack()
{
    connect(masterTrack, &Track::TrackUpdated, this, &Timeline::OnTrackUpdated);
    connect(masterTrack, &Track::SourceParsed, this, &Timeline::OnSourceParsed);
    connect(masterTrack, &Track::SourceUpdated, this, &Timeline::OnSourceUpdated);
}

void Timeline::OnSourceParsed()
{
    emit SourceParsed();
}

void Timeline::OnSourceUpdated()
{
    emit SourceUpdated();
}

// ---- structure and time ------------------------------------------------------

bool Timeline::IsSourceTimeline() const
{
    return masterTrack && masterTrack->IsSourceTrack();
}

Source* Timeline::GetSource() const
{
    return IsSourceTimeline() ? masterTrack->GetSource() : nullptr;
}

Clip* Timeline::GetSourceClip() const
{
    return IsSourceTimeline() ? masterTrack->GetSourceClip() : nullptr;
}

int64_t Timeline::GetEndTime() const
{
    return masterTrack ? masterTrack->GetEndTime() : 0;
}

int Timeline::GetEndFrame() const
{
    return masterTrack ? masterTrack->GetEndFrame() : 0;
}

// End times are inclusive, so the length is one more: an end time of 999 means a duration of 1000.
int64_t Timeline::GetDuration() const
{
    return GetEndTime() + 1;
}

int Timeline::GetFrameCount() const
{
    return masterTrack ? masterTrack->GetFrameCount() : 0;
}

int Timeline::TimeToFrame(int64_t time) const
{
    return masterTrack ? masterTrack->TimeToFrame(time) : -1;
}

int64_t Timeline::FrameToTime(int frame, bool endOfFrame) const
{
    return masterTrack ? masterTrack->FrameToTime(frame, endOfFrame) : -1;
}

QList<int> Timeline::GetClipFrameCounts() const
{
    return masterTrack ? masterTrack->GetClipFrameCounts() : QList<int>();
}

int Timeline::GetClipCount() const
{
    return masterTrack ? masterTrack->GetClipCount() : 0;
}

Clip* Timeline::GetClip(int index) const
{
    return masterTrack ? masterTrack->GetClip(index) : nullptr;
}

QList<QUuid> Timeline::GetClipIds() const
{
    return masterTrack ? masterTrack->GetClipIds() : QList<QUuid>();
}

double Timeline::GetFrameRateAtFrame(int frame) const
{
    return masterTrack ? masterTrack->GetFrameRateAtFrame(frame) : -1.0;
}

double Timeline::GetFrameDurationAtFrame(int frame) const
{
    return FrameDurationUs(GetFrameRateAtFrame(frame));
}

// Without a master track num and den are left untouched, so the caller presets them to what it
// wants in that case.
void Timeline::GetFrameRateFraction(int& num, int& den) const
{
    if (masterTrack)
        masterTrack->GetFrameRateFraction(num, den);
}

bool Timeline::HasMixedFrameRates() const
{
    return masterTrack && masterTrack->HasMixedFrameRates();
}

bool Timeline::HasAudio() const
{
    return masterTrack && masterTrack->HasAudio();
}

bool Timeline::HasVideo() const
{
    return masterTrack && masterTrack->HasVideo();
}

bool Timeline::HasSourceErrors() const
{
    return masterTrack && masterTrack->HasSourceErrors();
}

bool Timeline::ContainsSource(const QUuid& sourceId) const
{
    return masterTrack && masterTrack->ContainsSource(sourceId);
}

QList<int> Timeline::GetClipIndicesForSource(const QUuid& sourceId) const
{
    return masterTrack ? masterTrack->GetClipIndicesForSource(sourceId) : QList<int>();
}

bool Timeline::ContainsSourcePath(const QString& path) const
{
    return masterTrack && masterTrack->ContainsSourcePath(path);
}

Source* Timeline::GetSourceAtTime(int64_t time) const
{
    const Clip* clip = masterTrack ? masterTrack->GetClipAtTime(time) : nullptr;
    return clip ? clip->GetSource() : nullptr;
}

int Timeline::GetPlaybackClipIndex() const
{
    return masterTrack ? masterTrack->GetClipIndexAtTime(playbackTime) : -1;
}

// The first clip stands for the whole timeline when its picture size and rotation are asked for.
// The record belongs to the stream data and is not the caller's to delete.
const VideoStreamInfo* Timeline::FirstClipVideoInfo() const
{
    const Clip* clip = GetClip(0);
    return (clip && clip->HasVideo()) ? clip->GetVideoStreamInfo(0) : nullptr;
}

// When the first clip has no video both outputs are set to -1 and the result is false, so no old
// values remain in them.
bool Timeline::GetVideoSize(int& width, int& height) const
{
    const VideoStreamInfo* info = FirstClipVideoInfo();
    width = info ? info->width : -1;
    height = info ? info->height : -1;
    return info != nullptr;
}

int Timeline::GetVideoRotation() const
{
    const VideoStreamInfo* info = FirstClipVideoInfo();
    return info ? info->rotation : 0;
}

int Timeline::GetImageFrameNumber(int frame) const
{
    const Clip* clip = masterTrack ? masterTrack->GetClipAtFrame(frame) : nullptr;
    if (!clip || !clip->GetSource())
        return -1;
    // Turns the timeline frame into a source frame, the reverse of the formula in Clip. For a clip
    // starting at frame 100 with cut-in 10, timeline frame 105 becomes 105 + 10 - 100 = 15.
    return clip->GetSource()->GetFrameNumberAt(frame + clip->GetCutInFrame() - clip->GetStartFrame());
}

void Timeline::UpdateClipPositions()
{
    if (masterTrack)
        masterTrack->UpdateClipPositions();
}

// ---- playback range and track changes ----------------------------------------

void Timeline::SetPlaybackRange(int startFrame, int endFrame)
{
    // An end before the start would turn the range - and on a source timeline
    // the source's cut range - inside out: the two are taken in order.
    if (endFrame >= 0 && endFrame < startFrame)
        std::swap(startFrame, endFrame);
    // The start is held within 0..last, and at 0 when last is negative. An end that is negative or
    // reaches last is stored as -1, an open end that keeps following the timeline's end. With last
    // = 99, (10, 120) is stored as 10 and -1, (10, 50) as given, and (50, 10) as 10 and 50 after
    // the swap.
    const int last = GetEndFrame();
    const int start = startFrame < 0 ? 0 : std::max(0, std::min(startFrame, last));
    const int end = endFrame < last ? endFrame : -1;
    const bool open = end < 0;
    // An unchanged range returns here without a signal and without refreshing the times; a caller
    // that changed the layout has to refresh them itself, as OnTrackUpdated does.
    if (start == playbackRangeStartFrame
        && (open ? playbackRangeEndFrame < 0 : end == playbackRangeEndFrame))
        return;
    playbackRangeStartFrame = start;
    playbackRangeEndFrame = open ? -1 : end;
    // Has to come before the signal below, which carries the derived times.
    UpdatePlaybackRangeTimes();
    // On a source timeline the range is also the source's cut range; an open end is passed on as
    // -1.
    if (Source* source = GetSource()) {
        // A range moved past the current cut-out takes its new cut-out first,
        // so the source never clamps the new cut-in to the old cut-out.
        if (start > source->GetCutOutFrame()) {
            source->SetCutOutFrame(playbackRangeEndFrame);
            source->SetCutInFrame(start);
        } else {
            source->SetCutInFrame(start);
            source->SetCutOutFrame(playbackRangeEndFrame);
        }
    }
    // Receivers get a real end time even for an open range, not the stored -1.
    emit PlaybackRangeChanged(playbackRangeStartTime, RangeEndTimeOrEnd());
}

// Derives both times from the stored frames. The end is taken at the end of its frame so that the
// last frame belongs to the range, while -1 stays as the mark of an open end. It has to run again
// after each layout change, as the same frame may then lie at another time.
void Timeline::UpdatePlaybackRangeTimes()
{
    playbackRangeStartTime = FrameToTime(playbackRangeStartFrame);
    playbackRangeEndTime = playbackRangeEndFrame < 0 ? -1 : FrameToTime(playbackRangeEndFrame, true);
}

// An open end is looked up at the time of the call, so it follows a timeline that has grown or
// shrunk since the range was set.
int64_t Timeline::RangeEndTimeOrEnd() const
{
    return playbackRangeEndFrame < 0 ? GetEndTime() : playbackRangeEndTime.load();
}

int Timeline::GetPlaybackRangeEndFrame() const
{
    return playbackRangeEndFrame < 0 ? GetEndFrame() : playbackRangeEndFrame.load();
}

int64_t Timeline::GetPlaybackRangeEndTime() const
{
    return RangeEndTimeOrEnd();
}

// Runs after a layout change, from the track's signal or called directly. The position and range
// are corrected before anything is emitted at the end, so receivers of those signals see values
// that fit the new layout.
void Timeline::OnTrackUpdated()
{
    const int64_t end = GetEndTime();
    const int endFrame = GetEndFrame();
    if (playbackTime.load() >= end)
        playbackTime = end;
    // The range follows the clips: its frames stay, their times are taken
    // from the new layout, and a range reaching past the new end (or starting
    // after it) becomes the whole timeline.
    UpdatePlaybackRangeTimes();
    // A range of 10..50 on a timeline that now ends at frame 39 is reset; since 39 is the last
    // frame, it is stored as 0 with an open end. An open range has end -1 and can be reset only
    // through its start. The max keeps a start of 0 valid when the end frame is negative.
    if (playbackRangeEndFrame > endFrame || playbackRangeStartFrame > std::max(0, endFrame))
        SetPlaybackRange(0, endFrame);
    emit EndTimeChanged(end);
    emit PlaybackRangeChanged(playbackRangeStartTime, RangeEndTimeOrEnd());
    emit TimelineUpdated();
}

// ---- settings -------------------------------------------------------------------

void Timeline::SetUseSourceInOutEnabled(bool enabled)
{
    if (!masterTrack || IsSourceTimeline() || enabled == useSourceInOut)
        return;
    useSourceInOut = enabled;
    // The clips take the flag before the layout is computed, because it can change which source
    // frames a clip shows and with that its length.
    masterTrack->SetUseSourceInOut(enabled);
    masterTrack->UpdateClipPositions();
    // Called directly so that the position and the range times match the new layout before the two
    // signals below go out.
    OnTrackUpdated();
    emit UseSourcePropertiesInTimelineChanged();
    emit MasterTrackEdited();
}

// Unlike the cut range setting, this one leaves clip lengths alone, so the flag is stored without
// a new layout.
void Timeline::SetUseSourceAudioDelayEnabled(bool enabled)
{
    if (!masterTrack || IsSourceTimeline() || enabled == useSourceAudioDelay)
        return;
    useSourceAudioDelay = enabled;
    emit UseSourcePropertiesInTimelineChanged();
    emit MasterTrackEdited();
}

// The timeline's own offset wins while its override is enabled; otherwise the project-wide value
// is read afresh at each call.
int Timeline::GetTimeControlFrameOffset() const
{
    return tcOffsetOverrideEnabled ? tcOffsetOverride : projectvalues::projectTimeControlFrameOffset;
}

// The offset is stored even when enabled is false, so it is kept while the project value applies.
void Timeline::SetTimeControlFrameOffsetOverride(int offset, bool enabled)
{
    if (offset == tcOffsetOverride && enabled == tcOffsetOverrideEnabled)
        return;
    tcOffsetOverride = offset;
    tcOffsetOverrideEnabled = enabled;
    emit TimeControlFrameOffsetChanged();
}

// For a change of the project-wide offset. With an override enabled the offset in effect stays the
// same, so nothing is emitted.
void Timeline::NotifyTimeControlFrameOffsetChanged()
{
    if (!tcOffsetOverrideEnabled)
        emit TimeControlFrameOffsetChanged();
}

// Stores the id, which counts as an edit. The pointer to the timeline itself is set separately by
// SetAudioOverrideTimeline, without a signal.
void Timeline::SetAudioOverrideTimelineId(const QUuid& id)
{
    if (!masterTrack || IsSourceTimeline() || id == audioOverrideTimelineId)
        return;
    audioOverrideTimelineId = id;
    emit MasterTrackEdited();
    emit AudioOverrideTimelineChanged();
}

void Timeline::SetAudioOverrideTimeline(Timeline* timeline)
{
    if (!masterTrack || IsSourceTimeline())
        return;
    std::lock_guard lock(audioOverrideMutex);
    audioOverrideTimeline = timeline;
}

// The lock guards the stored pointer against a set at the same moment; it is released on return
// and does not cover later use of the timeline.
Timeline* Timeline::GetAudioOverrideTimeline() const
{
    std::lock_guard lock(audioOverrideMutex);
    return audioOverrideTimeline.data();
}

int Timeline::GetSourceAudioStreamIndex() const
{
    const Source* source = GetSource();
    return source ? source->GetAudioStreamIndex() : 0;
}

// The choice is kept in the Source, not here, so clips sharing that Source refer to the same
// setting. Timelines without a source of their own ignore the call.
void Timeline::SetSourceAudioStreamIndex(int index)
{
    Source* source = GetSource();
    if (!source || index == source->GetAudioStreamIndex())
        return;
    source->SetAudioStreamIndex(index);
    emit MasterTrackEdited();
    emit AudioTrackChanged();
}

int64_t Timeline::GetSourceAudioDelay() const
{
    const Source* source = GetSource();
    return source ? source->GetAudioDelay() : 0;
}

void Timeline::SetSourceAudioDelay(int64_t delayUs)
{
    Source* source = GetSource();
    if (!source || delayUs == source->GetAudioDelay())
        return;
    source->SetAudioDelay(delayUs);
    emit MasterTrackEdited();
}

// Returns the track's result, or -1 when the insert is refused; a refused clip is untouched and
// stays with the caller. Passing false for emitEdited lets a caller make several edits and
// announce them itself.
int Timeline::InsertClip(Clip* clip, int index, bool emitEdited)
{
    if (!masterTrack || IsSourceTimeline() || !clip)
        return -1;
    // The clip takes this timeline's setting before the track gets it, as its shown range depends
    // on the flag.
    clip->SetUseSourceInOut(useSourceInOut);
    const int result = masterTrack->InsertClip(clip, index);
    if (emitEdited)
        emit MasterTrackEdited();
    return result;
}

// Hands the removed clip back instead of deleting it, so it can be inserted again. Null means
// nothing was removed, and then no edit is announced.
Clip* Timeline::RemoveClip(int index, bool emitEdited)
{
    if (!masterTrack || IsSourceTimeline())
        return nullptr;
    Clip* clip = masterTrack->TakeClip(index);
    if (clip && emitEdited)
        emit MasterTrackEdited();
    return clip;
}

QList<Clip*> Timeline::RemoveClips(const QList<int>& indices, bool emitEdited)
{
    if (!masterTrack || IsSourceTimeline())
        return {};
    QList<Clip*> taken = masterTrack->TakeClips(indices);
    if (!taken.isEmpty() && emitEdited)
        emit MasterTrackEdited();
    return taken;
}

void Timeline::InsertClips(const QList<QPair<int, Clip*>>& placed, bool emitEdited)
{
    if (!masterTrack || IsSourceTimeline() || placed.isEmpty())
        return;
    // Null clips are skipped for the flag only; the list goes to the track as it was given.
    for (const auto& entry : placed)
        if (entry.second)
            entry.second->SetUseSourceInOut(useSourceInOut);
    masterTrack->InsertClips(placed);
    if (emitEdited)
        emit MasterTrackEdited();
}

// Returns the clips that were replaced; an empty result means no edit is announced.
QList<Clip*> Timeline::ReplaceClips(const QList<int>& indices, const QList<Clip*>& replacements,
                                    bool emitEdited)
{
    if (!masterTrack || IsSourceTimeline())
        return {};
    for (Clip* clip : replacements)
        if (clip)
            clip->SetUseSourceInOut(useSourceInOut);
    QList<Clip*> replaced = masterTrack->ReplaceClips(indices, replacements);
    if (emitEdited && !replaced.isEmpty())
        emit MasterTrackEdited();
    return replaced;
}

void Timeline::SetClipOrder(const QList<QUuid>& ids)
{
    if (!masterTrack || IsSourceTimeline())
        return;
    masterTrack->SetClipOrder(ids);
    emit MasterTrackEdited();
}

void Timeline::SetPanZoom(bool enabled, double x, double y, float zoom)
{
    // NaN (e.g. from a client request) reads as the neutral value.
    panZoomEnabled = enabled;
    // The NaN test has to come first: comparisons with NaN are false, so std::clamp would return
    // it unchanged. Otherwise an x of -3 becomes -1 and a zoom of 0.5 becomes 1.
    panX = std::isnan(x) ? 0.0 : std::clamp(x, -1.0, 1.0);
    panY = std::isnan(y) ? 0.0 : std::clamp(y, -1.0, 1.0);
    zoomFactor = std::isnan(zoom) ? 1.0f : std::clamp(zoom, 1.0f, 4.0f);
    emit PanZoomChanged(QPointF(panX, panY), zoomFactor, panZoomEnabled);
}

// ---- frame bookmarks and notes --------------------------------------------------

FrameBookmark* Timeline::GetFrameBookmark(int frame) const
{
    return masterTrack ? masterTrack->GetFrameBookmark(frame) : nullptr;
}

// A result of -1 means nothing was added, and a record passed in still belongs to the caller.
// Otherwise the clip owns it.
int Timeline::AddFrameBookmark(int frame, FrameBookmark* bookmark)
{
    const int index = masterTrack ? masterTrack->AddFrameBookmark(frame, bookmark) : -1;
    if (index >= 0)
        NoticeBookmarksChanged();
    return index;
}

// Gives one notice for the whole list, where repeated single calls would give one for each record.
int Timeline::AddFrameBookmarks(const QList<int>& frames)
{
    if (!masterTrack)
        return 0;
    const int added = masterTrack->AddFrameBookmarks(frames);
    if (added > 0)
        NoticeBookmarksChanged();
    return added;
}

// The caller owns the returned record and either deletes it or adds it again.
FrameBookmark* Timeline::TakeFrameBookmark(int frame)
{
    FrameBookmark* bookmark = masterTrack ? masterTrack->TakeFrameBookmark(frame) : nullptr;
    if (bookmark)
        NoticeBookmarksChanged();
    return bookmark;
}

QList<FrameBookmark*> Timeline::GetFrameBookmarks() const
{
    return masterTrack ? masterTrack->GetFrameBookmarks() : QList<FrameBookmark*>();
}

void Timeline::SetFrameBookmarkNote(int frame, const QString& note, int label)
{
    FrameBookmark* bookmark = GetFrameBookmark(frame);
    if (!bookmark)
        return;
    bookmark->note = note;
    bookmark->noteLabel = label;
    // The general notice goes first and the note's own second; FlushBookmarkNotices keeps the same
    // order for a batch.
    NoticeBookmarksChanged();
    NoticeNoteChanged(frame);
}

QMap<int, QString> Timeline::GetFrameBookmarkNotesPlainText() const
{
    const int offset = GetTimeControlFrameOffset();
    QMap<int, QString> notes;
    for (const FrameBookmark* bookmark : GetFrameBookmarks()) {
        // A record outside its clip's shown range has no frame to be listed
        // under (several of them would overwrite each other); it is left out.
        if (bookmark->note.isEmpty() || bookmark->timelineFrame < 0)
            continue;
        // Keys are shown frame numbers, the timeline frame plus the time control offset: frame 24
        // with an offset of 100 is listed under 124.
        notes.insert(bookmark->timelineFrame + offset, NotePlainText::FromMarkdown(bookmark->note));
    }
    return notes;
}

// Lets code that changed records through their pointers announce it. It takes part in batches like
// the other changes.
void Timeline::EmitBookmarksChanged()
{
    NoticeBookmarksChanged();
}

namespace {

// The open bookmark batches and the timelines with notices held back (GUI
// thread only).
int bookmarkBatchDepth = 0;
// Guarded pointers, because a timeline may be deleted while a batch is open or by a receiver
// during the flush.
QList<QPointer<Timeline>> timelinesWithNotices;

} // namespace

void Timeline::BeginBookmarkBatch()
{
    ++bookmarkBatchDepth;
}

// Batches nest: after two begins the first end lowers the depth to 1 and returns, the second
// reaches 0 and sends what was held back. An end without a begin leaves the depth at 0.
void Timeline::EndBookmarkBatch()
{
    if (bookmarkBatchDepth <= 0 || --bookmarkBatchDepth > 0)
        return;
    // A receiver may open a batch of its own: each round takes the list.
    while (!timelinesWithNotices.isEmpty()) {
        // Emptying the shared list before any signal goes out lets receivers add timelines to it
        // without changing the list being walked.
        const QList<QPointer<Timeline>> timelines = std::exchange(timelinesWithNotices, {});
        for (const QPointer<Timeline>& timeline : timelines) {
            if (timeline)
                timeline->FlushBookmarkNotices();
        }
    }
}

void Timeline::NoticeBookmarksChanged()
{
    if (bookmarkBatchDepth == 0) {
        emit BookmarksChanged();
        return;
    }
    // Both pending fields are empty only before a timeline's first notice in a batch, so it is
    // listed once. The test has to precede the line that sets the flag; NoticeNoteChanged does the
    // same.
    if (!bookmarksNoticePending && pendingNoteFrames.isEmpty())
        timelinesWithNotices.append(this);
    bookmarksNoticePending = true;
}

void Timeline::NoticeNoteChanged(int frame)
{
    if (bookmarkBatchDepth == 0) {
        emit FrameBookmarkNoteChanged(frame);
        return;
    }
    if (!bookmarksNoticePending && pendingNoteFrames.isEmpty())
        timelinesWithNotices.append(this);
    // The same frame may be appended repeatedly; duplicates are dropped at the flush.
    pendingNoteFrames.append(frame);
}

void Timeline::FlushBookmarkNotices()
{
    // The pending state is taken and reset before emitting, so a batch opened by a receiver starts
    // fresh and lists this timeline again.
    const bool changed = std::exchange(bookmarksNoticePending, false);
    QList<int> frames = std::exchange(pendingNoteFrames, {});
    // Sorting brings equal frames together, which std::unique needs: 7, 3, 7 becomes 3, 7, and
    // each note is announced once.
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    if (changed)
        emit BookmarksChanged();
    for (int frame : std::as_const(frames))
        emit FrameBookmarkNoteChanged(frame);
}

// Takes ownership of the record and destroys the old one. Null installs a new empty record, which
// keeps the pointer usable everywhere else.
void Timeline::SetBackgroundAnnotation(FrameBookmark* bookmark)
{
    // Without this check, setting the current record again would delete it and keep a dangling
    // pointer.
    if (bookmark == backgroundAnnotation)
        return;
    delete backgroundAnnotation;
    backgroundAnnotation = bookmark ? bookmark : new FrameBookmark();
}

// The caller owns the returned record; a new empty one takes its place at once.
FrameBookmark* Timeline::TakeBackgroundAnnotation()
{
    return std::exchange(backgroundAnnotation, new FrameBookmark());
}

// Clean means that the background's undo stack and the master track's annotations are both at
// their clean mark.
bool Timeline::IsAnnotationUndoClean() const
{
    return backgroundAnnotation->undoStack.isClean()
        && (!masterTrack || masterTrack->IsAnnotationUndoClean());
}

void Timeline::SetAnnotationUndoClean()
{
    backgroundAnnotation->undoStack.setClean();
    if (masterTrack)
        masterTrack->SetAnnotationUndoClean();
}

// ---- range bookmarks --------------------------------------------------------------

bool Timeline::HasRangeBookmark(int startFrame, int endFrame) const
{
    return std::any_of(rangeBookmarks.cbegin(), rangeBookmarks.cend(), [&](const RangeBookmark* r) {
        return r->startFrame == startFrame && r->endFrame == endFrame;
    });
}

// Returns the new record's index, or -1 for a pair that is already there. With (5, 9) and (10, 20)
// stored, adding (10, 15) stops at the second record and inserts at index 1.
int Timeline::AddRangeBookmark(int startFrame, int endFrame)
{
    // Stays at the list's size, meaning append, when no stored range sorts after the new one.
    int index = int(rangeBookmarks.size());
    for (int i = 0; i < rangeBookmarks.size(); ++i) {
        const RangeBookmark* r = rangeBookmarks.at(i);
        if (r->startFrame == startFrame && r->endFrame == endFrame)
            return -1;
        if (r->startFrame > startFrame || (r->startFrame == startFrame && r->endFrame > endFrame)) {
            index = i;
            break;
        }
    }
    rangeBookmarks.insert(index, new RangeBookmark{startFrame, endFrame});
    NoticeBookmarksChanged();
    return index;
}

// Merges the new ranges into the sorted list in one pass and returns how many were new. With (5,
// 9) and (10, 20) stored, adding (10, 20), (7, 8), (7, 8) gives (5, 9), (7, 8), (10, 20) and
// returns 1.
int Timeline::AddRangeBookmarks(const QList<QPair<int, int>>& ranges)
{
    if (ranges.isEmpty())
        return 0;
    QList<QPair<int, int>> added = ranges;
    // Pairs compare by first, then second, which is the stored list's own order; the merge below
    // relies on both sides agreeing.
    std::sort(added.begin(), added.end());
    added.erase(std::unique(added.begin(), added.end()), added.end());
    QList<RangeBookmark*> merged;
    merged.reserve(rangeBookmarks.size() + added.size());
    int count = 0;
    auto old = rangeBookmarks.cbegin();
    for (const QPair<int, int>& range : std::as_const(added)) {
        for (; old != rangeBookmarks.cend()
               && qMakePair((*old)->startFrame, (*old)->endFrame) < range;
             ++old)
            merged.append(*old);
        // The stored record is not appended here: old still points at it, so a later turn or the
        // closing loop takes it over, once.
        if (old != rangeBookmarks.cend() && (*old)->startFrame == range.first
            && (*old)->endFrame == range.second)
            continue; // already there
        merged.append(new RangeBookmark{range.first, range.second});
        ++count;
    }
    for (; old != rangeBookmarks.cend(); ++old)
        merged.append(*old);
    // Nothing was allocated in this case, and merged holds just copies of the stored pointers, so
    // it can be dropped.
    if (count == 0)
        return 0;
    // The stored records live on in the new list; the old list holds raw pointers and goes away
    // without deleting them.
    rangeBookmarks.swap(merged);
    NoticeBookmarksChanged();
    return count;
}

bool Timeline::RemoveRangeBookmark(int startFrame, int endFrame)
{
    for (int i = 0; i < rangeBookmarks.size(); ++i) {
        const RangeBookmark* r = rangeBookmarks.at(i);
        if (r->startFrame == startFrame && r->endFrame == endFrame) {
            // The record leaves the list before it is deleted, and the search ends there because a
            // pair is stored at most once.
            delete rangeBookmarks.takeAt(i);
            NoticeBookmarksChanged();
            return true;
        }
    }
    return false;
}
