// The software renderer, offscreen: placement of the fitted picture, flips,
// rotation and pixel aspect, missing images, the A/B stack with alpha and the
// wipe clip, and the loop delay.
#include "ViewerTestFrames.h"

#include "app/Settings.h"
#include "engine/PlaybackTypes.h"
#include "ui/viewer/SoftwareViewer.h"

#include <QSignalSpy>
#include <QtTest>

using viewertest::MakeInfo;
using viewertest::MakeSolidRgbFrame;

namespace {

// Left half red, right half blue: turns and mirrors show where the red goes.
std::shared_ptr<VideoFrame> HalvesFrame(int w, int h, const VideoStreamInfo* info)
{
    // MakeBarsFrame lays the colours side by side in the order listed, so red is on the left until
    // something turns or mirrors the frame.
    return viewertest::MakeBarsFrame(0, w, h, {{255, 0, 0}, {0, 0, 255}}, info);
}

// The cast gives null for an output of another type, and the tests use the result unchecked, so
// the index must name an output this renderer created.
const SoftwareViewportOutput* Output(const SoftwareViewer& v, int i)
{
    return dynamic_cast<const SoftwareViewportOutput*>(v.ViewportOutputAt(i));
}

// Where the red half of a pixmap lies.
QString RedSide(const QPixmap& pixmap)
{
    // Samples the middle of two opposite edges and needs a clear red at one and a clear blue at
    // the other. The limit of 200 leaves room for small colour changes. Side-by-side bars show the
    // same colour at the middle of the top and bottom edges, so at most one pair can match.
    // Anything else gives "?", which equals no expected side.
    const QImage image = pixmap.toImage();
    const int w = image.width();
    const int h = image.height();
    if (QColor(image.pixel(0, h / 2)).red() > 200 && QColor(image.pixel(w - 1, h / 2)).blue() > 200)
        return QStringLiteral("left");
    if (QColor(image.pixel(w - 1, h / 2)).red() > 200 && QColor(image.pixel(0, h / 2)).blue() > 200)
        return QStringLiteral("right");
    if (QColor(image.pixel(w / 2, 0)).red() > 200 && QColor(image.pixel(w / 2, h - 1)).blue() > 200)
        return QStringLiteral("top");
    if (QColor(image.pixel(w / 2, h - 1)).red() > 200 && QColor(image.pixel(w / 2, 0)).blue() > 200)
        return QStringLiteral("bottom");
    return QStringLiteral("?");
}

} // namespace

