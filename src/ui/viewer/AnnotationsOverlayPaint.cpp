// Rendering of AnnotationsOverlay: the cached layer images, the view
// transforms, the wipe mask and the composition into a painter.
// GUI thread only.

#include "ui/viewer/AnnotationsOverlay.h"

#include "app/Settings.h"
#include "timeline/FrameBookmark.h"
#include "timeline/Timeline.h"

#include <QPainter>

#include <algorithm>

using namespace settings;

namespace {

constexpr qreal tintMix = 0.5;

// Opacity of the i-th nearest ghost (from 1).
qreal GhostOpacity(int i)
{
    // The nearest ghost gets 0.4, the second 0.35, the fifth 0.2, and those from the sixth on stay
    // at 0.15.
    return i <= 5 ? 0.4 - 0.05 * (i - 1) : 0.15;
}

} // namespace

// ---- rendering -------------------------------------------------------------------

void AnnotationsOverlay::RequestRepaint()
{
    // update() does nothing on a hidden widget, so the OpenGL renderer has to be asked by signal.
    if (isVisible())
        update();
    else
        emit UpdateRequested();
}

bool AnnotationsOverlay::IsRenderable() const
{
    // With the OpenGL renderer the widget is hidden anyway and its visibility tells nothing, so
    // the flag decides.
    return hardwareRenderingEnabled ? annotationsVisible : isVisible();
}

// A layer without strokes paints nothing (Paint) and keeps no image: at the
// viewer's size that is megabytes to allocate and clear at every frame
// change, for every bookmark without a drawing. The stroke begun on such a
// layer makes its image (BeginStroke).
bool AnnotationsOverlay::HasStrokes(const FrameBookmark* record)
{
    return record && !record->strokes.isEmpty();
}

