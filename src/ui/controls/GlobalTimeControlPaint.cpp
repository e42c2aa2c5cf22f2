// Painting of the global time bar.
#include "ui/controls/GlobalTimeControlWidget.h"

#include "app/Settings.h"
#include "timeline/Timeline.h"
#include "ui/controls/PlaybackControlWidget.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>

namespace {

const QColor bandColors[2] = {QColor(64, 64, 64, 255), QColor(74, 74, 74, 255)};
const QColor rangeColors[2] = {QColor(140, 140, 140, 255), QColor(160, 160, 160, 255)};
const QColor cacheColor(0, 54, 143, 127);
const QColor rangeBookmarkColor(200, 200, 0, 127);
const QColor tickColor(140, 140, 140, 255);
const QColor highlightColor(200, 200, 200, 255);
const QColor bookmarkDefaultColor(200, 200, 200, 200);
const QColor hoverLineColor(200, 200, 200, 90);
const QColor hoverCellColor(200, 200, 200, 70);
const QColor dimTextColor(140, 140, 140, 255);
const QColor brightTextColor(200, 200, 200, 255);

// The frame labels' 15 points, or smaller where a font at that size is
// taller than the band the labels sit in (the upper half of the bar): the
// range position at the left would otherwise run into the length caption
// below it.
QFont LabelFont(QFont font, int band)
{
    font.setPointSize(15);
    if (band <= 0 || QFontMetrics(font).height() <= band)
        return font;
    int pixels = band;
    font.setPixelSize(pixels);
    while (pixels > 6 && QFontMetrics(font).height() > band)
        font.setPixelSize(--pixels);
    return font;
}

// Bands of clips first..last whose left edges leftOf(i) never decrease, as
// filling each clip from its left edge to right, one after another, would
// leave them: every pixel column shows the last clip whose band starts at or
// before it. Visits each band once (left, right, clip index), at most one
// per pixel column: clips starting in the same column as a later one are
// covered by it and never visited, so a paint costs the ruler's width (times
// a binary search), not the number of clips.
template <typename LeftOf, typename Visit>
void ForEachBand(int first, int last, int right, LeftOf leftOf, Visit visit)
{
    int i = first;
    while (i <= last) {
        const int x = leftOf(i);
        if (x > right)
            return;
        // The last clip starting in this column or before it.
        int lo = i, hi = last;
        while (lo < hi) {
            const int mid = lo + (hi - lo + 1) / 2;
            if (leftOf(mid) <= x)
                lo = mid;
            else
                hi = mid - 1;
        }
        const int next = lo < last ? leftOf(lo + 1) : right + 1;
        visit(x, std::min(next - 1, right), lo);
        i = lo + 1;
    }
}

} // namespace

