// Strokes driven as the viewer drives them: a press, polled or tablet
// samples, the release; shapes, text and the laser pointer.

#include "AnnotationFixture.h"

#include "ui/viewer/InputThreadManager.h"
#include "ui/viewer/TextToolPopup.h"

#include <QPlainTextEdit>
#include <QSignalSpy>

using fixture::AnnotationScene;

namespace {

QPointF LastPoint(const QPainterPath& path)
{
    return QPointF(path.elementAt(path.elementCount() - 1));
}

bool Near(const QPointF& a, const QPointF& b, double eps = 1e-5)
{
    return std::fabs(a.x() - b.x()) <= eps && std::fabs(a.y() - b.y()) <= eps;
}

// A 1000 x 500 OpenGL-mode overlay (hidden, asking for repaints by signal)
// on frame 0 of the timeline, which has no record yet. Overlay pixel
// (500 + 1000 x, 250 + 1000 y) is stroke point (x, y).
struct InputScene : AnnotationScene
{
    InputScene()
    {
        UseOpenGl(1000, 500);
        GoTo(0);
    }
};

} // namespace

class TestAnnotationInput : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        annotationtool::currentSize = 10.0f;
        annotationtool::currentOpacity = 1.0f;
        settings::annotationToolColor = QColor(Qt::white);
        settings::annotationMouseSmoothing = true;
        settings::annotationMouseSmoothingFactor = 25;
        settings::annotationTabletSmoothing = true;
        settings::annotationTabletSmoothingFactor = 10;
        settings::annotationIdleCatchup = false;
        settings::annotationIdleCatchupDuration = 100;
    }

    // A click draws a round dot on a record made for the frame, committed as
    // one undo step.
    void clickMakesDot()
    {
        InputScene scene;
        scene.overlay.SetActiveTool(AnnotationToolType::Pencil);
        scene.overlay.BeginStroke(QPoint(600, 250));
        scene.overlay.EndStroke();
        FrameBookmark* record = scene.FrameRecord(0);
        QVERIFY(record);
        QCOMPARE(record->strokes.size(), 1);
        const AnnotationStroke& dot = record->strokes[0];
        QCOMPARE(dot.type, 0);
        QCOMPARE(dot.path.elementCount(), 2);
        QVERIFY(Near(QPointF(dot.path.elementAt(0)), QPointF(0.1, 0)));
        QCOMPARE(record->undoStack.count(), 1);
        QVERIFY(!scene.overlay.IsDrawing());
        const QImage layer = scene.overlay.GetForegroundImage();
        QVERIFY(layer.pixelColor(600, 250).alpha() > 200);
        QVERIFY(layer.pixelColor(602, 252).alpha() > 200); // pen width 10 px, round
        QCOMPARE(layer.pixelColor(608, 250).alpha(), 0);
    }

    // Once a sample was taken, the same position again is dropped: no path
    // growth, no repaint.
    void repeatedSampleDropped()
    {
        InputScene scene;
        scene.overlay.BeginStroke(QPoint(500, 250));
        scene.overlay.ContinueStroke(QPoint(560, 250), false, false);
        const int elements = scene.overlay.GetCurrentStroke()->path.elementCount();
        QSignalSpy repaint(&scene.overlay, &AnnotationsOverlay::UpdateRequested);
        scene.overlay.ContinueStroke(QPoint(560, 250), false, false);
        QCOMPARE(scene.overlay.GetCurrentStroke()->path.elementCount(), elements);
        QCOMPARE(repaint.count(), 0);
        scene.overlay.ContinueStroke(QPoint(570, 250), false, false);
        QVERIFY(scene.overlay.GetCurrentStroke()->path.elementCount() > elements);
        QCOMPARE(repaint.count(), 1);
    }

    // Smoothing: a sample half the smoothing distance from the last point
    // moves the path about halfway; a far one reaches the pointer.
    void smoothingMovesHalfway()
    {
        settings::annotationMouseSmoothingFactor = 24; // distance 0.024 on a 1000 px layer
        InputScene scene;
        scene.overlay.BeginStroke(QPoint(500, 250));
        scene.overlay.ContinueStroke(QPoint(512, 250), false, false); // 0.012 away
        QVERIFY(Near(LastPoint(scene.overlay.GetCurrentStroke()->path), QPointF(0.006, 0), 1e-4));

        scene.overlay.ContinueStroke(QPoint(600, 250), false, false); // far: t = 1
        // A quadratic segment ends at the midpoint of the last two points.
        QVERIFY(Near(LastPoint(scene.overlay.GetCurrentStroke()->path), QPointF((0.006 + 0.1) / 2, 0), 1e-4));

        // Tablet samples use their own factor: 10 px on a 1000 px layer.
        InputScene tablet;
        tablet.overlay.BeginStroke(QPoint(500, 250));
        tablet.overlay.ContinueStroke(QPoint(505, 250), false, true);
        QVERIFY(Near(LastPoint(tablet.overlay.GetCurrentStroke()->path), QPointF(0.0025, 0), 1e-4));
    }

    // The release completes the path to the release point; without smoothing
    // nothing is added.
    void releaseCatchUp()
    {
        for (bool smoothing : {true, false}) {
            settings::annotationMouseSmoothing = smoothing;
            InputScene scene;
            scene.overlay.BeginStroke(QPoint(500, 250));
            scene.overlay.ContinueStroke(QPoint(600, 250), false, false);
            scene.overlay.ContinueStroke(QPoint(700, 260), false, false);
            const int elements = scene.overlay.GetCurrentStroke()->path.elementCount();
            scene.overlay.EndStroke();
            const QPainterPath& path = scene.FrameRecord(0)->strokes[0].path;
            if (smoothing) {
                QVERIFY(path.elementCount() > elements);
                QVERIFY(Near(LastPoint(path), QPointF(0.2, 0.01)));
            } else {
                QCOMPARE(path.elementCount(), elements);
                QVERIFY(!Near(LastPoint(path), QPointF(0.2, 0.01)));
            }
        }
    }

    // A resting pointer: the idle catch-up completes the path to it.
    void idleCatchUp()
    {
        settings::annotationIdleCatchup = true;
        settings::annotationIdleCatchupDuration = 50;
        InputScene scene;
        scene.overlay.BeginStroke(QPoint(500, 250));
        scene.overlay.ContinueStroke(QPoint(600, 250), false, false);
        scene.overlay.ContinueStroke(QPoint(700, 260), false, false);
        QTRY_VERIFY_WITH_TIMEOUT(Near(LastPoint(scene.overlay.GetCurrentStroke()->path), QPointF(0.2, 0.01)), 2000);
        scene.overlay.EndStroke();
        QCOMPARE(scene.FrameRecord(0)->undoStack.count(), 1);
    }

    // Samples polled from the cursor on the input thread, mapped into the
    // viewer, reach the stroke; the release stops the thread first.
    void polledSamples()
    {
        settings::annotationIdleCatchup = true;
        settings::annotationIdleCatchupDuration = 50;
        InputScene scene;
        QWidget viewer;
        viewer.resize(1000, 500);
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        InputThreadManager polling;
        connect(&polling, &InputThreadManager::MousePositionChanged, &scene.overlay,
                [&scene](QPoint p) { scene.overlay.ContinueStroke(p, false, false); });

        QCursor::setPos(viewer.mapToGlobal(QPoint(500, 250)));
        scene.overlay.BeginStroke(QPoint(500, 250));
        polling.Start(&viewer);
        QCursor::setPos(viewer.mapToGlobal(QPoint(700, 300)));
        QTRY_VERIFY_WITH_TIMEOUT(Near(LastPoint(scene.overlay.GetCurrentStroke()->path), QPointF(0.2, 0.05)), 5000);
        polling.Stop();
        scene.overlay.EndStroke();
        QCOMPARE(scene.FrameRecord(0)->strokes.size(), 1);
        QVERIFY(Near(LastPoint(scene.FrameRecord(0)->strokes[0].path), QPointF(0.2, 0.05)));
    }

    // Shapes follow the drag; Shift makes an ellipse a circle of the smaller
    // extent, here up and to the left of the press point; Shift at a pencil
    // press draws a straight line.
    void shapesAndShift()
    {
        QWidget keyboard; // a window to hold the Shift key down in
        keyboard.show();
        QVERIFY(QTest::qWaitForWindowExposed(&keyboard));
        InputScene scene;

        scene.overlay.SetActiveTool(AnnotationToolType::Rectangle);
        scene.overlay.BeginStroke(QPoint(500, 250));
        scene.overlay.ContinueStroke(QPoint(560, 280), false, false);
        QCOMPARE(scene.overlay.GetCurrentStroke()->path.boundingRect(), QRectF(0, 0, 0.06, 0.03));
        scene.overlay.ContinueStroke(QPoint(500, 250), false, false); // back onto the press point
        QVERIFY(!scene.overlay.GetCurrentStroke()->path.isEmpty());
        scene.overlay.EndStroke();

        QTest::keyPress(keyboard.windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
        QVERIFY(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
        scene.overlay.SetActiveTool(AnnotationToolType::Ellipse);
        scene.overlay.BeginStroke(QPoint(500, 250));
        scene.overlay.ContinueStroke(QPoint(440, 230), false, false);
        const AnnotationStroke* circle = scene.overlay.GetCurrentStroke();
        QCOMPARE(circle->type, 6);
        QVERIFY(Near(circle->points[1], QPointF(-0.02, -0.02)));
        const QRectF box = circle->path.boundingRect();
        QVERIFY(Near(box.topLeft(), QPointF(-0.02, -0.02)) && Near(box.bottomRight(), QPointF(0, 0)));
        scene.overlay.EndStroke();

        scene.overlay.SetActiveTool(AnnotationToolType::Pencil);
        scene.overlay.BeginStroke(QPoint(500, 250));
        QCOMPARE(scene.overlay.GetCurrentStroke()->type, 4);
        scene.overlay.ContinueStroke(QPoint(600, 300), false, false);
        QCOMPARE(scene.overlay.GetCurrentStroke()->path.elementCount(), 2);
        scene.overlay.EndStroke();
        QTest::keyRelease(keyboard.windowHandle(), Qt::Key_Shift, Qt::NoModifier);

        QCOMPARE(scene.FrameRecord(0)->strokes.size(), 3);
        QCOMPARE(scene.FrameRecord(0)->undoStack.count(), 3);
    }

    // The laser trace is never stored nor undoable, and fades away.
    void laserStoresNothing()
    {
        InputScene scene;
        QSignalSpy insert(&scene.overlay, &AnnotationsOverlay::InsertFrameBookmarkRequested);
        scene.overlay.SetActiveTool(AnnotationToolType::LaserPointer);
        scene.overlay.BeginStroke(QPoint(500, 250));
        scene.overlay.ContinueStroke(QPoint(600, 250), false, false);
        scene.overlay.EndStroke();
        QCOMPARE(insert.count(), 0);
        QVERIFY(!scene.FrameRecord(0));
        QCOMPARE(scene.timeline->GetBackgroundAnnotation()->strokes.size(), 0);
        QVERIFY(scene.overlay.GetCurrentStroke());
        QCOMPARE(scene.overlay.GetCurrentStroke()->type, 1);
        QVERIFY(scene.Composite().pixelColor(550, 250).alpha() > 200);

        // A new press with the same size and colour continues the trace.
        scene.overlay.BeginStroke(QPoint(500, 300));
        QCOMPARE(scene.overlay.GetCurrentStroke()->path.elementCount(), 4); // dot, line, move
        scene.overlay.EndStroke();
        QTRY_VERIFY_WITH_TIMEOUT(!scene.overlay.GetCurrentStroke(), 3000);
        QVERIFY(!scene.FrameRecord(0));
    }

    // Text: each edit shows in the stroke; Escape closes the pop-up once and
    // commits the stroke, also an empty one.
    void textPopUp()
    {
        for (const QString& typed : {QStringLiteral("Hi"), QString()}) {
            InputScene scene;
            TextToolPopup popup;
            connect(&popup, &TextToolPopup::TextChanged, &scene.overlay, &AnnotationsOverlay::SetActiveText);
            connect(&popup, &TextToolPopup::PopupClosed, &scene.overlay, &AnnotationsOverlay::EndStroke);
            QSignalSpy closed(&popup, &TextToolPopup::PopupClosed);
            scene.overlay.SetActiveTool(AnnotationToolType::Text);
            popup.show();
            scene.overlay.BeginStroke(QPoint(550, 250));
            QVERIFY(QTest::qWaitForWindowExposed(&popup));
            if (!typed.isEmpty())
                QTest::keyClicks(popup.GetTextEdit(), typed);
            QCOMPARE(scene.overlay.GetCurrentStroke()->text, typed);
            QTest::keyClick(popup.GetTextEdit(), Qt::Key_Escape);
            QVERIFY(!popup.isVisible());
            QCOMPARE(closed.count(), 1);
            FrameBookmark* record = scene.FrameRecord(0);
            QCOMPARE(record->strokes.size(), 1);
            QCOMPARE(record->strokes[0].type, 3);
            QCOMPARE(record->strokes[0].text, typed);
            QVERIFY(Near(record->strokes[0].points[0], QPointF(0.05, 0)));
            QCOMPARE(record->undoStack.count(), 1);
            QVERIFY(!scene.overlay.IsDrawing());
        }
    }
};

QTEST_MAIN(TestAnnotationInput)
#include "tst_annotationinput.moc"
