// The renderer-independent viewer state: layout grids and their types, the
// toggle between layouts, viewport rectangles and hit tests, picture sizes,
// alpha, background and rotation.
#include "ViewerTestFrames.h"

#include "app/ProjectValues.h"
#include "ui/viewer/ViewerBase.h"

#include <QtTest>

namespace {

// The smallest renderer: counts what the base asks of it.
class CountingRenderer : public ViewerBase
{
public:
    // Creates an output for every possible viewport up front, so a change of layout never has to
    // add one. The position is where the renderer sits inside the viewer widget.
    explicit CountingRenderer(QPoint position = QPoint()) : position(position)
    {
        for (int i = 0; i < MaxViewportCount(); ++i)
            viewportOutputs.append(new ViewportOutput);
    }
    // Only stores the frame, without a repaint or refresh, so the counters show nothing but
    // requests from the base. The index is not checked here.
    void SetViewportFrame(int i, std::shared_ptr<VideoFrame> frame) override
    {
        viewportOutputs[i]->frame = std::move(frame);
    }
    void UpdateViewer() override { ++updates; }
    QImage GrabViewerImage() override { return QImage(); }
    QImage GrabFramebuffer() override { return QImage(); }
    double ViewerDevicePixelRatio() const override { return 1.0; }
    void SetViewerFixedSize(QSize) override {}
    QSize ViewerSize() const override { return QSize(); }
    void MoveViewer(QPoint p) override { position = p; }
    QPoint ViewerPosition() const override { return position; }
    // Stands in for a real widget size. The width of 1001 is odd on purpose: two columns get 500
    // pixels each and one column is left over.
    void UpdateViewportLayout() override
    {
        ++layouts;
        ComputeViewportRects(1001, 600, 0);
    }
    void RefreshViewportImages() override { ++refreshes; }

    // Added to rectangles and taken off points when the base converts between renderer and viewer
    // widget coordinates.
    QPoint position;
    int updates = 0;
    int layouts = 0;
    int refreshes = 0;
};

} // namespace