// QtTest runs the private slots as tests and pairs a slot with the one of the same name plus
// _data, running it once for each row.
class TestSoftwareViewer : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and each data row. The delay state is global, so without this reset
    // the values left by one loopDelay row would reach whatever runs next.
    void init()
    {
        settings::loopDelayEnabled = false;
        settings::loopDelayHoldEmptyFrame = false;
        loopDelayActive = false;
    }

    // 1920 x 1080 in a 1000 x 1000 cell: 1000 x 562, centred at y = 219.
    void fitsAndCentres()
    {
        SoftwareViewer v;
        v.resize(1000, 1000);
        v.SetLayoutGrid(1, 1, 1);
        // The spy has to exist before the frame is set, or the size signal would be missed.
        QSignalSpy sizes(&v, &SoftwareViewer::ViewportImageDisplaySizeChanged);
        v.SetViewportFrame(0, MakeSolidRgbFrame(1920, 1080, Qt::red, MakeInfo(1920, 1080)));
        QCOMPARE(v.ImageDisplayWidth(), 1000);
        // 1080 * 1000 / 1920 is 562.5, cut to 562. The 438 rows left over are split evenly, which
        // puts the first red row at 219 and the last at 780.
        QCOMPARE(v.ImageDisplayHeight(), 562);
        QCOMPARE(sizes.last().at(0).toFloat(), 1000.0f);
        const QImage grab = v.GrabViewerImage();
        QCOMPARE(grab.size(), QSize(1000, 1000));
        QCOMPARE(grab.pixelColor(500, 218), QColor(Qt::black));
        QCOMPARE(grab.pixelColor(500, 219), QColor(Qt::red));
        QCOMPARE(grab.pixelColor(500, 219 + 561), QColor(Qt::red));
        QCOMPARE(grab.pixelColor(500, 219 + 562), QColor(Qt::black));
    }

    // Packed rows are padded to 4 bytes: only the picture's own columns
    // show, whatever the width.
    void paddedRowsKeepTheirWidth()
    {
        SoftwareViewer v;
        v.resize(70, 30);
        v.SetLayoutGrid(1, 1, 1);
        v.SetViewportFrame(0, HalvesFrame(7, 3, nullptr));
        // The stored pixmap keeps the frame's 7 x 3 although the widget is 70 x 30: fitting to the
        // cell happens at painting, not here.
        QCOMPARE(Output(v, 0)->pixmap.size(), QSize(7, 3));
        const QImage image = Output(v, 0)->pixmap.toImage();
        // Rows 1 and 2 are sampled because row 0 reads correctly even with a wrong row length. At
        // three bytes a pixel a row holds 21 bytes and is padded to 24, so an error would shift
        // the later rows.
        QCOMPARE(image.pixelColor(6, 1), QColor(Qt::blue));
        QCOMPARE(image.pixelColor(0, 2), QColor(Qt::red));
    }

    // The clockwise turn is the view turns times 90 minus the stream rotation: stream 90 with one
    // view turn gives 0 and leaves red on the left. An odd number of quarter turns swaps 80 x 40
    // to 40 x 80.
    void turnsFlipsAndAspect_data()
    {
        QTest::addColumn<int>("streamRotation");
        QTest::addColumn<int>("viewTurns"); // clockwise quarter turns
        QTest::addColumn<bool>("hFlip");
        QTest::addColumn<bool>("vFlip");
        QTest::addColumn<QString>("red");
        QTest::addColumn<QSize>("size");
        QTest::newRow("plain") << 0 << 0 << false << false << "left" << QSize(80, 40);
        QTest::newRow("view 90") << 0 << 1 << false << false << "top" << QSize(40, 80);
        QTest::newRow("view 180") << 0 << 2 << false << false << "right" << QSize(80, 40);
        // Stream rotation 90 alone turns by 270 clockwise.
        QTest::newRow("stream 90") << 90 << 0 << false << false << "bottom" << QSize(40, 80);
        QTest::newRow("stream 90 view 90") << 90 << 1 << false << false << "left" << QSize(80, 40);
        QTest::newRow("stream -90") << -90 << 0 << false << false << "top" << QSize(40, 80);
        QTest::newRow("h flip") << 0 << 0 << true << false << "right" << QSize(80, 40);
        // The bars look the same upside down, so this row shows only that a vertical flip neither
        // moves red sideways nor changes the size.
        QTest::newRow("v flip keeps sides") << 0 << 0 << false << true << "left" << QSize(80, 40);
        // With a turned stream the axes swap: the vertical flip mirrors left-right.
        QTest::newRow("stream 90 v flip") << 90 << 0 << false << true << "top" << QSize(40, 80);
        // Flips follow the screen, not the stored frame: red already lies at the bottom after the
        // turn, and a left-right mirror leaves it there.
        QTest::newRow("stream 90 h flip") << 90 << 0 << true << false << "bottom" << QSize(40, 80);
    }

    void turnsFlipsAndAspect()
    {
        QFETCH(int, streamRotation);
        QFETCH(int, viewTurns);
        QFETCH(bool, hFlip);
        QFETCH(bool, vFlip);
        SoftwareViewer v;
        v.resize(400, 400);
        v.SetLayoutGrid(1, 1, 1);
        // The frame comes first and the turns and flips after it, so each of those calls has to
        // rebuild the pixmap from the frame already held.
        v.SetViewportFrame(0, HalvesFrame(80, 40, MakeInfo(80, 40, false, streamRotation)));
        for (int i = 0; i < viewTurns; ++i)
            v.RotateClockwise();
        v.SetHorizontalFlipEnabled(hFlip);
        v.SetVerticalFlipEnabled(vFlip);
        QTEST(RedSide(Output(v, 0)->pixmap), "red");
        QTEST(Output(v, 0)->pixmap.size(), "size");
    }

    // The aspect stretches the width and keeps the height: 720 * 2.0 gives 1440 x 576. Without a
    // record the sar value of the row is not used and pixels count as square.
    void pixelAspect_data()
    {
        QTest::addColumn<float>("sar");
        QTest::addColumn<bool>("withRecord");
        QTest::addColumn<QSize>("size");
        QTest::newRow("2.0") << 2.0f << true << QSize(1440, 576);
        QTest::newRow("unprobed 0 is square") << 0.0f << true << QSize(720, 576);
        QTest::newRow("no record") << 1.0f << false << QSize(720, 576);
    }

    void pixelAspect()
    {
        QFETCH(float, sar);
        QFETCH(bool, withRecord);
        SoftwareViewer v;
        v.resize(200, 200);
        v.SetLayoutGrid(1, 1, 1);
        v.SetViewportFrame(0, MakeSolidRgbFrame(720, 576, Qt::green,
                                                withRecord ? MakeInfo(720, 576, false, 0, sar) : nullptr));
        QTEST(Output(v, 0)->pixmap.size(), "size");
    }

    void missingImageEmptiesTheViewport()
    {
        SoftwareViewer v;
        v.resize(100, 100);
        v.SetLayoutGrid(1, 1, 1);
        // A visible picture first, so that the black further down proves it was dropped.
        v.SetViewportFrame(0, MakeSolidRgbFrame(100, 100, Qt::red, nullptr));
        QCOMPARE(v.GrabViewerImage().pixelColor(50, 50), QColor(Qt::red));
        // Created after the first frame, so the single signal counted below belongs to the missing
        // one.
        QSignalSpy sizes(&v, &SoftwareViewer::ViewportImageDisplaySizeChanged);
        // This frame carries real red pixels; the flag alone must empty the viewport and report a
        // size of 0 x 0.
        auto missing = MakeSolidRgbFrame(100, 100, Qt::red, nullptr);
        missing->isMissing = true;
        v.SetViewportFrame(0, missing);
        QVERIFY(!Output(v, 0)->frame);
        QCOMPARE(sizes.size(), 1);
        QCOMPARE(sizes[0].at(0).toFloat(), 0.0f);
        QCOMPARE(sizes[0].at(1).toFloat(), 0.0f);
        QCOMPARE(v.GrabViewerImage().pixelColor(50, 50), QColor(Qt::black));
        // A frame object without any pixel data must leave the viewport empty too, instead of
        // being kept as a picture.
        v.SetViewportFrame(0, std::make_shared<VideoFrame>(nullptr, nullptr, 0, 0, 0, 0, nullptr, false));
        QVERIFY(!Output(v, 0)->frame);
    }

    // A over B in the stack: alpha 0 shows B, a wipe shows A only inside
    // the mask, a mask of 3 points clips nothing.
    void abStack()
    {
        SoftwareViewer v;
        v.resize(100, 100);
        // A stack of 2 puts both viewports in one cell, with index 0 (A) painted over index 1 (B).
        v.SetLayoutGrid(1, 1, 2);
        v.SetViewportFrame(0, MakeSolidRgbFrame(100, 100, Qt::red, nullptr));
        v.SetViewportFrame(1, MakeSolidRgbFrame(100, 100, Qt::blue, nullptr));
        QCOMPARE(v.GrabViewerImage().pixelColor(80, 50), QColor(Qt::red));
        // The mask covers x from 0 to 50, so the sample at 20 lies inside it and the one at 80
        // outside.
        v.SetWipeMask(QPolygonF({QPointF(0, 0), QPointF(50, 0), QPointF(50, 100), QPointF(0, 100)}));
        QImage grab = v.GrabViewerImage();
        QCOMPARE(grab.pixelColor(20, 50), QColor(Qt::red));
        QCOMPARE(grab.pixelColor(80, 50), QColor(Qt::blue));
        // The point (80, 50) is outside this triangle, yet A shows there because three points do
        // not clip.
        v.SetWipeMask(QPolygonF({QPointF(0, 0), QPointF(50, 0), QPointF(50, 100)}));
        QCOMPARE(v.GrabViewerImage().pixelColor(80, 50), QColor(Qt::red));
        v.SetViewportAlpha(0, 0.0f);
        QCOMPARE(v.GrabViewerImage().pixelColor(20, 50), QColor(Qt::blue));
        // In a split, alpha is not used.
        v.SetLayoutGrid(1, 2, 1);
        // Each cell is now 50 wide, so (25, 50) is the centre of A's cell. A still has alpha 0
        // from the stack but is painted in full.
        QCOMPARE(v.GrabViewerImage().pixelColor(25, 50), QColor(Qt::red));
    }

    // Only a delay that holds an empty frame blanks the picture; painting
    // still reports each paint.
    void loopDelay_data()
    {
        // The picture is blanked only when all three flags are set; each other row clears one of
        // them.
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("hold");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("blank");
        QTest::newRow("holding") << true << true << true << true;
        QTest::newRow("plain delay keeps the picture") << true << false << true << false;
        QTest::newRow("not running") << true << true << false << false;
        QTest::newRow("disabled") << false << true << true << false;
    }

    void loopDelay()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, hold);
        QFETCH(bool, active);
        SoftwareViewer v;
        v.resize(50, 50);
        v.SetLayoutGrid(1, 1, 1);
        // A grey background tells a blanked viewport apart from an unpainted black one.
        v.SetBackgroundType(ViewerBackgroundType::DarkGrey);
        v.SetViewportFrame(0, MakeSolidRgbFrame(50, 50, Qt::red, nullptr));
        // Set after the frame, so the delay must be looked up when painting, with no new frame to
        // trigger it.
        settings::loopDelayEnabled = enabled;
        settings::loopDelayHoldEmptyFrame = hold;
        loopDelayActive = active;
        QSignalSpy painted(&v, &SoftwareViewer::PaintingFinished);
        const QImage grab = v.GrabViewerImage();
        // One grab is one paint, and the signal must come even when the picture is left out.
        QCOMPARE(painted.size(), 1);
        QFETCH(bool, blank);
        QCOMPARE(grab.pixelColor(25, 25), blank ? QColor(118, 118, 118) : QColor(Qt::red));
    }
};

// Widgets and pixmaps need a GUI application object, which this macro creates before the tests
// run.
QTEST_MAIN(TestSoftwareViewer)
#include "tst_softwareviewer.moc"
