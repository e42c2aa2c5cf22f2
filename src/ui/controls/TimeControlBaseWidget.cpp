/*
 * Keeps a frame-based copy of the engine's playback state and turns mouse input into seeks and
 * range edits. Signals from the engine and the timeline update the stored frames, bookmarks and
 * markers, then request a repaint. Seeks don't set the current frame themselves; it follows when
 * the engine reports it. Hover flags set by a mouse move decide what the next press grabs, and
 * moves then go to OnMouseDrag. During a drag the range is written straight to the timeline, and
 * the release hands the project manager one change together with the range from before the drag.
 */
#include "ui/controls/TimeControlBaseWidget.h"

#include "app/Settings.h"
#include "engine/AvManager.h"
#include "project/ProjectManager.h"
#include "timeline/FrameBookmark.h"
#include "timeline/RangeBookmark.h"
#include "timeline/Timeline.h"
#include "ui/controls/PlaybackControlWidget.h"

#include <QAction>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

// manager must not be null, since its engine is fetched in the initialiser list. controls may be
// null and is tested before use.
TimeControlBaseWidget::TimeControlBaseWidget(ProjectManager* manager, PlaybackControlWidget* controls,
                                             QWidget* parent)
    : QWidget(parent)
    , projectManager(manager)
    , engine(manager->GetAvManager())
    , playbackControls(controls)
{
    setFixedHeight(40);
    // Moves must arrive with no button held too, because they set the hover flags that
    // mousePressEvent relies on.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);

    connect(engine, &AvManager::PlaybackFrameChanged, this, &TimeControlBaseWidget::OnPlaybackFrameChanged);
    connect(engine, &AvManager::PlaybackEndTimeChanged, this,
            &TimeControlBaseWidget::OnPlaybackEndTimeChanged);
    connect(engine, &AvManager::PlaybackRangeChanged, this, &TimeControlBaseWidget::OnPlaybackRangeChanged);
    connect(engine, &AvManager::PrimaryTimelineChanged, this,
            &TimeControlBaseWidget::OnPrimaryTimelineChanged);

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &TimeControlBaseWidget::ShowContextMenu);
    // Only configured here; showEvent or SetCacheTimerEnabled starts it.
    cacheTimer.setInterval(200);
    connect(&cacheTimer, &QTimer::timeout, this, &TimeControlBaseWidget::UpdateCache);
}

TimeControlBaseWidget::~TimeControlBaseWidget() = default;

// The pointer must not be null and must outlive the widget, as SetDisplayFormat writes through it
// later. A stored value outside 0 to 4, such as 7, is replaced by 0 in the setting itself.
void TimeControlBaseWidget::BindDisplayFormatSetting(int* setting)
{
    displayFormatSetting = setting;
    if (*setting < 0 || *setting > 4)
        *setting = 0;
    SetDisplayFormat(TimeControlDisplayFormat(*setting));
}

// ---- state ------------------------------------------------------------------

int TimeControlBaseWidget::GetFrameOffset() const
{
    return timeline ? timeline->GetTimeControlFrameOffset() : 0;
}

// The bar's own format holds unless matching is on and the global format is something other than
// NoOverride. A result outside 0 to 4 reads as Seconds, so callers get a format they can switch
// on.
TimeControlDisplayFormat TimeControlBaseWidget::GetEffectiveDisplayFormat() const
{
    TimeControlDisplayFormat format = displayFormat;
    if (matchGlobalSetting && *matchGlobalSetting
        && globalDisplayFormat != TimeControlDisplayFormat::NoOverride)
        format = globalDisplayFormat;
    const int value = int(format);
    return value < 0 || value > 4 ? TimeControlDisplayFormat::Seconds : format;
}

int TimeControlBaseWidget::GetFrameOffsetOverride() const
{
    return timeline ? timeline->GetTimeControlFrameOffsetOverride() : 0;
}

bool TimeControlBaseWidget::IsFrameOffsetOverrideEnabled() const
{
    return timeline && timeline->IsTimeControlFrameOffsetOverrideEnabled();
}

// Goes through the project manager rather than straight to the timeline, and returns early when
// neither value changes, so no empty change is made.
void TimeControlBaseWidget::SetFrameOffsetOverride(int offset, bool enabled)
{
    if (!timeline)
        return;
    if (offset == timeline->GetTimeControlFrameOffsetOverride()
        && enabled == timeline->IsTimeControlFrameOffsetOverrideEnabled())
        return;
    projectManager->SetTcFrameOffsetOverride(timeline, offset, enabled);
}

