/*
 * Places a media source on a timeline: it holds a start time and start frame, takes length and cut
 * range from the source, and converts times and frames between the two. Copies share the source
 * object, so cut points and seek offsets live there, while placement and frame bookmarks belong to
 * each clip. Source signals are passed on as the clip's own. Bookmarks are owned records, sorted
 * by source frame with one per frame; their timeline frames are derived from the start frame and
 * the cut range, and must be recomputed when either changes.
 */
#include "timeline/Clip.h"

#include "app/FrameTime.h"
#include "app/Logger.h"
#include "timeline/FrameBookmark.h"
#include "media/Source.h"
#include "media/StreamInfo.h"

#include <QSet>

#include <algorithm>
#include <utility>

Clip::Clip(const QString& path, const QString& relativePath, const QUuid& sourceId,
           QObject* parent)
    : QObject(parent)
    , id(QUuid::createUuid())
    , type(ClipType::MediaSource)
    , source(new Source(path, relativePath, sourceId, this))
{
    ConnectSource();
}

// Shares the other clip's source without becoming its parent, so the source has to outlive this
// copy. The copy gets a new id; placement, stream index and bookmarks are not carried over.
Clip::Clip(const Clip* other, QObject* parent)
    : QObject(parent)
    , id(QUuid::createUuid())
{
    // A clip without a source has nothing to share: its copy is a gap too.
    if (other && other->GetSource()) {
        type = ClipType::Media;
        source = other->source;
        useSourceInOut = other->useSourceInOut;
        ConnectSource();
    }
}

Clip::~Clip()
{
    while (!frameBookmarks.isEmpty())
        delete frameBookmarks.takeLast();
}

Clip* Clip::CreateCopy(const Clip* clip, QObject* parent, bool keepType)
{
    auto* copy = new Clip(clip, parent);
    // The constructor turns every copy with a source into Media; this puts the original type back.
    // A copy without a source is left alone.
    if (keepType && clip && copy->source)
        copy->type = clip->type;
    return copy;
}

// Only Media clips can switch source. Null is accepted and leaves the clip without one.
void Clip::SetSource(Source* newSource)
{
    if (type != ClipType::Media)
        return;
    // Has to come before the pointer changes, or the old source would go on signalling this clip.
    DisconnectSource();
    source = newSource;
    // Stream index and placement described the old source, so they start over.
    videoStreamIndex = 0;
    startTime = 0;
    endTime = 0;
    startFrame = 0;
    ConnectSource();
}

void Clip::ConnectSource()
{
    if (!source)
        return;
    connect(source, &Source::Parsed, this, &Clip::OnSourceParsed);
    connect(source, &Source::Updated, this, &Clip::OnSourceUpdated);
    connect(source, &Source::CutInOutChanged, this, &Clip::SourceCutInOutChanged);
}

void Clip::DisconnectSource()
{
    // The null signal and slot act as wildcards: every connection from the source to this clip
    // goes, and other clips sharing the source keep theirs.
    if (source)
        disconnect(source, nullptr, this, nullptr);
}

void Clip::OnSourceParsed()
{
    emit SourceParsed();
}

void Clip::OnSourceUpdated()
{
    emit SourceUpdated();
}

QString Clip::TypeName(ClipType clipType)
{
    switch (clipType) {
    case ClipType::Empty:
        return QStringLiteral("Empty");
    case ClipType::MediaSource:
        return QStringLiteral("Media Source");
    case ClipType::Media:
        return QStringLiteral("Media");
    }
    return QStringLiteral("Unknown");
}

QString Clip::GetName() const
{
    return source ? source->GetFileName() : QStringLiteral("Unnamed Clip");
}

bool Clip::HasSourceError() const
{
    return source && source->HasError();
}

// True only with a source present, so callers may dereference it without another test.
bool Clip::UsesSourceRange() const
{
    return type == ClipType::Media && useSourceInOut && source;
}

double Clip::FrameDuration() const
{
    return source ? source->GetFrameDuration() : 0.0;
}

int Clip::GetFrameCount() const
{
    if (type == ClipType::Empty || !source)
        return 0;
    if (UsesSourceRange()) {
        // Without this test, an empty source with both cuts at 0 would count 0 - 0 + 1 = 1 frame.
        if (source->GetFrameCount() <= 0)
            return 0;
        // Both cuts are inclusive: in 10 and out 19 give 10 frames. An out before the in counts as
        // none.
        return std::max(0, source->GetCutOutFrame() - source->GetCutInFrame() + 1);
    }
    return source->GetFrameCount();
}

int Clip::GetEndFrame() const
{
    // Inclusive: start 100 with 10 frames ends at 109. An empty clip ends one frame before its
    // start.
    return startFrame + GetFrameCount() - 1;
}

int64_t Clip::GetCutInTime() const
{
    return UsesSourceRange() ? source->GetCutInTime() : 0;
}

int64_t Clip::GetCutOutTime() const
{
    if (UsesSourceRange())
        return source->GetCutOutTime();
    return source ? source->GetDuration() - 1 : -1;
}

