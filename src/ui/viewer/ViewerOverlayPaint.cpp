// Drawing the overlay: image overlay, composition guides, wipe handle,
// viewport labels, heads-up display, media information and eyedropper loupe.
#include "ui/viewer/ViewerOverlay.h"

#include "app/Logger.h"
#include "app/Settings.h"
#include "app/UserFile.h"
#include "media/Source.h"
#include "media/StreamInfo.h"
#include "timeline/Timeline.h"
#include "ui/controls/UiGlobals.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// The pen for the wipe handle and the viewport labels. The shade below it is black at about half
// opacity and lies behind text so that it stands out from the picture.
const QColor lightPenColor(200, 200, 200, 200);
const QColor shadeColor(0, 0, 0, 127);
// The largest overlay image kept scaled between paints (64 MB at 32 bits).
constexpr qint64 maxScaledOverlayPixels = 16 * 1024 * 1024;

// Changes just the brush; the pen's width and style carry over from whatever was drawn before.
void SetPenBrush(QPainter* painter, const QBrush& brush)
{
    QPen pen = painter->pen();
    pen.setBrush(brush);
    painter->setPen(pen);
}

// Each element of a custom overlay draws in its own colour and style.
void SetElementPen(QPainter* painter, bool custom, const QColor& color, int style)
{
    // A built-in overlay keeps the pen that Paint has set, so its elements share the line colour
    // from the settings.
    if (!custom)
        return;
    QPen pen = painter->pen();
    pen.setColor(color);
    // Style 2 is dashed and any other value solid. Setting it in both cases keeps one element's
    // dashes from reaching the next.
    pen.setStyle(style == 2 ? Qt::DashLine : Qt::SolidLine);
    painter->setPen(pen);
}

} // namespace

// Antialiasing is switched on here and not in Paint, so another caller of Paint brings its own
// render hints.
void ViewerOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    Paint(&painter);
}

// Draws from back to front: image and guides, wipe handle, labels, then text and loupe. The
// helpers may leave a changed pen behind, so it is set again between the groups. The guides need
// clips and a display size above zero, which also protects their divisions by that size; the wipe
// handle, labels, media information and loupe can appear without clips.
void ViewerOverlay::Paint(QPainter* painter)
{
    painter->setBrush(Qt::NoBrush);
    SetPenBrush(painter, Qt::white);

    const bool hasClips = PrimaryTimelineHasClips();
    if (hasClips && displayWidth > 0 && displayHeight > 0) {
        // The alpha of this colour carries the line opacity chosen in the options.
        if (!customOverlayEnabled)
            SetPenBrush(painter, settings::viewerOverlayLineColor);
        // The picture is centred in the widget and then moved by the pan. A width of 1000 with a
        // displayed width of 800 and a pan of 10 gives 110; a picture zoomed to 1600 without pan
        // starts at -300.
        const int left = int((width() - displayWidth) * 0.5 + guidePanOffset.x());
        const int top = int((height() - displayHeight) * 0.5 + guidePanOffset.y());
        // Comes first so that the guides lie over the image.
        DrawImageOverlay(painter, left, top);
        DrawSafeAreas(painter);
        DrawGrid(painter, left, top);
        DrawCenter(painter);
        DrawPhiGrid(painter, left, top);
        DrawDynamicSymmetry(painter, left, top);
        DrawBorder(painter, left, top);
    }

    SetPenBrush(painter, lightPenColor);
    DrawWipeHandle(painter);
    SetPenBrush(painter, lightPenColor);
    DrawViewportLabels(painter);

    SetPenBrush(painter, Qt::white);
    if (hasClips)
        DrawHud(painter);
    DrawMediaInfo(painter);
    DrawEyeDropper(painter);
}