// The filter is shared by all bars rather than held per widget. A value outside 0 to 2 reads as
// AllBookmarks.
BookmarkFilterType TimeControlBaseWidget::GetBookmarkFilter()
{
    const int value = int(bookmarkFilter);
    return value < 0 || value > 2 ? BookmarkFilterType::AllBookmarks : bookmarkFilter;
}

void TimeControlBaseWidget::SetBookmarkFilter(BookmarkFilterType filterType)
{
    bookmarkFilter = filterType;
    // Rebuilds this bar's lists only; another bar applies the new filter when its own
    // UpdateBookmarks runs.
    UpdateBookmarks();
    emit BookmarkFilterChanged(filterType);
}

// update() has no effect on a widget that isn't visible, so a bar drawn elsewhere asks for its
// repaint by signal instead.
void TimeControlBaseWidget::RequestRepaint()
{
    if (isVisible())
        update();
    else
        emit UpdateRequested();
}

// Where the display span is the range itself, as in the range bar, this is true by definition, and
// mousePressEvent then starts no whole-range drag.
bool TimeControlBaseWidget::IsRangeWholeSpan() const
{
    return rangeStartFrame == GetDisplayStartFrame() && rangeEndFrame == GetDisplayEndFrame();
}

// ---- frames and positions ---------------------------------------------------

