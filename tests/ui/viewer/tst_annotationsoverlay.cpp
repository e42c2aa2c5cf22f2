// The annotations overlay's layers: ghosts by annotation and by frame, the
// held record, rotation and flips, the eraser inside its layer, the fill, and
// the degenerate sizes, no layer image without strokes.

#include "AnnotationFixture.h"

#include <QSignalSpy>

using fixture::AnnotationScene;
using fixture::Line;

namespace {

// A short thick mark at x (stroke units) on the centre line.
AnnotationStroke Mark(qreal x, QColor color = Qt::white)
{
    return Line(QPointF(x, 0), QPointF(x + 0.01, 0), 20.0f, color);
}

// Overlay pixel of a stroke-unit point on a 400-wide display centred in the overlay.
QPoint At(const AnnotationScene& scene, qreal x, qreal y = 0)
{
    return QPoint(int(scene.overlay.width() / 2 + x * 400), int(scene.overlay.height() / 2 + y * 400));
}

bool Painted(const QImage& image, QPoint p)
{
    return image.pixelColor(p).alpha() > 200;
}

} // namespace

class TestAnnotationsOverlay : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        settings::annotationBackgroundColor = QColor(0, 0, 0, 0);
        settings::ghostedFramesPrevTintColor = QColor(255, 0, 0);
        settings::ghostedFramesNextTintColor = QColor(0, 255, 0);
    }

    // Three previous records and two next ones, P = 5, N = 1: the previous
    // ghosts fade with their rank (0.4, 0.35, 0.3 nearest first), only the
    // nearest next record is drawn, at 0.4, each tinted halfway.
    void ghostsByAnnotation()
    {
        AnnotationScene scene;
        QVERIFY(scene.ShowSoftware(400, 200));
        settings::byAnnotationGhosting = true;
        settings::numGhostedFramesPrev = 5;
        settings::numGhostedFramesNext = 1;
        const QList<QPair<int, qreal>> marks = {{2, -0.4}, {4, -0.3}, {6, -0.2}, {12, 0.2}, {14, 0.3}};
        for (const auto& [frame, x] : marks)
            scene.Record(frame, {Mark(x)});
        scene.GoTo(10);
        scene.overlay.SetGhostingEnabled(true);

        const QImage ghosts = scene.overlay.GetGhostImage();
        QVERIFY(!ghosts.isNull());
        const QList<QPair<qreal, int>> expected = {{-0.2, 102}, {-0.3, 89}, {-0.4, 76}, {0.2, 102}, {0.3, 0}};
        for (const auto& [x, alpha] : expected) {
            const QColor c = ghosts.pixelColor(At(scene, x + 0.005));
            QVERIFY2(std::abs(c.alpha() - alpha) <= 2, qPrintable(QStringLiteral("x %1 alpha %2").arg(x).arg(c.alpha())));
        }
        QCOMPARE(ghosts.pixelColor(At(scene, -0.195)).red(), 255); // previous: white halfway to red
        QVERIFY(std::abs(ghosts.pixelColor(At(scene, -0.195)).green() - 127) <= 1);
        QCOMPARE(ghosts.pixelColor(At(scene, 0.205)).green(), 255); // next: halfway to green
        QVERIFY(std::abs(ghosts.pixelColor(At(scene, 0.205)).red() - 127) <= 1);

        // The composite shows them too; ghosting off hides them.
        QVERIFY(scene.Composite().pixelColor(At(scene, -0.195)).alpha() > 90);
        scene.overlay.SetGhostingEnabled(false);
        QCOMPARE(scene.Composite().pixelColor(At(scene, -0.195)).alpha(), 0);
    }

    // By frame with P = 5: a record 6 frames back is skipped even as the only
    // one; one 3 frames back is drawn.
    void ghostsByFrame()
    {
        AnnotationScene scene;
        QVERIFY(scene.ShowSoftware(400, 200));
        settings::byAnnotationGhosting = false;
        settings::numGhostedFramesPrev = 5;
        settings::numGhostedFramesNext = 5;
        scene.Record(4, {Mark(-0.3)});
        scene.GoTo(10);
        scene.overlay.SetGhostingEnabled(true);
        QCOMPARE(scene.overlay.GetGhostImage().pixelColor(At(scene, -0.295)).alpha(), 0);

        scene.Record(7, {Mark(-0.1)});
        scene.overlay.RenderGhosts();
        const QImage ghosts = scene.overlay.GetGhostImage();
        QVERIFY(std::abs(ghosts.pixelColor(At(scene, -0.095)).alpha() - 102) <= 2);
        QCOMPARE(ghosts.pixelColor(At(scene, -0.295)).alpha(), 0);
    }

    // The held record is the nearest earlier one in the timeline's shown
    // range: a record outside it (frame -1) is passed over.
    void holdWalkPastOutsideRecord()
    {
        AnnotationScene scene;
        QVERIFY(scene.ShowSoftware(400, 200));
        scene.Record(2, {Mark(-0.3)});
        scene.Record(5, {Mark(0.0)});
        scene.Record(8, {Mark(0.3)});
        scene.FrameRecord(5)->timelineFrame = -1;
        scene.GoTo(7);
        QVERIFY(!scene.overlay.GetForegroundAnnotation());
        scene.overlay.SetHoldFramesEnabled(true);
        QVERIFY(scene.timeline->IsHoldAnnotationsEnabled());

        QImage composite = scene.Composite();
        QVERIFY(Painted(composite, At(scene, -0.295)));
        QVERIFY(!Painted(composite, At(scene, 0.005)));
        QVERIFY(!Painted(composite, At(scene, 0.305)));

        // Before every record nothing is held; a frame with its own record
        // shows that record instead.
        scene.GoTo(1);
        QVERIFY(!Painted(scene.Composite(), At(scene, -0.295)));
        scene.GoTo(8);
        composite = scene.Composite();
        QVERIFY(Painted(composite, At(scene, 0.305)));
        QVERIFY(!Painted(composite, At(scene, -0.295)));
    }

    // Rotation 90 of a 16:9 display scales the layers by 0.5625 about the
    // centre; flips mirror them about it.
    void rotationAndFlips()
    {
        AnnotationScene scene;
        QVERIFY(scene.ShowSoftware(640, 360));
        scene.Record(0, {Line(QPointF(0, 0), QPointF(0.25, 0), 10.0f)});
        scene.GoTo(0);
        const QPointF centre(320, 180);
        QImage image = scene.Composite();
        QVERIFY(Painted(image, QPoint(320 + 150, 180)));

        scene.overlay.SetRotation(90);
        QCOMPARE(scene.overlay.GetImageTransform().map(centre + QPointF(100, 0)), centre + QPointF(0, 56.25));
        QCOMPARE(scene.overlay.GetInputTransform().map(centre + QPointF(0, 56.25)), centre + QPointF(100, 0));
        image = scene.Composite();
        QVERIFY(Painted(image, QPoint(320, 180 + 85)));
        QVERIFY(!Painted(image, QPoint(320, 180 + 95)));
        QVERIFY(!Painted(image, QPoint(320 + 60, 180)));

        scene.overlay.SetRotation(0);
        scene.overlay.SetHorizontalFlipEnabled(true);
        image = scene.Composite();
        QVERIFY(Painted(image, QPoint(320 - 150, 180)));
        QVERIFY(!Painted(image, QPoint(320 + 150, 180)));

        scene.overlay.SetHorizontalFlipEnabled(false);
        scene.FrameRecord(0)->strokes = {Line(QPointF(0, 0), QPointF(0, 0.2), 10.0f)};
        scene.overlay.SetVerticalFlipEnabled(true);
        image = scene.Composite();
        QVERIFY(Painted(image, QPoint(320, 180 - 70)));
        QVERIFY(!Painted(image, QPoint(320, 180 + 70)));
    }

    // An eraser clears the strokes before it in its own layer only: the
    // background record's stroke and the fill show through the hole.
    void eraserStaysInItsLayer()
    {
        AnnotationScene scene;
        QVERIFY(scene.ShowSoftware(400, 200));
        settings::annotationBackgroundColor = QColor(0, 0, 255, 255);
        scene.timeline->GetBackgroundAnnotation()->strokes = {Line(QPointF(-0.3, 0), QPointF(0.0, 0), 10.0f, Qt::red)};
        scene.overlay.SetBackgroundAnnotation(scene.timeline->GetBackgroundAnnotation());
        AnnotationStroke eraser = Line(QPointF(-0.2, 0), QPointF(0.2, 0), 30.0f, QColor(0, 0, 0, 255), 2);
        scene.Record(0, {Line(QPointF(-0.3, 0), QPointF(0.3, 0), 10.0f, Qt::white), eraser});
        scene.GoTo(0);

        QCOMPARE(scene.overlay.GetForegroundImage().pixelColor(At(scene, -0.1)).alpha(), 0);
        const QImage image = scene.Composite();
        QCOMPARE(image.pixelColor(At(scene, -0.1)), QColor(Qt::red));   // background stroke through the hole
        QCOMPARE(image.pixelColor(At(scene, 0.1)), QColor(0, 0, 255));  // the fill through the hole
        QCOMPARE(image.pixelColor(At(scene, 0.25)), QColor(Qt::white)); // before the eraser
        QCOMPARE(image.pixelColor(At(scene, -0.25)), QColor(Qt::white));
    }

    // A layer without strokes (no record, a bookmark without a drawing, an
    // empty background) keeps no image: at the viewer's size it is
    // megabytes. A record with strokes has one; going back drops it. The
    // first stroke on an empty layer shows while it is drawn, then stays.
    void layerImagesOnlyWithStrokes()
    {
        AnnotationScene scene;
        QVERIFY(scene.ShowSoftware(400, 200));
        scene.GoTo(0);
        QVERIFY(scene.overlay.GetForegroundImage().isNull());
        QVERIFY(scene.overlay.GetBackgroundImage().isNull());
        scene.Record(3, {Mark(0.1)});
        scene.Record(5);
        scene.GoTo(3);
        QVERIFY(Painted(scene.overlay.GetForegroundImage(), At(scene, 0.1)));
        QVERIFY(Painted(scene.Composite(), At(scene, 0.1)));
        scene.GoTo(5);
        QVERIFY(scene.overlay.GetForegroundImage().isNull());
        QVERIFY(!Painted(scene.Composite(), At(scene, 0.1)));

        scene.overlay.SetActiveTool(AnnotationToolType::Pencil);
        annotationtool::currentSize = 20.0f;
        annotationtool::currentOpacity = 1.0f;
        settings::annotationToolColor = QColor(Qt::white);
        for (const AnnotationLayer layer : {AnnotationLayer::Foreground, AnnotationLayer::Background}) {
            const QPoint at = At(scene, layer == AnnotationLayer::Foreground ? -0.2 : 0.2);
            scene.overlay.SetActiveLayer(layer);
            scene.overlay.BeginStroke(at);
            QVERIFY(scene.overlay.IsDrawing());
            QVERIFY(Painted(scene.Composite(), at)); // while drawn
            scene.overlay.EndStroke();
            QVERIFY(Painted(scene.Composite(), at));
        }
        QVERIFY(!scene.overlay.GetForegroundImage().isNull());
        QVERIFY(!scene.overlay.GetBackgroundImage().isNull());
        scene.overlay.SetActiveLayer(AnnotationLayer::Foreground);
    }

    // The fill covers the displayed image only; the toggle remembers the
    // last opacity and offers the fill rows' values.
    void fillAndToggle()
    {
        AnnotationScene scene;
        QVERIFY(scene.ShowSoftware(400, 200));
        scene.overlay.OnViewportImageDisplaySizeChanged(200, 100, 0);
        QSignalSpy opacity(&scene.overlay, &AnnotationsOverlay::BackgroundOpacityChanged);
        scene.overlay.SetBackgroundFillColor(QColor(10, 20, 30, 255));
        QCOMPARE(settings::annotationBackgroundColor.alpha(), 0);
        QCOMPARE(scene.Composite().pixelColor(200, 100).alpha(), 0);

        settings::lastFillOpacity = 127;
        scene.overlay.ToggleBackgroundOpacity();
        QCOMPARE(opacity.takeFirst().at(0).toInt(), 127);
        const QImage image = scene.Composite();
        QCOMPARE(image.pixelColor(200, 100).alpha(), 127);
        QCOMPARE(image.pixelColor(105, 55).alpha(), 127);
        QCOMPARE(image.pixelColor(95, 45).alpha(), 0);

        scene.overlay.ToggleBackgroundOpacity();
        QCOMPARE(opacity.takeFirst().at(0).toInt(), 0);
        QCOMPARE(settings::lastFillOpacity, 127);
        settings::lastFillOpacity = 200;
        scene.overlay.ToggleBackgroundOpacity();
        QCOMPARE(opacity.takeFirst().at(0).toInt(), 255);
        QCOMPARE(settings::annotationBackgroundColor, QColor(10, 20, 30, 255));
    }

    // No size yet, a zero display size, a text stroke without points: no
    // layer images or nothing drawn, identity transforms, no crash.
    void degenerateSizes()
    {
        AnnotationScene scene;
        settings::hardwareRenderingEnabled = true;
        scene.overlay.SetAnnotationsVisible(true);
        scene.Record(0, {Mark(0)});
        scene.GoTo(0);
        QVERIFY(scene.overlay.GetForegroundImage().isNull());

        scene.overlay.SetImageGeometry(400, 200, 0);
        scene.overlay.SetRotation(90);
        scene.overlay.SetZoom(2.0f);
        scene.overlay.SetPan(QPoint(10, 10));
        QVERIFY(scene.overlay.GetImageTransform().isIdentity());
        QVERIFY(scene.overlay.GetInputTransform().isIdentity());
        AnnotationStroke text;
        text.type = 3;
        text.text = QStringLiteral("x");
        scene.FrameRecord(0)->strokes.append(text);
        scene.overlay.OnViewportImageDisplaySizeChanged(400, 200, 0);
        const QImage image = scene.overlay.GetForegroundImage();
        QVERIFY(!image.isNull());
        QVERIFY(!scene.overlay.GetImageTransform().isIdentity());
    }

    // OpenGL mode: the pan moves the strokes with the picture; the wipe mask
    // limits where strokes are accepted and drawn.
    void openGlPanAndWipe()
    {
        AnnotationScene scene;
        scene.UseOpenGl(400, 200);
        scene.Record(0, {Mark(0)});
        scene.GoTo(0);
        scene.overlay.SetPan(QPoint(30, -20));
        QCOMPARE(scene.overlay.GetStrokeTransform().map(QPointF(0, 0)), QPointF(230, 80));
        scene.overlay.SetHorizontalFlipEnabled(true);
        QCOMPARE(scene.overlay.GetStrokeTransform().map(QPointF(0, 0)), QPointF(170, 80));
        scene.overlay.SetHorizontalFlipEnabled(false);
        scene.overlay.SetPan(QPoint(0, 0));

        QVERIFY(scene.overlay.AcceptsPoint(QPoint(300, 100)));
        QVERIFY(!scene.overlay.AcceptsPoint(QPoint(450, 100)));
        scene.overlay.SetWipeMask(QPolygonF({QPointF(0, 0), QPointF(200, 0), QPointF(200, 200), QPointF(0, 200),
                                             QPointF(0, 0)}));
        QVERIFY(scene.overlay.AcceptsPoint(QPoint(100, 100)));
        QVERIFY(!scene.overlay.AcceptsPoint(QPoint(300, 100)));
        const QImage image = scene.Composite();
        QVERIFY(image.pixelColor(198, 100).alpha() > 200);
        QCOMPARE(image.pixelColor(203, 100).alpha(), 0);
        scene.overlay.SetWipeMask(QPolygonF({QPointF(0, 0), QPointF(1, 1), QPointF(2, 2)})); // too few: off
        QVERIFY(scene.overlay.AcceptsPoint(QPoint(300, 100)));
        scene.overlay.SetAnnotationsVisible(false);
        QVERIFY(!scene.overlay.AcceptsPoint(QPoint(100, 100)));
    }

    void activeLayerSignals()
    {
        AnnotationScene scene;
        QSignalSpy changed(&scene.overlay, &AnnotationsOverlay::ActiveLayerChanged);
        scene.overlay.SetActiveLayer(AnnotationLayer::Foreground);
        QCOMPARE(changed.count(), 0);
        scene.overlay.SetActiveLayer(AnnotationLayer::Background);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(scene.overlay.GetActiveRecord(), scene.timeline->GetBackgroundAnnotation());
    }
};

QTEST_MAIN(TestAnnotationsOverlay)
#include "tst_annotationsoverlay.moc"