// Works in two cached stages: the file is decoded once per path, and a copy scaled for the screen
// is kept until the scale changes. Nothing is drawn when the timeline has no source at the
// playback time.
void ViewerOverlay::DrawImageOverlay(QPainter* painter, int left, int top)
{
    const OverlayComposition& c = UiGlobals::activeOverlayComposition;
    if (c.image_path.isEmpty() || !primaryTimeline)
        return;
    const Source* source = primaryTimeline->GetSourceAtTime(primaryTimeline->GetPlaybackTime());
    if (!source)
        return;

    // Replacing the whole entry drops the old images and the old failure mark together, so a new
    // path gets its own attempt.
    if (overlayImage.path != c.image_path)
        overlayImage = OverlayImageCache{c.image_path};
    if (overlayImage.source.isNull()) {
        if (overlayImage.failed)
            return; // tried once; read again only after a reset
        // Only regular files within the limit: a pipe or device named by a
        // shared overlay file would block or never end.
        QByteArray bytes;
        QString why;
        if (UserFile::Read(c.image_path, UserFile::Kind::OverlayImage, bytes, &why)) {
            // The buffer reads straight from bytes, which therefore has to outlive the reader. It
            // has no file name to take the format from, so the suffix of the path is passed along.
            QBuffer buffer(&bytes);
            QImageReader reader(&buffer, QFileInfo(c.image_path).suffix().toLatin1());
            overlayImage.source = reader.read();
            if (overlayImage.source.isNull())
                why = reader.errorString();
        }
        if (overlayImage.source.isNull()) {
            // Covers a failed read and a failed decode alike. Without the mark, each repaint would
            // open the file again and log the same warning.
            overlayImage.failed = true;
            Logger::Warning(QStringLiteral("Failed to load the overlay image %1: %2")
                                .arg(QDir::toNativeSeparators(c.image_path), why));
            return;
        }
        // Real scales are positive here, so -1 matches none of them and forces a new scaled copy.
        overlayImage.scale = -1.0f;
    }

    // The scale follows the source's picture width on screen; a source
    // without a picture (audio only) or without a size has none.
    const VideoStreamInfo* video =
        source->GetVideoStreamCount() > 0 ? source->GetVideoStreamInfo(0, 0) : nullptr;
    if (!video)
        return;
    // A quarter turn swaps the sides on screen: a 1920x1080 stream rotated by 90 appears 1080
    // wide, so its stored height is the width to compare with.
    const int rotation = video->rotation;
    const bool sideways = rotation == 90 || rotation == 270 || rotation == -90 || rotation == -270;
    const int referenceWidth = sideways ? video->height : video->width;
    if (referenceWidth <= 0)
        return;
    // Screen pixels per source pixel. A 1920 wide source displayed 960 wide gives 0.5, and a
    // 1920x1080 overlay image then becomes 960x540.
    const float scale = float(displayWidth) / float(referenceWidth);

    const double scaledWidth = std::ceil(scale * float(overlayImage.source.width()));
    const double scaledHeight = std::ceil(scale * float(overlayImage.source.height()));
    // Written as a negated test so that NaN is turned away too. The limit also keeps the casts to
    // int below within range.
    if (!(scaledWidth < 1e7 && scaledHeight < 1e7)) // nothing sensible to draw
        return;
    int targetWidth = int(scaledWidth);
    int targetHeight = int(scaledHeight);
    // No one-pixel gap at the picture's right or bottom edge.
    if (targetWidth == displayWidth - 1)
        ++targetWidth;
    // A scaled height of 540 in a displayed height of 541 becomes 541; a larger difference is left
    // alone.
    if (targetHeight == displayHeight - 1)
        ++targetHeight;
    if (targetWidth <= 0 || targetHeight <= 0)
        return;
    // A large image over a small source at a high zoom would scale to
    // gigabytes: beyond the budget the painter scales it while drawing, which
    // only touches the visible part.
    const bool cached = qint64(targetWidth) * targetHeight <= maxScaledOverlayPixels;
    // 4096x4096 is exactly at the limit and still cached, while 8000x4500 is not. An unchanged
    // display size and source width give exactly the same scale, so comparing floats for equality
    // works.
    if (cached && (overlayImage.scaled.isNull() || scale != overlayImage.scale)) {
        overlayImage.scaled = overlayImage.source.scaled(targetWidth, targetHeight, Qt::IgnoreAspectRatio,
                                                         Qt::SmoothTransformation);
        overlayImage.scale = scale;
    }

    // Clip, opacity and render hint must end with this method, or the guides drawn next would take
    // on the image's opacity.
    painter->save();
    painter->setClipRect(QRect(left, top, displayWidth, displayHeight));
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter->setOpacity(c.image_opacity * 0.01);
    // The offsets count source pixels, so they shrink and grow with the picture: with left at 110,
    // an image_left of 40 at scale 0.5 puts the image at 130.
    const QPoint topLeft(int(left + c.image_left * scale), int(top + c.image_top * scale));
    if (cached) {
        painter->drawImage(topLeft, overlayImage.scaled);
    } else {
        // The image is scaled during drawing on this path, so smoothing has to be requested from
        // the painter.
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter->drawImage(QRect(topLeft, QSize(targetWidth, targetHeight)), overlayImage.source);
    }
    painter->restore();
}

