/*
 * Turns transport slots and mouse drags into seeks, and keeps the bar's geometry and the published
 * frame number up to date. A seek slot picks a target frame and hands it to SeekToFrame; a step
 * slot pauses the engine, converts the frame to a time and lets StepToTime apply the loop, lock
 * and bookmark rules before SeekToTime. Targets come from currentFrame, the playback range, the
 * bookmark entries and the clip ranges. UpdateLayout must set markerY before it calls
 * UpdateRangeMarkers, which places the end triangles by it.
 */
#include "ui/controls/GlobalTimeControlWidget.h"

#include "app/Settings.h"
#include "engine/AvManager.h"
#include "timeline/Timeline.h"
#include "ui/controls/PlaybackControlWidget.h"
#include "ui/controls/UiGlobals.h"

#include <algorithm>
#include <cmath>

GlobalTimeControlWidget::GlobalTimeControlWidget(ProjectManager* manager, PlaybackControlWidget* controls,
                                                 QWidget* parent)
    : TimeControlBaseWidget(manager, controls, parent)
{
    setFixedHeight(40);
    // The settings are bound by address, not by value, so a later change to one is seen through
    // its pointer.
    BindDisplayFormatSetting(&settings::globalTimeControlDisplayFormat);
    positionTopSetting = &settings::globalTimeControlPositionTop;
    frameBookmarksVisibleSetting = &settings::globalTimeControlFrameBookmarksVisible;
    rangeBookmarksVisibleSetting = &settings::globalTimeControlRangeBookmarksVisible;
    cacheVisibleSetting = &settings::globalTimeControlCacheVisible;
}

// ---- layout -----------------------------------------------------------------

void GlobalTimeControlWidget::UpdateLayout(int width)
{
    const int w = width > 0 ? width : this->width();
    const int h = height();
    // The vertical positions hang on q, three quarters of the height: 40 gives q = 30, a ruler
    // from y 27 to 32 and markerY 25. Both corners of these rectangles are inclusive, so a width
    // of 1000 puts the ruler at x 106 to 892, between the two text areas.
    const int q = (3 * h) / 4;
    backgroundRect = QRect(QPoint(0, 0), QPoint(w - 1, h - 1));
    totalWidth = w;
    rulerRect = QRect(QPoint(106, q - 3), QPoint(w - 108, q + 2));
    markerY = q - 5;
    leftTextRect = QRect(QPoint(6, 0), QPoint(99, q + 2));
    rightTextRect = QRect(QPoint(w - 94, 0), QPoint(w - 7, h - 1));
    UpdateRangeMarkers();
}

void GlobalTimeControlWidget::UpdateRangeMarkers()
{
    const int q = (3 * height()) / 4;
    const int b = XForFrame(rangeStartFrame);
    // The range's end frame is inclusive, so its right edge is one pixel before the start of the
    // frame after it. Each handle is 10 pixels wide and overlaps the bar by its outermost two
    // pixels.
    const int c = XForFrame(rangeEndFrame + 1);
    rangeBarRect = QRect(QPoint(b, q - 4), QPoint(c - 1, q + 3));
    rangeHighlightRect = QRect(QPoint(b + 2, q - 5), QPoint(c - 2, q + 4));
    rangeStartHandleRect = QRect(QPoint(b - 8, q - 6), QPoint(b + 1, q + 5));
    rangeEndHandleRect = QRect(QPoint(c - 2, q - 6), QPoint(c + 7, q + 5));
    startMarkerPath = QPainterPath();
    startMarkerPath.addPolygon(QPolygonF({QPointF(b - 14, markerY + 5), QPointF(b, markerY - 2),
                                          QPointF(b, markerY + 12)}));
    startMarkerPath.closeSubpath();
    const int r = c - 1;
    endMarkerPath = QPainterPath();
    endMarkerPath.addPolygon(QPolygonF({QPointF(r + 16, markerY + 5), QPointF(r + 2, markerY - 2),
                                        QPointF(r + 2, markerY + 12)}));
    endMarkerPath.closeSubpath();
}

// ---- small slots ------------------------------------------------------------

