// lmv-test-needs: display media
// The viewer widget's layouts with real decoded outputs, for both renderers
// (OpenGL on the display): single, the A/B stack with its wipe, both splits
// and the 2 x 2 grid, compared by screenshot.
#include "TestSupport.h"
#include "ViewerTestFrames.h"

#include "app/Settings.h"
#include "engine/AvManager.h"
#include "project/ProjectManager.h"
#include "timeline/Timeline.h"
#include "ui/controls/GlobalTimeControlWidget.h"
#include "ui/controls/RangeTimeControlWidget.h"
#include "ui/viewer/AnnotationTypes.h"
#include "ui/viewer/AnnotationsOverlay.h"
#include "ui/viewer/OpenGLViewer.h"
#include "ui/viewer/ViewerBase.h"
#include "ui/viewer/ViewerOverlay.h"
#include "ui/viewer/ViewerWidget.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

const char* const kFiles[] = {"h264_gop24.mp4", "h264_hd_untagged.mp4", "h264_sd_untagged.mp4",
                              "h264_2997.mp4"};

// Share of the pixels in a rectangle that differ from a colour by more than
// a small tolerance.
double ShareNot(const QImage& image, QRect rect, QColor colour)
{
    int differ = 0, total = 0;
    for (int y = rect.top(); y <= rect.bottom(); y += 2)
        for (int x = rect.left(); x <= rect.right(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            ++total;
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green())
                    + std::abs(c.blue() - colour.blue())
                > 24)
                ++differ;
        }
    return total ? double(differ) / total : 0.0;
}

// Mean absolute difference per channel of two images in a rectangle.
double Difference(const QImage& a, const QImage& b, QRect rect)
{
    double sum = 0.0;
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); y += 2)
        for (int x = rect.left(); x <= rect.right(); x += 2) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            sum += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
            n += 3;
        }
    return n ? sum / n : 0.0;
}

} // namespace

class TestViewerWidgetLayouts : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProjectManager> manager;
    std::unique_ptr<ViewerWidget> viewer;
    std::vector<std::unique_ptr<Timeline>> timelines;
    std::unique_ptr<GlobalTimeControlWidget> globalBar; // outlives the viewer drawing it
    std::unique_ptr<RangeTimeControlWidget> rangeBar;   // the same

    // Decodes the files into outputs 0..n-1 and waits until every viewport
    // shows a picture.
    void Open(bool hardware, int n, GlobalTimeControlWidget* bar = nullptr, RangeTimeControlWidget* range = nullptr)
    {
        settings::hardwareRenderingEnabled = hardware;
        viewer = std::make_unique<ViewerWidget>(manager.get(), bar, range, nullptr);
        viewer->resize(640, 400);
        viewer->show();
        QVERIFY(QTest::qWaitForWindowExposed(viewer.get()));
        viewer->SetViewerBackground(ViewerBackgroundType::White);
        AvManager* av = manager->GetAvManager();
        for (int i = 0; i < n; ++i) {
            const QString path = testsupport::MediaPath(QString::fromLatin1(kFiles[i]));
            QVERIFY(QFileInfo::exists(path));
            auto timeline = std::make_unique<Timeline>(path, QString(), QUuid::createUuid());
            QSignalSpy parsed(timeline.get(), &Timeline::SourceParsed);
            av->ParseSource(timeline.get());
            QVERIFY(parsed.wait(20000));
            av->DecodeTimeline(timeline.get(), i);
            timelines.push_back(std::move(timeline));
        }
        for (int i = 0; i < n; ++i)
            QTRY_VERIFY_WITH_TIMEOUT(viewer->CachedFrame(i, ViewerWidget::ShownSlot)
                                         && !viewer->CachedFrame(i, ViewerWidget::ShownSlot)->isEmpty,
                                     20000);
    }

    QImage Grab()
    {
        QCoreApplication::processEvents();
        QImage image = viewer->GrabViewerImage(true).convertToFormat(QImage::Format_RGB32);
        return image.scaled(viewer->size()); // device pixels to widget pixels
    }

    // Every viewport of the layout shows a picture at its centre; the
    // background shows outside the pictures.
    void CheckCells(const QImage& image, int count)
    {
        ViewerBase* r = viewer->GetRenderer();
        QCOMPARE(r->ViewportCount(), count);
        for (int i = 0; i < count; ++i) {
            const QRect cell = r->ViewportRect(i);
            const QRect centre(cell.center() - QPoint(cell.width() / 8, cell.height() / 8),
                               QSize(cell.width() / 4, cell.height() / 4));
            QVERIFY2(ShareNot(image, centre, Qt::white) > 0.5, qPrintable(QStringLiteral("viewport %1").arg(i)));
        }
    }

