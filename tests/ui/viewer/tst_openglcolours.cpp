// lmv-test-needs: display
// The OpenGL renderer's pictures of hand-built colour bars in every layout
// and colour mode (linear light from 16-bit samples too), against the
// viewer's colour formulas (within 2 of 255), with one-channel and wide
// textures giving the same pixels.
#include "GlViewerTest.h"
#include "ViewerTestFrames.h"

#include <QtTest>

using namespace viewertest;

namespace {

// Flags that bars() derives from the layout and mode columns. They fill the stream record and pick
// the base bars; Expect() reads only rec709, rec2020 and pq, and tells RGB, YUV and linear layouts
// apart by the layout number.
struct Mode
{
    bool yuv = false, rec709 = false, rec2020 = false, pq = false, linear = false;
};

// Per-bar samples for YUV (8-bit codes) and RGB(A).
const std::vector<Sample> kYuvBars = {{81, 90, 240}, {145, 54, 34}, {41, 240, 110},
                                      {128, 128, 128}, {235, 128, 128}, {16, 128, 128}};
// The last two bars matter for the alpha layout: alpha 128 roughly halves the colour and alpha 0
// turns 12, 34, 56 into black. Layout 0 ignores alpha and expects the plain values.
const std::vector<Sample> kRgbBars = {{255, 0, 0, 255},   {0, 255, 0, 255}, {0, 0, 255, 255},
                                      {200, 100, 50, 128}, {255, 255, 255, 255}, {12, 34, 56, 0}};

// Linear light in 16-bit samples, from the deepest shadows (0.002, 0.01)
// to near white; the last with alpha where the layout has it.
const std::vector<Sample> kLinearBars = {{131, 131, 131, 65535},       {655, 655, 655, 65535},
                                         {3277, 655, 131, 65535},      {11796, 11796, 11796, 65535},
                                         {32768, 32768, 32768, 65535}, {58982, 32768, 3277, 32768}};

// Works on a copy, so the 8-bit tables stay usable for the other rows. An 8-bit 235 becomes the
// 10-bit code 940 and is stored as 60160, which is 235 * 256. Alpha is left alone because layouts
// 3 to 5 expect none.
std::vector<Sample> ToSixteenBits(std::vector<Sample> bars)
{
    // 10-bit codes in 16-bit samples, as swscale widens them.
    for (Sample& s : bars) {
        s.a = (s.a * 4) << 6;
        s.b = (s.b * 4) << 6;
        s.c = (s.c * 4) << 6;
    }
    return bars;
}

// Takes the sample as stored in the frame, after any widening, so the divisor has to follow the
// layout: 255 for 8-bit samples, 65535 for 16-bit ones. The RGB branches return unrounded values
// on the 0 to 255 scale.
ExpectedColour Expect(int layout, const Sample& s, const Mode& m)
{
    if (layout >= 6) {
        // Encoded with the power 1/2.2; alpha is not encoded.
        const double a = layout == 7 ? s.alpha / 65535.0 : 1.0;
        // Alpha scales the encoded value, not the light. The last linear bar has red 58982, which
        // is 0.9 and encodes to about 243; its alpha of one half then gives about 121.5.
        const auto encode = [a](int v) { return std::pow(v / 65535.0, 1.0 / 2.2) * 255.0 * a; };
        return {encode(s.a), encode(s.b), encode(s.c)};
    }
    if (layout <= 1) {
        // With alpha 128 the bar 200, 100, 50 is expected as about 100.4, 50.2, 25.1.
        const double a = layout == 1 ? s.alpha / 255.0 : 1.0; // over black
        return {s.a * a, s.b * a, s.c * a};
    }
    const double max = layout == 2 ? 255.0 : 65535.0;
    return ExpectYuv(s.a / max, s.b / max, s.c / max, m.rec709, m.rec2020, m.pq, layout >= 3);
}

} // namespace