void GlobalTimeControlWidget::SetFps(float fps, bool forceUpdate)
{
    // Rounded to one decimal: 23.976 becomes 24.0 and 59.94 becomes 59.9. Without forceUpdate the
    // new rate waits for the next repaint.
    shownFrameRate = float(std::round(double(fps) * 10.0) / 10.0);
    if (forceUpdate)
        RequestRepaint();
}

void GlobalTimeControlWidget::SetPlaybackSpeedMultiplier(float multiplier)
{
    if (multiplier == speedMultiplier)
        return;
    speedMultiplier = multiplier;
    RequestRepaint();
}

void GlobalTimeControlWidget::SetSteppedPlaybackEnabled(bool enable)
{
    if (enable == stepped)
        return;
    stepped = enable;
    RequestRepaint();
}

void GlobalTimeControlWidget::ToggleCycleBookmarksInRange()
{
    settings::cycleBookmarksInRange = !settings::cycleBookmarksInRange;
}

void GlobalTimeControlWidget::OnPlaybackFrameChanged(int playbackFrame)
{
    if (!timeline)
        return;
    TimeControlBaseWidget::OnPlaybackFrameChanged(playbackFrame);
    // Built from currentFrame, not from the argument, hence after the base handler. With frame
    // 120, offset 1 and a range starting at 100, the range format gives 21. The image format falls
    // back to the offset number while currentImageNumber is negative.
    int number = currentFrame + GetFrameOffset();
    if (displayFormat == TimeControlDisplayFormat::FramesImage && currentImageNumber >= 0)
        number = currentImageNumber;
    else if (displayFormat == TimeControlDisplayFormat::FramesRange)
        number -= rangeStartFrame;
    UiGlobals::displayedFrameNumber = number;
    // Cleared first, so that a frame format does not keep the text of an earlier time format. The
    // signal follows once both globals are set.
    UiGlobals::displayedFrameText.clear();
    if (displayFormat == TimeControlDisplayFormat::Seconds || displayFormat == TimeControlDisplayFormat::Timecode)
        UiGlobals::displayedFrameText = FormatFrameText(currentFrame, false, -1, true);
    emit DisplayFrameChanged();
}

// ---- seeks and steps --------------------------------------------------------

void GlobalTimeControlWidget::SeekTimelineStart() { SeekToFrame(0, false, false); }
void GlobalTimeControlWidget::SeekTimelineEnd() { SeekToFrame(endFrame, false, false); }
void GlobalTimeControlWidget::SeekRangeStart() { SeekToFrame(rangeStartFrame, false, false); }
void GlobalTimeControlWidget::SeekRangeEnd() { SeekToFrame(rangeEndFrame, false, false); }

void GlobalTimeControlWidget::FrameStepBackward()
{
    if (!timeline)
        return;
    // Playback is paused before the target is worked out, with a bias that tells the decoder which
    // way the step goes. The target frame is not checked against the ends here; StepToTime deals
    // with a time outside them.
    engine->Pause(DecodeBias::StepBackward);
    const int64_t t = timeline->FrameToTime(currentFrame - 1, true) - 100;
    StepToTime(t, settings::audioOnScrubType == 0 || settings::audioOnScrubType == 1, false);
}

void GlobalTimeControlWidget::FrameStepForward()
{
    if (!timeline)
        return;
    engine->Pause(DecodeBias::StepForward);
    const int64_t t = timeline->FrameToTime(currentFrame + 1);
    StepToTime(t, settings::audioOnScrubType == 0 || settings::audioOnScrubType == 1, true);
}

void GlobalTimeControlWidget::MultiFrameStepBackward()
{
    if (!timeline)
        return;
    engine->Pause(DecodeBias::StepBackward);
    StepToTime(timeline->FrameToTime(currentFrame - multiFrameStep), false, false);
}

void GlobalTimeControlWidget::MultiFrameStepForward()
{
    if (!timeline)
        return;
    engine->Pause(DecodeBias::StepForward);
    StepToTime(timeline->FrameToTime(currentFrame + multiFrameStep), false, true);
}