void ViewerOverlay::DrawSafeAreas(QPainter* painter)
{
    const OverlayComposition& c = UiGlobals::activeOverlayComposition;
    SetElementPen(painter, customOverlayEnabled, c.sa_color, c.sa_style);
    if (!c.sa_enabled)
        return;
    // Computed from the widget's centre and the pan instead of the truncated left and top, so half
    // pixels are kept.
    const QPointF center(width() * 0.5 + guidePanOffset.x(), height() * 0.5 + guidePanOffset.y());
    for (const int percent : {c.sa_action, c.sa_title}) {
        // At 90 percent, a display of 800x450 gets a rectangle of 720x405.
        const QSizeF size(percent * 0.01 * displayWidth, percent * 0.01 * displayHeight);
        painter->drawRect(QRectF(center - QPointF(size.width() * 0.5, size.height() * 0.5), size));
    }
}

void ViewerOverlay::DrawGrid(QPainter* painter, int left, int top)
{
    const OverlayComposition& c = UiGlobals::activeOverlayComposition;
    if (!c.gd_enabled)
        return;
    SetElementPen(painter, customOverlayEnabled, c.gd_color, c.gd_style);
    const int w = displayWidth;
    const int h = displayHeight;
    // With the border enabled, DrawBorder draws this same rectangle later. Drawing it twice would
    // make a translucent line look denser.
    if (!c.bd_enabled)
        painter->drawRect(QRect(left, top, w, h));
    if (c.gd_rows > 0) {
        // The division is why zero rows are excluded above. Three rows over a height of 450 give
        // two lines, 150 and 300 below the top; one row gives none.
        const double step = 1.0 / c.gd_rows;
        double f = 0.0;
        for (int i = 1; i < c.gd_rows; ++i) {
            f += step;
            const double y = top + h * f;
            painter->drawLine(QLineF(left, y, left + w, y));
        }
    }
    if (c.gd_columns > 0) {
        const double step = 1.0 / c.gd_columns;
        double f = 0.0;
        for (int i = 1; i < c.gd_columns; ++i) {
            f += step;
            const double x = left + w * f;
            painter->drawLine(QLineF(x, top, x, top + h));
        }
    }
}

void ViewerOverlay::DrawCenter(QPainter* painter)
{
    const OverlayComposition& c = UiGlobals::activeOverlayComposition;
    if (!c.ct_enabled)
        return;
    SetElementPen(painter, customOverlayEnabled, c.ct_color, c.ct_style);
    // Half the length of each arm, taken from the longer side so that both arms are equal. A
    // display of 800x450 with ct_size 5 gives 40, so the lines are 80 long.
    const double d = std::max(displayWidth, displayHeight) * c.ct_size * 0.01;
    const QPointF center(width() * 0.5 + guidePanOffset.x(), height() * 0.5 + guidePanOffset.y());
    painter->drawLine(QLineF(center.x() - d, center.y(), center.x() + d, center.y()));
    painter->drawLine(QLineF(center.x(), center.y() - d, center.x(), center.y() + d));
}

void ViewerOverlay::DrawPhiGrid(QPainter* painter, int left, int top)
{
    const OverlayComposition& c = UiGlobals::activeOverlayComposition;
    if (!c.pg_enabled)
        return;
    SetElementPen(painter, customOverlayEnabled, c.pg_color, c.pg_style);
    const int w = displayWidth;
    const int h = displayHeight;
    if (!c.bd_enabled)
        painter->drawRect(QRect(left, top, w, h));
    // The fractions add up to 1, so the lines mirror each other: a width of 800 puts them at 305.6
    // and 494.4.
    for (const double f : {0.382, 0.618}) {
        painter->drawLine(QLineF(left, top + f * h, left + w, top + f * h));
        painter->drawLine(QLineF(left + f * w, top, left + f * w, top + h));
    }
}