class TestOpenGLColours : public QObject
{
    Q_OBJECT

private slots:
    void bars_data()
    {
        // Layouts: 0 RGB, 1 RGBA, 2 8-bit 4:2:0, 3 to 5 16-bit 4:2:0, 4:2:2 and 4:4:4, 6 RGB48, 7
        // RGBA64. Both bars() and Expect() compare these numbers by range, so a new layout can't
        // simply be slotted in between.
        QTest::addColumn<int>("layout");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("mode"); // 0 601, 1 709, 2 2020, 3 2020 PQ, 4 linear
        QTest::newRow("rgb") << 0 << QSize(96, 16) << 0;
        // Five RGB pixels take 15 bytes, so a row does not end on the four-byte boundary that
        // OpenGL assumes by default when it unpacks pixels.
        QTest::newRow("rgb width 5 (padded rows)") << 0 << QSize(5, 4) << 0;
        QTest::newRow("rgb 7 x 3") << 0 << QSize(7, 3) << 0;
        QTest::newRow("rgba with alpha") << 1 << QSize(96, 16) << 0;
        QTest::newRow("420 601") << 2 << QSize(96, 16) << 0;
        QTest::newRow("420 709") << 2 << QSize(96, 16) << 1;
        // An odd width and height do not divide evenly into the half-size chroma planes.
        QTest::newRow("420 709 321 x 241") << 2 << QSize(321, 241) << 1;
        QTest::newRow("420 2020") << 2 << QSize(96, 16) << 2;
        QTest::newRow("420p16 PQ") << 3 << QSize(96, 16) << 3;
        QTest::newRow("420p16 709 odd") << 3 << QSize(99, 17) << 1;
        QTest::newRow("422p16 601") << 4 << QSize(96, 16) << 0;
        QTest::newRow("422p16 709 odd") << 4 << QSize(321, 241) << 1;
        QTest::newRow("444p16 2020") << 5 << QSize(96, 16) << 2;
        QTest::newRow("444p16 709") << 5 << QSize(96, 16) << 1;
        QTest::newRow("rgb48 linear") << 6 << QSize(96, 16) << 4;
        QTest::newRow("rgb48 linear 7 x 3 (padded rows)") << 6 << QSize(7, 3) << 4;
        QTest::newRow("rgba64 linear with alpha") << 7 << QSize(96, 16) << 4;
    }

