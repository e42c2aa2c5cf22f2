#include "timeline/AnnotationStroke.h"

#include <QRectF>

#include <cmath>
#include <iterator>

namespace {

constexpr float barbCos = 0.809017f; // cos 36 degrees
constexpr float barbSin = 0.587785f; // sin 36 degrees
constexpr float barbLength = 0.022f; // image widths

// Unit length unless the vector already has length 1 or 0 (within 1e-5).
QPointF NormalisedBarb(float x, float y)
{
    const float length = std::hypot(x, y);
    if (std::fabs(length - 1.0f) <= 0.00001f || std::fabs(length) <= 0.00001f)
        return QPointF(x, y);
    return QPointF(x / length, y / length);
}

} // namespace

int AnnotationStrokeTypeForTool(int toolType, bool shiftDown)
{
    // Indexed by annotation tool: pencil, laser, eraser, text, arrow, ellipse, rectangle.
    static constexpr AnnotationStrokeType byTool[] = {
        AnnotationStrokeType::Freehand, AnnotationStrokeType::Laser,   AnnotationStrokeType::Eraser,
        AnnotationStrokeType::Text,     AnnotationStrokeType::Arrow,   AnnotationStrokeType::Ellipse,
        AnnotationStrokeType::Rectangle,
    };
    if (toolType < 0 || toolType >= int(std::size(byTool)))
        return int(AnnotationStrokeType::Freehand);
    if (toolType == 0 && shiftDown)
        return int(AnnotationStrokeType::Line);
    return int(byTool[toolType]);
}

QPainterPath AnnotationArrowPath(const QPointF& a, const QPointF& b)
{
    QPainterPath path(a);
    path.lineTo(b);
    const QPointF d = a - b;
    const QPointF u = NormalisedBarb(float(d.x() * barbCos - d.y() * barbSin),
                                     float(d.x() * barbSin + d.y() * barbCos));
    path.lineTo(b + barbLength * u);
    path.moveTo(b);
    const QPointF w = NormalisedBarb(float(d.x() * barbCos + d.y() * barbSin),
                                     float(-d.x() * barbSin + d.y() * barbCos));
    path.lineTo(b + barbLength * w);
    return path;
}

QPainterPath AnnotationShapePath(int type, const QPointF& p0, const QPointF& p1, bool arrowTipToBase)
{
    const QRectF rect(p0, QSizeF(p1.x() - p0.x(), p1.y() - p0.y()));
    QPainterPath path;
    switch (AnnotationStrokeType(type)) {
    case AnnotationStrokeType::Line:
        // Qt drops a line to the current point: a zero-length line stays a dot.
        path.moveTo(p0);
        path.lineTo(p1 == p0 ? p0 + QPointF(0.000001, 0) : p1);
        break;
    case AnnotationStrokeType::Arrow:
        path = arrowTipToBase ? AnnotationArrowPath(p1, p0) : AnnotationArrowPath(p0, p1);
        break;
    case AnnotationStrokeType::Ellipse:
    case AnnotationStrokeType::Rectangle:
        // Qt adds nothing for a null rectangle; the shape then stays a dot
        // (drawn with the round cap), like a one-sample stroke.
        if (rect.isNull()) {
            path.moveTo(p0);
            path.lineTo(p0 + QPointF(0.000001, 0));
        } else if (AnnotationStrokeType(type) == AnnotationStrokeType::Ellipse) {
            path.addEllipse(rect);
        } else {
            path.addRect(rect);
        }
        break;
    default:
        break;
    }
    return path;
}

void RebuildAnnotationShapePath(AnnotationStroke& stroke, bool arrowTipToBase)
{
    const auto type = AnnotationStrokeType(stroke.type);
    const bool shape = type == AnnotationStrokeType::Line || type == AnnotationStrokeType::Arrow
                       || type == AnnotationStrokeType::Ellipse || type == AnnotationStrokeType::Rectangle;
    if (!shape || stroke.points.size() < 2)
        return;
    stroke.path = AnnotationShapePath(stroke.type, stroke.points[0], stroke.points[1], arrowTipToBase);
}
