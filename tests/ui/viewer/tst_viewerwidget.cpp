// The viewer widget with the software renderer, offscreen: the frame path,
// the view transforms' numbers, mouse, wheel and tablet input, the text
// pop-up, strokes reaching their record, and drops.
#include "ViewerTestFrames.h"

#include "app/Settings.h"
#include "project/FolderItem.h"
#include "project/Project.h"
#include "project/ProjectManager.h"
#include "timeline/FrameBookmark.h"
#include "timeline/Timeline.h"
#include "ui/controls/UiGlobals.h"
#include "ui/viewer/AnnotationsOverlay.h"
#include "ui/viewer/TextToolPopup.h"
#include "ui/viewer/ViewerBase.h"
#include "ui/viewer/ViewerOverlay.h"
#include "ui/viewer/ViewerWidget.h"

#include "../../timeline/TimelineFixture.h"

#include <QDataStream>
#include <QMimeData>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using viewertest::MakeInfo;
using viewertest::MakeSolidRgbFrame;

Q_DECLARE_METATYPE(QList<int>)

namespace {

// Builds a 64 x 36 red frame whose times are inclusive at both ends, so 0..999 is followed by
// 1000..1999 without a gap. The defaults give a frame that belongs to no timeline, which is enough
// for choosing by time. Tests that need an annotation record pass the timeline and the frame
// number.
std::shared_ptr<VideoFrame> SpanFrame(int64_t start, int64_t end, Timeline* timeline = nullptr, int frame = -1)
{
    auto f = MakeSolidRgbFrame(64, 36, Qt::red, MakeInfo(64, 36));
    f->frameStartTime = start;
    f->frameEndTime = end;
    f->timeline = timeline;
    f->frame = frame;
    return f;
}

// Delivers the event synchronously and straight to the widget, so its effect can be checked on the
// next line. The callers follow Qt's convention: a press names its button in both arguments, a
// move has NoButton plus the held buttons, and a release names the button while the held set is
// already empty.
void SendMouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, pos, w->mapToGlobal(pos), button, buttons, modifiers);
    QApplication::sendEvent(w, &event);
}