class TestViewerGeometry : public QObject
{
    Q_OBJECT

private slots:
    // The type numbers are 0 single, 1 A/B, 2 h-split, 3 v-split and 4 grid. A value below 1 in
    // any of the three arguments drops the whole request to a single viewport, while values that
    // are too large are only clamped.
    void layoutGrid_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("stack");
        QTest::addColumn<int>("wantRows");
        QTest::addColumn<int>("wantColumns");
        QTest::addColumn<int>("wantStack");
        QTest::addColumn<int>("type");
        QTest::newRow("zero gives single") << 0 << 3 << 1 << 1 << 1 << 1 << 0;
        QTest::newRow("negative stack gives single") << 2 << 2 << -1 << 1 << 1 << 1 << 0;
        QTest::newRow("clamped to 4 x 4") << 5 << 6 << 1 << 4 << 4 << 1 << 4;
        QTest::newRow("stack of 3 is A/B") << 1 << 1 << 3 << 1 << 1 << 2 << 1;
        // A stack counts only with one row and one column, so here it falls back to 1 and the
        // viewport count is 4, not 8.
        QTest::newRow("stack ignored in a grid") << 2 << 2 << 2 << 2 << 2 << 1 << 4;
        QTest::newRow("h-split") << 1 << 2 << 1 << 1 << 2 << 1 << 2;
        QTest::newRow("v-split") << 2 << 1 << 1 << 2 << 1 << 1 << 3;
        // Only two cells make a split; three in a line already count as a grid.
        QTest::newRow("1 x 3 is a grid") << 1 << 3 << 1 << 1 << 3 << 1 << 4;
        QTest::newRow("3 x 1 is a grid") << 3 << 1 << 1 << 3 << 1 << 1 << 4;
    }

    void layoutGrid()
    {
        QFETCH(int, rows);
        QFETCH(int, columns);
        QFETCH(int, stack);
        QFETCH(int, type);
        CountingRenderer r;
        // No layout has the number -7, so the comparison below proves that SetLayoutGrid wrote the
        // type, even when the type is 0.
        projectvalues::storedViewerLayoutType = -7;
        r.SetLayoutGrid(rows, columns, stack);
        QTEST(r.Rows(), "wantRows");
        QTEST(r.Columns(), "wantColumns");
        QTEST(r.StackHeight(), "wantStack");
        QCOMPARE(int(r.CurrentLayoutType()), type);
        QCOMPARE(projectvalues::storedViewerLayoutType, type);
        QCOMPARE(r.ViewportCount(), r.Rows() * r.Columns() * r.StackHeight());
        // One change of grid asks for the layout exactly once, whatever was clamped.
        QCOMPARE(r.layouts, 1);
    }

    // Single and A/B act as one group here: asking for either while the other, or the same one, is
    // shown brings back the remembered split or grid.
    void toggleReturnsToTheRememberedLayout()
    {
        CountingRenderer r;
        r.ToggleLayoutType(ViewerLayoutType::Single);
        QCOMPARE(r.CurrentLayoutType(), ViewerLayoutType::HSplit); // initial memory
        // Asking for the split that is already shown leaves it for A/B, not for single.
        r.ToggleLayoutType(ViewerLayoutType::HSplit);
        QCOMPARE(r.CurrentLayoutType(), ViewerLayoutType::AB);
        QCOMPARE(projectvalues::storedViewerLayoutType, 1);
        // A/B is shown now, so asking for single gives the remembered h-split rather than a single
        // viewport.
        r.ToggleLayoutType(ViewerLayoutType::Single);
        QCOMPARE(r.CurrentLayoutType(), ViewerLayoutType::HSplit);
        // Another multi layout replaces the memory; a single one does not.
        r.ToggleLayoutType(ViewerLayoutType::Grid);
        QCOMPARE(r.CurrentLayoutType(), ViewerLayoutType::Grid);
        // Coming from a grid, A/B is taken as asked, and the grid stays in memory.
        r.ToggleLayoutType(ViewerLayoutType::AB);
        QCOMPARE(r.CurrentLayoutType(), ViewerLayoutType::AB);
        // SetLayoutByType sets the layout directly, with no toggling, and must not overwrite the
        // remembered grid that the next call returns to.
        r.SetLayoutByType(ViewerLayoutType::Single);
        r.ToggleLayoutType(ViewerLayoutType::AB);
        QCOMPARE(r.CurrentLayoutType(), ViewerLayoutType::Grid);
    }

    void storedLayoutType()
    {
        CountingRenderer r;
        projectvalues::storedViewerLayoutType = 3;
        r.ApplyStoredLayoutType();
        QCOMPARE(r.CurrentLayoutType(), ViewerLayoutType::VSplit);
        // No layout has the number 9: the viewer falls back to single and also corrects the stored
        // value to 0, so the bad number does not persist.
        projectvalues::storedViewerLayoutType = 9;
        r.ApplyStoredLayoutType();
        QCOMPARE(r.CurrentLayoutType(), ViewerLayoutType::Single);
        QCOMPARE(projectvalues::storedViewerLayoutType, 0);
    }

    // A 1001-pixel-wide area in two columns: 500-pixel cells, column 1000
    // belongs to no viewport. Hit tests work in the viewer widget's
    // coordinates (the renderer sits at (10, 20) inside it).
    void rectanglesAndHitTests()
    {
        CountingRenderer r(QPoint(10, 20));
        r.SetLayoutGrid(1, 2, 1);
        // Rectangles kept in the outputs are relative to the renderer; those from ViewportRect and
        // ViewportRectAt below are moved by (10, 20).
        QCOMPARE(r.ViewportOutputAt(0)->viewportRect, QRect(0, 0, 500, 600));
        QCOMPARE(r.ViewportOutputAt(1)->viewportRect, QRect(500, 0, 500, 600));
        // Last pixel of the first cell; x = 500 in the next check already belongs to the second,
        // so the cells neither overlap nor leave a gap.
        QCOMPARE(r.ViewportIndexAt(QPoint(10 + 499, 20 + 599)), 0);
        QCOMPARE(r.ViewportIndexAt(QPoint(10 + 500, 20)), 1);
        QCOMPARE(r.ViewportIndexAt(QPoint(10 + 1000, 20 + 5)), -1);
        QCOMPARE(r.ViewportRectAt(QPoint(10 + 700, 20 + 5)), QRect(510, 20, 500, 600));
        // Left of and above the renderer: (5, 5) becomes (-5, -15) in its own coordinates and hits
        // nothing.
        QVERIFY(r.ViewportRectAt(QPoint(5, 5)).isNull());
        QCOMPARE(r.ViewportRect(1), QRect(510, 20, 500, 600));
        // Sixteen outputs exist, numbered 0 to 15, so 16 is the first index past the end.
        QVERIFY(r.ViewportRect(16).isNull());
        QVERIFY(r.ViewportRect(-1).isNull());

        r.SetLayoutGrid(2, 2, 1);
        // Viewports are numbered row by row: index 3 is the second row and second column.
        QCOMPARE(r.ViewportOutputAt(3)->viewportRect, QRect(500, 300, 500, 300));
        r.SetLayoutGrid(4, 4, 1);
        // 1001 / 4 is cut to 250 and 600 / 4 is 150, so the last cell starts at 3 * 250 and 3 *
        // 150.
        QCOMPARE(r.ViewportOutputAt(15)->viewportRect, QRect(750, 450, 250, 150));

        // A/B: both stacked viewports share the cell; A wins the hit test.
        r.SetLayoutGrid(1, 1, 2);
        QCOMPARE(r.ViewportOutputAt(1)->viewportRect, QRect(0, 0, 1001, 600));
        QCOMPARE(r.ViewportIndexAt(QPoint(10 + 300, 20 + 300)), 0);
        // With one column nothing is lost to rounding, so x = 1000 now hits a viewport.
        QCOMPARE(r.ViewportIndexAt(QPoint(10 + 1000, 20 + 599)), 0);
    }

    void hitTestsWithoutOutputs()
    {
        struct Empty : CountingRenderer
        {
            // The list is cleared as well as its contents deleted, so no dangling pointers remain.
            // Each call below, including the layout itself, has to cope with fewer outputs than
            // the grid has viewports.
            Empty() { qDeleteAll(viewportOutputs), viewportOutputs.clear(); }
        } r;
        r.SetLayoutGrid(2, 2, 1);
        QCOMPARE(r.ViewportIndexAt(QPoint(1, 1)), -1);
        QVERIFY(r.ViewportRectAt(QPoint(1, 1)).isNull());
        QVERIFY(!r.ViewportOutputAt(0));
        // Without an output the alpha reads as fully opaque.
        QCOMPARE(r.ViewportAlpha(0), 1.0f);
    }

    // Only a quarter turn swaps width and height; 180 keeps them. The record always has height 32,
    // so in the 1920 x 1080 row it disagrees with the frame, and the frame's own height is the one
    // expected.
    void imageSize_data()
    {
        QTest::addColumn<int>("frameWidth"); // 0: no frame
        QTest::addColumn<int>("frameHeight");
        QTest::addColumn<int>("recordWidth"); // 0: no record
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QSize>("size");
        // 960 x 540 is the size reported when there is no picture to measure.
        QTest::newRow("no frame") << 0 << 0 << 0 << 0 << QSize(960, 540);
        QTest::newRow("rotated -90") << 1920 << 1080 << 1920 << -90 << QSize(1080, 1920);
        QTest::newRow("rotated 90") << 64 << 32 << 64 << 90 << QSize(32, 64);
        QTest::newRow("rotated 180") << 64 << 32 << 64 << 180 << QSize(64, 32);
        QTest::newRow("no record") << 64 << 32 << 0 << 0 << QSize(64, 32);
        // The stream changed size midway: the frame's own size counts.
        QTest::newRow("stale record") << 48 << 16 << 64 << 0 << QSize(48, 16);
    }

    void imageSize()
    {
        QFETCH(int, frameWidth);
        QFETCH(int, frameHeight);
        QFETCH(int, recordWidth);
        QFETCH(int, rotation);
        CountingRenderer r;
        if (frameWidth > 0) {
            const VideoStreamInfo* info =
                recordWidth > 0 ? viewertest::MakeInfo(recordWidth, 32, false, rotation) : nullptr;
            r.SetViewportFrame(0, viewertest::MakeSolidRgbFrame(frameWidth, frameHeight, Qt::red, info));
        }
        int w = 0;
        int h = 0;
        r.ViewportImageSize(0, &w, &h);
        QTEST(QSize(w, h), "size");
        // The variables still hold the size from before, so this also shows that a bad index
        // overwrites them with the default.
        r.ViewportImageSize(99, &w, &h);
        QCOMPARE(QSize(w, h), QSize(960, 540));
    }

    void alphaRepaintsOnlyOnChange()
    {
        CountingRenderer r;
        // Alpha starts at 1.0, so setting it again changes nothing and asks for no repaint.
        r.SetViewportAlpha(0, 1.0f);
        QCOMPARE(r.updates, 0);
        r.SetViewportAlpha(0, 0.5f);
        QCOMPARE(r.updates, 1);
        QCOMPARE(r.ViewportAlpha(0), 0.5f);
        // NaN is not equal to itself, so both calls count as a change and the total goes from 1 to
        // 3.
        r.SetViewportAlpha(0, std::nanf(""));
        r.SetViewportAlpha(0, std::nanf(""));
        QCOMPARE(r.updates, 3);
        // An index past the last output is ignored without a repaint, and reading it gives the
        // default, not 0.2.
        r.SetViewportAlpha(16, 0.2f);
        QCOMPARE(r.updates, 3);
        QCOMPARE(r.ViewportAlpha(16), 1.0f);
    }

    void backgroundTypes()
    {
        CountingRenderer r;
        const QList<QPair<int, QColor>> table = {{0, Qt::black},
                                                 {1, QColor(118, 118, 118)},
                                                 {2, QColor(180, 180, 180)},
                                                 {3, Qt::white},
                                                 {7, Qt::black}};
        // The type 7 is kept as given but painted black, so an unknown value still yields a usable
        // colour. Each call asks for a repaint, the first included.
        for (const auto& [type, colour] : table) {
            r.SetBackgroundType(ViewerBackgroundType(type));
            QCOMPARE(r.BackgroundColor(), colour);
            QCOMPARE(int(r.BackgroundType()), type);
        }
        QCOMPARE(r.updates, table.size());
    }

    void rotationAndFlips()
    {
        CountingRenderer r;
        // The angle stays within 0 to 270: going back from 0 wraps to 270, and going on from 270
        // wraps to 0.
        r.RotateCounterClockwise();
        QCOMPARE(r.Rotation(), 270);
        r.RotateClockwise();
        QCOMPARE(r.Rotation(), 0);
        r.RotateClockwise();
        r.RotateClockwise();
        r.RotateClockwise();
        QCOMPARE(r.Rotation(), 270);
        r.RotateClockwise();
        QCOMPARE(r.Rotation(), 0);
        r.SetHorizontalFlipEnabled(true);
        r.SetVerticalFlipEnabled(true);
        r.RotateClockwise();
        r.ResetFlipAndRotation();
        QVERIFY(!r.HorizontalFlipEnabled() && !r.VerticalFlipEnabled());
        QCOMPARE(r.Rotation(), 0);
        // Seven turns, two flips and one reset make 10. The reset clears both flips and the
        // rotation with a single refresh.
        QCOMPARE(r.refreshes, 10);
    }
};

// Nothing here paints or creates a widget, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestViewerGeometry)
#include "tst_viewergeometry.moc"