// The mapping is exact integer arithmetic: with n frames on w pixels, frame f
// starts at pixel floor(f * w / n) of the ruler. Where a frame is a pixel or
// wider, the frame under a pixel is the one whose cell holds it; where
// several frames share a pixel, it is the first of them. Either way the
// mapping round-trips (frame to x to frame, or x to frame to x).
namespace {

// C++ division truncates toward zero, so one is taken off when the signs differ and a remainder is
// left: -7 / 2 gives -3 and becomes -4. b must not be zero.
int64_t FloorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

int TimeControlBaseWidget::FrameAtX(int x) const
{
    const int start = GetDisplayStartFrame();
    const int end = GetDisplayEndFrame();
    // The end frame is inclusive, hence the + 1. 64 bits keep the products of frames and pixels
    // below from overflowing.
    const int64_t n = int64_t(end) - start + 1;
    const int64_t w = rulerRect.width();
    if (n <= 0 || w <= 0)
        return 0;
    const int64_t px = int64_t(x) - rulerRect.left();
    if (px < 0)
        return start;
    // On 100 pixels, 10 frames take the first form: pixel 25 gives (26 * 10 - 1) / 100 = 2, whose
    // cell is 20 to 29. With 250 frames the second form rounds up: pixel 3 gives 7.5, so 8, the
    // first frame that XForFrame puts on pixel 3.
    const int64_t f = n <= w ? FloorDiv((px + 1) * n - 1, w) : -FloorDiv(-px * n, w);
    // Pixels past the right end give the last frame, as those left of the ruler gave the first.
    return int(std::min<int64_t>(start + f, end));
}

int TimeControlBaseWidget::XForFrame(int frame) const
{
    const int start = GetDisplayStartFrame();
    const int64_t n = int64_t(GetDisplayEndFrame()) - start + 1;
    if (!timeline || n <= 0)
        return 0;
    // Not clamped: a frame outside the display span gets a position outside the ruler, and
    // flooring keeps the spacing even for those before the start.
    return int(rulerRect.left() + FloorDiv((int64_t(frame) - start) * rulerRect.width(), n));
}

namespace {

// "00:" for 0 or less, "0N:" below 10, "N:" from 10 (the trailing colon
// only where asked).
QString TwoDigits(int value, bool colon)
{
    QString text = value <= 0 ? QStringLiteral("00") : value < 10 ? QStringLiteral("0%1").arg(value)
                                                                   : QString::number(value);
    return colon ? text + QLatin1Char(':') : text;
}

} // namespace

QString TimeControlBaseWidget::FormatFrameText(int frame, bool addOffset, int imageNumber,
                                               bool useCurrentFrameRate) const
{
    return FormatFrameTextAs(GetEffectiveDisplayFormat(), frame, addOffset, imageNumber, useCurrentFrameRate);
}

// The offset applies only to frame numbers; Seconds and Timecode ignore addOffset. FramesImage
// with a negative image number drops out of the switch and ends as a plain frame number.
QString TimeControlBaseWidget::FormatFrameTextAs(TimeControlDisplayFormat format, int frame, bool addOffset,
                                                 int imageNumber, bool useCurrentFrameRate) const
{
    const int offset = GetFrameOffset();
    if (int(format) < 0 || int(format) > 4)
        format = TimeControlDisplayFormat::Seconds;
    switch (format) {
    case TimeControlDisplayFormat::FramesRange:
        // With offset 100 and a range starting at 50, frame 60 reads 110 with the offset and 10
        // without.
        return QString::number((addOffset ? frame + offset : frame) - rangeStartFrame);
    case TimeControlDisplayFormat::Seconds: {
        int64_t t = timeline ? timeline->FrameToTime(frame) : 0;
        // Times are in microseconds. A frame at or past the end shows the end time rather than a
        // later one.
        t = std::min(t, endTime);
        return QString::number(double(t) / 1000000.0, 'f', 2);
    }
    case TimeControlDisplayFormat::Timecode: {
        // Used when there is no timeline to ask.
        double rate = 24.0;
        if (timeline)
            rate = timeline->GetFrameRateAtFrame(useCurrentFrameRate ? currentFrame : frame);
        // A rate that rounds to 0 would divide by zero: count at least 1.
        const int n = std::max(1, int(std::lround(rate > 0.0 ? rate : 1.0)));
        // At 25 frames per second, frame 93784 gives 1 hour, 62 % 60 = 2 minutes, 3751 % 60 = 31
        // seconds and 9 frames: "01:02:31:09". The hours are left out while they are 0. A
        // fractional rate such as 23.976 counts as 24, with no frame numbers skipped.
        const int hours = frame / (n * 3600);
        const int minutes = frame / (n * 60) % 60;
        const int seconds = frame / n % 60;
        const int frames = frame % n;
        QString text;
        if (hours > 0)
            text = hours < 10 ? QStringLiteral("0%1:").arg(hours) : QStringLiteral("%1:").arg(hours);
        return text + TwoDigits(minutes, true) + TwoDigits(seconds, true) + TwoDigits(frames, false);
    }
    case TimeControlDisplayFormat::FramesImage:
        if (imageNumber >= 0)
            return QString::number(imageNumber);
        break;
    default:
        break;
    }
    return QString::number(addOffset ? frame + offset : frame);
}

// ---- seeking and the range --------------------------------------------------

void TimeControlBaseWidget::SeekToTime(int64_t time, bool audioScrub, bool ignoreIfCacheNotReady,
                                       bool audioScrubForward)
{
    if (engine->IsPlaying() && settings::pausePlaybackOnSeek)
        engine->Pause(DecodeBias::None);
    // In this state the seek takes the engine's stepped path, and the audio and cache arguments
    // are not used.
    if (playbackControls && playbackControls->IsLeftMousePauseStepped()) {
        engine->SeekSteppedPlayback(time);
        return;
    }
    engine->SetPlaybackTime(time, audioScrub, ignoreIfCacheNotReady, false, audioScrubForward);
}

void TimeControlBaseWidget::SeekToFrame(int frame, bool audioScrub, bool ignoreIfCacheNotReady)
{
    // Skipping the current frame keeps a drag across the pixels of one frame from seeking again
    // and again.
    if (!timeline || frame == currentFrame)
        return;
    // The last argument is the direction of the move: true when the target lies after the current
    // frame.
    SeekToTime(timeline->FrameToTime(frame), audioScrub, ignoreIfCacheNotReady, currentFrame < frame);
}

// Clamps each end to 0..endFrame: with endFrame 299, (-5, 500) becomes 0 and 299. It doesn't order
// the two, so the caller must pass a start that isn't after the end.
void TimeControlBaseWidget::SetPlaybackRangeFrames(int startFrame, int endFrameArg)
{
    if (!timeline)
        return;
    const int s = startFrame < 0 ? 0 : std::min(startFrame, endFrame);
    const int e = endFrameArg < 0 ? 0 : std::min(endFrameArg, endFrame);
    if (s == rangeStartFrame && e == rangeEndFrame)
        return;
    // Outside a drag the change goes to the project manager at once. Where this passes -1 twice,
    // mouseReleaseEvent passes the range from before the drag.
    if (!IsDragging()) {
        projectManager->SetPlaybackRange(timeline, s, e, -1, -1);
        return;
    }
    // The first change of a drag saves the old range. This has to precede the timeline call, since
    // the range fields follow the timeline; later changes must not overwrite it.
    if (!liveRangeChanged) {
        savedRangeStart = rangeStartFrame;
        savedRangeEnd = rangeEndFrame;
    }
    timeline->SetPlaybackRange(s, e);
    liveRangeChanged = true;
}

// Setting one end past the other moves the other along (as the range bar's
// handles do), so the timeline never receives a start after the end.
void TimeControlBaseWidget::RangeStartToCurrent()
{
    SetPlaybackRangeFrames(currentFrame, std::max(rangeEndFrame, currentFrame));
}

void TimeControlBaseWidget::RangeEndToCurrent()
{
    SetPlaybackRangeFrames(std::min(rangeStartFrame, currentFrame), currentFrame);
}

// Takes the frame CreateContextMenu stored in the action's data; a sender that isn't an action
// changes nothing. With range 10 to 50 and frame 80 the end moves along, giving 80 to 80.
void TimeControlBaseWidget::SetRangeStartFromSender()
{
    if (const auto* action = qobject_cast<QAction*>(sender())) {
        const int frame = action->data().toInt();
        SetPlaybackRangeFrames(frame, std::max(rangeEndFrame, frame));
    }
}

void TimeControlBaseWidget::SetRangeEndFromSender()
{
    if (const auto* action = qobject_cast<QAction*>(sender())) {
        const int frame = action->data().toInt();
        SetPlaybackRangeFrames(std::min(rangeStartFrame, frame), frame);
    }
}

// Searches backwards for the first bookmark below the current range, compared by start and then by
// end, so the list has to be in that order.
void TimeControlBaseWidget::SetRangeToPreviousRangeBookmark()
{
    if (!timeline || timeline->GetRangeBookmarks().isEmpty())
        return;
    const QList<RangeBookmark*>& list = timeline->GetRangeBookmarks();
    // Kept when nothing lies before the range, so stepping back wraps to the last bookmark.
    const RangeBookmark* target = list.last();
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
        const RangeBookmark* b = *it;
        if (b->startFrame < rangeStartFrame
            || (b->startFrame == rangeStartFrame && b->endFrame < rangeEndFrame)) {
            target = b;
            break;
        }
    }
    SetPlaybackRangeFrames(target->startFrame, target->endFrame);
    // Reads the field, not the bookmark's number, so it depends on the new range having come back
    // through the engine's signal by now.
    SeekToFrame(rangeStartFrame, false, false);
}

