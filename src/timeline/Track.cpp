/*
 * Keeps an ordered list of clips as one continuous track, converts between times, frames and
 * clips, and passes source changes on as track signals. Inserting, taking, replacing and
 * reordering clips changes the list and lays it out again under the write lock on clipsMutex, and
 * emits TrackUpdated only once the lock is released. Queries hold the read lock and rely on that
 * layout, in which each clip starts right behind the one before it. Helpers ending in Locked take
 * no lock themselves, so their caller must hold it. The mutex isn't recursive: a slot or predicate
 * that called back into the track while it was held could deadlock.
 */
#include "timeline/Track.h"

#include "timeline/Clip.h"
#include "timeline/FrameBookmark.h"
#include "media/Source.h"

#include <QFileInfo>

#include <algorithm>
#include <mutex>
#include <utility>

using ReadLock = std::shared_lock<std::shared_mutex>;
using WriteLock = std::unique_lock<std::shared_mutex>;

Track::Track(QObject* parent)
    : QObject(parent)
{
}

// A source track starts with a single clip for the given path. The clip isn't laid out here but
// when its source reports that it has been parsed or updated, through the two slots connected
// below.
Track::Track(const QString& path, const QString& relativePath, const QUuid& sourceId,
             QObject* parent)
    : QObject(parent)
    , isSourceTrack(true)
{
    auto* clip = new Clip(path, relativePath, sourceId, this);
    connect(clip, &Clip::SourceParsed, this, &Track::OnSourceParsed);
    connect(clip, &Clip::SourceUpdated, this, &Track::OnSourceUpdated);
    clips.append(clip);
}

Track::~Track()
{
    DeleteClips();
}

// A null track gives an empty copy. The copy has no parent, so the caller owns it.
Track* Track::CreateCopy(const Track* track)
{
    auto* copy = new Track();
    if (!track)
        return copy;
    // Must be set before AppendClips, which decides by this flag whether the clips' cut changes
    // are followed.
    copy->isSourceTrack = track->isSourceTrack;
    QList<Clip*> copies;
    {
        // Locks the track being read. The copy's own mutex is taken later, inside AppendClips,
        // when this one has been released.
        ReadLock lock(track->clipsMutex);
        copies.reserve(track->clips.size());
        for (const Clip* clip : track->clips)
            copies.append(Clip::CreateCopy(clip, copy, track->isSourceTrack));
    }
    // One layout for all: inserting one by one lays the track out each time.
    copy->AppendClips(copies);
    return copy;
}

// The list is emptied under the lock but the clips are deleted outside it, so readers find an
// empty track rather than a half-deleted one, and clip destructors run without the mutex held.
void Track::DeleteClips()
{
    QList<Clip*> old;
    {
        WriteLock lock(clipsMutex);
        old.swap(clips);
    }
    for (Clip* clip : std::as_const(old)) {
        clip->setParent(nullptr);
        delete clip;
    }
}

// ---- edits -----------------------------------------------------------------

int Track::InsertClip(Clip* clip, int index)
{
    if (!clip)
        return -1;
    {
        WriteLock lock(clipsMutex);
        if (index < 0 || index > clips.size())
            index = int(clips.size());
        clip->setParent(this);
        clips.insert(index, clip);
        UpdateClipPositionsLocked();
    }
    // The clip relays its current source's cut changes, so a clip given another
    // source keeps the track in step with that one.
    if (!isSourceTrack)
        connect(clip, &Clip::SourceCutInOutChanged, this, &Track::OnSourceCutInOutChanged,
                Qt::UniqueConnection);
    // Emitted with the lock released, since a directly connected slot may well query the track and
    // would then lock the mutex a second time on this thread.
    emit TrackUpdated();
    return index;
}