void GlobalTimeControlWidget::Draw(QPainter* painter)
{
    TimeControlBaseWidget::Draw(painter);
    if (!timeline || endTime <= 0)
        return;

    // Clip bands, each covering the earlier ones to its right.
    if (clipFrameRanges.size() < 2) {
        painter->fillRect(rulerRect, bandColors[0]);
    } else {
        ForEachBand(
            0, int(clipFrameRanges.size()) - 1, rulerRect.right(),
            [this](int i) { return XForFrame(clipFrameRanges[i].startFrame); },
            [&](int left, int right, int i) {
                painter->fillRect(QRect(QPoint(left, rulerRect.top()), QPoint(right, rulerRect.bottom())),
                                  bandColors[i % 2]);
            });
    }

    const bool highlighted = rangeHovered && !IsRangeWholeSpan();
    if (highlighted)
        painter->fillRect(rangeHighlightRect, highlightColor);

    if (clipFrameRanges.size() < 2) {
        painter->fillRect(rangeBarRect, rangeColors[0]);
    } else {
        // The clips overlapping the range are one run (starts and ends never
        // decrease along the track); those starting at or before the range
        // start band from the bar's left edge.
        const auto firstOverlap = std::partition_point(
            clipFrameRanges.cbegin(), clipFrameRanges.cend(),
            [this](const ClipFrameRange& clip) { return clip.endFrame < rangeStartFrame; });
        const auto pastOverlap = std::partition_point(
            firstOverlap, clipFrameRanges.cend(),
            [this](const ClipFrameRange& clip) { return clip.startFrame <= rangeEndFrame; });
        ForEachBand(
            int(firstOverlap - clipFrameRanges.cbegin()), int(pastOverlap - clipFrameRanges.cbegin()) - 1,
            rangeBarRect.right(),
            [this](int i) {
                const int start = clipFrameRanges[i].startFrame;
                return start > rangeStartFrame ? XForFrame(start) : rangeBarRect.left();
            },
            [&](int left, int right, int i) {
                painter->fillRect(QRect(QPoint(left, rangeBarRect.top()), QPoint(right, rangeBarRect.bottom())),
                                  rangeColors[i % 2]);
            });
    }

    // Cached span: exactly the cells of the cached frames, within the ruler.
    if (cacheStartFrame >= 0 && cacheEndFrame >= 0 && settings::globalTimeControlCacheVisible) {
        const int left = XForFrame(cacheStartFrame);
        const int right = std::min(rulerRect.right() + 1, XForFrame(cacheEndFrame + 1));
        if (right > left)
            painter->fillRect(QRect(QPoint(left, rulerRect.top() + 3), QPoint(right - 1, rulerRect.bottom())),
                              cacheColor);
    }

    if (settings::globalTimeControlRangeBookmarksVisible) {
        for (auto it = rangeBookmarks.cbegin(); it != rangeBookmarks.cend(); ++it) {
            const int left = XForFrame(it.key());
            const int right = XForFrame(std::min(it.value(), endFrame) + 1) - 1;
            if (right >= left)
                painter->fillRect(QRect(QPoint(left, rulerRect.bottom()), QPoint(right, rulerRect.bottom() + 1)),
                                  rangeBookmarkColor);
        }
    }

    painter->fillRect(QRect(rangeBarRect.left(), markerY, 2, 10), tickColor);
    painter->fillRect(QRect(rangeBarRect.right() - 1, markerY, 2, 10), tickColor);

    if (startHandleHovered || highlighted) {
        painter->fillPath(startMarkerPath, highlightColor);
        painter->fillRect(QRect(rangeBarRect.left(), markerY - 2, 2, 14), highlightColor);
    }
    if (endHandleHovered || highlighted) {
        painter->fillPath(endMarkerPath, highlightColor);
        painter->fillRect(QRect(rangeBarRect.right() - 1, markerY - 2, 2, 14), highlightColor);
    }

    if (settings::globalTimeControlFrameBookmarksVisible) {
        int previousX = INT_MIN;
        for (const BookmarkEntry& entry : bookmarkEntries) {
            const int x = XForFrame(entry.frame);
            if (x == previousX)
                continue;
            previousX = x;
            const QColor color = BookmarkColor(entry, bookmarkDefaultColor);
            painter->fillRect(QRect(x, markerY, 1, 10), color);
            QPainterPath triangle;
            triangle.addPolygon(QPolygonF({QPointF(x, markerY), QPointF(x - 3, markerY - 3),
                                           QPointF(x + 4, markerY - 3)}));
            triangle.closeSubpath();
            painter->fillPath(triangle, color);
        }
    }

    painter->setFont(LabelFont(painter->font(), height() / 2));

    const bool hoverAllowed = IsPointerOver() && QGuiApplication::mouseButtons() != Qt::LeftButton
                              && !highlighted && !startHandleHovered && !endHandleHovered;
    if (hoverAllowed) {
        const int f = FrameAtX(GetCursorPosition().x());
        if (f != currentFrame) {
            const int image = displayFormat == TimeControlDisplayFormat::FramesImage
                                  ? timeline->GetImageFrameNumber(f) : -1;
            DrawFrameMark(painter, f, hoverLineColor, hoverCellColor, FormatFrameText(f, true, image, true));
        }
    }
    if (currentFrame >= 0)
        DrawFrameMark(painter, currentFrame, CurrentFrameColor(200), CurrentFrameColor(127),
                      FormatFrameText(currentFrame, true, currentImageNumber, true));

    DrawTexts(painter);
}