// The mirror of the previous step. With bookmarks 10-20, 10-40 and 60-80, a range of 10-20 goes to
// 10-40, and one of 60-80 wraps to 10-20.
void TimeControlBaseWidget::SetRangeToNextRangeBookmark()
{
    if (!timeline || timeline->GetRangeBookmarks().isEmpty())
        return;
    const QList<RangeBookmark*>& list = timeline->GetRangeBookmarks();
    const RangeBookmark* target = list.first();
    for (const RangeBookmark* b : list) {
        if (b->startFrame > rangeStartFrame
            || (b->startFrame == rangeStartFrame && b->endFrame > rangeEndFrame)) {
            target = b;
            break;
        }
    }
    SetPlaybackRangeFrames(target->startFrame, target->endFrame);
    SeekToFrame(rangeStartFrame, false, false);
}

void TimeControlBaseWidget::ResetRange()
{
    SetPlaybackRangeFrames(0, endFrame);
}

// Only the repaint depends on a real change. The setting is written and the signal sent even for
// the same format, so BindDisplayFormatSetting announces the loaded one too.
void TimeControlBaseWidget::SetDisplayFormat(TimeControlDisplayFormat format)
{
    if (format != displayFormat) {
        displayFormat = format;
        RequestRepaint();
    }
    if (displayFormatSetting)
        *displayFormatSetting = int(format);
    emit DisplayFormatChanged(format);
}

// ---- bookmarks --------------------------------------------------------------