void Track::AppendClips(const QList<Clip*>& added)
{
    QList<Clip*> appended;
    appended.reserve(added.size());
    {
        WriteLock lock(clipsMutex);
        for (Clip* clip : added) {
            if (!clip)
                continue;
            clip->setParent(this);
            clips.append(clip);
            appended.append(clip);
        }
        // With nothing but null entries there is no new layout and no signal.
        if (appended.isEmpty())
            return;
        UpdateClipPositionsLocked();
    }
    if (!isSourceTrack)
        for (Clip* clip : std::as_const(appended))
            connect(clip, &Clip::SourceCutInOutChanged, this, &Track::OnSourceCutInOutChanged,
                    Qt::UniqueConnection);
    emit TrackUpdated();
}

// Returns null for a source track or an index out of range. Otherwise the clip leaves without a
// parent and belongs to the caller.
Clip* Track::TakeClip(int index)
{
    if (isSourceTrack)
        return nullptr;
    Clip* clip = nullptr;
    {
        WriteLock lock(clipsMutex);
        if (index < 0 || index >= clips.size())
            return nullptr;
        clip = clips.takeAt(index);
        UpdateClipPositionsLocked();
    }
    clip->setParent(nullptr);
    // Without this, a later cut change in the removed clip would still lay out this track and
    // report it as updated.
    disconnect(clip, &Clip::SourceCutInOutChanged, this, &Track::OnSourceCutInOutChanged);
    emit TrackUpdated();
    return clip;
}

// The clips come back in track order, whatever the order of the indices, and belong to the caller.
QList<Clip*> Track::TakeClips(const QList<int>& indices)
{
    QList<Clip*> taken;
    if (isSourceTrack || indices.isEmpty())
        return taken;
    {
        WriteLock lock(clipsMutex);
        // All indices refer to the list before removal, so none shifts as clips go. Marking also
        // absorbs duplicates and bad values: {3, 1, 3, 99} on five clips takes clips 1 and 3 once
        // each.
        QList<bool> marked(clips.size(), false);
        for (int index : indices)
            if (index >= 0 && index < clips.size())
                marked[index] = true;
        QList<Clip*> kept;
        kept.reserve(clips.size());
        for (int i = 0; i < clips.size(); ++i)
            (marked[i] ? taken : kept).append(clips[i]);
        if (taken.isEmpty())
            return taken;
        clips.swap(kept);
        UpdateClipPositionsLocked();
    }
    for (Clip* clip : std::as_const(taken))
        clip->setParent(nullptr);
    Follow({}, taken);
    emit TrackUpdated();
    return taken;
}

// Each index is a position in the finished list, not in the present one, so clips from TakeClips
// go back where they were when paired with their old indices.
void Track::InsertClips(const QList<QPair<int, Clip*>>& placed)
{
    if (isSourceTrack)
        return;
    QList<QPair<int, Clip*>> order;
    for (const auto& entry : placed)
        if (entry.second)
            order.append(entry);
    if (order.isEmpty())
        return;
    // Ascending order is what lets one pass do the merge. The sort is stable, so clips given the
    // same index stay in the order they were passed, one behind the other.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<Clip*> added;
    {
        WriteLock lock(clipsMutex);
        // Merged in one pass: each clip lands at its index of the result.
        QList<Clip*> merged;
        merged.reserve(clips.size() + order.size());
        int from = 0;
        // With A B C in the track and X placed at 1 and Y at 3, the loop appends A, X, B, Y and
        // the rest adds C: X is at 1 and Y at 3. An index past the end puts the clip behind all
        // present clips.
        for (const auto& [index, clip] : std::as_const(order)) {
            while (merged.size() < index && from < clips.size())
                merged.append(clips[from++]);
            clip->setParent(this);
            merged.append(clip);
            added.append(clip);
        }
        while (from < clips.size())
            merged.append(clips[from++]);
        clips.swap(merged);
        UpdateClipPositionsLocked();
    }
    Follow(added, {});
    emit TrackUpdated();
}