    // Checks the picture against the formulas first, then switches the texture formats on the same
    // viewer and demands the identical picture.
    void bars()
    {
        QFETCH(int, layout);
        QFETCH(QSize, size);
        QFETCH(int, mode);
        Mode m;
        m.yuv = layout >= 2;
        m.rec709 = mode == 1;
        // Also true for PQ and for linear light. The linear rows therefore carry the BT.2020 flag
        // too, and Expect() still encodes each of their channels on its own.
        m.rec2020 = mode >= 2;
        m.pq = mode == 3;
        m.linear = mode == 4;
        VideoStreamInfo* info = MakeInfo(size.width(), size.height(), m.yuv);
        info->isBt709 = m.rec709;
        info->isBt2020 = m.rec2020;
        info->isPq = m.pq;
        info->isLinear = m.linear;
        const std::vector<Sample> base = m.yuv ? kYuvBars : m.linear ? kLinearBars : kRgbBars;
        // Each bar needs at least one column, or the search for its first column below would run
        // past the picture. At width 5 the sixth bar is dropped.
        const int barCount = qMin(int(base.size()), size.width());
        const std::vector<Sample> samples(base.begin(), base.begin() + barCount);
        // The linear bars of layouts 6 and 7 are 16-bit values already, so only the YUV codes are
        // widened.
        const std::vector<Sample> stored =
            layout >= 3 && layout <= 5 ? ToSixteenBits(samples) : samples;
        auto frame = MakeBarsFrame(layout, size.width(), size.height(), stored, info);

        auto viewer = ShowViewer(size);
        QVERIFY(viewer);
        viewer->SetViewportFrame(0, frame);
        const QImage compact = viewer->GrabViewerImage();
        QVERIFY(viewer->IsGlReady());
        QCOMPARE(compact.size(), size);

        for (int bar = 0; bar < barCount; ++bar) {
            // The middle column of the bar, on the first, middle and last rows
            // (a sheared upload moves later rows sideways).
            int first = 0;
            while (BarOf(first, size.width(), barCount) < bar)
                ++first;
            int last = first;
            while (last + 1 < size.width() && BarOf(last + 1, size.width(), barCount) == bar)
                ++last;
            // The middle keeps clear of the bar's edges, where subsampled chroma can be shared
            // with the neighbouring bar.
            const int x = (first + last) / 2;
            const ExpectedColour want = Expect(layout, stored[size_t(bar)], m);
            for (int y : {0, size.height() / 2, size.height() - 1}) {
                const QColor got = compact.pixelColor(x, y);
                // The wanted values are not rounded, so 100.4 accepts 99 to 102.
                const bool close = std::abs(got.red() - want.r) <= 2 && std::abs(got.green() - want.g) <= 2
                                   && std::abs(got.blue() - want.b) <= 2;
                if (!close)
                    QFAIL(qPrintable(QStringLiteral("bar %1 at (%2, %3): got %4 %5 %6, want %7 %8 %9")
                                         .arg(bar).arg(x).arg(y)
                                         .arg(got.red()).arg(got.green()).arg(got.blue())
                                         .arg(want.r, 0, 'f', 1).arg(want.g, 0, 'f', 1)
                                         .arg(want.b, 0, 'f', 1)));
            }
        }

        // No frame is handed over again: the second picture has to come from the frame the viewer
        // already holds.
        viewer->SetPlaneTextureFormats(PlaneTextureFormats::Wide);
        const QImage wide = viewer->GrabViewerImage();
        const QOpenGLTexture* texture = viewer->OpenGLOutputAt(0)->textures[0].get();
        QVERIFY(texture);
        if (layout >= 2 && layout <= 5)
            QCOMPARE(texture->format(), layout == 2 ? QOpenGLTexture::RGBA8_UNorm
                                                    : QOpenGLTexture::RGB16_UNorm);
        else
            QCOMPARE(texture->format(), layout >= 6 ? QOpenGLTexture::RGBA16_UNorm
                                                    : QOpenGLTexture::RGBA8_UNorm);
        // The texture is as wide as the picture, without the row padding.
        QCOMPARE(texture->width(), size.width());
        // No tolerance here: both kinds of texture must give exactly the same pixels.
        QVERIFY(wide == compact);
    }

    // A frame without a stream record after a YUV one: shown as RGB, not
    // through the previous frame's YUV flags.
    void recordlessRgbAfterYuv()
    {
        const QSize size(32, 8);
        auto viewer = ShowViewer(size);
        QVERIFY(viewer);
        VideoStreamInfo* info = MakeInfo(32, 8, true);
        info->isBt709 = true;
        viewer->SetViewportFrame(0, MakeBarsFrame(2, 32, 8, {{81, 90, 240}}, info));
        // Paints the YUV frame before it is replaced; the next check makes sure its flag was
        // really set, so that finding it cleared later means something.
        viewer->GrabViewerImage();
        QVERIFY(viewer->OpenGLOutputAt(0)->yuv);
        viewer->SetViewportFrame(0, MakeSolidRgbFrame(32, 8, QColor(10, 200, 30), nullptr));
        // Compared exactly, since RGB samples pass through without a colour matrix.
        QCOMPARE(viewer->GrabViewerImage().pixelColor(16, 4), QColor(10, 200, 30));
        QVERIFY(!viewer->OpenGLOutputAt(0)->yuv && !viewer->OpenGLOutputAt(0)->rec709);
    }
};

LMV_GL_TEST_MAIN(TestOpenGLColours)
#include "tst_openglcolours.moc"
