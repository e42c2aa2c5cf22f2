// lmv-test-needs: media
// The viewer overlay's painters, drawn into images through Paint, and its
// media information, with sources parsed by the engine.
#include "app/Settings.h"
#include "media/Source.h"
#include "timeline/Timeline.h"
#include "ui/controls/UiGlobals.h"
#include "ui/viewer/ViewerOverlay.h"

#include "../../engine/EngineFixture.h"
#include "TestSupport.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <sys/stat.h>
#include <memory>

namespace {

// Size of both the overlay and the images it is painted into. The margins follow from it: (400 -
// 320) / 2 = 40 at the left and (300 - 240) / 2 = 30 at the top, so L and T must change along with
// W and H.
constexpr int W = 400;
constexpr int H = 300;
// A 320 x 240 picture shown at its size: it starts at (40, 30).
constexpr int L = 40;
constexpr int T = 30;

// Runs of consecutive pixels that match, along a row or a column.
int CountRuns(const QImage& image, bool row, int at, const std::function<bool(QColor)>& match)
{
    // A run is counted where a match follows a non-match, so a line several pixels thick counts
    // once. Starting outside a run lets a match on the very first pixel count too.
    int runs = 0;
    bool inside = false;
    const int n = row ? image.width() : image.height();
    for (int i = 0; i < n; ++i) {
        // The fixed coordinate is y when walking along a row and x when walking down a column.
        const bool m = match(row ? image.pixelColor(i, at) : image.pixelColor(at, i));
        if (m && !inside)
            ++runs;
        inside = m;
    }
    return runs;
}

} // namespace