private slots:
    void initTestCase() { manager = std::make_unique<ProjectManager>(); }

    void cleanup()
    {
        AvManager* av = manager->GetAvManager();
        for (auto& t : timelines)
            av->RetireTimeline(t.get());
        viewer.reset();
        globalBar.reset();
        rangeBar.reset();
        timelines.clear();
    }

    void cleanupTestCase() { manager.reset(); }

    void layouts_data()
    {
        QTest::addColumn<bool>("hardware");
        QTest::newRow("software") << false;
        QTest::newRow("opengl") << true;
    }
    void layouts()
    {
        QFETCH(bool, hardware);
        Open(hardware, 4);
        if (QTest::currentTestFailed())
            return;

        viewer->SetViewerLayoutByType(ViewerLayoutType::Single);
        QImage image = Grab();
        CheckCells(image, 1);
        // The 320 x 240 picture pillarboxed in 640 x 400: white beside it.
        QCOMPARE(ShareNot(image, QRect(0, 0, 40, 400), Qt::white), 0.0);

        viewer->SetViewerLayoutByType(ViewerLayoutType::HSplit);
        CheckCells(Grab(), 2);
        viewer->SetViewerLayoutByType(ViewerLayoutType::VSplit);
        CheckCells(Grab(), 2);
        viewer->SetViewerLayoutByType(ViewerLayoutType::Grid);
        image = Grab();
        CheckCells(image, 4);
        // Each cell shows its own output: the 4:3 and the 16:9 picture differ.
        ViewerBase* r = viewer->GetRenderer();
        QVERIFY(Difference(image.copy(r->ViewportRect(0)).scaled(100, 100),
                           image.copy(r->ViewportRect(1)).scaled(100, 100), QRect(0, 0, 100, 100))
                > 4.0);
    }

    // The OpenGL viewer: pan and zoom place the image as the software one
    // does, and a press on the time bar drawn inside is the bar's, not a
    // scrub.
    void openGlPanZoomAndBar()
    {
        settings::globalTimeControlVisible = true;
        settings::globalTimeControlPositionTop = false;
        settings::rangeTimeControlVisible = false;
        globalBar = std::make_unique<GlobalTimeControlWidget>(manager.get(), nullptr);
        globalBar->hide();
        Open(true, 1, globalBar.get());
        if (QTest::currentTestFailed())
            return;
        OpenGLViewer* gl = viewer->GetOpenGLViewer();
        QVERIFY(gl);
        gl->grabFramebuffer(); // a paint lays the bar out
        const int barHeight = gl->TimeControlsHeight();
        QCOMPARE(barHeight, globalBar->height());

        // Zoom 2: the image area above the bar, doubled and centred.
        const QSize area = gl->ViewerSize();
        QCOMPARE(area, QSize(640, 400 - barHeight));
        viewer->SetPanAndZoom(QPointF(0, 0), 2.0f, true);
        QCOMPARE(viewer->ViewerOffset(), QPoint(-area.width() / 2, -area.height() / 2));
        // Panned to the top edge the image stops short of the bar below
        // (the shown pan is limited to -(h - bar) / h of half the viewer);
        // the stored pan keeps its value.
        viewer->SetPanAndZoom(QPointF(0, -1), 2.0f, true);
        const float limit = -(200.0f - float(barHeight)) / 200.0f;
        const float slackY = float(area.height()) * 0.5f;
        QCOMPARE(viewer->ViewerOffset().y(), -area.height() / 2 + int(limit * slackY));
        QCOMPARE(viewer->PanInterpolation(), QPointF(0, -1));
        viewer->ResetPanAndZoom();

        // A press on the bar is the bar's; the same drag on the image scrubs.
        QSignalSpy next(viewer.get(), &ViewerWidget::SeekNextFrameRequested);
        auto drag = [&](int y) {
            QTest::mousePress(viewer.get(), Qt::LeftButton, Qt::NoModifier, QPoint(320, y));
            QMouseEvent move(QEvent::MouseMove, QPointF(370, y), viewer->mapToGlobal(QPointF(370, y)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewer.get(), &move);
            QTest::mouseRelease(viewer.get(), Qt::LeftButton, Qt::NoModifier, QPoint(370, y));
        };
        drag(400 - barHeight / 2);
        QCOMPARE(next.count(), 0);
        drag(150);
        QCOMPARE(next.count(), 1);
    }

    // The OpenGL renderer paints the real annotation overlay and time bar
    // over the picture: a red stroke drawn through the overlay shows in the
    // renderer's grab, and the bar's strip at the bottom is the bar's.
    void openGlPaintsAnnotationsAndBar()
    {
        settings::globalTimeControlVisible = true;
        settings::globalTimeControlPositionTop = false;
        settings::rangeTimeControlVisible = false;
        settings::annotationToolColor = QColor(Qt::red);
        settings::annotationMouseSmoothing = false;
        annotationtool::currentSize = 20.0f;
        annotationtool::currentOpacity = 1.0f;
        globalBar = std::make_unique<GlobalTimeControlWidget>(manager.get(), nullptr);
        globalBar->hide();
        Open(true, 1, globalBar.get());
        if (QTest::currentTestFailed())
            return;
        OpenGLViewer* gl = viewer->GetOpenGLViewer();
        QVERIFY(gl);
        gl->grabFramebuffer(); // a paint lays the bar out
        const int barHeight = gl->TimeControlsHeight();
        QVERIFY(barHeight > 0);
        const QImage before = gl->grabFramebuffer().convertToFormat(QImage::Format_RGB32);

        AnnotationsOverlay* overlay = viewer->GetAnnotationsOverlay();
        QVERIFY(overlay);
        viewer->SyncUiToSettings();
        viewer->OnActiveAnnotationToolChanged(AnnotationToolType::Pencil);
        // The timeline is not a project item here, so the record the
        // project manager would make is made on the timeline directly.
        Timeline* timeline = timelines.front().get();
        const int frame = timeline->GetPlaybackFrame();
        QVERIFY(timeline->AddFrameBookmark(frame) >= 0);
        overlay->SetForegroundAnnotation(timeline->GetFrameBookmark(frame));
        QVERIFY(overlay->GetActiveRecord());
        overlay->BeginStroke(QPoint(200, 150));
        overlay->ContinueStroke(QPoint(440, 150), false, false);
        overlay->EndStroke();
        QImage after;
        QTRY_VERIFY_WITH_TIMEOUT(
            (after = gl->grabFramebuffer().convertToFormat(QImage::Format_RGB32),
             after.pixelColor(320, 150).red() > 200 && after.pixelColor(320, 150).green() < 60
                 && after.pixelColor(320, 150).blue() < 60),
            5000);
        // Away from the stroke the picture is as before.
        QVERIFY(Difference(before, after, QRect(40, 250, 100, 40)) < 2.0);
        // The bar's strip is drawn by the bar, not the picture: it matches
        // the bar's own in-viewer drawing, not the white background.
        const QRect strip(0, after.height() - barHeight, after.width(), barHeight);
        QVERIFY(ShareNot(after, strip.adjusted(4, 2, -4, -2), Qt::white) > 0.5);
    }

    // The wipe masks A's picture and nothing else: with the annotations
    // shown (paused, "Off During Playback") the bars drawn inside the viewer,
    // the range bar at the top and the global bar with its rate readout at
    // the bottom, are the same pixels with the wipe on as with it off.
    void abWipeKeepsBars()
    {
        settings::globalTimeControlVisible = true;
        settings::globalTimeControlPositionTop = false;
        settings::rangeTimeControlVisible = true;
        settings::rangeTimeControlPositionTop = true;
        globalBar = std::make_unique<GlobalTimeControlWidget>(manager.get(), nullptr);
        globalBar->hide();
        rangeBar = std::make_unique<RangeTimeControlWidget>(manager.get(), nullptr);
        rangeBar->hide();
        Open(true, 2, globalBar.get(), rangeBar.get());
        if (QTest::currentTestFailed())
            return;
        OpenGLViewer* gl = viewer->GetOpenGLViewer();
        QVERIFY(gl);
        viewer->SetViewerLayoutByType(ViewerLayoutType::AB);
        viewer->SetAnnotationVisiblity(AnnotationVisibility::OffDuringPlayback);
        QVERIFY(gl->AnnotationInputAllowed());
        gl->grabFramebuffer(); // a paint lays the bars out
        const int top = gl->TopTimeControlsHeight();
        const int bottom = gl->TimeControlsHeight() - top;
        QVERIFY(top > 0 && bottom > 0);
        const QImage whole = gl->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        viewer->SetWipeEnabled(true);
        viewer->ResetWipePositionAndRotation();
        const QImage wiped = gl->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(wiped.size(), whole.size());
        const auto differing = [&](QRect strip) {
            int n = 0;
            for (int y = strip.top(); y <= strip.bottom(); ++y)
                for (int x = strip.left(); x <= strip.right(); ++x)
                    n += wiped.pixel(x, y) != whole.pixel(x, y);
            return n;
        };
        const QRect topStrip(0, 0, whole.width(), top);
        const QRect bottomStrip(0, whole.height() - bottom, whole.width(), bottom);
        QCOMPARE(differing(topStrip), 0);
        QCOMPARE(differing(bottomStrip), 0);
        // The wipe itself took effect between the bars.
        QVERIFY(differing(QRect(0, top, whole.width(), whole.height() - top - bottom)) > 0);
    }

    // While stepped playback runs, time changes leave the pictures to the
    // engine's hand-over: a neighbour covering the new time is not shown.
    void steppedPlaybackKeepsFrames()
    {
        Open(false, 1);
        if (QTest::currentTestFailed())
            return;
        Timeline* t = timelines.front().get();
        t->AddFrameBookmark(10);
        t->AddFrameBookmark(40);
        AvManager* av = manager->GetAvManager();
        av->Play(true, true);
        QVERIFY(av->IsSteppedPlaybackActive());
        // A neighbour beside the shown picture, covering a time of its own.
        const auto shown = viewer->CachedFrame(0, ViewerWidget::ShownSlot);
        auto neighbour = viewertest::MakeSolidRgbFrame(64, 36, Qt::green, viewertest::MakeInfo(64, 36));
        neighbour->frameStartTime = 10000000;
        neighbour->frameEndTime = 10039999;
        viewer->UpdateVideoFrameCache(0, shown, nullptr, neighbour);
        viewer->UpdateViewportFrames(10000000);
        QCOMPARE(viewer->CachedFrame(0, ViewerWidget::ShownSlot), shown);
        av->Pause();
        QVERIFY(!av->IsSteppedPlaybackActive());
        viewer->UpdateViewportFrames(10000000);
        QCOMPARE(viewer->CachedFrame(0, ViewerWidget::ShownSlot), neighbour);
    }

    // The A/B stack: A alone, B through a transparent A, and the wipe at the
    // centre showing A's left and B's right. Splits switch the wipe and the
    // overlay off.
    void abWipe_data() { layouts_data(); }
    void abWipe()
    {
        QFETCH(bool, hardware);
        Open(hardware, 2);
        if (QTest::currentTestFailed())
            return;
        viewer->SetViewerLayoutByType(ViewerLayoutType::AB);
        const QImage a = Grab();
        viewer->SetImageAlpha(0, 0.0f);
        const QImage b = Grab();
        viewer->SetImageAlpha(0, 1.0f);
        const QRect left(170, 100, 120, 200), right(350, 100, 120, 200);
        QVERIFY(Difference(a, b, left) > 4.0);
        viewer->SetWipeEnabled(true);
        viewer->ResetWipePositionAndRotation();
        QVERIFY(viewer->WipeEnabled());
        const QImage wiped = Grab();
        QVERIFY2(Difference(wiped, a, left) < 3.0, "A left of the wipe");
        QVERIFY2(Difference(wiped, b, right) < 3.0, "B right of the wipe");

        viewer->SetViewerOverlayDrawable(ViewerOverlayDrawable::SafeArea);
        viewer->SetViewerLayoutByType(ViewerLayoutType::VSplit);
        QVERIFY(!viewer->WipeEnabled());
        QVERIFY(!viewer->SafeAreaOverlayEnabled());
    }
};

QTEST_MAIN(TestViewerWidgetLayouts)
#include "tst_viewerwidgetlayouts.moc"