// Draws both diagonals and, from each corner, a line at right angles to the diagonal that doesn't
// touch that corner. A custom overlay can add a grid through the points where those lines meet the
// diagonals; it is drawn first, with its own pen.
void ViewerOverlay::DrawDynamicSymmetry(QPainter* painter, int left, int top)
{
    const OverlayComposition& c = UiGlobals::activeOverlayComposition;
    if (!c.ds_enabled)
        return;
    const double w = displayWidth;
    const double h = displayHeight;
    const double L = left;
    const double T = top;
    if (customOverlayEnabled && c.ds_gd_enabled) {
        SetElementPen(painter, true, c.ds_gd_color, c.ds_gd_style);
        // The share of the diagonal at which the perpendicular from a corner meets it. For
        // 1600x900 it is about 0.24, which puts the upright lines near 385 and 1215.
        const double g = h * h / (h * h + w * w);
        for (const double f : {g, 1.0 - g}) {
            painter->drawLine(QLineF(L, T + f * h, L + w, T + f * h));
            painter->drawLine(QLineF(L + f * w, T, L + f * w, T + h));
        }
    }
    SetElementPen(painter, customOverlayEnabled, c.ds_color, c.ds_style);
    // A perpendicular that drops the full height h moves sideways by h * h / w, which is r times
    // the width. For 1600x900 r is about 0.316, so xa lies 506.25 from the left edge and xb as far
    // from the right.
    const double r = (h / w) * (h / w);
    const double xa = L + r * w;
    const double xb = L + (1.0 - r) * w;
    if (!c.bd_enabled)
        painter->drawRect(QRect(left, top, displayWidth, displayHeight));
    painter->drawLine(QLineF(L, T, L + w, T + h));
    painter->drawLine(QLineF(L, T + h, L + w, T));
    painter->save();
    // In a picture taller than wide r exceeds 1, and the lines end outside it: at 900x1600, xa is
    // about 2844 from the left. The clip cuts them at the edge, and restore lifts it for what is
    // drawn later.
    painter->setClipRect(QRect(left, top, displayWidth, displayHeight));
    painter->drawLine(QLineF(L, T, xa, T + h));
    painter->drawLine(QLineF(L, T + h, xa, T));
    painter->drawLine(QLineF(L + w, T, xb, T + h));
    painter->drawLine(QLineF(L + w, T + h, xb, T));
    painter->restore();
}

// Runs last among the guides, so its line lies on top. The other elements leave out their own
// frame when it is enabled.
void ViewerOverlay::DrawBorder(QPainter* painter, int left, int top)
{
    const OverlayComposition& c = UiGlobals::activeOverlayComposition;
    if (!c.bd_enabled)
        return;
    SetElementPen(painter, customOverlayEnabled, c.bd_color, c.bd_style);
    painter->drawRect(QRect(left, top, displayWidth, displayHeight));
}

void ViewerOverlay::DrawWipeHandle(QPainter* painter)
{
    if (!wipeEnabled)
        return;
    const QTransform transform = painter->transform();
    // The wipe positions are used without the painter's transform, which is put back at the end.
    painter->resetTransform();
    painter->drawEllipse(QRectF(wipePosition - QPointF(10.0, 10.0), QSizeF(20.0, 20.0)));
    painter->drawLine(wipeLine);
    painter->drawLine(QLineF(wipePosition, wipeRotateHandle));

    if (settings::wipeSnapEnabled && settings::wipeSnapGuidesEnabled) {
        const QLineF vertical(wipePosition.x(), imageTop, wipePosition.x(), imageTop + imageAreaHeight);
        const QLineF horizontal(0.0, wipePosition.y(), width(), wipePosition.y());
        // The snap flags count only during a drag or a rotation, so one left set afterwards shows
        // no guide. A snapped x or the 0 flag shows the vertical line, a snapped y or the 90 flag
        // the horizontal one.
        const bool showVertical = (wipeDragging && wipeXSnapped) || (wipeRotating && wipeAngleSnapped0);
        const bool showHorizontal = (wipeDragging && wipeYSnapped) || (wipeRotating && wipeAngleSnapped90);
        if (showVertical || showHorizontal) {
            const QPen pen = painter->pen();
            QPen guide = pen;
            guide.setColor(Qt::cyan);
            painter->setPen(guide);
            if (showVertical)
                painter->drawLine(vertical);
            if (showHorizontal)
                painter->drawLine(horizontal);
            painter->setPen(pen);
        }
    }
    painter->setTransform(transform);
}

