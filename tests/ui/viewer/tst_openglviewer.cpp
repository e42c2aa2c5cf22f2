// lmv-test-needs: display
// The OpenGL renderer's behaviour: A/B wipe through the stencil, a 4 x 4
// grid, texture reuse, in-viewer bars with the grab crop, overlay and
// annotation painting, loop delay, frames before the context exists, a new
// context after re-parenting, and turns and flips matching the software
// renderer.
#include "GlViewerTest.h"
#include "TestSupport.h"
#include "ViewerTestFrames.h"

#include "app/Settings.h"
#include "engine/PlaybackTypes.h"
#include "ui/viewer/SoftwareViewer.h"
#include "ui/viewer/ViewerOverlay.h"

#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

using namespace viewertest;

namespace {

QColor At(const QImage& image, int x, int y)
{
    // Coordinates are pixels of the grabbed image. Outside it Qt returns an invalid colour, so a
    // grab that is too small fails the comparison.
    return image.pixelColor(x, y);
}

// Left half red, right half blue.
std::shared_ptr<VideoFrame> HalvesFrame(int w, int h, const VideoStreamInfo* info)
{
    return MakeBarsFrame(0, w, h, {{255, 0, 0}, {0, 0, 255}}, info);
}

// Where the red half lies in an image (or "?").
QString RedSide(const QImage& image, QRect area)
{
    // White passes both tests, red and blue alike. The white strip that turnsMatchSoftware()
    // paints must therefore stay off the two centre lines sampled here; it runs along a long side
    // of the picture, so it does.
    const auto red = [&](int x, int y) { return image.pixelColor(x, y).red() > 200; };
    const auto blue = [&](int x, int y) { return image.pixelColor(x, y).blue() > 200; };
    const int cx = area.center().x();
    const int cy = area.center().y();
    // Two pixels inside the edges, so the picture has to reach the area's edges in one direction.
    // An 80 x 40 picture fitted into 120 x 120 fills the width, and x = 2 and x = 117 hit its
    // halves. After a quarter turn those points are background, and the top and bottom tests
    // decide.
    const int l = area.left() + 2, r = area.right() - 2, t = area.top() + 2, b = area.bottom() - 2;
    if (red(l, cy) && blue(r, cy))
        return QStringLiteral("left");
    if (red(r, cy) && blue(l, cy))
        return QStringLiteral("right");
    if (red(cx, t) && blue(cx, b))
        return QStringLiteral("top");
    if (red(cx, b) && blue(cx, t))
        return QStringLiteral("bottom");
    return QStringLiteral("?");
}

} // namespace