// The result runs parallel to indices, with null where a pair was skipped for a null clip or a bad
// index. It is empty when the list sizes differ or this is a source track.
QList<Clip*> Track::ReplaceClips(const QList<int>& indices, const QList<Clip*>& replacements)
{
    QList<Clip*> replaced;
    if (isSourceTrack || indices.size() != replacements.size())
        return replaced;
    QList<Clip*> added;
    {
        WriteLock lock(clipsMutex);
        for (int k = 0; k < indices.size(); ++k) {
            const int index = indices[k];
            Clip* clip = replacements[k];
            if (!clip || index < 0 || index >= clips.size()) {
                replaced.append(nullptr);
                continue;
            }
            replaced.append(clips[index]);
            clips[index] = clip;
            clip->setParent(this);
            added.append(clip);
        }
        // Here the result holds nothing but nulls, and the track is unchanged.
        if (added.isEmpty())
            return replaced;
        UpdateClipPositionsLocked();
    }
    QList<Clip*> removed;
    for (Clip* clip : std::as_const(replaced))
        if (clip) {
            clip->setParent(nullptr);
            removed.append(clip);
        }
    Follow(added, removed);
    emit TrackUpdated();
    return replaced;
}

// Connects or disconnects cut changes for whole batches. Removed clips go first, so a clip found
// in both lists ends up connected.
void Track::Follow(const QList<Clip*>& added, const QList<Clip*>& removed)
{
    if (isSourceTrack)
        return;
    for (Clip* clip : removed)
        disconnect(clip, &Clip::SourceCutInOutChanged, this, &Track::OnSourceCutInOutChanged);
    for (Clip* clip : added)
        connect(clip, &Clip::SourceCutInOutChanged, this, &Track::OnSourceCutInOutChanged,
                Qt::UniqueConnection);
}

// Clips not named keep their relative order behind the named ones: A B C D with the ids of C and A
// becomes C A B D. Unknown ids are skipped.
void Track::SetClipOrder(const QList<QUuid>& ids)
{
    if (isSourceTrack)
        return;
    {
        WriteLock lock(clipsMutex);
        QList<Clip*> remaining = clips;
        QList<Clip*> ordered;
        for (const QUuid& id : ids) {
            const auto it = std::find_if(remaining.begin(), remaining.end(),
                                         [&id](const Clip* c) { return c->GetId() == id; });
            if (it != remaining.end()) {
                ordered.append(*it);
                // A clip once placed is out of the search, so an id given twice can't put the same
                // clip in the list twice.
                remaining.erase(it);
            }
        }
        if (ordered.isEmpty())
            return;
        clips = ordered + remaining;
        UpdateClipPositionsLocked();
    }
    emit TrackUpdated();
}

void Track::SetUseSourceInOut(bool use)
{
    if (isSourceTrack)
        return;
    WriteLock lock(clipsMutex);
    for (Clip* clip : std::as_const(clips))
        clip->SetUseSourceInOut(use);
}

// Shifts the track so that startTime becomes 0, cuts it at endTime and fills up to padEndTime with
// a clip that has no source. With clips at 0-99 and 100-199, a range of 30-149 and a pad end of
// 500, the clips become -30 to 69 and 70-119, and the pad 120-500. Nothing happens for an empty
// track, a negative start or an empty range.
void Track::AlignToRange(int64_t startTime, int64_t endTime, int64_t padEndTime)
{
    WriteLock lock(clipsMutex);
    if (startTime >= endTime || startTime < 0 || clips.isEmpty())
        return;
    int64_t e = -startTime;
    for (int i = 0; i < clips.size(); ++i) {
        Clip* clip = clips.at(i);
        // Read before SetEnd changes it, because the test for the last clip in the range below
        // needs the unshifted end.
        const int64_t oldEnd = clip->GetEndTime();
        // The clip's list index serves as its start frame here, unlike the running frame total of
        // the normal layout.
        clip->SetStart(e, i);
        clip->SetEnd(std::min(endTime, oldEnd) - startTime);
        e = clip->GetEndTime() + 1;
        if (endTime <= oldEnd) {
            auto* pad = new Clip(nullptr, this);
            pad->SetStart(e, i + 1);
            pad->SetEnd(padEndTime);
            clips.insert(i + 1, pad);
            return;
        }
    }
}

void Track::UpdateClipPositions()
{
    WriteLock lock(clipsMutex);
    UpdateClipPositionsLocked();
}

