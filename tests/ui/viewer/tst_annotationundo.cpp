// Annotation undo on each record's own stack, clear, cut, copy and paste,
// edits while a stroke is held, and the clean state reaching the project.

#include "AnnotationFixture.h"

#include <QSignalSpy>

using fixture::AnnotationScene;
using fixture::Line;

namespace {

AnnotationStroke Numbered(int n)
{
    return Line(QPointF(0.01 * n, 0), QPointF(0.01 * n, 0.1), 2.0f);
}

// The x of each stroke's first point, in hundredths: which strokes a record
// holds, in order.
QList<int> Ids(const QList<AnnotationStroke>& strokes)
{
    QList<int> ids;
    for (const AnnotationStroke& s : strokes)
        ids << qRound(QPointF(s.path.elementAt(0)).x() * 100);
    return ids;
}

struct UndoScene : AnnotationScene
{
    UndoScene() { UseOpenGl(400, 200); }

    // A pencil stroke drawn from x to x + 10 px on the active layer.
    void Draw(int x)
    {
        overlay.BeginStroke(QPoint(x, 100));
        overlay.ContinueStroke(QPoint(x + 10, 100), false, false);
        overlay.EndStroke();
    }
};

} // namespace

class TestAnnotationUndo : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        annotationtool::currentSize = 2.0f;
        annotationtool::currentOpacity = 1.0f;
        settings::annotationIdleCatchup = false;
    }

    // Three strokes, two undos, one redo: strokes come back in order, equal
    // to what they were; the layer follows.
    void undoRedoStrokes()
    {
        UndoScene scene;
        scene.GoTo(3);
        for (int x : {100, 200, 300})
            scene.Draw(x);
        FrameBookmark* record = scene.FrameRecord(3);
        QCOMPARE(record->strokes.size(), 3);
        const QList<AnnotationStroke> drawn = record->strokes;
        QSignalSpy marked(&scene.overlay, &AnnotationsOverlay::BookmarkIsAnnotationChanged);

        scene.overlay.UndoActiveLayer();
        scene.overlay.UndoActiveLayer();
        QCOMPARE(record->strokes.size(), 1);
        QCOMPARE(scene.overlay.GetForegroundImage().pixelColor(205, 100).alpha(), 0);
        scene.overlay.RedoActiveLayer();
        QCOMPARE(record->strokes.size(), 2);
        QCOMPARE(record->strokes[1].path, drawn[1].path);
        QVERIFY(scene.overlay.GetForegroundImage().pixelColor(205, 100).alpha() > 0);
        QCOMPARE(marked.count(), 3);
        QCOMPARE(marked.last().at(0).toInt(), 3);
        QCOMPARE(marked.last().at(1).toBool(), true);

        scene.overlay.UndoActiveLayer();
        scene.overlay.UndoActiveLayer();
        QCOMPARE(marked.last().at(1).toBool(), false);
        scene.overlay.UndoActiveLayer(); // nothing left: nothing happens
        for (int i = 0; i < 3; ++i)
            scene.overlay.RedoActiveLayer();
        QCOMPARE(record->strokes.size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(record->strokes[i].path, drawn[i].path);
    }

    // Clear and its undo, on both layers; a clear of an empty layer adds no step.
    void clearLayers()
    {
        UndoScene scene;
        FrameBookmark* record = scene.Record(2, {Numbered(1), Numbered(2)});
        scene.GoTo(2);
        FrameBookmark* background = scene.timeline->GetBackgroundAnnotation();
        background->strokes = {Numbered(5)};

        scene.overlay.ClearLayer(AnnotationLayer::Foreground);
        QVERIFY(record->strokes.isEmpty());
        scene.overlay.ClearLayer(AnnotationLayer::Foreground);
        QCOMPARE(record->undoStack.count(), 1);
        scene.overlay.UndoActiveLayer();
        QCOMPARE(Ids(record->strokes), (QList<int>{1, 2}));
        scene.overlay.RedoActiveLayer();
        QVERIFY(record->strokes.isEmpty());

        scene.overlay.ClearLayer(AnnotationLayer::Background);
        QVERIFY(background->strokes.isEmpty());
        scene.overlay.SetActiveLayer(AnnotationLayer::Background);
        scene.overlay.UndoActiveLayer();
        QCOMPARE(Ids(background->strokes), (QList<int>{5}));
        QVERIFY(record->strokes.isEmpty()); // the foreground stack was not touched
    }

    // Paste is one step on the record's stack: undo brings back what was
    // there, redo the pasted strokes, as often as asked.
    void pasteUndoRedo()
    {
        UndoScene scene;
        scene.Record(1, {Numbered(1), Numbered(2)});
        FrameBookmark* target = scene.Record(4, {Numbered(7)});
        target->undoStack.push(new QUndoCommand()); // an earlier step stays
        scene.GoTo(1);
        scene.overlay.CopyAnnotation();
        QCOMPARE(Ids(scene.overlay.GetClipboard()), (QList<int>{1, 2}));
        scene.GoTo(4);
        scene.overlay.PasteAnnotation();
        QCOMPARE(Ids(target->strokes), (QList<int>{1, 2}));
        QCOMPARE(target->undoStack.count(), 2);
        for (int round = 0; round < 2; ++round) {
            scene.overlay.UndoActiveLayer();
            QCOMPARE(Ids(target->strokes), (QList<int>{7}));
            scene.overlay.RedoActiveLayer();
            QCOMPARE(Ids(target->strokes), (QList<int>{1, 2}));
        }
        // Changing the pasted strokes leaves the clipboard as it was.
        target->strokes[0].path.lineTo(1, 1);
        QCOMPARE(scene.overlay.GetClipboard()[0].path.elementCount(), 2);
    }

    // Pasting onto a frame without a record asks for one, fills it and tells
    // the time bars; onto a note-only record the stack is no longer clean,
    // and that reaches the project.
    void pasteCreatesRecordAndDirtiesProject()
    {
        UndoScene scene;
        scene.Record(1, {Numbered(3)});
        scene.GoTo(1);
        scene.overlay.CopyAnnotation();

        QSignalSpy marked(&scene.overlay, &AnnotationsOverlay::BookmarkIsAnnotationChanged);
        scene.GoTo(6);
        QVERIFY(!scene.overlay.GetForegroundAnnotation());
        scene.overlay.PasteAnnotation();
        QVERIFY(scene.FrameRecord(6));
        QCOMPARE(Ids(scene.FrameRecord(6)->strokes), (QList<int>{3}));
        QVERIFY(!marked.isEmpty());
        QCOMPARE(marked.last().at(0).toInt(), 6);
        QCOMPARE(marked.last().at(1).toBool(), true);

        FrameBookmark* noteOnly = scene.Record(8);
        noteOnly->note = QStringLiteral("look");
        scene.GoTo(8);
        QSignalSpy clean(&scene.overlay, &AnnotationsOverlay::UndoCleanChanged);
        QVERIFY(noteOnly->undoStack.isClean());
        scene.overlay.PasteAnnotation();
        QCOMPARE(clean.count(), 1);
        QCOMPARE(clean.first().at(0).toBool(), false);
        QVERIFY(!scene.timeline->IsAnnotationUndoClean());
        scene.overlay.UndoActiveLayer();
        QCOMPARE(clean.count(), 2);
        QVERIFY(noteOnly->strokes.isEmpty());
    }

    // Copy on the background layer changes nothing; copy of an empty frame
    // empties the clipboard, so paste then does nothing; cut copies and asks
    // the project to cut the frame.
    void copyAndCut()
    {
        UndoScene scene;
        scene.Record(1, {Numbered(1)});
        scene.Record(2);
        scene.GoTo(1);
        scene.overlay.CopyAnnotation();
        scene.overlay.SetActiveLayer(AnnotationLayer::Background);
        scene.GoTo(2);
        scene.overlay.CopyAnnotation();
        QCOMPARE(Ids(scene.overlay.GetClipboard()), (QList<int>{1}));
        scene.overlay.SetActiveLayer(AnnotationLayer::Foreground);
        scene.overlay.CopyAnnotation();
        QVERIFY(scene.overlay.GetClipboard().isEmpty());
        scene.overlay.PasteAnnotation();
        QCOMPARE(scene.FrameRecord(2)->undoStack.count(), 0);

        QList<QPair<Timeline*, int>> cuts;
        connect(&scene.overlay, &AnnotationsOverlay::CutAnnotationRequested, this,
                [&cuts](Timeline* t, int frame) { cuts.append({t, frame}); });
        scene.GoTo(1);
        scene.overlay.CutAnnotation();
        QCOMPARE(Ids(scene.overlay.GetClipboard()), (QList<int>{1}));
        QCOMPARE(cuts, (QList<QPair<Timeline*, int>>{{scene.timeline.get(), 1}}));
    }

    // While a stroke is held, undo, redo, clear, cut and paste do nothing and
    // the samples keep going to that stroke; the same record again keeps it;
    // a switch to another record commits it there first.
    void editsWhileDrawing()
    {
        UndoScene scene;
        FrameBookmark* record = scene.Record(2, {Numbered(1)});
        record->undoStack.push(new QUndoCommand());
        scene.Record(5, {Numbered(9)});
        scene.GoTo(5);
        scene.overlay.CopyAnnotation();
        scene.GoTo(2);

        QSignalSpy cut(&scene.overlay, &AnnotationsOverlay::CutAnnotationRequested);
        scene.overlay.BeginStroke(QPoint(100, 100));
        scene.overlay.ContinueStroke(QPoint(120, 100), false, false);
        scene.overlay.UndoActiveLayer();
        scene.overlay.RedoActiveLayer();
        scene.overlay.ClearLayer(AnnotationLayer::Foreground);
        scene.overlay.CutAnnotation();
        scene.overlay.PasteAnnotation();
        QCOMPARE(cut.count(), 0);
        QCOMPARE(record->strokes.size(), 2);
        QCOMPARE(record->undoStack.count(), 1);

        scene.overlay.UpdateForegroundBookmark(); // same record: the stroke stays
        QVERIFY(scene.overlay.IsDrawing());
        scene.overlay.ContinueStroke(QPoint(140, 100), false, false);
        const int elements = record->strokes[1].path.elementCount();
        QVERIFY(elements >= 4);

        scene.GoTo(5); // another record: the stroke is committed on frame 2
        QVERIFY(!scene.overlay.IsDrawing());
        QCOMPARE(record->undoStack.count(), 2);
        scene.overlay.ContinueStroke(QPoint(160, 100), false, false);
        scene.overlay.EndStroke();
        QCOMPARE(record->strokes[1].path.elementCount(), elements);
        QCOMPARE(scene.FrameRecord(5)->strokes.size(), 1);
        QCOMPARE(scene.FrameRecord(5)->undoStack.count(), 0);

        scene.GoTo(2);
        scene.overlay.UndoActiveLayer();
        QCOMPARE(Ids(record->strokes), (QList<int>{1}));
    }
};

QTEST_MAIN(TestAnnotationUndo)
#include "tst_annotationundo.moc"