void GlobalTimeControlWidget::StepToTime(int64_t t, bool audioScrub, bool forward)
{
    // Passed as ignoreIfCacheNotReady: a plain step waits for its frame to be
    // decoded; a wrapped, clamped or bookmark step is always made.
    bool inPlace = true;
    // Looping wraps a time outside the bounds, taking the range as bounds if either range setting
    // is on and the whole timeline otherwise. Without looping, the lock setting clamps to the
    // range, and with neither the time passes unchanged.
    const int64_t rs = timeline->GetPlaybackRangeStartTime();
    const int64_t re = timeline->GetPlaybackRangeEndTime();
    if (settings::loopOnStepScrub) {
        if (settings::loopStepScrubToRange || settings::lockStepScrubToRange) {
            if (t < rs || t > re) {
                // The direction comes from the playback time, not from the side that was left.
                // With a range of 2000 to 5000, a step from 5000 to 5400 wraps to 2000 and one
                // from 2000 to 1600 wraps to 5000. A playhead already before the range and moving
                // forward enters at its start.
                t = timeline->GetPlaybackTime() > t ? re : rs;
                inPlace = false;
            }
        } else if (t < 0) {
            t = endTime - 1000;
            inPlace = false;
        } else if (t > endTime) {
            t = 0;
            inPlace = false;
        }
    } else {
        if (settings::lockStepScrubToRange) {
            if (t < rs) {
                t = rs;
                inPlace = false;
            } else if (t > re) {
                t = re;
                inPlace = false;
            }
        }
        // A step clamped back to the present time, such as one forward from the locked range's
        // end, stops here without a seek.
        if (t == timeline->GetPlaybackTime())
            return;
    }

    if (playbackControls && playbackControls->IsLeftMousePauseStepped()) {
        // Bookmarks inside the range replace the plain step, unless a wrap or clamp has already
        // chosen the time. With bookmarks at 10, 50 and 90, a step from 20 to 21 goes on to 50. A
        // backward step stays plain until it passes 10, and then, if looping, goes to 90. The
        // search relies on bookmarkEntries being in ascending frame order.
        QList<int> frames;
        for (const BookmarkEntry& entry : bookmarkEntries)
            if (entry.frame >= rangeStartFrame && entry.frame <= rangeEndFrame)
                frames.append(entry.frame);
        if (!frames.isEmpty() && inPlace) {
            const int64_t c = engine->GetPlaybackTime();
            const int f = timeline->TimeToFrame(t);
            if (t > c) {
                const auto next = std::find_if(frames.cbegin(), frames.cend(), [f](int b) { return b > f; });
                if (next != frames.cend()) {
                    t = timeline->FrameToTime(*next);
                    inPlace = false;
                } else if (settings::loopOnStepScrub) {
                    t = timeline->FrameToTime(frames.first());
                    inPlace = false;
                }
            } else if (t < c && settings::loopOnStepScrub && f < frames.first()) {
                t = timeline->FrameToTime(frames.last());
                inPlace = false;
            }
        }
    }
    SeekToTime(t, audioScrub, inPlace, forward);
}

// ---- edits and bookmarks ----------------------------------------------------

int GlobalTimeControlWidget::EditTarget(bool next) const
{
    if (!timeline || clipFrameRanges.isEmpty())
        return -1;
    // Clips must be sorted by start frame, as the first match wins. With starts at 0, 40 and 100,
    // next from 100 wraps to 0, and previous from 60 gives 40, the start of the clip under the
    // playhead.
    if (next) {
        for (const ClipFrameRange& clip : clipFrameRanges)
            if (clip.startFrame > currentFrame)
                return clip.startFrame;
        return clipFrameRanges.first().startFrame;
    }
    for (auto it = clipFrameRanges.crbegin(); it != clipFrameRanges.crend(); ++it)
        if (it->startFrame < currentFrame)
            return it->startFrame;
    return clipFrameRanges.last().startFrame;
}