void ViewerOverlay::DrawViewportLabels(QPainter* painter)
{
    const QTransform transform = painter->transform();
    painter->resetTransform();
    const QFont font = painter->font();
    QFont labelFont = font;
    labelFont.setPointSize(24);
    painter->setFont(labelFont);
    for (const ViewportLabel& label : labels) {
        const QRect& r = label.rect;
        // A rectangle without width or height has no room for a label.
        if (r.right() < r.left() || r.bottom() < r.top())
            continue;
        painter->fillRect(r, shadeColor);
        // An outline reaches one pixel past its rectangle. For a label from 0 to 99 the shortened
        // rectangle puts the right line at 99, inside the shaded area.
        painter->drawRect(QRect(r.topLeft(), QPoint(r.right() - 1, r.bottom() - 1)));
        painter->drawText(r, Qt::AlignCenter, label.text);
        if (label.firstHint || label.secondHint) {
            QFont hintFont = labelFont;
            hintFont.setPointSize(10);
            painter->setFont(hintFont);
            // The label text is centred on this height and the hint goes below it: in a label 200
            // high starting at 0, the hint's area runs from 126 to 165.
            const int cy = int(r.top() + r.height() * 0.5);
            // The first hint wins if both are set. The second uses the label's own text and falls
            // back to the general one when that is empty.
            const QString hint = label.firstHint          ? firstDropHint
                                 : label.secondText.isEmpty() ? secondDropHint
                                                              : label.secondText;
            painter->drawText(QRect(QPoint(r.left(), cy + 26), QPoint(r.right(), cy + 65)), Qt::AlignHCenter,
                              hint);
            // The next label needs the large font again.
            painter->setFont(labelFont);
        }
    }
    painter->setFont(font);
    painter->setTransform(transform);
}

// Collects the enabled parts in a fixed order: path, name, frame, picture type. An empty result
// tells DrawHud to draw nothing, not even the box.
QString ViewerOverlay::BuildHudText() const
{
    if (!settings::hudVisible)
        return QString();
    const Source* source = PrimarySource();
    if (!source)
        return QString();

    QStringList lines;
    // A negative index means that the source's own path and name are used; otherwise the index
    // selects one of its files.
    const int fileIndex = UiGlobals::primaryVideoFrameFileIndex;
    const QString path = fileIndex < 0 ? source->GetAbsolutePath() : source->GetAbsolutePathAt(fileIndex);
    const QString name = fileIndex < 0 ? source->GetFileName() : source->GetFileNameAt(fileIndex);
    QString filePart;
    if (settings::hudShowFilePath)
        filePart = path;
    if (settings::hudShowFileName)
        filePart += filePart.isEmpty() ? name : QStringLiteral("%1%2").arg(QStringLiteral("\n"), name);
    if (!filePart.isEmpty())
        lines << filePart;
    // A prepared frame text takes precedence over the plain number.
    if (settings::hudShowFrame)
        lines << (UiGlobals::displayedFrameText.isEmpty()
                      ? QStringLiteral("%1").arg(UiGlobals::displayedFrameNumber)
                      : UiGlobals::displayedFrameText);
    if (settings::hudShowPictureType) {
        // A frame without a picture type (0) has no line.
        if (source->IsImageSequence())
            lines << QStringLiteral("Image");
        else if (UiGlobals::primaryVideoFramePictureTypeChar != 0)
            lines << QStringLiteral("%1-frame").arg(QChar::fromLatin1(UiGlobals::primaryVideoFramePictureTypeChar));
    }
    return lines.join(QLatin1Char('\n'));
}

