/*
 * Draws a time ruler that covers only the playback range, with a handle at each end, and turns
 * drags into seeks or range changes. UpdateLayout sets the rectangles that drawing and hit tests
 * use. Draw paints in layers from the cached span up to the current frame's mark, and
 * DrawFrameMark serves both the hovered and the current frame. OnMouseDrag either scrubs or moves
 * the grabbed handle.
 */
#include "ui/controls/RangeTimeControlWidget.h"

#include "app/Settings.h"
#include "timeline/Timeline.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <climits>

namespace {

const QColor rulerColor(64, 64, 64, 255);
const QColor cacheColor(0, 54, 143, 127);
const QColor bookmarkDefaultColor(200, 200, 200, 200);
const QColor hoverLineColor(200, 200, 200, 90);
const QColor hoverCellColor(200, 200, 200, 70);
const QColor labelColor(140, 140, 140, 255);

} // namespace

RangeTimeControlWidget::RangeTimeControlWidget(ProjectManager* manager, PlaybackControlWidget* controls,
                                               QWidget* parent)
    : TimeControlBaseWidget(manager, controls, parent)
{
    setFixedHeight(46);
    BindDisplayFormatSetting(&settings::rangeTimeControlDisplayFormat);
    matchGlobalSetting = &settings::rangeTimeControlMatchGlobalTcFormat;
    globalDisplayFormat = TimeControlDisplayFormat(settings::globalTimeControlDisplayFormat);
    positionTopSetting = &settings::rangeTimeControlPositionTop;
    frameBookmarksVisibleSetting = &settings::rangeTimeControlFrameBookmarksVisible;
    cacheVisibleSetting = &settings::rangeTimeControlCacheVisible;
    handlesOnly = true;
}

// The format is stored even when this control uses its own, so it is up to date if matching is
// turned on later; a repaint is needed only while matching.
void RangeTimeControlWidget::OnGlobalDisplayFormatChanged(TimeControlDisplayFormat format)
{
    globalDisplayFormat = format;
    if (settings::rangeTimeControlMatchGlobalTcFormat)
        RequestRepaint();
}

void RangeTimeControlWidget::UpdateLayout(int width)
{
    const int w = width > 0 ? width : this->width();
    const int h = height();
    backgroundRect = QRect(QPoint(0, 0), QPoint(w - 1, h - 1));
    totalWidth = w;
    // A QRect built from two points includes both. For a width of 500 the ruler is one pixel high
    // from x 50 to 449, and the handles cover 0 to 44 and 455 to 499.
    rulerRect = QRect(QPoint(50, 32), QPoint(w - 51, 32));
    markerY = 20;
    rangeStartHandleRect = QRect(QPoint(0, 20), QPoint(44, h - 1));
    rangeEndHandleRect = QRect(QPoint(w - 45, 20), QPoint(w - 1, h - 1));
}

