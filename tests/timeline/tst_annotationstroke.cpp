// The annotation stroke record: defaults, value semantics, the tool-to-type
// table and the shape and arrow paths.

#include "timeline/AnnotationStroke.h"

#include <QtTest>

#include <cmath>

namespace {

// Flattens a path to its element positions. Moves and lines look alike here, and a curve would add
// its control points too.
QList<QPointF> Points(const QPainterPath& path)
{
    QList<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i)
        points << QPointF(path.elementAt(i));
    return points;
}

// Compares each axis with an absolute tolerance, for coordinates that carry rounding from curves
// or trigonometry.
bool Near(const QPointF& a, const QPointF& b, double eps = 1e-6)
{
    return std::fabs(a.x() - b.x()) <= eps && std::fabs(a.y() - b.y()) <= eps;
}

} // namespace

class TestAnnotationStroke : public QObject
{
    Q_OBJECT

private slots:
    void defaultsAndCopies()
    {
        const AnnotationStroke stroke;
        QVERIFY(stroke.points.isEmpty());
        QVERIFY(stroke.path.isEmpty());
        QCOMPARE(stroke.size, 1.0f);
        QCOMPARE(stroke.color, QColor(255, 255, 255, 255));
        QCOMPARE(stroke.color.spec(), QColor::Rgb);
        QCOMPARE(stroke.type, 0);

        QList<AnnotationStroke> list(2);
        list[0].path.moveTo(0, 0);
        list[0].path.lineTo(1, 1);
        list[0].text = QStringLiteral("a");
        // Both the list and the paths in it share data until written to. Extending the copy to
        // three elements must leave the original with its two, the move and the line.
        QList<AnnotationStroke> copy = list;
        copy[0].path.lineTo(2, 2);
        copy[0].text = QStringLiteral("b");
        QCOMPARE(list[0].path.elementCount(), 2);
        QCOMPARE(list[0].text, QStringLiteral("a"));
    }