void ViewerOverlay::DrawHud(QPainter* painter)
{
    const QString text = BuildHudText();
    if (text.isEmpty())
        return;
    // The path and name can share one entry with a line break inside, so the joined text is split
    // again to count the lines really drawn.
    static const QRegularExpression lineBreaks(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = text.split(lineBreaks);
    const QFontMetrics metrics(painter->font());
    // Sets a minimum width, so the box doesn't shrink below this text when the lines are short.
    int c = metrics.horizontalAdvance(QStringLiteral("B-Frame"));
    for (const QString& line : lines)
        c = std::max(c, metrics.horizontalAdvance(line));
    const int t = metrics.height() * int(lines.size());

    const int w = displayWidth;
    const int h = displayHeight;
    const int ax = int(std::lround((width() - w) * 0.5));
    const int ay = int(std::lround((height() - h) * 0.5));
    int boxLeft = ax;
    // Both corners of the box belong to it, so 19 makes it 20 wider than the text: a text width of
    // 100 fills 120 pixels, with a margin of 10 on each side.
    int boxRight = ax + c + 19;
    int boxTop = ay;
    int boxBottom = ay + t + 19;
    const int position = settings::hudPosition;
    // Positions 1 and 3 are at the bottom, 2 and 3 on the right; any other value stays at the top
    // left. The 20 and the 1 keep the same box size, measured back from the far edge.
    if (position == 1 || position == 3) {
        boxTop = ay + h - t - 20;
        boxBottom = ay + h - 1;
    }
    Qt::Alignment alignment = Qt::AlignLeft;
    if (position == 2 || position == 3) {
        boxLeft = ax + w - c - 20;
        boxRight = ax + w - 1;
        alignment = Qt::AlignRight;
    }
    painter->fillRect(QRect(QPoint(boxLeft, boxTop), QPoint(boxRight, boxBottom)), shadeColor);
    painter->drawText(QRect(boxLeft + 10, boxTop + 10, c, t), int(alignment), text);
}

void ViewerOverlay::DrawMediaInfo(QPainter* painter)
{
    if (!mediaInfoVisible)
        return;
    painter->fillRect(imageArea, shadeColor);
    static const char* const labelTexts[] = {"Name:",       "Source:",      "Frames:",      "Duration:",
                                             "Resolution:", "Output Size:", "Video Codec:", "Audio Codec:"};
    // Values are matched to the labels by position alone, so the order in GetMediaInfoTexts must
    // be that of the table above.
    const QStringList values = GetMediaInfoTexts();
    const int d = imageArea.top();
    for (int i = 0; i < 8; ++i) {
        // Rows are 18 apart: the first starts 50 below the top of the image area and the eighth
        // 176 below. The text rectangles overlap, but each text starts at the top of its own.
        const int y = d + 50 + 18 * i;
        painter->drawText(QRect(QPoint(50, y), QPoint(149, y + 99)), 0, QString::fromLatin1(labelTexts[i]));
        // value() gives an empty string past the end of the list, so a shorter list leaves blanks
        // instead of failing.
        painter->drawText(QRect(QPoint(200, y), QPoint(width() + 199, y + 99)), 0, values.value(i));
    }
}

void ViewerOverlay::DrawEyeDropper(QPainter* painter)
{
    const QPoint p = eyeDropperPosition;
    // The point (0, 0) counts as no position, so the loupe isn't drawn there.
    if (!eyeDropperEnabled || p.isNull() || !rect().contains(p))
        return;
    const QTransform transform = painter->transform();
    painter->resetTransform();
    // Both corners are included, so a span from x - 40 to x + 39 is 80 pixels wide.
    const auto span = [](QPoint a, QPoint b) { return QRect(a, b); };
    const int x = p.x();
    const int y = p.y();
    // Four bars, each 20 thick, form a frame of 80x80 in the picked colour. The 40x40 hole in the
    // middle leaves the picture around the pointer visible.
    painter->fillRect(span({x - 40, y - 40}, {x + 39, y - 21}), eyeDropperColor);
    painter->fillRect(span({x - 40, y - 40}, {x - 21, y + 39}), eyeDropperColor);
    painter->fillRect(span({x - 40, y + 20}, {x + 39, y + 39}), eyeDropperColor);
    painter->fillRect(span({x + 20, y - 40}, {x + 39, y + 39}), eyeDropperColor);
    // The second distance is one smaller because an outline reaches one pixel further right and
    // down: 19 and 18 put the lines at 19 on either side of the point.
    const auto outline = [&](int n, int m) { painter->drawRect(span(p - QPoint(n, n), p + QPoint(m, m))); };
    // Drawn with the white pen still set by Paint. Each edge of the frame gets a white line next
    // to a black one, so it shows on bright and dark pictures.
    outline(19, 18);
    SetPenBrush(painter, Qt::black);
    outline(20, 19);
    outline(39, 38);
    SetPenBrush(painter, Qt::white);
    outline(40, 39);
    painter->setTransform(transform);
}