// Needs the write lock. Both ends of a clip are inclusive: if the frame after its last would start
// at 1000, the clip ends at 999 and the next one starts at 1000.
void Track::UpdateClipPositionsLocked()
{
    int64_t time = 0;
    int frame = 0;
    for (Clip* clip : std::as_const(clips)) {
        clip->SetStart(time, frame);
        // The frame number counts from the clip's start but the result is a track time, so
        // SetStart has to come first.
        const int64_t next = clip->FrameToTime(clip->GetFrameCount());
        clip->SetEnd(next - 1);
        clip->UpdateFrameBookmarkFrames();
        time = next;
        frame = clip->GetEndFrame() + 1;
    }
}

// The new layout is done before the signal goes out, so receivers read current positions. The two
// slots below keep the same order.
void Track::OnSourceParsed()
{
    UpdateClipPositions();
    emit SourceParsed();
}

void Track::OnSourceUpdated()
{
    UpdateClipPositions();
    emit SourceUpdated();
}

void Track::OnSourceCutInOutChanged()
{
    UpdateClipPositions();
    emit TrackUpdated();
}

// ---- queries ---------------------------------------------------------------

int Track::GetClipCount() const
{
    ReadLock lock(clipsMutex);
    return int(clips.size());
}

// The lock covers only the lookup; the returned pointer is used without it, so the clip must not
// be deleted meanwhile.
Clip* Track::GetClip(int index) const
{
    ReadLock lock(clipsMutex);
    return (index >= 0 && index < clips.size()) ? clips.at(index) : nullptr;
}

int64_t Track::GetClipStartTime(int index) const
{
    ReadLock lock(clipsMutex);
    return (index >= 0 && index < clips.size()) ? clips.at(index)->GetStartTime() : -1;
}

int64_t Track::GetDuration() const
{
    ReadLock lock(clipsMutex);
    // The end time is inclusive, hence the 1: a last clip ending at 999 makes a duration of 1000.
    return clips.isEmpty() ? 0 : clips.last()->GetEndTime() + 1;
}

int64_t Track::GetEndTime() const
{
    ReadLock lock(clipsMutex);
    return clips.isEmpty() ? 0 : clips.last()->GetEndTime();
}

int Track::GetFrameCount() const
{
    ReadLock lock(clipsMutex);
    return clips.isEmpty() ? 0 : clips.last()->GetStartFrame() + clips.last()->GetFrameCount();
}

int Track::GetEndFrame() const
{
    ReadLock lock(clipsMutex);
    return clips.isEmpty() ? 0 : clips.last()->GetEndFrame();
}

QList<int> Track::GetClipFrameCounts() const
{
    ReadLock lock(clipsMutex);
    QList<int> counts;
    counts.reserve(clips.size());
    for (const Clip* clip : clips)
        counts.append(clip->GetFrameCount());
    return counts;
}

int Track::ClipIndexAtTimeLocked(int64_t time) const
{
    // The clips lie one after the other (every edit lays the track out
    // again), so their end times never decrease: the first clip ending at or
    // after the time is the only one that can hold it. A search, not a walk:
    // the decode loop asks once per picture.
    const auto it = std::lower_bound(
        clips.cbegin(), clips.cend(), time,
        [](const Clip* clip, int64_t t) { return clip->GetEndTime() < t; });
    // The search only proves that the clip ends late enough. A time before the clip's start, such
    // as a negative one, belongs to no clip.
    if (it == clips.cend() || (*it)->GetStartTime() > time)
        return -1;
    return int(it - clips.cbegin());
}

int Track::GetClipIndexAtTime(int64_t time) const
{
    ReadLock lock(clipsMutex);
    return ClipIndexAtTimeLocked(time);
}

Clip* Track::GetClipAtTime(int64_t time) const
{
    ReadLock lock(clipsMutex);
    const int i = ClipIndexAtTimeLocked(time);
    return i < 0 ? nullptr : clips.at(i);
}