class TestOpenGLViewer : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row. The settings and
    // loopDelayActive are globals that tests change and leave changed: loopDelay() ends with the
    // delay active, for example, which could blank the pictures of whatever runs next.
    void init()
    {
        settings::loopDelayEnabled = false;
        settings::loopDelayHoldEmptyFrame = false;
        loopDelayActive = false;
        settings::globalTimeControlVisible = true;
        settings::rangeTimeControlVisible = true;
        settings::globalTimeControlPositionTop = false;
        settings::rangeTimeControlPositionTop = false;
    }

    void wipe()
    {
        auto viewer = ShowViewer(QSize(100, 60));
        QVERIFY(viewer);
        // One cell with two viewports stacked in it: index 0 is A, on top, and index 1 is B. Until
        // a usable mask is set, A covers B everywhere.
        viewer->SetLayoutGrid(1, 1, 2);
        viewer->SetViewportFrame(0, MakeSolidRgbFrame(100, 60, Qt::red, nullptr));
        viewer->SetViewportFrame(1, MakeSolidRgbFrame(100, 60, Qt::blue, nullptr));
        QCOMPARE(At(viewer->GrabViewerImage(), 80, 30), QColor(Qt::red));
        // The mask is given in viewer pixels and confines A to the left 50 columns, so x = 20
        // shows A and x = 80 shows B.
        viewer->SetWipeMask(QPolygonF({QPointF(0, 0), QPointF(50, 0), QPointF(50, 60), QPointF(0, 60)}));
        QImage grab = viewer->GrabViewerImage();
        QCOMPARE(At(grab, 20, 30), QColor(Qt::red));
        QCOMPARE(At(grab, 80, 30), QColor(Qt::blue));
        // Viewport A without a picture: the background fills the wipe region.
        viewer->SetViewportFrame(0, nullptr);
        grab = viewer->GrabViewerImage();
        // B does not show through here: inside the mask an A without a frame counts as empty
        // background.
        QCOMPARE(At(grab, 20, 30), QColor(Qt::black));
        QCOMPARE(At(grab, 80, 30), QColor(Qt::blue));
        viewer->SetViewportFrame(0, MakeSolidRgbFrame(100, 60, Qt::red, nullptr));
        // Unlike a missing frame, a fully transparent A lets B show inside the mask as well, so B
        // has to be drawn under the wipe region too.
        viewer->SetViewportAlpha(0, 0.0f);
        grab = viewer->GrabViewerImage();
        QCOMPARE(At(grab, 20, 30), QColor(Qt::blue));
        // A mask of three points: no wipe, A covers B.
        viewer->SetViewportAlpha(0, 1.0f);
        viewer->SetWipeMask(QPolygonF({QPointF(0, 0), QPointF(50, 0), QPointF(50, 60)}));
        QCOMPARE(At(viewer->GrabViewerImage(), 80, 30), QColor(Qt::red));
    }

    // The real overlay drives the wipe and paints its handle on the
    // renderer's surface.
    void overlayWipe()
    {
        // Declared before the viewer, so it is destroyed after it; the viewer paints through this
        // pointer at each grab.
        ViewerOverlay overlay(nullptr);
        auto viewer = ShowViewer(QSize(120, 60), &overlay);
        QVERIFY(viewer);
        // The overlay works out the mask, so it needs the viewer's size for their coordinates to
        // agree.
        overlay.resize(viewer->size());
        // Connected before the wipe is enabled, so that the first mask the overlay sends is not
        // lost.
        connect(&overlay, &ViewerOverlay::WipeMaskChanged, viewer.get(), &OpenGLViewer::SetWipeMask);
        viewer->SetLayoutGrid(1, 1, 2);
        viewer->SetViewportFrame(0, MakeSolidRgbFrame(120, 60, Qt::red, nullptr));
        viewer->SetViewportFrame(1, MakeSolidRgbFrame(120, 60, Qt::blue, nullptr));
        QCOMPARE(At(viewer->GrabViewerImage(), 100, 30), QColor(Qt::red));
        overlay.SetWipeEnabled(true);
        viewer->UpdateViewportLayout();
        const QImage grab = viewer->GrabViewerImage();
        int red = 0;
        int blue = 0;
        int other = 0;
        for (int y = 0; y < grab.height(); ++y)
            for (int x = 0; x < grab.width(); ++x) {
                const QColor c = grab.pixelColor(x, y);
                if (c == QColor(Qt::red))
                    ++red;
                else if (c == QColor(Qt::blue))
                    ++blue;
                else
                    ++other;
            }
        // The exact split is left open. Of the 7200 pixels, each side must hold more than a
        // twelfth in its pure colour.
        QVERIFY2(red > 600 && blue > 600, qPrintable(QStringLiteral("%1 red, %2 blue").arg(red).arg(blue)));
        QVERIFY(other > 0); // the wipe handle
    }

    // Sixteen quads, each in its own cell, with the wipe quad still in the
    // vertex buffer; pictures letterboxed in their cells.
    void grid4x4()
    {
        auto viewer = ShowViewer(QSize(160, 80));
        QVERIFY(viewer);
        // Four points make this a valid wipe, yet with one viewport per cell it must not affect
        // any picture.
        viewer->SetWipeMask(QPolygonF({QPointF(0, 0), QPointF(5, 0), QPointF(5, 5), QPointF(0, 5)}));
        viewer->SetLayoutGrid(4, 4, 1);
        // Created after the layout is set, so only reports caused by the frames and the paint are
        // counted.
        QSignalSpy sizes(viewer.get(), &OpenGLViewer::ViewportImageDisplaySizeChanged);
        // Each index gets its own red and green, from 0, 255 up to 225, 30, so a quad drawn in
        // another cell or with another texture shows up as a wrong colour.
        for (int i = 0; i < 16; ++i)
            viewer->SetViewportFrame(i, MakeSolidRgbFrame(20, 20, QColor(i * 15, 255 - i * 15, 100), nullptr));
        const QImage grab = viewer->GrabViewerImage();
        for (int i = 0; i < 16; ++i) {
            const QRect cell = viewer->ViewportOutputAt(i)->viewportRect;
            // 160 / 4 by 80 / 4. A 20 x 20 picture fits such a cell unscaled, with ten background
            // columns on either side, which is why the point two pixels in from the left is black.
            QCOMPARE(cell.size(), QSize(40, 20));
            QCOMPARE(At(grab, cell.center().x(), cell.center().y()), QColor(i * 15, 255 - i * 15, 100));
            QCOMPARE(At(grab, cell.left() + 2, cell.center().y()), QColor(Qt::black)); // pillarbox
        }
        // One report per viewport across setting and painting, each giving the display width.
        QCOMPARE(sizes.size(), 16);
        QCOMPARE(sizes.last().at(0).toFloat(), 20.0f);
        QCOMPARE(viewer->ImageDisplayWidth(), 20);
    }

    // New textures only when size or format changes; a 16-bit 4:2:2 frame
    // after an 8-bit 4:2:0 one recreates all three planes as wide 16-bit.
    void textureReuse()
    {
        auto viewer = ShowViewer(QSize(64, 32));
        QVERIFY(viewer);
        viewer->SetPlaneTextureFormats(PlaneTextureFormats::Wide);
        VideoStreamInfo* info = MakeInfo(64, 32, true);
        // A missing plane counts as 0, so the position in the list still names the plane.
        const auto ids = [&viewer] {
            QList<GLuint> list;
            for (const auto& t : viewer->OpenGLOutputAt(0)->textures)
                list << (t ? t->textureId() : 0);
            return list;
        };
        viewer->SetViewportFrame(0, MakeBarsFrame(2, 64, 32, {{128, 128, 128}}, info));
        viewer->GrabViewerImage();
        const QList<GLuint> eight = ids();
        viewer->SetViewportFrame(0, MakeBarsFrame(2, 64, 32, {{100, 128, 128}}, info));
        viewer->GrabViewerImage();
        // Only the luma changed, so the new samples must go into the existing textures.
        QCOMPARE(ids(), eight);
        viewer->SetViewportFrame(0, MakeBarsFrame(4, 64, 32, {{32768, 32768, 32768}}, info));
        viewer->GrabViewerImage();
        // These are not compared with the earlier ids, since OpenGL may hand out freed names
        // again; format and size show that the planes were recreated.
        const QList<GLuint> sixteen = ids();
        for (const auto& t : viewer->OpenGLOutputAt(0)->textures)
            QCOMPARE(t->format(), QOpenGLTexture::RGB16_UNorm);
        QCOMPARE(viewer->OpenGLOutputAt(0)->textures[1]->width(), 32);
        // 4:2:2 halves the chroma width only. The 4:2:0 frame before it had chroma planes of 32 x
        // 16.
        QCOMPARE(viewer->OpenGLOutputAt(0)->textures[1]->height(), 32);
        viewer->SetViewportFrame(0, MakeBarsFrame(4, 64, 32, {{30000, 32768, 32768}}, info));
        viewer->GrabViewerImage();
        QCOMPARE(ids(), sixteen);
        // Frames replaced before a paint are never uploaded.
        auto skipped = MakeBarsFrame(4, 64, 32, {{0, 0, 0}}, info);
        viewer->SetViewportFrame(0, skipped);
        viewer->SetViewportFrame(0, MakeBarsFrame(4, 64, 32, {{60000, 32768, 32768}}, info));
        // Luma 60000 lies just under white, which is 60160 in 16-bit storage, whereas the skipped
        // frame's luma of 0 would be black.
        QVERIFY(At(viewer->GrabViewerImage(), 32, 16).red() > 250);
    }

    // Bars at the bottom: the range bar directly above the global one; at
    // the top, the range bar below it. The grab leaves both out; the overlay
    // is shifted to the middle of the image area.
    void barsAndGrabCrop()
    {
        // Bars of 20 and 10 rows leave 70 of the viewer's 100 rows for the image. The 100 x 70
        // frame fills that area unscaled, so rows can be checked to the pixel.
        SolidBar global(20, Qt::green);
        SolidBar range(10, Qt::cyan);
        MarkOverlay overlay;
        auto viewer = ShowViewer(QSize(100, 100), &overlay, nullptr, &global, &range);
        QVERIFY(viewer);
        viewer->SetViewportFrame(0, MakeSolidRgbFrame(100, 70, Qt::red, nullptr));
        // This grab keeps the bars, which GrabViewerImage() crops away. The conversion drops the
        // alpha channel, as QColor comparisons would otherwise include it.
        QImage full = viewer->GrabFramebuffer().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(global.yOffset, 80);
        QCOMPARE(range.yOffset, 70);
        QCOMPARE(At(full, 50, 90), QColor(Qt::green));
        QCOMPARE(At(full, 50, 75), QColor(Qt::cyan));
        QCOMPARE(At(full, 50, 35), QColor(Qt::red));
        // The image area's middle is row 35 and the viewer's is row 50, so the overlay moves by
        // -15. With the bars on top the image area's middle is row 65, giving +15.
        QCOMPARE(overlay.dy, -15);
        QCOMPARE(overlay.geometry, QRect(100, 100, 70, 0));
        QCOMPARE(viewer->ViewerSize(), QSize(100, 70));
        QImage grab = viewer->GrabViewerImage();
        QCOMPARE(grab.size(), QSize(100, 70));
        // The last image row; the range bar begins at row 70, so a crop that is one row off shows
        // cyan here.
        QCOMPARE(At(grab, 50, 69), QColor(Qt::red));
        QVERIFY(viewer->GlobalTimeControlContains(QPoint(5, 85)));
        QVERIFY(viewer->RangeTimeControlContains(QPoint(5, 75)));
        QVERIFY(viewer->TimeControlHitTest(QPoint(2, 75)));
        // The hit test is narrower than the containment tests: both points lie in the range bar's
        // rows 70 to 79, but only the one at x = 2 hits.
        QVERIFY(!viewer->TimeControlHitTest(QPoint(50, 75)));

        settings::globalTimeControlPositionTop = true;
        settings::rangeTimeControlPositionTop = true;
        // The settings are plain globals that notify nobody, so the viewer has to be told to lay
        // itself out again.
        viewer->UpdateViewportLayout();
        full = viewer->GrabFramebuffer().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(global.yOffset, 0);
        QCOMPARE(range.yOffset, 20);
        QCOMPARE(At(full, 50, 10), QColor(Qt::green));
        QCOMPARE(At(full, 50, 25), QColor(Qt::cyan));
        QCOMPARE(viewer->TopTimeControlsHeight(), 30);
        QCOMPARE(overlay.dy, 15);
        grab = viewer->GrabViewerImage();
        QCOMPARE(grab.size(), QSize(100, 70));
        // Row 0 of the grab is row 30 of the framebuffer: with the bars on top, the crop must
        // start below them.
        QCOMPARE(At(grab, 50, 0), QColor(Qt::red));

        // Hidden bars: nothing drawn, nothing cropped.
        settings::globalTimeControlVisible = false;
        settings::rangeTimeControlVisible = false;
        viewer->UpdateViewportLayout();
        QCOMPARE(viewer->GrabViewerImage().size(), QSize(100, 100));
        QVERIFY(!viewer->GlobalTimeControlContains(QPoint(5, 5)));
    }

    // Annotations only when visible and allowed: zoomed splits refuse them.
    void annotationsFollowZoomAndLayout()
    {
        MarkAnnotations annotations;
        auto viewer = ShowViewer(QSize(100, 60), nullptr, &annotations);
        QVERIFY(viewer);
        viewer->GrabViewerImage();
        // Passing an annotation painter is not enough; nothing is painted until annotations are
        // made visible.
        QCOMPARE(annotations.paints, 0);
        viewer->SetAnnotationsVisible(true);
        QCOMPARE(At(viewer->GrabViewerImage(), 11, 41), QColor(Qt::magenta));
        viewer->SetLayoutGrid(1, 2, 1);
        // Only the combination is refused. The checks below allow the split at zoom 1 and a single
        // view at zoom 1.5.
        viewer->SetPanAndZoom(QPointF(0.5, 0), 1.5f);
        QVERIFY(!viewer->AnnotationInputAllowed());
        // The painter counts its calls, so an unchanged count proves it was not called at all,
        // even if its mark would have fallen outside the picture.
        const int before = annotations.paints;
        viewer->GrabViewerImage();
        QCOMPARE(annotations.paints, before);
        viewer->SetPanAndZoom(QPointF(0, 0), 1.0f);
        QVERIFY(viewer->AnnotationInputAllowed());
        viewer->SetLayoutGrid(1, 1, 1);
        viewer->SetPanAndZoom(QPointF(0, 0), 1.5f);
        QVERIFY(viewer->AnnotationInputAllowed());
    }

    void loopDelay_data()
    {
        // Both rows run with the delay active; only the hold setting differs, and blank says
        // whether the picture should vanish.
        QTest::addColumn<bool>("hold");
        QTest::addColumn<bool>("blank");
        QTest::newRow("holding an empty frame") << true << true;
        QTest::newRow("plain delay keeps the picture") << false << false;
    }

    // While the hold lasts only the viewports and annotations vanish; the
    // overlay and the bars still draw.
    void loopDelay()
    {
        QFETCH(bool, hold);
        QFETCH(bool, blank);
        SolidBar global(10, Qt::green);
        MarkOverlay overlay;
        MarkAnnotations annotations;
        // No range bar is passed in. The global bar alone takes 10 of the 70 rows, leaving 60 for
        // the frame.
        settings::rangeTimeControlVisible = false;
        auto viewer = ShowViewer(QSize(100, 70), &overlay, &annotations, &global, nullptr);
        QVERIFY(viewer);
        viewer->SetAnnotationsVisible(true);
        // A grey background tells a blanked viewport apart from one that is merely black.
        viewer->SetBackgroundType(ViewerBackgroundType::DarkGrey);
        viewer->SetViewportFrame(0, MakeSolidRgbFrame(100, 60, Qt::red, nullptr));
        settings::loopDelayEnabled = true;
        settings::loopDelayHoldEmptyFrame = hold;
        loopDelayActive = true;
        QSignalSpy painted(viewer.get(), &OpenGLViewer::PaintingFinished);
        const QImage full = viewer->GrabFramebuffer().convertToFormat(QImage::Format_RGB32);
        // Painting must be reported as finished even when the viewports are left blank.
        QVERIFY(painted.size() >= 1);
        QCOMPARE(At(full, 50, 30), blank ? QColor(118, 118, 118) : QColor(Qt::red));
        QCOMPARE(At(full, 50, 65), QColor(Qt::green));
        QCOMPARE(At(full, 1, 36), QColor(Qt::yellow)); // overlay mark, shifted up by 5
        // Covers both rows in one check: the mark must be there exactly when the picture is kept.
        QCOMPARE(At(full, 11, 41) == QColor(Qt::magenta), !blank);
    }

    // A frame handed over before the widget ever had a context shows once
    // it has one.
    void frameBeforeFirstPaint()
    {
        // Built by hand instead of through ShowViewer(), because the widget must not be shown
        // before the frame is set.
        OpenGLViewer viewer(nullptr, nullptr, nullptr, nullptr);
        viewer.setFixedSize(40, 20);
        viewer.SetLayoutGrid(1, 1, 1);
        // Viewports cover no area until the widget is shown; the same point gives index 0 at the
        // end.
        QCOMPARE(viewer.ViewportIndexAt(QPoint(5, 5)), -1);
        viewer.SetViewportFrame(0, MakeSolidRgbFrame(40, 20, Qt::red, nullptr));
        // One past index 15, the last cell of a 4 x 4 grid. The call must be harmless and leave
        // viewport 0 as it is.
        viewer.SetViewportFrame(16, MakeSolidRgbFrame(40, 20, Qt::red, nullptr));
        QVERIFY(!viewer.IsGlReady());
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        QCOMPARE(At(viewer.GrabViewerImage(), 20, 10), QColor(Qt::red));
        QCOMPARE(viewer.ViewportIndexAt(QPoint(5, 5)), 0);
    }

    // Moving the widget into another window gives it a new context: the
    // renderer rebuilds its objects there and shows the same pictures.
    void reparenting()
    {
        testsupport::LogCapture log;
        QWidget first;
        auto* layoutA = new QVBoxLayout(&first);
        // Allocated on the heap because the layouts hand it to a parent widget, which also deletes
        // it if a failed check leaves the test early.
        auto* viewer = new OpenGLViewer(nullptr, nullptr, nullptr, nullptr);
        viewer->setFixedSize(60, 30);
        layoutA->addWidget(viewer);
        first.show();
        QVERIFY(QTest::qWaitForWindowExposed(&first));
        viewer->SetLayoutGrid(1, 2, 1);
        viewer->SetViewportFrame(0, MakeSolidRgbFrame(30, 30, Qt::red, nullptr));
        // One RGB and one YUV viewport, so both kinds of picture have to come back in the new
        // context.
        viewer->SetViewportFrame(1, MakeBarsFrame(2, 30, 30, {{81, 90, 240}}, MakeInfo(30, 30, true)));
        QImage before = viewer->GrabViewerImage();
        QCOMPARE(At(before, 15, 15), QColor(Qt::red));

        QWidget second;
        auto* layoutB = new QVBoxLayout(&second);
        layoutB->addWidget(viewer); // re-parents
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        const QImage after = viewer->GrabViewerImage();
        QVERIFY(viewer->IsGlReady());
        QCOMPARE(log.outputs.size(), 2); // initialised in both contexts
        QVERIFY(log.errors.isEmpty());
        QVERIFY(viewer->ViewportOutputAt(15));
        // Exact equality: no frame was set again, so the viewer must have kept both frames and
        // uploaded them anew.
        QCOMPARE(after, before);
        first.close();
        // Deleting the viewer frees its objects in its own context.
        delete viewer;
    }

    // The OpenGL renderer turns and mirrors like the software renderer.
    void turnsMatchSoftware_data()
    {
        // 4 stream rotations, 4 view turns and 3 flip states make 48 rows. viewTurns counts
        // quarter turns while the row name shows degrees. The last row's name is matched in
        // turnsMatchSoftware(), so a change to the loops or the name format has to be carried over
        // there.
        QTest::addColumn<int>("streamRotation");
        QTest::addColumn<int>("viewTurns");
        QTest::addColumn<bool>("hFlip");
        QTest::addColumn<bool>("vFlip");
        for (int s : {0, 90, -90, 180})
            for (int turns : {0, 1, 2, 3})
                for (int flips : {0, 1, 2})
                    QTest::addRow("stream %d view %d flips %d", s, turns * 90, flips)
                        << s << turns << (flips == 1) << (flips == 2);
    }

    void turnsMatchSoftware()
    {
        QFETCH(int, streamRotation);
        QFETCH(int, viewTurns);
        QFETCH(bool, hFlip);
        QFETCH(bool, vFlip);
        // One OpenGL viewer serves all the rows, which saves a window and a context per row; the
        // software viewer is new each time.
        static std::unique_ptr<OpenGLViewer> gl;
        if (!gl)
            gl = ShowViewer(QSize(120, 120));
        QVERIFY(gl);
        SoftwareViewer software;
        software.resize(120, 120);
        software.SetLayoutGrid(1, 1, 1);
        // The shared viewer still has the previous row's turns and flips, and RotateClockwise()
        // adds to what is there.
        gl->ResetFlipAndRotation();
        // A top strip marks the picture's top: both halves and the strip
        // must land in the same places.
        auto frame = HalvesFrame(80, 40, MakeInfo(80, 40, false, streamRotation));
        // The halves alone cannot show a vertical flip, since red stays on the left. Rows are
        // stepped by the line size because it may exceed the 240 bytes of pixels.
        for (int x = 0; x < 80; ++x)
            for (int y = 0; y < 4; ++y)
                std::fill_n(frame->GetPlaneData(0) + y * frame->GetPlaneLineSize(0) + x * 3, 3, uint8_t(255));
        // Both renderers get the same frame and the same calls in the same order through the base
        // class, so a difference can only come from how they draw.
        for (ViewerBase* v : {static_cast<ViewerBase*>(gl.get()), static_cast<ViewerBase*>(&software)}) {
            v->SetViewportFrame(0, frame);
            for (int i = 0; i < viewTurns; ++i)
                v->RotateClockwise();
            v->SetHorizontalFlipEnabled(hFlip);
            v->SetVerticalFlipEnabled(vFlip);
        }
        const QImage a = gl->GrabViewerImage();
        const QImage b = software.GrabViewerImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(RedSide(a, QRect(0, 0, 120, 120)), RedSide(b, QRect(0, 0, 120, 120)));
        int differing = 0;
        for (int y = 0; y < 120; y += 3)
            for (int x = 0; x < 120; x += 3)
                differing += qAbs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 60;
        // Every third pixel gives 1600 samples. In the upright picture the strip covers 80 of
        // them, so a strip on the wrong side differs in about 160, well above the limit, while
        // softer edges stay below it. Red and blue differ by only 48 in grey, so swapped halves
        // are caught by RedSide() instead.
        QVERIFY2(differing < 60, qPrintable(QString::number(differing)));
        // Frees the viewer in the last row. Left to static destruction it would go only after
        // main() has returned, and a widget needs a living QApplication.
        if (QTest::currentDataTag() == QByteArray("stream 180 view 270 flips 2"))
            gl.reset();
    }
};

LMV_GL_TEST_MAIN(TestOpenGLViewer)
#include "tst_openglviewer.moc"