// Paints a ViewerOverlay into plain images and inspects single pixels, or counts the lines that a
// row or column crosses. The engine and its three source timelines are opened once for the whole
// class, while init() builds a fresh overlay for each test and shows the first video. Show() puts
// a timeline into the engine and then into the overlay; Render() does the painting. Settings and
// UiGlobals are shared between tests, and init() resets just some of them, so several tests clear
// what they changed.
class TestViewerOverlayPaint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        engine = std::make_unique<fixture::Engine>();
        video = engine->OpenSource(QStringLiteral("h264_gop24.mp4"));
        movie = engine->OpenSource(QStringLiteral("av_h264_aac.mp4"));
        tone = engine->OpenSource(QStringLiteral("tone_48k_stereo.wav"));
        QVERIFY(video && movie && tone);
        // The tests call Paint() on a QPainter, so the software path is selected.
        settings::hardwareRenderingEnabled = false;
    }
    // cleanup() has already destroyed the last overlay by now, so no overlay outlives the engine
    // whose av object it was given.
    void cleanupTestCase() { engine.reset(); }

    void init()
    {
        // With the HUD off, its box cannot add pixels to the line counts of the grid tests.
        settings::hudVisible = false;
        settings::viewerOverlayLineColor = QColor(255, 0, 0);
        settings::viewerOverlayGridRows = 3;
        settings::viewerOverlayGridColumns = 3;
        overlay = std::make_unique<ViewerOverlay>(engine->av.get());
        overlay->resize(W, H);
        // The arguments are the width, the full height, the height of the image area and that
        // area's top. Here the area fills the widget.
        overlay->SetImageDisplayGeometry(W, H, H, 0);
        Show(video);
        overlay->SetImageDisplayResolution(320.0f, 240.0f, 0);
    }
    void cleanup() { overlay.reset(); }

    // Row 70 lies between the top border at 30 and the first inner line at 110, so it crosses
    // vertical lines alone. Column 100 lies between the left border at 40 and the first inner line
    // near 147, so it crosses horizontal lines alone.
    void gridDrawsTheInnerLinesAndTheBorder()
    {
        overlay->SetOverlayDrawable(ViewerOverlayDrawable::Grid);
        const QImage image = Render(Qt::black);
        const auto red = [](QColor c) { return c == QColor(255, 0, 0); };
        // Border plus two lines each way; the horizontal ones at T + 80, T + 160.
        QCOMPARE(CountRuns(image, true, 70, red), 4);
        QCOMPARE(CountRuns(image, false, 100, red), 4);
        for (int y : {T, T + 80, T + 160, T + 240})
            QVERIFY2(red(image.pixelColor(100, y)), qPrintable(QString::number(y)));
        QVERIFY(!red(image.pixelColor(100, T + 40)));
        QVERIFY(!red(image.pixelColor(L - 2, 70)));
    }

    void oneByOneGridIsTheRectangleOnly()
    {
        OverlayComposition custom;
        // With these two parts off, green pixels can come from the grid alone.
        custom.ds_enabled = false;
        custom.bd_enabled = false;
        custom.gd_enabled = true;
        // A single cell has no inner lines, so the two runs found each way are the outer edges.
        custom.gd_rows = 1;
        custom.gd_columns = 1;
        custom.gd_color = QColor(0, 255, 0);
        // The record must be filled before the drawable is chosen, because choosing Custom copies
        // it into the active composition.
        UiGlobals::customOverlayComposition = custom;
        overlay->SetOverlayDrawable(ViewerOverlayDrawable::Custom);
        const QImage image = Render(Qt::black);
        const auto green = [](QColor c) { return c == QColor(0, 255, 0); };
        QCOMPARE(CountRuns(image, true, 70, green), 2);
        QCOMPARE(CountRuns(image, false, 100, green), 2);
        // The right edge is drawn at L + 320 = 360, one past the last picture column, 359.
        QVERIFY(green(image.pixelColor(L, 70)) && green(image.pixelColor(L + 320, 70)));
    }

    void hudIsAtLeastAsWideAsBFrame()
    {
        settings::hudVisible = true;
        settings::hudShowFilePath = false;
        settings::hudShowFileName = false;
        settings::hudShowFrame = true;
        settings::hudShowPictureType = false;
        settings::hudPosition = 0;
        // The frame text takes the place of the number when it is set, so it must be empty for the
        // number 7 to appear.
        UiGlobals::displayedFrameText.clear();
        UiGlobals::displayedFrameNumber = 7;
        QCOMPARE(overlay->BuildHudText(), QStringLiteral("7"));

        QImage image(W, H, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        // Measured with the painter's own font before Paint() can change it, which is why this
        // test sets up its painter here instead of using Render(). The text "7" is narrower than
        // "B-Frame", so the minimum width decides the size of the box.
        const int c = QFontMetrics(painter.font()).horizontalAdvance(QStringLiteral("B-Frame"));
        overlay->Paint(&painter);
        painter.end();
        const auto shaded = [](QColor color) { return color != QColor(Qt::white); };
        // The box starts at the picture's top-left corner and is c + 20 wide.
        QVERIFY(shaded(image.pixelColor(L, T)));
        QVERIFY(!shaded(image.pixelColor(L - 1, T)) && !shaded(image.pixelColor(L, T - 1)));
        // The box covers columns L to L + c + 19. If c were 50, that would be 40 to 109, and
        // column 110 would stay white.
        QVERIFY(shaded(image.pixelColor(L + c + 19, T + 2)));
        QVERIFY(!shaded(image.pixelColor(L + c + 20, T + 2)));

        // Bottom right: flush with the picture's corner, panning ignored.
        settings::hudPosition = 3;
        // The offsets are deliberately not zero: a box that followed the panning would move away
        // from the corner checked below.
        overlay->SetPanOffsets(QPoint(), QPoint(25, 17));
        const QImage corner = Render(Qt::white);
        QVERIFY(shaded(corner.pixelColor(L + 319, T + 239)));
        QVERIFY(!shaded(corner.pixelColor(L + 320, T + 239)) && !shaded(corner.pixelColor(L + 319, T + 240)));
        // Measured back from the right edge, the box starts at L + 320 - c - 20. With c at 50 that
        // is column 290, and 289 stays white.
        QVERIFY(shaded(corner.pixelColor(L + 320 - c - 20, T + 237)));
        QVERIFY(!shaded(corner.pixelColor(L + 320 - c - 21, T + 237)));
    }

    void hudLines()
    {
        settings::hudVisible = true;
        settings::hudShowFilePath = true;
        settings::hudShowFileName = true;
        settings::hudShowFrame = true;
        settings::hudShowPictureType = true;
        UiGlobals::primaryVideoFrameFileIndex = -1;
        UiGlobals::displayedFrameText = QStringLiteral("00:00:01:02");
        UiGlobals::primaryVideoFramePictureTypeChar = 'B';
        const Source* source = video->GetSource();
        const QStringList lines = {source->GetAbsolutePath(), source->GetFileName(), QStringLiteral("00:00:01:02"),
                                   QStringLiteral("B-frame")};
        // The line order is fixed: path, name, frame, picture type. The type character 'B' is
        // spelled out as "B-frame".
        QCOMPARE(overlay->BuildHudText(), lines.join(QLatin1Char('\n')));
        // A frame without a picture type has no type line (never a NUL).
        UiGlobals::primaryVideoFramePictureTypeChar = 0;
        settings::hudShowFilePath = false;
        settings::hudShowFileName = false;
        QCOMPARE(overlay->BuildHudText(), QStringLiteral("00:00:01:02"));
        settings::hudShowFrame = false;
        // With all four parts switched off the text is empty, even though the HUD itself is still
        // visible.
        QCOMPARE(overlay->BuildHudText(), QString());
        settings::hudVisible = false;
        // init() does not reset the frame text, so it is cleared here for the tests that follow.
        UiGlobals::displayedFrameText.clear();
    }

    void noGuidesOrHudWithoutClips()
    {
        settings::hudVisible = true;
        settings::hudShowFrame = true;
        overlay->SetOverlayDrawable(ViewerOverlayDrawable::Grid);
        Timeline empty;
        overlay->SetPrimaryTimeline(&empty);
        QImage image = Render(Qt::black);
        // Column 100 and row T + 2 would both cross grid lines if the guides were drawn, so zero
        // runs each way shows that they are left out.
        QCOMPARE(CountRuns(image, false, 100, [](QColor c) { return c != QColor(Qt::black); }), 0);
        QCOMPARE(CountRuns(image, true, T + 2, [](QColor c) { return c != QColor(Qt::black); }), 0);
        // The wipe handle still is.
        overlay->SetWipeEnabled(true);
        overlay->SetImageDisplayGeometry(W, H, H, 0);
        image = Render(Qt::black);
        QVERIFY(CountRuns(image, false, W / 2, [](QColor c) { return c != QColor(Qt::black); }) > 0);
        // The empty timeline is a local variable, while the overlay lives on until cleanup(), so
        // its pointer must be withdrawn before this function ends.
        overlay->SetPrimaryTimeline(nullptr);
    }

    void eyeDropperLoupeRing()
    {
        overlay->SetEyeDropperEnabled(true);
        overlay->SetEyeDropperColor(QColor(0, 0, 255));
        overlay->SetEyeDropperPosition(QPoint(200, 150));
        QImage image = Render(Qt::black);
        const QColor blue(0, 0, 255);
        // The first four points are 30 pixels from the centre along an axis. The last two are
        // about 35 pixels off both ways, some 49 pixels from the centre, yet still blue although
        // the outline is met at 40 on the axis: the outer edge is a square, not a circle.
        for (const QPoint p : {QPoint(170, 150), QPoint(230, 150), QPoint(200, 120), QPoint(200, 180),
                               QPoint(165, 115), QPoint(234, 184)})
            QCOMPARE(image.pixelColor(p), blue);
        QCOMPARE(image.pixelColor(200, 150), QColor(Qt::black)); // inside the ring
        QCOMPARE(image.pixelColor(145, 150), QColor(Qt::black)); // outside it
        QCOMPARE(image.pixelColor(160, 150), QColor(Qt::white)); // the white outline
        QCOMPARE(image.pixelColor(161, 150), QColor(Qt::black)); // the black outline

        // (0, 0) is inside the widget but outside the picture, and the other point is outside the
        // widget. A loupe reaching 40 pixels would cross row 20 in the first case and row 150 in
        // the second, so those rows are searched.
        for (const QPoint p : {QPoint(0, 0), QPoint(W + 5, 150)}) {
            overlay->SetEyeDropperPosition(p);
            image = Render(Qt::black);
            QCOMPARE(CountRuns(image, true, 150, [](QColor c) { return c != QColor(Qt::black); }), 0);
            QCOMPARE(CountRuns(image, true, 20, [](QColor c) { return c != QColor(Qt::black); }), 0);
        }
        overlay->SetEyeDropperEnabled(false);
    }

    void imageOverlayClosesTheOnePixelGap()
    {
        QTemporaryDir dir;
        QImage picture(319, 239, QImage::Format_RGB32); // one pixel short each way
        picture.fill(QColor(0, 0, 255));
        const QString path = dir.filePath(QStringLiteral("guide.png"));
        QVERIFY(picture.save(path));
        settings::viewerOverlayImagePath = path;
        settings::viewerOverlayImageTop = 0;
        settings::viewerOverlayImageLeft = 0;
        settings::viewerOverlayImageOpacity = 100;
        overlay->SetOverlayDrawable(ViewerOverlayDrawable::Image);
        QImage image = Render(Qt::black);
        const QColor blue(0, 0, 255);
        QCOMPARE(image.pixelColor(L, T), blue);
        // The file is 319 x 239, so drawn at its own size it would end at column L + 318. Blue at
        // L + 319 and T + 239 shows that it was stretched to the full 320 x 240.
        QCOMPARE(image.pixelColor(L + 319, T + 100), blue);
        QCOMPARE(image.pixelColor(L + 100, T + 239), blue);
        QCOMPARE(image.pixelColor(L + 320, T + 100), QColor(Qt::black)); // clipped to the picture
        QCOMPARE(image.pixelColor(L - 1, T), QColor(Qt::black));

        // An audio-only source under the playhead has no picture to scale to.
        Show(tone);
        image = Render(Qt::black);
        // The image, the drawable and the display resolution are all still set from before; the
        // source alone makes the difference.
        QCOMPARE(CountRuns(image, true, T + 100, [](QColor c) { return c != QColor(Qt::black); }), 0);

        // A path that does not load is tried once until the image is reset.
        Show(video);
        const QString bad = dir.filePath(QStringLiteral("not-an-image.png"));
        QFile file(bad);
        // A real file with unreadable content is used, so that the failure comes from loading the
        // image and not from a missing path.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("garbage");
        file.close();
        settings::viewerOverlayImagePath = bad;
        testsupport::LogCapture log;
        overlay->RefreshComposition(true);
        Render(Qt::black);
        Render(Qt::black);
        // Two paints give one warning: the failed load is remembered, so painting does not read
        // the file and log again for each frame. ReloadOverlayImage() forgets the failure, and the
        // next paint makes the second warning.
        QCOMPARE(log.warnings.size(), 1);
        overlay->ReloadOverlayImage();
        Render(Qt::black);
        QCOMPARE(log.warnings.size(), 2);

        // A pipe is never opened (reading it would block the painter).
        const QString pipe = dir.filePath(QStringLiteral("pipe.png"));
        // Opening a pipe for reading waits until something opens it for writing, and nothing does
        // here, so an attempt would hang the test. The third warning shows that the path was
        // turned down and reported.
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        settings::viewerOverlayImagePath = pipe;
        overlay->RefreshComposition(true);
        Render(Qt::black);
        QCOMPARE(log.warnings.size(), 3);
        // The temporary directory goes away with this function and init() does not reset the path,
        // so it is cleared here.
        settings::viewerOverlayImagePath.clear();
    }

    void mediaInformationTexts()
    {
        Show(movie);
        overlay->SetMediaInfoVisible(true);
        QStringList texts = overlay->GetMediaInfoTexts();
        // The list has fixed positions: name, path, frame count, duration, two sizes, video codec,
        // audio codec. A part that a source lacks leaves an empty string in its place, so the
        // indexes below hold for each source.
        QCOMPARE(texts.size(), 8);
        QCOMPARE(texts[0], QStringLiteral("av_h264_aac.mp4"));
        QCOMPARE(texts[1], movie->GetSource()->GetAbsolutePath());
        QCOMPARE(texts[2], QStringLiteral("%1 (@ 24 fps)").arg(movie->GetSource()->GetFrameCount()));
        QVERIFY2(texts[3].endsWith(QStringLiteral(" seconds)")), qPrintable(texts[3]));
        QCOMPARE(texts[4], QStringLiteral("320x240"));
        QCOMPARE(texts[5], QStringLiteral("320x240"));
        QCOMPARE(texts[6], QStringLiteral("h264"));
        QCOMPARE(texts[7], QStringLiteral("aac"));

        // A source without audio after one with audio.
        Show(video);
        texts = overlay->GetMediaInfoTexts();
        QCOMPARE(texts[0], QStringLiteral("h264_gop24.mp4"));
        // The audio codec of the previous source must not linger when the new one has none.
        QCOMPARE(texts[7], QString());

        // Audio only: no picture texts.
        Show(tone);
        texts = overlay->GetMediaInfoTexts();
        QCOMPARE(texts[0], QStringLiteral("tone_48k_stereo.wav"));
        QVERIFY(texts[2].isEmpty() && texts[4].isEmpty() && texts[6].isEmpty());
        QVERIFY(!texts[7].isEmpty());

        // The box is drawn over the image area.
        const QImage image = Render(Qt::white);
        // (5, 5) lies in the margin outside the picture, which starts at (40, 30), so the
        // information box is not confined to the picture.
        QVERIFY(image.pixelColor(5, 5) != QColor(Qt::white));
    }

private:
    // Makes the source timeline the engine's primary one and the overlay's.
    void Show(Timeline* timeline)
    {
        // The engine is switched first and checked, so that the overlay and the engine agree on
        // the primary timeline before anything is painted.
        engine->av->DecodeTimeline(timeline, 0, false, false);
        QCOMPARE(engine->av->GetPrimaryTimeline(), timeline);
        overlay->SetPrimaryTimeline(timeline);
    }

    // Paints the overlay once onto a flat background, so a pixel that differs from that colour was
    // drawn by the overlay. The painter is ended before the image is returned, because an image
    // should not be used elsewhere while a painter is active on it.
    QImage Render(QColor background)
    {
        QImage image(W, H, QImage::Format_ARGB32);
        image.fill(background);
        QPainter painter(&image);
        overlay->Paint(&painter);
        painter.end();
        return image;
    }

    // Declared before the overlay, so that it is destroyed after it.
    std::unique_ptr<fixture::Engine> engine;
    std::unique_ptr<ViewerOverlay> overlay;
    Timeline* video = nullptr;
    Timeline* movie = nullptr;
    Timeline* tone = nullptr;
};

QTEST_MAIN(TestViewerOverlayPaint)
#include "tst_vieweroverlaypaint.moc"