// Frames past the end of the track give null here, while FrameToTime still assigns them to the
// last clip.
Clip* Track::ClipAtFrameLocked(int frame) const
{
    for (Clip* clip : clips) {
        if (clip->GetStartFrame() <= frame && frame <= clip->GetEndFrame())
            return clip;
    }
    return nullptr;
}

Clip* Track::GetClipAtFrame(int frame) const
{
    ReadLock lock(clipsMutex);
    return ClipAtFrameLocked(frame);
}

// Picks the last clip starting at or before the frame and counts the frame from that clip's start.
// With clips starting at frames 0 and 100, frame 130 is frame 30 of the second. An empty track or
// a frame before the first clip gives -1.
int64_t Track::FrameToTime(int frame, bool endOfFrame) const
{
    ReadLock lock(clipsMutex);
    for (auto it = clips.crbegin(); it != clips.crend(); ++it) {
        const Clip* clip = *it;
        if (clip->GetStartFrame() <= frame) {
            const int n = frame - clip->GetStartFrame();
            return endOfFrame ? clip->FrameToEndTime(n) : clip->FrameToTime(n);
        }
    }
    return -1;
}

int Track::TimeToFrame(int64_t time) const
{
    ReadLock lock(clipsMutex);
    for (auto it = clips.crbegin(); it != clips.crend(); ++it) {
        // The clip gets the track time as it is, whereas FrameToTime passes a frame counted from
        // the clip's start.
        if ((*it)->GetStartTime() <= time)
            return (*it)->TimeToFrame(time);
    }
    return -1;
}

namespace {

double FrameRateOf(const Clip* clip)
{
    return clip->GetSource() ? clip->GetSource()->GetFrameRate() : -1.0;
}

} // namespace

double Track::GetFrameRateAtFrame(int frame) const
{
    ReadLock lock(clipsMutex);
    for (auto it = clips.crbegin(); it != clips.crend(); ++it) {
        if ((*it)->GetStartFrame() <= frame)
            return FrameRateOf(*it);
    }
    return -1.0;
}

// Only the first clip counts. Without one, or without its source, num and den stay untouched, so
// callers should set them beforehand.
void Track::GetFrameRateFraction(int& num, int& den) const
{
    ReadLock lock(clipsMutex);
    if (!clips.isEmpty() && clips.first()->GetSource())
        clips.first()->GetSource()->GetFrameRateFraction(num, den);
}

bool Track::HasMixedFrameRates() const
{
    ReadLock lock(clipsMutex);
    if (clips.size() < 2)
        return false;
    // A clip without a source has a rate of -1, so mixing it with clips that have a normal rate
    // counts as mixed.
    const double first = FrameRateOf(clips.first());
    return std::any_of(clips.cbegin() + 1, clips.cend(),
                       [first](const Clip* c) { return FrameRateOf(c) != first; });
}

QList<QUuid> Track::GetClipIds() const
{
    ReadLock lock(clipsMutex);
    QList<QUuid> ids;
    ids.reserve(clips.size());
    for (const Clip* clip : clips)
        ids.append(clip->GetId());
    return ids;
}

// Looks at the first clip only; a media clip further along is not found.
Clip* Track::SourceClipLocked() const
{
    if (!clips.isEmpty() && clips.first()->GetType() == ClipType::MediaSource)
        return clips.first();
    return nullptr;
}

Clip* Track::GetSourceClip() const
{
    ReadLock lock(clipsMutex);
    return SourceClipLocked();
}

Source* Track::GetSource() const
{
    ReadLock lock(clipsMutex);
    const Clip* clip = SourceClipLocked();
    return clip ? clip->GetSource() : nullptr;
}

QList<int> Track::GetClipIndicesForSource(const QUuid& sourceId) const
{
    ReadLock lock(clipsMutex);
    QList<int> indices;
    for (int i = 0; i < clips.size(); ++i) {
        const Source* source = clips.at(i)->GetSource();
        if (source && source->GetId() == sourceId)
            indices.append(i);
    }
    return indices;
}