void GlobalTimeControlWidget::DrawFrameMark(QPainter* painter, int frame, const QColor& lineColor,
                                            const QColor& cellColor, const QString& label)
{
    const int x = XForFrame(frame);
    const int w = XForFrame(frame + 1) - x;
    painter->fillRect(QRect(x, markerY, 2, 10), lineColor);
    int centre = x;
    if (w >= 3) {
        const int right = frame == endFrame ? rulerRect.right() : x + w - 1;
        painter->fillRect(QRect(QPoint(x + 2, rangeBarRect.top()), QPoint(right, rangeBarRect.bottom())),
                          cellColor);
        centre = x + int(w * 0.5);
    }
    painter->setPen(lineColor);
    painter->drawText(QRect(QPoint(centre - 100, 0), QPoint(centre + 99, height() / 2 - 1)),
                      Qt::AlignCenter, label);
}

void GlobalTimeControlWidget::DrawTexts(QPainter* painter)
{
    const int h = height();
    const bool wholeTimeline = rangeStartFrame == 0 && rangeEndFrame == endFrame;
    if (displayFormat != TimeControlDisplayFormat::FramesImage && !wholeTimeline) {
        const int position = displayFormat == TimeControlDisplayFormat::FramesRange
                                 ? currentFrame : currentFrame + GetFrameOffset() - rangeStartFrame;
        painter->setPen(QColor(255, 255, 255, 200));
        painter->drawText(QRect(QPoint(leftTextRect.left(), 0), QPoint(leftTextRect.right(), h / 2 - 1)),
                          Qt::AlignLeft | Qt::AlignVCenter, QString::number(position));
    }

    QFont font = painter->font();
    font.setPointSize(8);
    painter->setFont(font);

    // The range length; a range count in frames reads as plain frames.
    TimeControlDisplayFormat lengthFormat = displayFormat;
    if (lengthFormat == TimeControlDisplayFormat::FramesRange)
        lengthFormat = TimeControlDisplayFormat::FramesGlobal;
    QString length = FormatFrameTextAs(lengthFormat, rangeEndFrame - rangeStartFrame + 1, false, -1, true);
    if (lengthFormat == TimeControlDisplayFormat::Seconds)
        length += QStringLiteral(" sec");
    else if (lengthFormat != TimeControlDisplayFormat::Timecode)
        length += QStringLiteral(" frames");
    painter->setPen(dimTextColor);
    painter->drawText(QRect(QPoint(leftTextRect.left(), 21), QPoint(leftTextRect.right(), 40)), Qt::AlignLeft,
                      length);

    // The three texts sit at 0, 40 % and 70 % of the corner; a font wider
    // than the one these places were made for (a fixed-pitch font at 96 dpi)
    // pushes each along so it never runs into the one before.
    const int w = rightTextRect.width();
    const int x0 = rightTextRect.left();
    const QFontMetrics metrics(font);
    const int gap = metrics.horizontalAdvance(QLatin1Char(' '));
    const QString mediaRate = QString::number(timeline->GetFrameRateAtFrame(currentFrame), 'f', 2);
    painter->drawText(QRect(QPoint(x0, 21), QPoint(rightTextRect.right(), 40)), Qt::AlignLeft, mediaRate);
    const int rateX = std::max(x0 + int(w * 0.4), x0 + metrics.horizontalAdvance(mediaRate) + gap);
    const QRect rateRect(QPoint(rateX, 21), QSize(w, 20));
    if (stepped || (playbackControls && playbackControls->IsLeftMousePauseStepped())) {
        painter->setPen(brightTextColor);
        painter->drawText(rateRect, Qt::AlignLeft, QStringLiteral("Stepped"));
    } else if (speedMultiplier != 1.0f) {
        painter->setPen(brightTextColor);
        painter->drawText(rateRect, Qt::AlignLeft, QStringLiteral("%1x").arg(double(speedMultiplier), 0, 'f', 2));
    } else {
        const QString rate = QString::number(double(shownFrameRate), 'f', 1);
        painter->drawText(rateRect, Qt::AlignLeft, rate);
        const int unitX = std::max(x0 + int(w * 0.7), rateX + metrics.horizontalAdvance(rate) + gap);
        painter->drawText(QRect(QPoint(unitX, 21), QSize(w, 20)), Qt::AlignLeft, QStringLiteral("fps"));
    }
}