// The pointer sits at the centre of the default 800 x 600 viewer. The delta goes in as the angle
// delta, where 120 is one notch of an ordinary wheel; the pixel delta stays null.
void SendWheel(QWidget* w, int delta, Qt::KeyboardModifiers modifiers)
{
    const QPointF pos(400, 300);
    QWheelEvent event(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

// Produces the payload the viewer expects under the project view's MIME types: QDataStream writes
// the number of ids first, then the ids in list order. The stream version is left at its default
// here, so the reading side has to use a matching format.
QByteArray IdPayload(const QList<QUuid>& ids)
{
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    stream << ids;
    return data;
}

// A QList<QUuid> header claiming far more ids than follow.
QByteArray CraftedPayload()
{
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    // The quint32 takes the place of the list's count, about 2.1 billion, and a single id follows
    // it. At 16 bytes an id, a reader that reserved memory from the count would ask for some 32
    // GiB before noticing that the data ends.
    stream << quint32(0x7ffffff0) << QUuid::createUuid();
    return data;
}

// Lets the middle-drag throttle (a 0 ms single-shot timer) run out.
void PassEventLoop()
{
    // Several passes are made so that work queued during one pass can still run in the next. No
    // pass waits for future events, so this suits zero-length timers but not longer ones.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// Drives a real ViewerWidget through its setters and through hand-made events, then reads the
// outcome from getters, signal spies and the timeline's records. Qt Test runs init and cleanup
// around each data row, so every row starts with a fresh viewer and timeline, while the project
// manager lives for the whole run.
class TestViewerWidget : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProjectManager> manager;
    std::unique_ptr<ViewerWidget> viewer;
    fixture::SourcePool pool;
    // The viewer is given this as a raw pointer, so the timeline has to outlive the viewer's use
    // of it.
    std::unique_ptr<Timeline> timeline;

    // Also called from inside a test that needs another size, so it must cope with an existing
    // viewer and timeline.
    void Build(QSize size = QSize(800, 600))
    {
        // Destroys the old viewer before the new one is constructed and before its timeline is
        // replaced below. With the assignment alone, the new widget would be built while the old
        // one still existed.
        viewer.reset();
        viewer = std::make_unique<ViewerWidget>(manager.get(), nullptr, nullptr, nullptr);
        viewer->resize(size);
        viewer->show();
        // Layout and geometry are settled once the window is exposed; the position and size checks
        // in the tests depend on that.
        QVERIFY(QTest::qWaitForWindowExposed(viewer.get()));
        timeline = pool.MakeTimeline({{25.0, 100}});
        viewer->SetPrimaryTimeline(timeline.get());
    }

private slots:
    void initTestCase()
    {
        // Set before the first Build, because init creates a viewer for every test and each of
        // them is meant to use the software renderer.
        settings::hardwareRenderingEnabled = false;
        manager = std::make_unique<ProjectManager>();
    }

    void init()
    {
        // Settings are global and several tests change them, so they are put back before each
        // test, ahead of Build, in case the widget reads them while being constructed. The scrub
        // intervals 5, 20 and 2 are the ones the scrubbing rows count with. Annotation visibility
        // and the text box scalers are not reset here; tests that depend on them set them.
        settings::panZoomMouseControls = true;
        settings::scrubFrameInterval = 5;
        settings::scrubFrameIntervalShift = 20;
        settings::scrubFrameIntervalAlt = 2;
        settings::endlessMouseScrub = false;
        settings::annotationTabletEraser = true;
        settings::activeAnnotationTool = 0;
        settings::lastViewerAlpha = 0.5f;
        Build();
    }

    void cleanup()
    {
        // The viewer goes first because it holds a pointer to the timeline. Left to the
        // destructor, the members would go in reverse order of declaration and the timeline would
        // disappear under a living viewer.
        viewer.reset();
        timeline.reset();
    }

    void cleanupTestCase() { manager.reset(); }

    // ---- frame path ----

    // Which slot's frame is on screen for a playback time: current spans
    // 0..999, previous is absent, next spans 1000..1999.
    void frameSpan_data()
    {
        QTest::addColumn<qint64>("time");
        QTest::addColumn<QString>("shown");
        QTest::newRow("current start") << qint64(0) << "current";
        QTest::newRow("next start") << qint64(1000) << "next";
        // 1999 is the last time inside the next frame, since the end is inclusive; 2000 in the row
        // below is covered by no slot, and then the current frame is shown.
        QTest::newRow("next end") << qint64(1999) << "next";
        QTest::newRow("past next") << qint64(2000) << "current";
        QTest::newRow("before all") << qint64(-5) << "current";
    }
    void frameSpan()
    {
        QFETCH(qint64, time);
        QFETCH(QString, shown);
        auto current = SpanFrame(0, 999);
        auto next = SpanFrame(1000, 1999);
        // The slots are passed in the order current, previous, next. Filling the cache already
        // shows the current frame, before any playback time has been given, which the next check
        // relies on.
        viewer->UpdateVideoFrameCache(0, current, nullptr, next);
        QCOMPARE(viewer->CachedFrame(0, ViewerWidget::ShownSlot), current);
        viewer->UpdateViewportFrames(time);
        QCOMPARE(viewer->CachedFrame(0, ViewerWidget::ShownSlot), shown == "next" ? next : current);
        // The renderer must hold the very same frame object as the shown slot, not merely an equal
        // picture.
        QCOMPARE(viewer->GetRenderer()->ViewportOutputAt(0)->frame,
                 viewer->CachedFrame(0, ViewerWidget::ShownSlot));
    }

    // The end time the decode thread extends is read at the time change.
    void frameEndExtended()
    {
        auto current = SpanFrame(0, 999);
        // The frame goes into the previous slot and the current slot stays empty, so there is
        // nothing to fall back on when 1500 lies outside 0..999.
        viewer->UpdateVideoFrameCache(0, nullptr, current, nullptr);
        viewer->UpdateViewportFrames(1500);
        QVERIFY(!viewer->CachedFrame(0, ViewerWidget::ShownSlot));
        // Changes the shared frame object without filling the cache again. The second call with
        // the same time finds the frame only because its end is read from the object at that
        // moment; a copy of the end taken when the cache was filled would still say 999.
        current->frameEndTime = 1999;
        viewer->UpdateViewportFrames(1500);
        QCOMPARE(viewer->CachedFrame(0, ViewerWidget::ShownSlot), current);
    }

    // Viewport 0 drives the annotation overlay's foreground record; an empty
    // frame leaves it without one, a frame in viewport 1 never touches it.
    void foregroundRecordFollowsViewportZero()
    {
        // The bookmark has to exist before the frame arrives, as its record is what the overlay is
        // expected to point at.
        timeline->AddFrameBookmark(3);
        FrameBookmark* record = timeline->GetFrameBookmark(3);
        QVERIFY(record);
        AnnotationsOverlay* overlay = viewer->GetAnnotationsOverlay();
        // At 25 frames a second a frame lasts 40000 microseconds, so frame 3 runs from 3 x 40000 =
        // 120000 to 159999.
        viewer->UpdateVideoFrameCache(0, SpanFrame(120000, 159999, timeline.get(), 3), nullptr, nullptr);
        QCOMPARE(overlay->GetForegroundAnnotation(), record);
        // Frame 0 has no bookmark, so the overlay would lose its record here if viewport 1 had any
        // say in it.
        viewer->UpdateVideoFrameCache(1, SpanFrame(0, 39999, timeline.get(), 0), nullptr, nullptr);
        QCOMPARE(overlay->GetForegroundAnnotation(), record);

        // Ending output 1 keeps viewport 0's record and drops output 1's slots.
        viewer->ClearBookmarks(1);
        QCOMPARE(overlay->GetForegroundAnnotation(), record);
        QVERIFY(!viewer->CachedFrame(1, ViewerWidget::CurrentSlot));
        // The shown slot survives, so the picture stays on screen although the slots that feed it
        // are gone.
        QVERIFY(viewer->CachedFrame(1, ViewerWidget::ShownSlot));
        // Ending output 0 lets its record go; nothing reaches the timeline again.
        viewer->ClearBookmarks(0);
        QVERIFY(!overlay->GetForegroundAnnotation());
        QVERIFY(!viewer->CachedFrame(0, ViewerWidget::CurrentSlot));
        // 130000 lies inside the span of the frame cleared above. If a slot still held that frame,
        // this call would find it again and bring the record back.
        viewer->UpdateViewportFrames(130000);
        QVERIFY(!overlay->GetForegroundAnnotation());

        viewer->UpdateVideoFrameCache(0, SpanFrame(120000, 159999, timeline.get(), 3), nullptr, nullptr);
        QCOMPARE(overlay->GetForegroundAnnotation(), record);
        auto empty = std::make_shared<VideoFrame>(nullptr, nullptr, 0, 0, 0, 0, nullptr, false);
        QVERIFY(empty->isEmpty);
        viewer->UpdateVideoFrameCache(0, empty, nullptr, nullptr);
        QVERIFY(!overlay->GetForegroundAnnotation());
    }

    // A new primary timeline's pan, zoom and hold flag are applied with the
    // next shown frame, once; the same timeline again changes nothing.
    void newPrimaryAppliedOnce()
    {
        // A second timeline with a state unlike the defaults, so that each applied value can be
        // told from an untouched one.
        auto other = pool.MakeTimeline({{25.0, 10}});
        other->SetPanZoom(true, 0.5, -0.25, 2.0f);
        other->SetHoldAnnotationsEnabled(true);
        QSignalSpy hold(viewer.get(), &ViewerWidget::HoldAnnotationFramesChanged);
        viewer->SetPrimaryTimeline(other.get());
        // Setting the timeline alone changes nothing visible yet; its state waits for the first
        // frame shown afterwards.
        QCOMPARE(viewer->ZoomFactor(), 1.0f);
        viewer->UpdateVideoFrameCache(0, SpanFrame(0, 39999), nullptr, nullptr);
        QVERIFY(viewer->PanAndZoomEnabled());
        QCOMPARE(viewer->ZoomFactor(), 2.0f);
        QCOMPARE(viewer->PanInterpolation(), QPointF(0.5, -0.25));
        QCOMPARE(hold.count(), 1);
        QVERIFY(viewer->HoldAnnotationFramesEnabled());

        // A zoom set by hand goes to the primary timeline as well as to the widget, so both say
        // 3.0 when the same timeline is set again below.
        viewer->SetPanAndZoom(QPointF(0, 0), 3.0f, true);
        viewer->SetPrimaryTimeline(other.get());
        viewer->UpdateVideoFrameCache(0, SpanFrame(40000, 79999), nullptr, nullptr);
        QCOMPARE(viewer->ZoomFactor(), 3.0f);
        QCOMPARE(hold.count(), 1);
        QCOMPARE(other->GetZoomFactor(), 3.0f); // written back to the timeline

        // Back to the first timeline: its own (default) state returns.
        viewer->SetPrimaryTimeline(timeline.get());
        viewer->UpdateVideoFrameCache(0, SpanFrame(80000, 119999), nullptr, nullptr);
        QVERIFY(!viewer->PanAndZoomEnabled());
        QCOMPARE(viewer->ZoomFactor(), 1.0f);
        viewer->SetPrimaryTimeline(nullptr);
    }

    // A stored visibility out of range becomes "off during playback", in the
    // setting too; the overlay widget follows (not playing: shown).
    void visibilityFromSettings()
    {
        // The setting is a plain integer and can hold a number with no matching enum value. The
        // checks below show the mapping: 1 is OffDuringPlayback and 2 is Off.
        settings::annotationVisibility = 5;
        QSignalSpy spy(viewer.get(), &ViewerWidget::AnnotationVisibilityChanged);
        viewer->SyncUiToSettings();
        QCOMPARE(settings::annotationVisibility, 1);
        QCOMPARE(viewer->CurrentAnnotationVisibility(), AnnotationVisibility::OffDuringPlayback);
        QCOMPARE(spy.count(), 1);
        QVERIFY(viewer->GetAnnotationsOverlay()->isVisible());
        viewer->SetAnnotationVisiblity(AnnotationVisibility::Off);
        QVERIFY(!viewer->GetAnnotationsOverlay()->isVisible());
        QCOMPARE(settings::annotationVisibility, 2);
    }

    void primaryImageSizeWithoutOutput()
    {
        // The zeros make sure the size really comes from the call. With no frame in the viewer it
        // answers 960 x 540 instead of leaving the arguments alone or reporting an empty size.
        int w = 0, h = 0;
        viewer->PrimaryImageSize(&w, &h);
        QCOMPARE(QSize(w, h), QSize(960, 540));
    }

    // ---- view transforms ----

    void panZoomNumbers()
    {
        // Zoom 2 turns 800 x 600 into 1600 x 1200, which overhangs the viewer by 800 x 600.
        // Centred, the renderer would sit at (-400, -300). Pan is a fraction of half the overhang,
        // so x = 1 adds 400 and gives 0, and x = -1 takes away 400 and gives -800.
        viewer->SetPanAndZoom(QPointF(1, 0), 2.0f, true);
        QWidget* r = viewer->GetRendererWidget();
        QCOMPARE(r->size(), QSize(1600, 1200));
        QCOMPARE(r->pos(), QPoint(0, -300));
        viewer->SetPanAndZoom(QPointF(-1, 0), 2.0f, true);
        QCOMPARE(r->pos(), QPoint(-800, -300));

        viewer->ResetPanAndZoom();
        QCOMPARE(r->size(), QSize(800, 600));
        // Zooming out at 1.0 cannot go lower, yet it still switches the pan and zoom mode on, with
        // the factor and pan at their neutral values.
        viewer->ZoomOut();
        QVERIFY(viewer->PanAndZoomEnabled());
        QCOMPARE(viewer->ZoomFactor(), 1.0f);
        QCOMPARE(viewer->PanInterpolation(), QPointF(0, 0));

        viewer->ResetPanAndZoom();
        viewer->ZoomIn();
        QCOMPARE(viewer->ZoomFactor(), 1.1f);
        // Forty more steps run far beyond the upper limit, so the factor has to stop at exactly
        // 4.0.
        for (int i = 0; i < 40; ++i)
            viewer->ZoomIn();
        QCOMPARE(viewer->ZoomFactor(), 4.0f);

        viewer->ResetPanAndZoom();
        viewer->PanInDirection(5);
        QVERIFY(!viewer->PanAndZoomEnabled());

        // The two values are treated differently: the zoom is raised to its lower limit of 1.0,
        // while the pan is kept as given, even outside -1..1. At zoom 1 there is no overhang to
        // take a fraction of, so the renderer stays at the origin.
        viewer->SetPanAndZoom(QPointF(3, -3), 0.5f, true);
        QCOMPARE(viewer->ZoomFactor(), 1.0f);
        QCOMPARE(viewer->PanInterpolation(), QPointF(3, -3));
        QCOMPARE(r->pos(), QPoint(0, 0));
    }

    void alphaLevels_data()
    {
        QTest::addColumn<float>("alpha");
        QTest::addColumn<float>("expected");
        // Levels are quarters, but the choice is not plain rounding to the nearest one: 0.65 is
        // closer to 0.75 than to 0.5 and still goes down, while 0.7 goes up. Values outside 0..1
        // end at the nearer limit.
        QTest::newRow("0.3") << 0.3f << 0.25f;
        QTest::newRow("0.65") << 0.65f << 0.5f;
        QTest::newRow("0.7") << 0.7f << 0.75f;
        QTest::newRow("-1") << -1.0f << 0.0f;
        QTest::newRow("2") << 2.0f << 1.0f;
    }
    void alphaLevels()
    {
        QFETCH(float, alpha);
        QFETCH(float, expected);
        QSignalSpy spy(viewer.get(), &ViewerWidget::ViewerTransparencyChanged);
        // Puts a known translucent level in force first. In the row for 2 the image becomes
        // opaque, and the remembered level must then be this 0.25 and not the 0.5 set in init.
        viewer->SetImageAlpha(0, 0.25f);
        viewer->SetImageAlpha(0, alpha);
        QCOMPARE(viewer->ImageAlpha(0), expected);
        QCOMPARE(spy.last().at(0).toFloat(), expected);
        if (expected == 1.0f)
            QCOMPARE(settings::lastViewerAlpha, 0.25f);
    }

    // Choosing opaque while opaque keeps the last translucent level, so the
    // toggle still has somewhere to go.
    void transparencyToggle()
    {
        viewer->SetImageAlpha(0, 0.5f);
        viewer->SetImageAlpha(0, 1.0f);
        QCOMPARE(settings::lastViewerAlpha, 0.5f);
        // Storing whatever level was in force on turning opaque would replace 0.5 with 1.0 here,
        // and the toggle below would then move from 1.0 to 1.0.
        viewer->SetImageAlpha(0, 1.0f);
        QCOMPARE(settings::lastViewerAlpha, 0.5f);
        viewer->ToggleTransparency();
        QCOMPARE(viewer->ImageAlpha(0), 0.5f);
        viewer->ToggleTransparency();
        QCOMPARE(viewer->ImageAlpha(0), 1.0f);
        viewer->ToggleTransparency();
        QCOMPARE(viewer->ImageAlpha(0), 0.5f);
    }

    void backgroundCycleAndWipeInSplits()
    {
        viewer->SetViewerBackground(ViewerBackgroundType::White);
        QSignalSpy bg(viewer.get(), &ViewerWidget::ViewerBackgroundChanged);
        viewer->CycleViewerBackground();
        QCOMPARE(bg.last().at(0).value<ViewerBackgroundType>(), ViewerBackgroundType::Black);

        viewer->SetViewerLayoutByType(ViewerLayoutType::AB);
        viewer->SetWipeEnabled(true);
        viewer->SetViewerOverlayDrawable(ViewerOverlayDrawable::Grid);
        QVERIFY(viewer->WipeEnabled());
        // Created after the A/B layout was set, so it counts the change to the split alone. That
        // one change also has to switch off the wipe and the grid turned on above.
        QSignalSpy layout(viewer.get(), &ViewerWidget::ViewerLayoutChanged);
        viewer->SetViewerLayoutByType(ViewerLayoutType::HSplit);
        QCOMPARE(layout.count(), 1);
        QVERIFY(!viewer->WipeEnabled());
        QVERIFY(!viewer->GridOverlayEnabled());
        // Asking for the wipe while the split layout is active has no effect, so the flag stays
        // off however it is requested.
        viewer->SetWipeEnabled(true);
        QVERIFY(!viewer->WipeEnabled());
    }

    // ---- mouse and wheel ----

    void panAndZoomDrags()
    {
        QWidget* w = viewer.get();
        const auto ctrl = Qt::ControlModifier;
        // Control + middle drag at zoom 1: nothing.
        SendMouse(w, QEvent::MouseButtonPress, QPointF(400, 300), Qt::MiddleButton, Qt::MiddleButton, ctrl);
        SendMouse(w, QEvent::MouseMove, QPointF(300, 300), Qt::NoButton, Qt::MiddleButton, ctrl);
        SendMouse(w, QEvent::MouseButtonRelease, QPointF(300, 300), Qt::MiddleButton, Qt::NoButton, ctrl);
        QVERIFY(!viewer->PanAndZoomEnabled());

        // Shift + Control + middle drag: 500 px right adds 1.0, clamped to 4.
        const auto shiftCtrl = Qt::ShiftModifier | Qt::ControlModifier;
        // A handled middle-drag move blocks further ones until the throttle timer has run, so the
        // loop is run between moves that must both count. Without this, the next move could be
        // dropped and the zoom would stay put.
        PassEventLoop();
        SendMouse(w, QEvent::MouseButtonPress, QPointF(100, 300), Qt::MiddleButton, Qt::MiddleButton, shiftCtrl);
        // 500 px for 1.0 means 0.002 per pixel, so the zoom goes from 1.0 to 2.0.
        SendMouse(w, QEvent::MouseMove, QPointF(600, 300), Qt::NoButton, Qt::MiddleButton, shiftCtrl);
        QVERIFY(viewer->PanAndZoomEnabled());
        QCOMPARE(viewer->ZoomFactor(), 2.0f);
        PassEventLoop();
        // Another 2000 px would add 4.0 and give 6.0, which is cut to the limit of 4.0.
        SendMouse(w, QEvent::MouseMove, QPointF(2600, 300), Qt::NoButton, Qt::MiddleButton, shiftCtrl);
        QCOMPARE(viewer->ZoomFactor(), 4.0f);
        SendMouse(w, QEvent::MouseButtonRelease, QPointF(2600, 300), Qt::MiddleButton, Qt::NoButton, shiftCtrl);

        // Control + middle drag now pans by the dragged pixels.
        viewer->SetPanAndZoom(QPointF(0, 0), 2.0f, true);
        // At zoom 2 the overhang is 800 x 600, so the drag of 40 and 10 px is a pan of about 0.1
        // and 0.03, well within range. Comparing positions before and after checks that the
        // renderer follows the pointer one to one.
        const QPoint before = viewer->GetRendererWidget()->pos();
        SendMouse(w, QEvent::MouseButtonPress, QPointF(400, 300), Qt::MiddleButton, Qt::MiddleButton, ctrl);
        PassEventLoop();
        SendMouse(w, QEvent::MouseMove, QPointF(440, 310), Qt::NoButton, Qt::MiddleButton, ctrl);
        SendMouse(w, QEvent::MouseButtonRelease, QPointF(440, 310), Qt::MiddleButton, Qt::NoButton, ctrl);
        QCOMPARE(viewer->GetRendererWidget()->pos() - before, QPoint(40, 10));

        // Control + wheel.
        viewer->ResetPanAndZoom();
        SendWheel(w, 120, ctrl);
        QCOMPARE(viewer->ZoomFactor(), 1.1f);
        // The same notch without Control must leave the zoom alone.
        SendWheel(w, 120, Qt::NoModifier);
        QCOMPARE(viewer->ZoomFactor(), 1.1f);
    }

    // Pixels per frame step by modifier; one step per move event at most.
    void scrubbing_data()
    {
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("next");
        QTest::addColumn<int>("previous");
        // 12 px hold two whole intervals of 5, but they arrive in a single move event, so one step
        // is expected and not two.
        QTest::newRow("12 px, interval 5") << 12 << int(Qt::NoModifier) << 1 << 0;
        QTest::newRow("4 px") << 4 << int(Qt::NoModifier) << 0 << 0;
        QTest::newRow("back 5 px") << -5 << int(Qt::NoModifier) << 0 << 1;
        QTest::newRow("alt 2 px") << 2 << int(Qt::AltModifier) << 1 << 0;
        QTest::newRow("shift 12 px") << 12 << int(Qt::ShiftModifier) << 0 << 0;
        QTest::newRow("shift 20 px") << 20 << int(Qt::ShiftModifier) << 1 << 0;
        // With both modifiers 5 px are enough for a step, so Shift's interval of 20 is not the one
        // in use.
        QTest::newRow("alt+shift 5 px") << 5 << int(Qt::AltModifier | Qt::ShiftModifier) << 1 << 0;
    }
    void scrubbing()
    {
        QFETCH(int, dx);
        QFETCH(int, modifiers);
        QFETCH(int, next);
        QFETCH(int, previous);
        // The modifiers travel through the data table as an int and become flags again here.
        const auto m = Qt::KeyboardModifiers(modifiers);
        QSignalSpy nextSpy(viewer.get(), &ViewerWidget::SeekNextFrameRequested);
        QSignalSpy prevSpy(viewer.get(), &ViewerWidget::SeekPreviousFrameRequested);
        SendMouse(viewer.get(), QEvent::MouseButtonPress, QPointF(400, 300), Qt::LeftButton, Qt::LeftButton, m);
        SendMouse(viewer.get(), QEvent::MouseMove, QPointF(400 + dx, 300), Qt::NoButton, Qt::LeftButton, m);
        SendMouse(viewer.get(), QEvent::MouseButtonRelease, QPointF(400 + dx, 300), Qt::LeftButton, Qt::NoButton, m);
        QCOMPARE(nextSpy.count(), next);
        QCOMPARE(prevSpy.count(), previous);
    }

    // Drawing on: Control-drag scrubs, a plain drag draws; without a
    // timeline with clips nothing happens.
    void drawingVersusScrub()
    {
        // A stroke needs drawing switched on, visible annotations and a layer to go to. The
        // background layer is used because its record belongs to the timeline as a whole, so no
        // frame or bookmark has to be prepared.
        viewer->SetAnnotationDrawingEnabled(true);
        viewer->SetAnnotationVisiblity(AnnotationVisibility::On);
        viewer->SetAnnotationActiveLayer(AnnotationLayer::Background);
        QSignalSpy nextSpy(viewer.get(), &ViewerWidget::SeekNextFrameRequested);
        const auto ctrl = Qt::ControlModifier;
        SendMouse(viewer.get(), QEvent::MouseButtonPress, QPointF(400, 300), Qt::LeftButton, Qt::LeftButton, ctrl);
        QVERIFY(!viewer->IsStrokeActive());
        SendMouse(viewer.get(), QEvent::MouseMove, QPointF(410, 300), Qt::NoButton, Qt::LeftButton, ctrl);
        SendMouse(viewer.get(), QEvent::MouseButtonRelease, QPointF(410, 300), Qt::LeftButton, Qt::NoButton, ctrl);
        QCOMPARE(nextSpy.count(), 1);

        SendMouse(viewer.get(), QEvent::MouseButtonPress, QPointF(400, 300), Qt::LeftButton, Qt::LeftButton);
        QVERIFY(viewer->IsStrokeActive());
        SendMouse(viewer.get(), QEvent::MouseMove, QPointF(410, 300), Qt::NoButton, Qt::LeftButton);
        SendMouse(viewer.get(), QEvent::MouseButtonRelease, QPointF(410, 300), Qt::LeftButton, Qt::NoButton);
        QVERIFY(!viewer->IsStrokeActive());
        // Still the one step from the Control drag: the 10 px of the plain drag would have been
        // enough for a scrub, but went into the stroke.
        QCOMPARE(nextSpy.count(), 1);
        // The stroke reached the timeline's own record.
        QCOMPARE(timeline->GetBackgroundAnnotation()->strokes.size(), 1);

        // Drawing stays enabled, so the missing timeline is the one thing that keeps the next
        // press from starting a stroke.
        viewer->SetPrimaryTimeline(nullptr);
        SendMouse(viewer.get(), QEvent::MouseButtonPress, QPointF(400, 300), Qt::LeftButton, Qt::LeftButton);
        QVERIFY(!viewer->IsStrokeActive());
    }

    // The eyedropper press picks the colour and consumes the gesture.
    void eyedropperConsumesPress()
    {
        viewer->SetEyedropperEnabled(true);
        QSignalSpy colour(viewer.get(), &ViewerWidget::AnnotationToolColorChangeRequested);
        QSignalSpy nextSpy(viewer.get(), &ViewerWidget::SeekNextFrameRequested);
        SendMouse(viewer.get(), QEvent::MouseButtonPress, QPointF(400, 300), Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(colour.count(), 1);
        // 50 px is ten times the scrub interval, so this move would request a frame if the press
        // had not been used up by the eyedropper.
        SendMouse(viewer.get(), QEvent::MouseMove, QPointF(450, 300), Qt::NoButton, Qt::LeftButton);
        SendMouse(viewer.get(), QEvent::MouseButtonRelease, QPointF(450, 300), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(nextSpy.count(), 0);
        viewer->SetEyedropperEnabled(false);
    }

    // With drawing on, a press on the wipe handle drags the wipe; one on the
    // line away from the handle turns it.
    void wipeDragAndRotation()
    {
        viewer->SetViewerLayoutByType(ViewerLayoutType::AB);
        viewer->SetWipeEnabled(true);
        // Drawing is on so that a press elsewhere would start a stroke; the wipe has to be tried
        // first for these presses to reach it.
        viewer->SetAnnotationDrawingEnabled(true);
        ViewerOverlay* overlay = viewer->GetViewerOverlay();
        const QPointF handle = overlay->WipePosition();
        QVERIFY(overlay->WipeHandleHit(handle));
        SendMouse(viewer.get(), QEvent::MouseButtonPress, handle, Qt::LeftButton, Qt::LeftButton);
        QVERIFY(!viewer->IsStrokeActive());
        // The press has already decided what this drag does. Control during the move does not
        // change that, and the wipe follows the pointer by the full 123 px.
        SendMouse(viewer.get(), QEvent::MouseMove, handle + QPointF(-123, 0), Qt::NoButton, Qt::LeftButton,
                  Qt::ControlModifier);
        SendMouse(viewer.get(), QEvent::MouseButtonRelease, handle + QPointF(-123, 0), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(overlay->WipePosition().x(), handle.x() - 123);

        const QLineF line = overlay->WipeLine();
        // A point nine tenths along the line. The two checks after it make sure that it hits the
        // line but not the handle, since a press on the handle would move the wipe instead of
        // turning it.
        const QPointF onLine = line.pointAt(0.9);
        QVERIFY(overlay->WipeLineHit(onLine));
        QVERIFY(!overlay->WipeHandleHit(onLine));
        const double angle = overlay->WipeAngle();
        SendMouse(viewer.get(), QEvent::MouseButtonPress, onLine, Qt::LeftButton, Qt::LeftButton);
        // The target is given relative to the wipe position, 200 right and 90 down, a direction
        // about 24 degrees off the horizontal. The test asks for a changed angle, not for a
        // certain one.
        SendMouse(viewer.get(), QEvent::MouseMove, overlay->WipePosition() + QPointF(200, 90), Qt::NoButton,
                  Qt::LeftButton, Qt::ControlModifier);
        SendMouse(viewer.get(), QEvent::MouseButtonRelease, onLine, Qt::LeftButton, Qt::NoButton);
        QVERIFY(overlay->WipeAngle() != angle);
        QVERIFY(!viewer->IsStrokeActive());
    }

    // ---- text pop-up, tablet ----

    // A 1000 x 600 viewer with scalers 0.5 and 0.1: local columns 250..749,
    // rows 520..579. Closing the pop-up ends the stroke, so the next press
    // starts a new one.
    void textPopup()
    {
        // Replaces the viewer and the timeline made by init. The scalers are set before the press
        // below, because that press opens the pop-up and places it.
        Build(QSize(1000, 600));
        settings::annotationTextBoxWidthScaler = 0.5f;
        settings::annotationTextBoxHeightScaler = 0.1f;
        viewer->SetAnnotationDrawingEnabled(true);
        viewer->SetAnnotationVisiblity(AnnotationVisibility::On);
        viewer->SetAnnotationActiveLayer(AnnotationLayer::Background);
        viewer->OnActiveAnnotationToolChanged(AnnotationToolType::Text);
        SendMouse(viewer.get(), QEvent::MouseButtonPress, QPointF(500, 300), Qt::LeftButton, Qt::LeftButton);
        TextToolPopup* popup = viewer->GetTextToolPopup();
        QVERIFY(popup);
        // The pop-up's geometry is in global coordinates, so both corners are mapped back into the
        // viewer. Width: 1000 x 0.5 = 500, centred with 250 on either side. Height: 600 x 0.1 =
        // 60, ending 20 rows above the bottom edge. QRect corners are inclusive, hence 749 and
        // 579.
        const QRect local(viewer->mapFromGlobal(popup->geometry().topLeft()),
                          viewer->mapFromGlobal(popup->geometry().bottomRight()));
        QCOMPARE(local, QRect(QPoint(250, 520), QPoint(749, 579)));
        // Raises the pop-up's signal directly instead of typing. The text has to arrive before the
        // close, which ends the stroke it belongs to.
        emit popup->TextChanged(QStringLiteral("note"));
        popup->close();
        QVERIFY(!viewer->IsStrokeActive());
        // The button comes up after the stroke has already ended; this late release must not add a
        // second stroke.
        SendMouse(viewer.get(), QEvent::MouseButtonRelease, QPointF(500, 300), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(timeline->GetBackgroundAnnotation()->strokes.size(), 1);
        SendMouse(viewer.get(), QEvent::MouseButtonPress, QPointF(400, 300), Qt::LeftButton, Qt::LeftButton);
        QVERIFY(viewer->IsStrokeActive());
        // Ends the second stroke as well. The pointer from the first press is used again, so the
        // pop-up must survive being closed.
        popup->close();
    }

    // The eraser end switches the tool for its stroke and gives the tool
    // active at the press back at the release; its moves reach the stroke.
    void tabletEraserStroke()
    {
        // A tool other than the eraser, so that giving it back at the release can be seen.
        settings::activeAnnotationTool = int(AnnotationToolType::Ellipse);
        viewer->SetAnnotationDrawingEnabled(true);
        viewer->SetAnnotationVisiblity(AnnotationVisibility::On);
        viewer->SetAnnotationActiveLayer(AnnotationLayer::Background);
        QSignalSpy tool(viewer.get(), &ViewerWidget::AnnotationToolChangeRequested);
        // What the tool bar does with the request.
        connect(viewer.get(), &ViewerWidget::AnnotationToolChangeRequested, viewer.get(),
                &ViewerWidget::OnActiveAnnotationToolChanged);
        // The pointer type is what marks this pen as turned to its eraser end.
        const QPointingDevice eraser(QStringLiteral("pen"), 77, QInputDevice::DeviceType::Stylus,
                                     QPointingDevice::PointerType::Eraser,
                                     QInputDevice::Capability::Position | QInputDevice::Capability::Pressure,
                                     1, 3);
        // Sends one tablet event at half pressure and returns whether the viewer accepted it. Qt
        // makes mouse events out of tablet events that are not accepted, so the result tells which
        // of the two paths carries the stroke.
        auto tablet = [&](QEvent::Type type, QPointF p, Qt::MouseButton b, Qt::MouseButtons bs) {
            QTabletEvent e(type, &eraser, p, viewer->mapToGlobal(p), 0.5, 0, 0, 0, 0, 0, Qt::NoModifier, b, bs);
            QApplication::sendEvent(viewer.get(), &e);
            return e.isAccepted();
        };
        // The press is left unaccepted so that a mouse press follows. Events sent by hand get no
        // such follow-up, which is why the test sends that mouse press itself. The tool request
        // must already be out by then, or the stroke would start with the old tool.
        QVERIFY(!tablet(QEvent::TabletPress, QPointF(300, 300), Qt::LeftButton, Qt::LeftButton));
        QCOMPARE(tool.count(), 1);
        QCOMPARE(tool.last().at(0).value<AnnotationToolType>(), AnnotationToolType::Eraser);
        // Qt's mouse press made from the tablet press.
        SendMouse(viewer.get(), QEvent::MouseButtonPress, QPointF(300, 300), Qt::LeftButton, Qt::LeftButton);
        QVERIFY(viewer->IsStrokeActive());
        // Moves are accepted during the stroke, so its points come from the tablet and no mouse
        // moves are made from them.
        QVERIFY(tablet(QEvent::TabletMove, QPointF(340, 320), Qt::NoButton, Qt::LeftButton));
        QVERIFY(tablet(QEvent::TabletMove, QPointF(380, 330), Qt::NoButton, Qt::LeftButton));
        SendMouse(viewer.get(), QEvent::MouseButtonRelease, QPointF(380, 330), Qt::LeftButton, Qt::NoButton);
        tablet(QEvent::TabletRelease, QPointF(380, 330), Qt::LeftButton, Qt::NoButton);
        // One request at the press and one at the end; intermediate moves ask for nothing.
        QCOMPARE(tool.count(), 2);
        QCOMPARE(tool.last().at(0).value<AnnotationToolType>(), AnnotationToolType::Ellipse);
        const auto& strokes = timeline->GetBackgroundAnnotation()->strokes;
        QCOMPARE(strokes.size(), 1);
        QCOMPARE(strokes.first().type, int(AnnotationStrokeType::Eraser));
        QVERIFY(strokes.first().path.elementCount() >= 2);
        // With the stroke over, tablet moves are no longer claimed by the viewer.
        QVERIFY(!tablet(QEvent::TabletMove, QPointF(390, 330), Qt::NoButton, Qt::NoButton));
    }

    // ---- drops ----

    void drops_data()
    {
        QTest::addColumn<QString>("kind");      // files, project, timelines, folder, crafted, unknown
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("layout");
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("expected"); // signal and arguments, or empty
        const int ctrl = int(Qt::ControlModifier), alt = int(Qt::AltModifier);
        const int grid = int(ViewerLayoutType::Grid), ab = int(ViewerLayoutType::AB), single = 0;
        // Grid: viewport 1 is the top right cell.
        QTest::newRow("2 files") << "files" << 2 << grid << QPoint(600, 100) << 0 << "urls 2 1 1";
        QTest::newRow("2 files ctrl") << "files" << 2 << grid << QPoint(600, 100) << ctrl << "urls 2 1 2";
        // A and B share one cell, so the position cannot choose between them; Alt picks viewport
        // 1, and the last A/B row below shows viewport 0 without it.
        QTest::newRow("1 file alt in A/B") << "files" << 1 << ab << QPoint(400, 300) << alt << "urls 1 1 1";
        QTest::newRow("project file") << "project" << 1 << single << QPoint(400, 300) << 0 << "project";
        QTest::newRow("3 timelines ctrl") << "timelines" << 3 << grid << QPoint(600, 100) << ctrl << "timelines 3 1";
        // Without Control, the first of the three timelines is opened and the others are left out.
        QTest::newRow("3 timelines") << "timelines" << 3 << grid << QPoint(600, 100) << 0 << "timelines 1 1";
        QTest::newRow("1 timeline alt in A/B") << "timelines" << 1 << ab << QPoint(400, 300) << alt << "timelines 1 1";
        QTest::newRow("1 timeline in A/B") << "timelines" << 1 << ab << QPoint(400, 300) << 0 << "timelines 1 0";
        QTest::newRow("folder") << "folder" << 1 << grid << QPoint(600, 500) << 0 << "folder 0";
        QTest::newRow("folder ctrl") << "folder" << 1 << grid << QPoint(600, 500) << ctrl << "";
        // Outside the 800 x 600 viewer. An empty expectation means that drag and drop are both
        // accepted but request nothing, whereas "ignored" in the rows below means that the drag is
        // turned down on entry.
        QTest::newRow("outside") << "timelines" << 1 << single << QPoint(900, 700) << 0 << "";
        QTest::newRow("crafted count") << "crafted" << 1 << single << QPoint(400, 300) << 0 << "ignored";
        QTest::newRow("unknown ids") << "unknown" << 2 << single << QPoint(400, 300) << 0 << "ignored";
    }
    void drops()
    {
        QFETCH(QString, kind);
        QFETCH(int, items);
        QFETCH(int, layout);
        QFETCH(QPoint, pos);
        QFETCH(int, modifiers);
        QFETCH(QString, expected);
        viewer->SetViewerLayoutByType(ViewerLayoutType(layout));
        // Lives until the end of the test, so the files behind the dropped URLs still exist when
        // the drop is handled.
        QTemporaryDir dir;
        auto mime = std::make_unique<QMimeData>();
        // Dragged ids name items of the open project (unknown ones are dropped).
        if (!manager->GetProject())
            manager->AdoptProjectForTesting(new Project);
        // The manager outlives the rows, so a project adopted by one row is used again by the
        // later ones and gathers their folders. Folder ids also serve as timeline ids here: what
        // matters is that the project knows them and that their number and order come through.
        QList<QUuid> ids;
        for (int i = 0; i < items; ++i) {
            ids.append(kind == "unknown" ? QUuid::createUuid()
                                         : manager->GetProject()->AddFolder(QStringLiteral("f"), QUuid(), false)->GetId());
        }
        if (kind == "files" || kind == "project") {
            QList<QUrl> urls;
            // The extension alone separates the two kinds, as the content is the same single byte:
            // .lmvs2 must lead to a project request, .mov to the viewer.
            for (int i = 0; i < items; ++i) {
                const QString path = dir.filePath(kind == "project" ? QStringLiteral("p%1.lmvs2").arg(i)
                                                                    : QStringLiteral("m%1.mov").arg(i));
                QFile f(path);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write("x");
                urls.append(QUrl::fromLocalFile(path));
            }
            mime->setUrls(urls);
        } else if (kind == "timelines") {
            mime->setData(UiGlobals::projectViewTimelinesMimeType, IdPayload(ids));
        } else if (kind == "folder") {
            mime->setData(UiGlobals::projectViewFolderMimeType, IdPayload(ids));
        } else if (kind == "unknown") {
            mime->setData(UiGlobals::projectViewTimelinesMimeType, IdPayload(ids));
        } else {
            mime->setData(UiGlobals::projectViewTimelinesMimeType, CraftedPayload());
        }
        QSignalSpy urls(viewer.get(), &ViewerWidget::OpenUrlsInViewerRequested);
        QSignalSpy timelines(viewer.get(), &ViewerWidget::OpenTimelinesInViewerRequested);
        QSignalSpy folder(viewer.get(), &ViewerWidget::OpenFolderInViewerRequested);
        QSignalSpy project(viewer.get(), &ViewerWidget::OpenProjectRequested);
        const auto m = Qt::KeyboardModifiers(modifiers);
        QDragEnterEvent enter(pos, Qt::CopyAction, mime.get(), Qt::LeftButton, m);
        QApplication::sendEvent(viewer.get(), &enter);
        // The payload is judged when the drag enters, so these rows stop here and no drop is sent.
        if (expected == "ignored") {
            QVERIFY(!enter.isAccepted());
            return;
        }
        QVERIFY(enter.isAccepted());
        if (kind == "files" && items == 1 && (m & Qt::AltModifier)) {
            // The label goes to B while the drag is over the A/B cell.
            const auto& labels = viewer->GetViewerOverlay()->GetViewportLabels();
            QVERIFY(labels.size() > 1);
            QVERIFY(!labels[0].rect.isValid());
            QVERIFY(labels[1].rect.isValid());
        }
        // Position, modifiers and data are those of the drag, because the target is worked out
        // from them again at the drop.
        QDropEvent drop(pos, Qt::CopyAction, mime.get(), Qt::LeftButton, m);
        QApplication::sendEvent(viewer.get(), &drop);
        QVERIFY(drop.isAccepted());
        // The labels belong to the drag, so the drop has to clear them in every viewport,
        // including the rows that request nothing.
        for (const ViewportLabel& label : viewer->GetViewerOverlay()->GetViewportLabels())
            QVERIFY(!label.rect.isValid());

        // Turns the signal that was sent into the text form used by the table. If several had been
        // sent, a later block would overwrite an earlier one; the sum of the counts at the end
        // rules that out.
        QString got;
        if (!urls.isEmpty())
            got = QStringLiteral("urls %1 %2 %3").arg(urls.first().at(0).value<QList<QUrl>>().size())
                      .arg(urls.first().at(1).toInt()).arg(urls.first().at(2).toInt());
        if (!timelines.isEmpty())
            got = QStringLiteral("timelines %1 %2").arg(timelines.first().at(0).value<QList<QUuid>>().size())
                      .arg(timelines.first().at(1).toInt());
        if (!folder.isEmpty()) {
            got = QStringLiteral("folder %1").arg(folder.first().at(1).toInt());
            QCOMPARE(folder.first().at(0).value<QUuid>(), ids.first());
        }
        if (!project.isEmpty())
            got = QStringLiteral("project");
        QCOMPARE(got, expected);
        // The count alone would not show which timeline was taken, so the first id is compared as
        // well.
        if (!timelines.isEmpty())
            QCOMPARE(timelines.first().at(0).value<QList<QUuid>>().first(), ids.first());
        QCOMPARE(urls.count() + timelines.count() + folder.count() + project.count(), expected.isEmpty() ? 0 : 1);
    }
};

// Provides the QApplication that widgets need and runs the private slots. The moc output is
// included below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestViewerWidget)
#include "tst_viewerwidget.moc"