QImage AnnotationsOverlay::NewLayerImage() const
{
    // Callers must be ready for a null image, which is what they get until a layer size is known.
    if (!layerSize.isValid() || layerSize.isEmpty())
        return QImage();
    QImage image(layerSize, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it has to be cleared before anything is drawn.
    image.fill(Qt::transparent);
    return image;
}

void AnnotationsOverlay::RenderLayer(QImage& image, const FrameBookmark* record, const QColor& tint, qreal opacity)
{
    // Draws over whatever the image holds, in list order, so callers pass a cleared one.
    if (!record || image.isNull())
        return;
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setTransform(imageTransform);
    painter.setOpacity(opacity);
    for (qsizetype i = 0; i < record->strokes.size(); ++i) {
        // The stroke being drawn is painted over a copy of its layer instead.
        if (record == strokeRecord && i == strokeIndex)
            continue;
        DrawStroke(painter, record->strokes[i], tint, false);
    }
}

void AnnotationsOverlay::DrawStroke(QPainter& painter, const AnnotationStroke& stroke, const QColor& tint,
                                    bool beingTyped) const
{
    const float w = float(displayWidth);
    if (w <= 0.0f)
        return; // nothing is displayed: every stroke would collapse to a point
    // An eraser stroke clears pixels of the image it is painted on, so it cuts the strokes before
    // it in the list and not those after it.
    painter.setCompositionMode(stroke.type == int(AnnotationStrokeType::Eraser) ? QPainter::CompositionMode_Clear
                                                                                : QPainter::CompositionMode_SourceOver);
    QColor color = stroke.color;
    if (tint.isValid()) {
        // Moves each channel halfway to the tint and keeps the alpha: red 200 with tint red 100
        // gives 150.
        color.setRed(int(color.red() + (tint.red() - color.red()) * tintMix));
        color.setGreen(int(color.green() + (tint.green() - color.green()) * tintMix));
        color.setBlue(int(color.blue() + (tint.blue() - color.blue()) * tintMix));
    }
    // Size is in thousandths of the image width: size 5 at 1920 pixels gives a pen of 9.6 pixels.
    QPen pen(QBrush(color), w * stroke.size / 1000.0f, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setBrush(Qt::NoBrush);
    if (stroke.type == int(AnnotationStrokeType::Text)) {
        // Project files may hold a text stroke without points: nothing to place.
        if (stroke.points.isEmpty())
            return;
        QFont font;
        // Text is ten times the pen measure, in points: size 4 at width 1000 gives a 40 point
        // font.
        font.setPointSizeF(w * (stroke.size * 10.0f) / 1000.0f);
        font.setStyleHint(QFont::SansSerif, QFont::PreferDefault);
        painter.setFont(font);
        painter.setPen(pen);
        // The stroke's first point is the text's top left corner; the box is merely large, and the
        // true extent comes back in bounds.
        const QRectF box(strokeTransform.map(stroke.points[0]), QSizeF(4096, 4096));
        QRectF bounds;
        // An empty text is drawn as a space so that bounds, and with it the typing frame, has the
        // height of a line.
        painter.drawText(box, Qt::AlignLeft, stroke.text.isEmpty() ? QStringLiteral(" ") : stroke.text, &bounds);
        if (beingTyped) {
            // The frame has a fixed width whatever the stroke size. It is drawn just on the copy
            // made by WithCurrentStroke, so it never enters a cached layer.
            pen.setWidthF(2);
            painter.setPen(pen);
            painter.drawRect(bounds.adjusted(-4, -2, 4, 4));
        }
        return;
    }
    painter.setPen(pen);
    // The path is mapped here and not by the painter, whose pen would otherwise be scaled by the
    // image width as well.
    painter.drawPath(strokeTransform.map(stroke.path));
}

void AnnotationsOverlay::RenderForeground()
{
    // Skipped work is caught up by UpdateTransforms when the overlay is shown or its annotations
    // are turned on.
    if (!IsRenderable())
        return;
    foregroundImage = HasStrokes(foregroundRecord) ? NewLayerImage() : QImage();
    RenderLayer(foregroundImage, foregroundRecord, QColor(), 1.0);
    RequestRepaint();
}

void AnnotationsOverlay::RenderBackground(bool repaint)
{
    if (!IsRenderable())
        return;
    const bool drawn = HasStrokes(backgroundRecord);
    backgroundImage = drawn ? NewLayerImage() : QImage();
    if (drawn && backgroundImage.isNull())
        return;
    RenderLayer(backgroundImage, backgroundRecord, QColor(), 1.0);
    // A layer that has just been emptied gets here with a null image, and the repaint takes its
    // old strokes off the screen.
    if (repaint)
        RequestRepaint();
}

void AnnotationsOverlay::RenderHoldFrame()
{
    if (!IsRenderable())
        return;
    // With a foreground record the old hold image may stay, because Paint then does not look at
    // it.
    if (holdFrames && !foregroundRecord) {
        holdImage = NewLayerImage();
        if (Timeline* timeline = GetDecodingTimeline()) {
            const int frame = timeline->GetPlaybackFrame();
            // The nearest record before the frame; records outside their
            // clip's shown range (frame -1) are passed over.
            const FrameBookmark* held = nullptr;
            for (const FrameBookmark* record : timeline->GetFrameBookmarks()) {
                if (record->timelineFrame < 0)
                    continue;
                // Relies on bookmarks sorted by frame. With records at 10, 20 and 30, frame 25
                // holds 20, and frame 20 holds 10.
                if (record->timelineFrame >= frame)
                    break;
                held = record;
            }
            // With no earlier record held is null, RenderLayer returns and the image stays
            // transparent.
            RenderLayer(holdImage, held, QColor(), 1.0);
        }
    }
    RequestRepaint();
}

void AnnotationsOverlay::RenderGhosts()
{
    if (!IsRenderable() || !ghosting)
        return;
    ghostImage = NewLayerImage();
    Timeline* timeline = GetDecodingTimeline();
    // The new ghost image is null or blank here, so the repaint removes ghosts from before.
    if (ghostImage.isNull() || !timeline) {
        RequestRepaint();
        return;
    }
    const int frame = timeline->GetPlaybackFrame();
    QList<const FrameBookmark*> previous; // nearest first
    QList<const FrameBookmark*> next;     // nearest first
    for (const FrameBookmark* record : timeline->GetFrameBookmarks()) {
        // Prepending turns the ascending list into nearest first. A record on the frame itself
        // goes to neither side.
        if (record->timelineFrame >= 0 && record->timelineFrame < frame)
            previous.prepend(record);
        else if (record->timelineFrame > frame)
            next.append(record);
    }
    // Negative settings count as 0.
    const int prevCount = std::max(0, numGhostedFramesPrev);
    const int nextCount = std::max(0, numGhostedFramesNext);
    // Ranks beyond the records found draw nothing.
    const int n = std::max(std::min(prevCount, int(previous.size())), std::min(nextCount, int(next.size())));

    QPainter painter(&ghostImage);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // Each ghost is drawn on its own first, so that its eraser strokes cut that record alone and
    // not the ghosts already in the image.
    QImage scratch = NewLayerImage();
    const auto drawGhost = [&](const FrameBookmark* record, const QColor& tint, qreal opacity) {
        RenderLayer(scratch, record, tint, opacity);
        painter.drawImage(0, 0, scratch);
        scratch.fill(Qt::transparent);
    };
    // Farthest first, so that nearer ghosts lie on top.
    for (int i = n; i >= 1; --i) {
        const qreal opacity = GhostOpacity(i);
        const FrameBookmark* prev = i <= previous.size() ? previous[i - 1] : nullptr;
        const FrameBookmark* nxt = i <= next.size() ? next[i - 1] : nullptr;
        // The counts mean records here and a distance in frames below. With count 5 at frame 100,
        // records at 98 and 90 both show by annotation, but by frames only 98 does, as 90 is 10
        // away. Opacity goes by rank either way.
        if (byAnnotationGhosting) {
            if (prev && i <= prevCount)
                drawGhost(prev, ghostedFramesPrevTintColor, opacity);
            if (nxt && i <= nextCount)
                drawGhost(nxt, ghostedFramesNextTintColor, opacity);
        } else {
            if (prev && frame - prev->timelineFrame <= prevCount)
                drawGhost(prev, ghostedFramesPrevTintColor, opacity);
            if (nxt && nxt->timelineFrame - frame <= nextCount)
                drawGhost(nxt, ghostedFramesNextTintColor, opacity);
        }
    }
    // The painter must let go of the image before the repaint request, which may lead straight to
    // Paint.
    painter.end();
    RequestRepaint();
}

void AnnotationsOverlay::RenderActiveLayer()
{
    if (activeLayer == int(AnnotationLayer::Background))
        RenderBackground(true);
    else if (activeLayer == int(AnnotationLayer::Foreground))
        RenderForeground();
}

void AnnotationsOverlay::UpdateTransforms()
{
    // Transforms go stale while nothing can be rendered, so whatever makes the overlay renderable
    // has to come through here again.
    if (!IsRenderable())
        return;
    // Without a displayed size there is nothing to rotate or scale.
    const bool sized = displayWidth > 0 && displayHeight > 0;
    const auto orientation = [this, sized](const QPointF& origin) {
        QTransform t;
        if (sized && (rotation != 0 || horizontalFlip || verticalFlip)) {
            // Calls on a QTransform act on points in reverse order: move the origin to 0, flip,
            // scale, rotate, move back.
            t.translate(origin.x(), origin.y());
            t.rotate(rotation);
            if (rotation == 90 || rotation == 270) {
                // A quarter turn puts the image's width upright, so it is shrunk to the height:
                // 1080 / 1920 = 0.5625 turns 1920 into 1080.
                const float s = float(displayHeight) / float(displayWidth);
                t.scale(s, s);
            }
            t.scale(horizontalFlip ? -1 : 1, verticalFlip ? -1 : 1);
            t.translate(-origin.x(), -origin.y());
        }
        return t;
    };

    zoomedOrigin = centre;
    imageTransform = orientation(centre);
    inputTransform = imageTransform.inverted();
    qreal dx = 0;
    // The centre includes verticalOffset and Paint places the images at that offset, so it is
    // taken off here; otherwise strokes would be shifted twice.
    qreal dy = verticalOffset;
    if (hardwareRenderingEnabled && sized) {
        if (zoom != 1.0f) {
            const int parentHeight = parentWidget() ? parentWidget()->height() : height();
            const qreal h = parentHeight - layerSize.height();
            // The centre scaled by the zoom, less the share of spare height given by the vertical
            // pan. Zoom 2, centre (500, 400), h 100 and factor 0.5 give (1000, 750). Only input
            // uses this origin; the layer images keep the unzoomed centre.
            zoomedOrigin = QPointF(centre.x() * zoom, zoom * centre.y() - (zoom - 1.0f) * h * verticalPanFactor);
            inputTransform = orientation(zoomedOrigin).inverted();
        }
        qreal a = pan.x();
        const qreal e = verticalOffset + pan.y();
        // Strokes are placed before imageTransform flips and turns them, so the pan is reversed
        // beforehand to keep its direction on screen.
        dx = horizontalFlip ? -a : a;
        dy = verticalFlip ? -e : e;
        if (rotation == 180) {
            dx = -dx;
            dy = -dy;
        } else if (rotation == 90 || rotation == 270) {
            // After a quarter turn the axes trade places: the vertical shift goes into dx and the
            // horizontal pan into dy, with signs depending on turn and flips.
            qreal b = horizontalFlip ? -dy : dy;
            a = pan.x();
            if (rotation == 270) {
                if (verticalFlip)
                    a = -a;
                else
                    b = -b;
            } else {
                if (verticalFlip)
                    b = -b;
                else
                    a = -a;
            }
            // Undoes the shrinking in orientation: a vertical shift of 9 at 1920 by 1080 becomes
            // 16 here, and 0.5625 times 16 is 9 again.
            const float s = float(displayWidth) / float(displayHeight);
            dx = int(b * s);
            dy = int(a * s);
        }
    }
    strokeTransform = QTransform();
    // The way back from ContinueStroke: scale by the width on both axes, then move to the centre.
    // Without pan or offset, (0.25, 0) at width 1920 and centre x 960 lands at x 1440.
    strokeTransform.translate(centre.x() - dx, centre.y() - dy);
    strokeTransform.scale(displayWidth, displayWidth);

    // The layers are drawn with the transforms, so they can be rendered only after all of them are
    // set.
    RenderForeground();
    RenderHoldFrame();
    RenderGhosts();
    RenderBackground(true);
    MapWipeMask();
}

void AnnotationsOverlay::MapWipeMask()
{
    if (!hardwareRenderingEnabled) {
        // The software path applies no zoom or pan, so the mask is used as given.
        mappedWipeMask = wipeMask;
        return;
    }
    const QWidget* parent = parentWidget();
    const int parentWidth = parent ? parent->width() : width();
    const int parentHeight = parent ? parent->height() : height();
    const QPointF given = -pan; // the value passed to SetPan
    const qreal verticalCentre = (parentHeight + wipeHeightAdjust) / 2.0;
    // Shifts the mask by the pan and by the wipe's distance from the centre as zoom moves it. With
    // zoom 2, parent width 1000, wipe x 700 and no pan the shift is 200 * 1 / 2 = 100; at zoom 1
    // only the pan remains.
    mappedWipeMask = wipeMask.translated(
        ((wipePosition.x() - parentWidth / 2.0) * (zoom - 1.0f) + given.x()) / zoom,
        ((wipePosition.y() - verticalCentre) * (zoom - 1.0f) + given.y()) / zoom);
}

QImage AnnotationsOverlay::WithCurrentStroke(const QImage& image) const
{
    const AnnotationStroke* stroke = GetCurrentStroke();
    if (image.isNull() || !stroke)
        return image;
    // The cached layer stays free of the unfinished stroke, so each repaint shows its latest
    // state. An eraser also needs the copy: in clear mode on the output painter it would cut into
    // the picture below.
    QImage copy = image.copy();
    QPainter painter(&copy);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(imageTransform);
    DrawStroke(painter, *stroke, QColor(), true);
    return copy;
}

void AnnotationsOverlay::Paint(QPainter* painter)
{
    if (!mappedWipeMask.isEmpty())
        painter->setClipPath(mappedWipeMask, Qt::ReplaceClip);
    else if (hardwareRenderingEnabled)
        painter->setClipRect(geometry());

    if (annotationBackgroundColor.alpha() > 0) {
        const QSizeF size(displayWidth, displayHeight);
        // The fill covers the displayed image around the centre, not the whole widget.
        painter->fillRect(QRectF(centre - QPointF(size.width(), size.height()) / 2, size),
                          annotationBackgroundColor);
    }
    const QPointF at(0, verticalOffset);
    const bool drawing = IsDrawing();
    // Later images cover earlier ones: background, ghosts, foreground or hold, then the laser
    // trace.
    if (backgroundRecord && !backgroundImage.isNull())
        painter->drawImage(at, drawing && strokeRecord == backgroundRecord ? WithCurrentStroke(backgroundImage)
                                                                           : backgroundImage);
    if (ghosting && !ghostImage.isNull())
        painter->drawImage(at, ghostImage);
    if (foregroundRecord) {
        if (!foregroundImage.isNull())
            painter->drawImage(at, drawing && strokeRecord == foregroundRecord ? WithCurrentStroke(foregroundImage)
                                                                               : foregroundImage);
    } else if (holdFrames && !holdImage.isNull()) {
        // Held strokes show just on frames without a record; an empty record is enough to hide
        // them.
        painter->drawImage(at, holdImage);
    }
    if (laserTrace) {
        // The trace is in no cached layer, so it is drawn afresh at each paint, and its own
        // painter keeps imageTransform off the caller's.
        QImage trace = NewLayerImage();
        if (!trace.isNull()) {
            QPainter tracePainter(&trace);
            tracePainter.setRenderHint(QPainter::Antialiasing);
            tracePainter.setTransform(imageTransform);
            DrawStroke(tracePainter, *laserTrace, QColor(), false);
            tracePainter.end();
            painter->drawImage(at, trace);
        }
    }
    // The clip is reset, not only switched off: a painter keeps a switched
    // off clip in its state, and the OpenGL paint engine puts a kept clip
    // back whenever a later restore rebuilds its clip (a text drawn clipped
    // to its rectangle does that). The time bars painted after the
    // annotations then lost everything outside the wipe mask.
    painter->setClipRect(QRect(), Qt::NoClip);
}