    // Shift matters only for the pencil, which then gives type 4. That type being taken, tools 4
    // to 6 map one higher, to types 5 to 7.
    void typeFromTool_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<int>("type");
        QTest::newRow("pencil") << 0 << false << 0;
        QTest::newRow("pencil+shift") << 0 << true << 4;
        QTest::newRow("laser") << 1 << false << 1;
        QTest::newRow("laser+shift") << 1 << true << 1;
        QTest::newRow("eraser") << 2 << false << 2;
        QTest::newRow("text") << 3 << false << 3;
        QTest::newRow("arrow") << 4 << false << 5;
        QTest::newRow("ellipse") << 5 << true << 6;
        QTest::newRow("rectangle") << 6 << false << 7;
        // Out-of-range tools fall back to type 0 before shift counts: 99 with shift gives 0, not
        // the 4 of a shifted pencil.
        QTest::newRow("above range") << 7 << false << 0;
        QTest::newRow("far above") << 99 << true << 0;
        QTest::newRow("negative") << -1 << false << 0;
    }

    void typeFromTool()
    {
        QFETCH(int, tool);
        QFETCH(bool, shift);
        QFETCH(int, type);
        QCOMPARE(AnnotationStrokeTypeForTool(tool, shift), type);
    }

    void shapes()
    {
        const QPointF p0(0.1, 0.2), p1(-0.1, -0.05);
        // The drag runs up and to the left, so the size is negative (-0.2 by -0.25). Normalized,
        // the rectangle spans x -0.1 to 0.1 and y -0.05 to 0.2, which is what the shape's bounds
        // must give whatever the drag direction.
        const QRectF rect(p0, QSizeF(p1.x() - p0.x(), p1.y() - p0.y()));
        QCOMPARE(Points(AnnotationShapePath(4, p0, p1, false)), (QList<QPointF>{p0, p1}));
        QCOMPARE(AnnotationShapePath(7, p0, p1, false).boundingRect(), rect.normalized());
        QVERIFY(Near(AnnotationShapePath(6, p0, p1, false).boundingRect().topLeft(), rect.normalized().topLeft()));
        // Types 0 and 3 have no shape derived from two points, so they yield an empty path.
        QVERIFY(AnnotationShapePath(0, p0, p1, false).isEmpty());
        QVERIFY(AnnotationShapePath(3, p0, p1, false).isEmpty());

        // Dragged back onto the press point: still a path.
        for (int type : {4, 6, 7})
            QVERIFY2(!AnnotationShapePath(type, p0, p0, false).isEmpty(), qPrintable(QString::number(type)));

        // Rebuilding takes the end points from the stroke's own list and stores the result in its
        // path. A text stroke stays without a path even though it has two points.
        AnnotationStroke text;
        text.type = 3;
        text.points = {p0, p1};
        RebuildAnnotationShapePath(text, false);
        QVERIFY(text.path.isEmpty());
        AnnotationStroke rectangle;
        rectangle.type = 7;
        rectangle.points = {p0, p1};
        RebuildAnnotationShapePath(rectangle, false);
        QCOMPARE(rectangle.path.boundingRect(), rect.normalized());
    }

    void arrows()
    {
        // Shaft A -> B, then a barb, a move back to B and the other barb.
        const QPointF a(0, 0), b(0.5, 0);
        // Five elements: 0 is the move to A, 1 the line to B, 2 the first barb's tip, 3 the move
        // back to B and 4 the second tip.
        const QList<QPointF> points = Points(AnnotationArrowPath(a, b));
        QCOMPARE(points.size(), 5);
        QCOMPARE(points[0], a);
        QCOMPARE(points[1], b);
        QCOMPARE(points[3], b);
        for (int i : {2, 4}) {
            const QPointF barb = points[i] - b;
            // The barb length is fixed, not a share of the shaft: it is 0.022 here with a shaft of
            // 0.5 and again below with a shaft of 1.
            QVERIFY(std::fabs(std::hypot(barb.x(), barb.y()) - 0.022) < 1e-6);
            // 36 degrees off the shaft, pointing back towards A.
            QVERIFY(std::fabs(std::atan2(std::fabs(barb.y()), -barb.x()) * 180 / M_PI - 36) < 0.01);
        }
        // Opposite signs put the barbs on either side of the shaft, without saying which one comes
        // first.
        QVERIFY(points[2].y() * points[4].y() < 0);

        // The setting puts the head at the press point.
        const QList<QPointF> reversed = Points(AnnotationShapePath(5, a, b, true));
        // With the flag set the shaft is drawn from b to a, so the head's elements follow a;
        // without it the path equals the plain arrow.
        QCOMPARE(reversed[0], b);
        QCOMPARE(reversed[1], a);
        QCOMPARE(Points(AnnotationShapePath(5, a, b, false)), points);

        // Coincident ends: both barbs collapse onto B.
        const QList<QPointF> collapsed = Points(AnnotationArrowPath(b, b));
        for (const QPointF& p : collapsed)
            QCOMPARE(p, b);

        // One image width apart: the rotated vector already has length 1
        // (within 1e-5) and is used as it is.
        const QList<QPointF> unit = Points(AnnotationArrowPath(QPointF(1, 0), QPointF(0, 0)));
        // Cosine and sine of 36 degrees. Six digits are enough, since their error is scaled by
        // 0.022 and stays far below the tolerance of Near.
        const float c = 0.809017f, s = 0.587785f;
        // From B back to A is (1, 0), so the first tip is that vector turned towards positive y,
        // about (0.0178, 0.0129), and the second is its mirror image. This fixes the order of the
        // barbs.
        QVERIFY(Near(unit[2], QPointF(0.022 * float(c), 0.022 * float(s))));
        QVERIFY(Near(unit[4], QPointF(0.022 * float(c), 0.022 * float(-s))));
    }
};

// Paths and colours work without a GUI application, so this test needs no display.
QTEST_GUILESS_MAIN(TestAnnotationStroke)
#include "tst_annotationstroke.moc"