int Clip::GetCutInFrame() const
{
    return UsesSourceRange() ? source->GetCutInFrame() : 0;
}

int Clip::GetCutOutFrame() const
{
    if (UsesSourceRange())
        return source->GetCutOutFrame();
    return source ? source->GetFrameCount() - 1 : -1;
}

// Bookmark timeline frames depend on the start frame but are not refreshed here;
// UpdateFrameBookmarkFrames does that.
void Clip::SetStart(int64_t time, int frame)
{
    startTime = time;
    startFrame = frame;
}

void Clip::SetEnd(int64_t time)
{
    endTime = time;
}

// Here n counts from the clip's first frame, whereas TimeToFrame returns a timeline frame with
// startFrame added.
int64_t Clip::FrameToTime(int n) const
{
    return startTime + ::FrameToTime(n, FrameDuration());
}

int64_t Clip::FrameToEndTime(int n) const
{
    return startTime + ::FrameToEndTime(n, FrameDuration());
}

int Clip::TimeToFrame(int64_t time) const
{
    return startFrame + ::TimeToFrame(time - startTime, FrameDuration());
}

int Clip::SourceTimeToFrame(int64_t time) const
{
    return ::TimeToFrame(time, FrameDuration());
}

bool Clip::HasAudio() const
{
    return source && source->GetAudioStreamCount() > 0;
}

bool Clip::HasVideo() const
{
    return source && source->GetVideoStreamCount() > 0;
}

bool Clip::IsImageSequence() const
{
    return source && source->IsImageSequence();
}

const VideoStreamInfo* Clip::GetVideoStreamInfo(int fileIndex) const
{
    return source ? source->GetVideoStreamInfo(fileIndex, videoStreamIndex) : nullptr;
}

int64_t Clip::GetVideoSeekOffset() const
{
    // The record is looked up once and tested: a source cleared on the GUI
    // thread meanwhile hands out no record rather than a stale count.
    const VideoStreamInfo* info = source ? source->GetVideoStreamInfo(0, videoStreamIndex) : nullptr;
    return info ? info->seekOffset.load() : 0;
}

void Clip::AddVideoSeekOffset(int64_t offset)
{
    // The offset adds to what is already there, and it sits in the source's record, not in the
    // clip.
    if (VideoStreamInfo* info = source ? source->GetVideoStreamInfoForWrite(0, videoStreamIndex) : nullptr)
        info->seekOffset += offset;
}

int64_t Clip::GetAudioSeekOffset() const
{
    const AudioStreamInfo* info =
        source ? source->GetAudioStreamInfo(0, source->GetAudioStreamIndex()) : nullptr;
    return info ? info->seekOffset.load() : 0;
}

void Clip::AddAudioSeekOffset(int64_t offset)
{
    if (AudioStreamInfo* info =
            source ? source->GetAudioStreamInfoForWrite(0, source->GetAudioStreamIndex()) : nullptr)
        info->seekOffset += offset;
}

// ---- frame bookmarks -------------------------------------------------------

int Clip::TimelineToSourceFrame(int timelineFrame) const
{
    // With start 100 and cut in 10, timeline frame 105 is source frame 15. The result is not
    // checked against the cut range.
    return timelineFrame + GetCutInFrame() - startFrame;
}

// Index of the first bookmark at or after the frame, or the list size if there is none; also the
// place to insert.
int Clip::LowerBoundOfFrame(int sourceFrame) const
{
    const auto it = std::lower_bound(frameBookmarks.cbegin(), frameBookmarks.cend(), sourceFrame,
                                     [](const FrameBookmark* b, int f) { return b->frame < f; });
    return int(it - frameBookmarks.cbegin());
}

int Clip::IndexOfFrameBookmark(int sourceFrame) const
{
    const int i = LowerBoundOfFrame(sourceFrame);
    return (i < frameBookmarks.size() && frameBookmarks.at(i)->frame == sourceFrame) ? i : -1;
}

FrameBookmark* Clip::GetFrameBookmark(int timelineFrame) const
{
    const int i = IndexOfFrameBookmark(TimelineToSourceFrame(timelineFrame));
    return i < 0 ? nullptr : frameBookmarks.at(i);
}

// Returns the new index and takes ownership of the bookmark. On -1 the frame is already taken and
// a bookmark passed in stays with the caller.
int Clip::AddFrameBookmark(int timelineFrame, FrameBookmark* bookmark)
{
    const int sourceFrame = TimelineToSourceFrame(timelineFrame);
    const int index = LowerBoundOfFrame(sourceFrame);
    if (index < frameBookmarks.size() && frameBookmarks.at(index)->frame == sourceFrame)
        return -1;
    if (bookmark) {
        bookmark->frame = sourceFrame;
        bookmark->timelineFrame = -1;
    } else {
        bookmark = new FrameBookmark(sourceFrame);
    }
    frameBookmarks.insert(index, bookmark);
    // The other records keep their timeline frames: only the new one is set.
    bookmark->timelineFrame = TimelineFrameOfSource(sourceFrame);
    return index;
}