void RangeTimeControlWidget::UpdateCursor()
{
    setCursor(startHandleHovered || endHandleHovered ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

void RangeTimeControlWidget::Draw(QPainter* painter)
{
    TimeControlBaseWidget::Draw(painter);
    if (!timeline || endTime <= 0)
        return;
    const int w = totalWidth;

    painter->fillRect(rulerRect, rulerColor);

    // Cached span: only where it overlaps the range, exactly its cells.
    if (cacheStartFrame >= 0 && cacheEndFrame >= 0 && cacheStartFrame <= rangeEndFrame
        && cacheEndFrame >= rangeStartFrame && settings::rangeTimeControlCacheVisible) {
        // The right end is where the cell after the last cached frame starts, so it is exclusive.
        // With range 0 to 99 and cache 90 to 120, frames 90 to 99 are filled, up to the pixel
        // before frame 100.
        const int left = std::max(rulerRect.left(), XForFrame(std::max(cacheStartFrame, rangeStartFrame)));
        const int right = std::min(rulerRect.right() + 1,
                                   XForFrame(std::min(cacheEndFrame, rangeEndFrame) + 1));
        if (right > left)
            painter->fillRect(QRect(QPoint(left, rulerRect.top()), QPoint(right - 1, rulerRect.bottom())),
                              cacheColor);
    }

    painter->fillRect(QRect(rulerRect.left(), 20, 2, 24), rulerColor);
    painter->fillRect(QRect(rulerRect.right() - 1, 20, 2, 24), rulerColor);

    if (settings::rangeTimeControlFrameBookmarksVisible) {
        // INT_MIN matches no bookmark position, so the first one in range is drawn. Bookmarks that
        // follow each other on the same pixel are then drawn once, in the colour of the first.
        int previousX = INT_MIN;
        for (const BookmarkEntry& entry : bookmarkEntries) {
            if (entry.frame < rangeStartFrame || entry.frame > rangeEndFrame)
                continue;
            const int x = XForFrame(entry.frame);
            if (x == previousX)
                continue;
            previousX = x;
            const QColor color = BookmarkColor(entry, bookmarkDefaultColor);
            painter->fillRect(QRect(x, 20, 1, 24), color);
            QPainterPath triangle;
            triangle.addPolygon(QPolygonF({QPointF(x, 20), QPointF(x - 3, 17), QPointF(x + 4, 17)}));
            triangle.closeSubpath();
            painter->fillPath(triangle, color);
        }
    }

    QFont font = painter->font();
    font.setPointSize(13);
    painter->setFont(font);

    // Drawn before the current frame's mark, which therefore lies on top. While the left button
    // alone is held, as in a scrub, there is no hover mark.
    if (IsPointerOver() && QGuiApplication::mouseButtons() != Qt::LeftButton) {
        const QPoint p = GetCursorPosition();
        if (!rangeStartHandleRect.contains(p) && !rangeEndHandleRect.contains(p)) {
            const int f = FrameAtX(p.x());
            if (f != currentFrame && f >= rangeStartFrame && f <= rangeEndFrame) {
                const int image = displayFormat == TimeControlDisplayFormat::FramesImage
                                      ? timeline->GetImageFrameNumber(f) : -1;
                DrawFrameMark(painter, f, hoverLineColor, hoverCellColor, FormatFrameText(f, true, image, true));
            }
        }
    }
    if (currentFrame >= rangeStartFrame && currentFrame <= rangeEndFrame)
        DrawFrameMark(painter, currentFrame, CurrentFrameColor(200), CurrentFrameColor(127),
                      FormatFrameText(currentFrame, true, currentImageNumber, true));

    // The smaller font must be set after the marks, whose labels use the size set above.
    font.setPointSize(8);
    painter->setFont(font);
    painter->setPen(labelColor);
    painter->drawText(QRect(QPoint(0, 19), QPoint(44, 42)), Qt::AlignRight | Qt::AlignVCenter,
                      FormatFrameText(rangeStartFrame, true, -1, true));
    painter->drawText(QRect(QPoint(w - 45, 19), QPoint(w + 4, 42)), Qt::AlignLeft | Qt::AlignVCenter,
                      FormatFrameText(rangeEndFrame, true, -1, true));
}

void RangeTimeControlWidget::DrawFrameMark(QPainter* painter, int frame, const QColor& lineColor,
                                           const QColor& cellColor, const QString& label)
{
    const int x = XForFrame(frame);
    const int w = XForFrame(frame + 1) - x;
    painter->fillRect(QRect(x, 20, 2, 24), lineColor);
    int centre = x;
    // With x = 100 and w = 10 the line takes 100 to 101, the cell 102 to 109, and the label is
    // centred on 105. Under 3 pixels there is no room beside the line, so the label centres on x.
    if (w >= 3) {
        const int right = frame == rangeEndFrame ? rulerRect.right() + 1 : x + w - 1;
        painter->fillRect(QRect(QPoint(x + 2, 20), QPoint(right, 43)), cellColor);
        centre = x + int(w * 0.5);
    }
    painter->setPen(lineColor);
    painter->drawText(QRect(QPoint(centre - 100, 0), QPoint(centre + 99, 15)), Qt::AlignCenter, label);
}

void RangeTimeControlWidget::OnMouseDrag(int x, Qt::KeyboardModifiers modifiers)
{
    if (pressed) {
        ScrubTo(x);
        return;
    }
    if (!draggingStart && !draggingEnd)
        return;
    // Pixels of drag per frame: Ctrl is the finest, and wins if Shift is held too.
    const int step = modifiers & Qt::ControlModifier ? 1 : modifiers & Qt::ShiftModifier ? 20 : 5;
    const int dx = x - pressX;
    if (dx > -step && dx < step)
        return;
    const int n = dx / step;
    // Only whole steps are used up. With step 5 and dx 13, n is 2, pressX moves by 10 and the
    // other 3 pixels count towards the next event.
    pressX += n * step;
    if (draggingStart) {
        // A start dragged past the end takes the end along: in a long enough timeline, range 10 to
        // 20 with the start moved by 15 becomes 25 to 25.
        const int newStart = std::clamp(rangeStartFrame + n, 0, endFrame);
        SetPlaybackRangeFrames(newStart, std::max(rangeEndFrame, newStart));
        if (currentFrame < newStart)
            SeekToFrame(newStart, false, false);
    } else {
        // The mirror case: an end dragged before the start pulls the start along, and a current
        // frame beyond the new end is moved to it.
        const int newEnd = std::clamp(rangeEndFrame + n, 0, endFrame);
        SetPlaybackRangeFrames(std::min(rangeStartFrame, newEnd), newEnd);
        if (currentFrame > newEnd)
            SeekToFrame(newEnd, false, false);
    }
}