void TimeControlBaseWidget::ToggleFrameBookmark()
{
    // The lists here aren't touched; they follow when the timeline emits BookmarksChanged.
    if (timeline)
        projectManager->ToggleFrameBookmark(timeline, currentFrame);
}

void TimeControlBaseWidget::ToggleRangeBookmark()
{
    if (timeline)
        projectManager->ToggleRangeBookmark(timeline, rangeStartFrame, rangeEndFrame);
}

void TimeControlBaseWidget::RemoveBookmarks(bool frameBookmarks, bool rangeBookmarksArg, bool inRange,
                                            const QString& undoCmdName)
{
    if (timeline)
        projectManager->RemoveBookmarks(timeline, frameBookmarks, rangeBookmarksArg, inRange, undoCmdName);
}

void TimeControlBaseWidget::RemoveEmptyBookmarks()
{
    if (timeline)
        projectManager->RemoveEmptyBookmarks(timeline);
}

void TimeControlBaseWidget::TogglePosition()
{
    emit TogglePositionRequested(this);
}

// Rebuilds all lists from scratch, so they hold nothing from an earlier timeline or filter.
// Without a timeline they stay empty.
void TimeControlBaseWidget::UpdateBookmarks()
{
    bookmarkEntries.clear();
    annotatedFrames.clear();
    notedFrames.clear();
    rangeBookmarks.clear();
    if (!timeline)
        return;
    const BookmarkFilterType filter = GetBookmarkFilter();
    for (const FrameBookmark* bookmark : timeline->GetFrameBookmarks()) {
        if (bookmark->timelineFrame < 0)
            continue;
        const bool hasStrokes = !bookmark->strokes.isEmpty();
        const bool hasNote = !bookmark->note.isEmpty();
        // The filter drops whole bookmarks. One with both strokes and a note passes each filter
        // and enters both sets; one with neither passes only AllBookmarks.
        if ((filter == BookmarkFilterType::Annotations && !hasStrokes)
            || (filter == BookmarkFilterType::Notes && !hasNote))
            continue;
        bookmarkEntries.append({bookmark->timelineFrame, hasStrokes, hasNote});
        if (hasStrokes)
            annotatedFrames.insert(bookmark->timelineFrame);
        if (hasNote)
            notedFrames.insert(bookmark->timelineFrame);
    }
    // The filter doesn't apply to range bookmarks.
    for (const RangeBookmark* range : timeline->GetRangeBookmarks())
        rangeBookmarks.insert(range->startFrame, range->endFrame);
    RequestRepaint();
}

// ---- following the engine ---------------------------------------------------

void TimeControlBaseWidget::DisconnectTimeline()
{
    if (!timeline)
        return;
    disconnect(timeline, &Timeline::TimelineUpdated, this, &TimeControlBaseWidget::OnTimelineUpdated);
    disconnect(timeline, &Timeline::TimeControlFrameOffsetChanged, this,
               &TimeControlBaseWidget::OnTimelineUpdated);
    disconnect(timeline, &Timeline::BookmarksChanged, this, &TimeControlBaseWidget::UpdateBookmarks);
}

void TimeControlBaseWidget::OnPrimaryTimelineChanged(Timeline* newTimeline, bool)
{
    if (newTimeline == timeline)
        return;
    // Must come before the pointer is replaced, or the old timeline's signals would keep arriving.
    DisconnectTimeline();
    timeline = newTimeline;
    if (!timeline) {
        RequestRepaint();
        return;
    }
    // The signals report only later changes, so the present state is fetched by a direct call.
    OnTimelineUpdated();
    connect(timeline, &Timeline::TimelineUpdated, this, &TimeControlBaseWidget::OnTimelineUpdated);
    connect(timeline, &Timeline::TimeControlFrameOffsetChanged, this,
            &TimeControlBaseWidget::OnTimelineUpdated);
    connect(timeline, &Timeline::BookmarksChanged, this, &TimeControlBaseWidget::UpdateBookmarks);
}