int GlobalTimeControlWidget::BookmarkTarget(bool next, bool cycle) const
{
    if (!timeline)
        return -1;
    // Cycling narrows the candidates to the playback range. With bookmarks at 5, 30 and 80, a
    // range of 20 to 60 and the playhead on 30, next gives 30 itself when cycling and 80 when not.
    const int low = cycle ? rangeStartFrame : 0;
    const int high = cycle ? rangeEndFrame : endFrame;
    QList<int> frames;
    for (const BookmarkEntry& entry : bookmarkEntries)
        if (entry.frame >= low && entry.frame <= high)
            frames.append(entry.frame);
    if (frames.isEmpty())
        return -1;
    if (next) {
        for (int frame : frames)
            if (frame > currentFrame)
                return frame;
        return frames.first();
    }
    for (auto it = frames.crbegin(); it != frames.crend(); ++it)
        if (*it < currentFrame)
            return *it;
    return frames.last();
}

void GlobalTimeControlWidget::SeekPreviousEdit()
{
    const int target = EditTarget(false);
    if (target >= 0)
        SeekToFrame(target, false, false);
}

void GlobalTimeControlWidget::SeekNextEdit()
{
    const int target = EditTarget(true);
    if (target >= 0)
        SeekToFrame(target, false, false);
}

void GlobalTimeControlWidget::SeekPreviousBookmark()
{
    const int target = BookmarkTarget(false, settings::cycleBookmarksInRange);
    if (target < 0)
        return;
    SeekToFrame(target, false, false);
    emit BookmarkSeeked();
}

void GlobalTimeControlWidget::SeekNextBookmark()
{
    const int target = BookmarkTarget(true, settings::cycleBookmarksInRange);
    if (target < 0)
        return;
    SeekToFrame(target, false, false);
    emit BookmarkSeeked();
}

void GlobalTimeControlWidget::SeekPreviousBookmarkOrEdit() { SeekBookmarkOrEdit(false); }
void GlobalTimeControlWidget::SeekNextBookmarkOrEdit() { SeekBookmarkOrEdit(true); }

void GlobalTimeControlWidget::SeekBookmarkOrEdit(bool next)
{
    const int b = BookmarkTarget(next, false);
    const int e = EditTarget(next);
    const int c = currentFrame;
    if (b < 0 && e < 0)
        return;
    int target;
    // A candidate equal to the current frame has wrapped round to where it began, so the other
    // kind is taken if it has one.
    if (b < 0 || b == c) {
        if (e < 0)
            return;
        target = e;
    } else if (e < 0 || e == c) {
        target = b;
    } else if (b > c && e < c) {
        // One candidate lies ahead and one behind, so the one on the wrong side has wrapped and
        // loses.
        target = next ? b : e;
    } else if (b < c && e > c) {
        target = next ? e : b;
    } else {
        // Both lie on the same side, wrapped or not, and the first one met wins. Next from 50 with
        // both wrapped to 20 and 0 gives 0; previous from 10 with both wrapped to 80 and 90 gives
        // 90.
        target = next ? std::min(b, e) : std::max(b, e);
    }
    SeekToFrame(target, false, false);
    // Compared by frame, so an edit that shares its frame with the bookmark also counts as a
    // bookmark seek.
    if (target == b)
        emit BookmarkSeeked();
}

// ---- dragging ---------------------------------------------------------------

void GlobalTimeControlWidget::OnMouseDrag(int x, Qt::KeyboardModifiers)
{
    if (draggingRange) {
        const int f = FrameAtX(x);
        // The shift is measured from the press, not from the last move, so rounding to frames does
        // not add up. A range of 20 to 60 pressed at 40 and dragged to 55 becomes 35 to 75.
        const int d = f - pressFrame;
        if (d != 0)
            SetPlaybackRangeFrames(pressRangeStart + d, pressRangeEnd + d);
        SeekToFrame(f, false, false);
    } else if (draggingStart) {
        // The press offset keeps the grabbed edge under the pointer. The start may meet the end,
        // leaving a one-frame range, but cannot cross it.
        const int f = std::min(FrameAtX(x - pressOffset), rangeEndFrame);
        SetPlaybackRangeFrames(f, rangeEndFrame);
        SeekToFrame(f, false, false);
    } else if (draggingEnd) {
        // The offset from the end marker's frame, measured at its own press.
        const int f = std::max(FrameAtX(x - pressOffset), rangeStartFrame);
        SetPlaybackRangeFrames(rangeStartFrame, f);
        SeekToFrame(f, false, false);
    } else if (pressed) {
        ScrubTo(x);
    }
}