// Merges in one pass instead of inserting one by one. With bookmarks at 5 and 10 and requests for
// source frames 12, 5 and 12, the list becomes 5, 10, 12 and the result is 1.
int Clip::AddFrameBookmarks(const QList<int>& timelineFrames)
{
    QList<int> sourceFrames;
    sourceFrames.reserve(timelineFrames.size());
    for (int frame : timelineFrames)
        sourceFrames.append(TimelineToSourceFrame(frame));
    std::sort(sourceFrames.begin(), sourceFrames.end());
    sourceFrames.erase(std::unique(sourceFrames.begin(), sourceFrames.end()), sourceFrames.end());

    QList<FrameBookmark*> merged;
    merged.reserve(frameBookmarks.size() + sourceFrames.size());
    int added = 0;
    qsizetype i = 0;
    for (int sourceFrame : std::as_const(sourceFrames)) {
        while (i < frameBookmarks.size() && frameBookmarks.at(i)->frame < sourceFrame)
            merged.append(frameBookmarks.at(i++));
        // The existing record wins. Since i stays on it, a later round or the final loop appends
        // it.
        if (i < frameBookmarks.size() && frameBookmarks.at(i)->frame == sourceFrame)
            continue;
        auto* bookmark = new FrameBookmark(sourceFrame);
        bookmark->timelineFrame = TimelineFrameOfSource(sourceFrame);
        merged.append(bookmark);
        ++added;
    }
    while (i < frameBookmarks.size())
        merged.append(frameBookmarks.at(i++));
    frameBookmarks.swap(merged);
    return added;
}

// The caller owns the returned bookmark.
FrameBookmark* Clip::TakeFrameBookmark(int timelineFrame)
{
    const int i = IndexOfFrameBookmark(TimelineToSourceFrame(timelineFrame));
    return i < 0 ? nullptr : frameBookmarks.takeAt(i);
}

void Clip::SetFrameBookmarks(const QList<FrameBookmark*>& bookmarks)
{
    // Every lookup relies on the list being sorted with one record per frame,
    // so records handed over (a project file, an undo command) are sorted here;
    // a second record for a frame is dropped with a warning.
    QList<FrameBookmark*> sorted;
    sorted.reserve(bookmarks.size());
    QSet<FrameBookmark*> seen;
    for (FrameBookmark* b : bookmarks) {
        // A pointer listed twice is kept once; otherwise it would count as its own duplicate and
        // be deleted while still in the list.
        if (b && !seen.contains(b)) {
            seen.insert(b);
            sorted.append(b);
        }
    }
    // Stable, so of two records for one frame the one handed over first is kept.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const FrameBookmark* a, const FrameBookmark* b) { return a->frame < b->frame; });
    QList<FrameBookmark*> kept;
    kept.reserve(sorted.size());
    QList<FrameBookmark*> dropped;
    for (FrameBookmark* b : sorted) {
        if (!kept.isEmpty() && kept.last()->frame == b->frame) {
            Logger::Warning(QStringLiteral("Failed to keep frame bookmark: frame %1 of %2 has one already")
                                .arg(b->frame)
                                .arg(GetName()));
            dropped.append(b);
        } else {
            kept.append(b);
        }
    }
    // Records of the old list that come back in the new one stay alive.
    for (FrameBookmark* old : std::as_const(frameBookmarks)) {
        // Testing against seen rather than kept matters: an old record that was dropped as a
        // duplicate is deleted below, and must not be deleted twice.
        if (!seen.contains(old))
            delete old;
    }
    qDeleteAll(dropped);
    frameBookmarks = kept;
    UpdateFrameBookmarkFrames();
}

void Clip::TakeFrameBookmarks(QList<FrameBookmark*>& out)
{
    // Clearing first keeps the caller's old pointers from being swapped into this clip. Ownership
    // of the bookmarks passes to the caller.
    out.clear();
    out.swap(frameBookmarks);
}

int Clip::TimelineFrameOfSource(int sourceFrame) const
{
    const int cutIn = GetCutInFrame();
    // Reverses TimelineToSourceFrame, but gives -1 outside the cuts: with start 100, cut in 10 and
    // cut out 19, source frame 15 maps to 105 and 25 to -1.
    return (sourceFrame >= cutIn && sourceFrame <= GetCutOutFrame()) ? sourceFrame + startFrame - cutIn : -1;
}

void Clip::UpdateFrameBookmarkFrames()
{
    for (FrameBookmark* b : std::as_const(frameBookmarks))
        b->timelineFrame = TimelineFrameOfSource(b->frame);
}

bool Clip::IsAnnotationUndoClean() const
{
    // A clip without bookmarks counts as clean.
    return std::all_of(frameBookmarks.cbegin(), frameBookmarks.cend(),
                       [](const FrameBookmark* b) { return b->undoStack.isClean(); });
}

void Clip::SetAnnotationUndoClean()
{
    for (FrameBookmark* b : std::as_const(frameBookmarks))
        b->undoStack.setClean();
}