int Track::IndexOfSource(const QUuid& sourceId) const
{
    const QList<int> indices = GetClipIndicesForSource(sourceId);
    return indices.isEmpty() ? -1 : indices.first();
}

bool Track::ContainsSource(const QUuid& sourceId) const
{
    return IndexOfSource(sourceId) >= 0;
}

// False for an empty track. The predicate runs under the read lock and must not call track methods
// that lock again.
template <typename Predicate>
bool Track::AnyClip(Predicate predicate) const
{
    ReadLock lock(clipsMutex);
    return std::any_of(clips.cbegin(), clips.cend(), predicate);
}

bool Track::ContainsSourcePath(const QString& path) const
{
    const QFileInfo wanted(path);
    return AnyClip([&wanted](const Clip* c) {
        if (!c->GetSource())
            return false;
        const QFileInfo info(c->GetSource()->GetAbsolutePath());
        // Compares files rather than path text, so a relative and an absolute path can match. A
        // source whose file doesn't exist never does.
        return info.exists() && info == wanted;
    });
}

bool Track::HasSourceErrors() const
{
    return AnyClip([](const Clip* c) { return c->HasSourceError(); });
}

bool Track::HasAudio() const
{
    return AnyClip([](const Clip* c) { return c->HasAudio(); });
}

bool Track::HasVideo() const
{
    return AnyClip([](const Clip* c) { return c->HasVideo(); });
}

// ---- frame bookmarks (GUI thread) --------------------------------------------

FrameBookmark* Track::GetFrameBookmark(int frame) const
{
    // The lock guards the clip list, not the bookmarks inside the clips, which is why the methods
    // below that add or take bookmarks also make do with a read lock.
    ReadLock lock(clipsMutex);
    const Clip* clip = ClipAtFrameLocked(frame);
    return clip ? clip->GetFrameBookmark(frame) : nullptr;
}

// Returns -1 when no clip holds the frame; the bookmark then stays with the caller.
int Track::AddFrameBookmark(int frame, FrameBookmark* bookmark)
{
    ReadLock lock(clipsMutex);
    Clip* clip = ClipAtFrameLocked(frame);
    return clip ? clip->AddFrameBookmark(frame, bookmark) : -1;
}

int Track::AddFrameBookmarks(const QList<int>& frames)
{
    ReadLock lock(clipsMutex);
    // Frames grouped by the clip holding them, each group merged at once.
    QList<std::pair<Clip*, QList<int>>> groups;
    // With clips at frames 0-99 and 100-199, the frames 5, 120, 7 and 300 form the groups {5, 7}
    // and {120}; 300 lies in no clip and is dropped.
    for (int frame : frames) {
        Clip* clip = ClipAtFrameLocked(frame);
        if (!clip)
            continue;
        auto it = std::find_if(groups.begin(), groups.end(), [clip](const auto& g) { return g.first == clip; });
        if (it == groups.end())
            groups.emplace_back(clip, QList<int>{frame});
        else
            it->second.append(frame);
    }
    int added = 0;
    for (const auto& [clip, clipFrames] : std::as_const(groups))
        added += clip->AddFrameBookmarks(clipFrames);
    return added;
}

FrameBookmark* Track::TakeFrameBookmark(int frame)
{
    ReadLock lock(clipsMutex);
    Clip* clip = ClipAtFrameLocked(frame);
    return clip ? clip->TakeFrameBookmark(frame) : nullptr;
}

QList<FrameBookmark*> Track::GetFrameBookmarks() const
{
    ReadLock lock(clipsMutex);
    QList<FrameBookmark*> all;
    for (const Clip* clip : clips)
        all += clip->GetFrameBookmarks();
    return all;
}

// Asks whether a clip with unsaved annotation state exists and negates the answer, so an empty
// track counts as clean.
bool Track::IsAnnotationUndoClean() const
{
    return !AnyClip([](const Clip* c) { return !c->IsAnnotationUndoClean(); });
}

void Track::SetAnnotationUndoClean()
{
    ReadLock lock(clipsMutex);
    for (Clip* clip : std::as_const(clips))
        clip->SetAnnotationUndoClean();
}