// Fetches in one go what the engine's signals bring piece by piece. It also serves offset changes,
// where the frame is the same but PlaybackFrameChanged must carry the new offset.
void TimeControlBaseWidget::OnTimelineUpdated()
{
    if (!timeline)
        return;
    UpdateClipFrameRanges();
    UpdateBookmarks();
    OnPlaybackFrameChanged(timeline->TimeToFrame(timeline->GetPlaybackTime()));
    // The engine's end time (the last microsecond), as PlaybackEndTimeChanged
    // reports it: a step past it is the one that wraps.
    OnPlaybackEndTimeChanged(timeline->GetEndTime());
    const int start = timeline->TimeToFrame(timeline->GetPlaybackRangeStartTime());
    const int end = timeline->TimeToFrame(timeline->GetPlaybackRangeEndTime());
    if (start != rangeStartFrame || end != rangeEndFrame) {
        rangeStartFrame = start;
        rangeEndFrame = end;
        UpdateRangeMarkers();
        RequestRepaint();
    }
}

// Doesn't compare with the old frame, because OnTimelineUpdated and SetDisplayTypeFromSender call
// it to refresh everything for the same one.
void TimeControlBaseWidget::OnPlaybackFrameChanged(int playbackFrame)
{
    if (!timeline)
        return;
    currentFrame = playbackFrame;
    currentImageNumber = timeline->GetImageFrameNumber(playbackFrame);
    RequestRepaint();
    emit PlaybackFrameChanged(currentFrame, GetFrameOffset());
}

void TimeControlBaseWidget::OnPlaybackEndTimeChanged(int64_t newEndTime)
{
    // Comes first because the end frame is taken from the last clip's range and not from
    // newEndTime. With no clips it is 0.
    UpdateClipFrameRanges();
    UpdateBookmarks();
    endTime = newEndTime;
    const int newEndFrame = clipFrameRanges.isEmpty() ? 0 : clipFrameRanges.last().endFrame;
    if (newEndFrame != endFrame) {
        endFrame = newEndFrame;
        UpdateRangeMarkers();
        RequestRepaint();
    }
}

void TimeControlBaseWidget::OnPlaybackRangeChanged(int64_t rangeStartTime, int64_t rangeEndTime)
{
    if (!timeline)
        return;
    const int start = timeline->TimeToFrame(rangeStartTime);
    const int end = timeline->TimeToFrame(rangeEndTime);
    // Times that still fall on the same two frames need no new markers.
    if (start == rangeStartFrame && end == rangeEndFrame)
        return;
    rangeStartFrame = start;
    rangeEndFrame = end;
    UpdateRangeMarkers();
    RequestRepaint();
}

void TimeControlBaseWidget::UpdateClipFrameRanges()
{
    clipFrameRanges.clear();
    if (!timeline)
        return;
    int s = 0;
    for (int count : timeline->GetClipFrameCounts()) {
        // Ends are inclusive: counts of 100 and 50 give 0 to 99 and 100 to 149.
        clipFrameRanges.append({s, s + count - 1, count});
        s += count;
    }
}

// ---- mouse ------------------------------------------------------------------

namespace {

// Rounds the fractional event position to whole pixels, so that press, move and release test the
// same grid.
QPoint RoundedPosition(const QMouseEvent* event)
{
    const QPointF p = event->position();
    return QPoint(int(std::lround(p.x())), int(std::lround(p.y())));
}

} // namespace

void TimeControlBaseWidget::UpdateHoverFlags(QPoint pos)
{
    startHandleHovered = rangeStartHandleRect.contains(pos);
    endHandleHovered = rangeEndHandleRect.contains(pos);
    // A point on both handles, as happens when a short range brings them together, counts as the
    // range itself.
    rangeHovered = rangeBarRect.contains(pos) || (startHandleHovered && endHandleHovered);
}

void TimeControlBaseWidget::ScrubTo(int x)
{
    const int scrubType = settings::audioOnScrubType;
    // Audio is requested for scrub types 0 and 2 only.
    SeekToFrame(FrameAtX(x), scrubType == 0 || scrubType == 2, false);
}

// Does nothing in the base; a subclass gives drags their meaning. mouseMoveEvent calls it after a
// press on the ruler as well as during a handle or range drag.
void TimeControlBaseWidget::OnMouseDrag(int, Qt::KeyboardModifiers) {}

void TimeControlBaseWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !timeline)
        return;
    QPoint pos = RoundedPosition(event);
    // Shifts the point into the coordinates the layout rectangles use.
    pos.ry() -= hwYOffset;
    pressX = pos.x();
    const int f = FrameAtX(pressX);
    bool dragStarted = false;
    // Tested before the handles, since both flags can be set along with this one. A range that
    // fills the bar has no room to move, so the press falls through to the handles.
    if (rangeHovered && !IsRangeWholeSpan()) {
        draggingRange = true;
        pressFrame = f;
        pressRangeStart = rangeStartFrame;
        pressRangeEnd = rangeEndFrame;
        dragStarted = true;
    } else if (startHandleHovered) {
        draggingStart = true;
        dragStarted = true;
        // With handlesOnly a grabbed handle neither pauses nor seeks. pressed stays unset, and the
        // drag flag alone routes the moves.
        if (handlesOnly)
            return;
    } else if (endHandleHovered) {
        draggingEnd = true;
        dragStarted = true;
        if (handlesOnly)
            return;
    }
    if (!backgroundRect.contains(pos))
        return;
    if (engine->IsPlaying()) {
        // Either pauses outright or holds playback only while the button is down;
        // mouseReleaseEvent ends the hold.
        if (settings::pausePlaybackOnSeek || !playbackControls) {
            engine->Pause(DecodeBias::None);
        } else {
            playbackControls->SetLeftMousePauseEnabled(true);
            // A grabbed handle or range clears the stepped state that SeekToTime tests.
            if (dragStarted)
                playbackControls->ClearLeftMousePauseStepped();
        }
    }
    // On a handle the seek goes to that end's own frame, not the one under the pointer.
    // pressOffset keeps the distance between them: a press at 205 on an end drawn at 200 gives 5.
    int target = f;
    if (startHandleHovered) {
        target = rangeStartFrame;
        pressOffset = pressX - XForFrame(rangeStartFrame);
    } else if (endHandleHovered) {
        target = rangeEndFrame;
        pressOffset = pressX - XForFrame(rangeEndFrame);
    }
    SeekToFrame(target, false, false);
    pressed = true;
}

void TimeControlBaseWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!timeline)
        return;
    QPoint pos = RoundedPosition(event);
    pos.ry() -= hwYOffset;
    // Hover flags stay as they were during a drag, so the grabbed part keeps its highlight when
    // the pointer outruns it.
    if (pressed || IsDragging()) {
        OnMouseDrag(pos.x(), event->modifiers());
    } else if (event->buttons() != Qt::NoButton) {
        QWidget::mouseMoveEvent(event);
    } else {
        UpdateHoverFlags(pos);
        UpdateCursor();
        RequestRepaint();
    }
}

void TimeControlBaseWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !timeline)
        return;
    QPoint pos = RoundedPosition(event);
    pos.ry() -= hwYOffset;
    // The timeline already holds the new range; this records it with the old one. A handle dragged
    // away and back to its start records nothing.
    if (IsDragging() && liveRangeChanged
        && (rangeStartFrame != savedRangeStart || rangeEndFrame != savedRangeEnd))
        projectManager->SetPlaybackRange(timeline, rangeStartFrame, rangeEndFrame, savedRangeStart,
                                         savedRangeEnd);
    // Reset only after the commit above has read them, so the next drag saves its own starting
    // range.
    liveRangeChanged = false;
    savedRangeStart = -1;
    savedRangeEnd = -1;
    draggingRange = draggingStart = draggingEnd = false;
    // The pointer may have moved far during the drag, so the flags are worked out again where it
    // was released.
    UpdateHoverFlags(pos);
    if (playbackControls && playbackControls->IsLeftMousePauseActive())
        playbackControls->SetLeftMousePauseEnabled(false);
    pressed = false;
    UpdateCursor();
    RequestRepaint();
}

// The pointer left the bar: nothing of it stays lit. The in-viewer bar gets
// no leave event of its own; its renderer's SetHovered(false) comes here.
void TimeControlBaseWidget::ClearHover()
{
    rangeHovered = startHandleHovered = endHandleHovered = false;
    UpdateCursor();
    RequestRepaint();
}

void TimeControlBaseWidget::leaveEvent(QEvent*)
{
    ClearHover();
}

void TimeControlBaseWidget::resizeEvent(QResizeEvent*)
{
    // With hardware rendering on, the layout comes from SetHwGeometry with its own width, and a
    // resize of the widget must not replace it.
    if (!settings::hardwareRenderingEnabled)
        UpdateLayout(-1);
}
