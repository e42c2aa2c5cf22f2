// lmv-test-needs: display media ffmpeg
// Generated movies decoded the way each renderer gets them (packed RGB for
// the software renderer, YUV planes for the OpenGL one) give the same
// pictures in both: same matrix, same range, same orientation and size.
// Files made here by the ffmpeg program, one per colour kind, look on both
// renderers as ffmpeg's own conversion with the file's tags says they should.
#include "GlViewerTest.h"
#include "TestSupport.h"

#include "app/Settings.h"
#include "media/AvParser.h"
#include "media/Source.h"
#include "media/StreamInfo.h"
#include "media/VideoDecoder.h"
#include "ui/viewer/SoftwareViewer.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <cmath>

using namespace viewertest;

namespace {

// The first picture of a file, with the source that owns its stream record.
struct DecodedPicture
{
    std::unique_ptr<Source> source;
    std::unique_ptr<VideoDecoder> decoder;
    std::shared_ptr<VideoFrame> frame;

    ~DecodedPicture()
    {
        frame.reset();
        if (decoder)
            decoder->Shutdown();
    }
};

std::unique_ptr<DecodedPicture> DecodeFirst(const QString& path)
{
    auto p = std::make_unique<DecodedPicture>();
    p->source = std::make_unique<Source>(QFileInfo(path).absoluteFilePath(), QString(), QUuid());
    AvParser parser;
    parser.Parse(p->source.get(), 0);
    if (p->source->HasError() || p->source->GetVideoStreamCount() == 0)
        return nullptr;
    p->decoder = std::make_unique<VideoDecoder>(false);
    DecodedPicture* raw = p.get();
    QObject::connect(p->decoder.get(), &VideoDecoder::VideoFrameDecoded,
                     [raw](std::shared_ptr<VideoFrame> f) {
                         if (f && !raw->frame)
                             raw->frame = std::move(f);
                     });
    p->decoder->UseInlineWorker();
    if (!p->decoder->Open(p->source.get(), 0, 0))
        return nullptr;
    p->decoder->SetForward(true);
    p->decoder->Seek(0);
    for (int step = 0; step < 200 && !p->frame; ++step)
        if (p->decoder->DecodeNext() == DecodeStatus::EndReached)
            break;
    return p->frame ? std::move(p) : nullptr;
}

// The first picture of a file decoded for each renderer: packed RGB for the
// software one, as the OpenGL one gets it.
struct DecodedForBoth
{
    std::unique_ptr<DecodedPicture> packed;
    std::unique_ptr<DecodedPicture> forGl;
};

DecodedForBoth DecodeForBoth(const QString& path)
{
    DecodedForBoth d;
    settings::hardwareRenderingEnabled = false;
    d.packed = DecodeFirst(path);
    settings::hardwareRenderingEnabled = true;
    d.forGl = DecodeFirst(path);
    return d;
}

// Each renderer's picture of its frame, 1:1 at the software renderer's
// display size of the picture. False when the OpenGL window does not show.
bool GrabBoth(const DecodedForBoth& d, QImage* software, QImage* gl)
{
    SoftwareViewer softwareViewer;
    softwareViewer.SetLayoutGrid(1, 1, 1);
    int w = 0;
    int h = 0;
    softwareViewer.SetViewportFrame(0, d.packed->frame);
    softwareViewer.ViewportImageSize(0, &w, &h);
    softwareViewer.resize(w, h);
    *software = softwareViewer.GrabViewerImage().convertToFormat(QImage::Format_RGB32);
    auto glViewer = ShowViewer(QSize(w, h));
    if (!glViewer)
        return false;
    glViewer->SetViewportFrame(0, d.forGl->frame);
    *gl = glViewer->GrabViewerImage();
    return true;
}


// How ffmpeg's 16-bit RGB becomes what the viewer shows.
enum class Appearance {
    AsIs,
    Linear,    // linear light, encoded with the power 1/2.2
    WideGamut, // BT.2020 light brought to Rec. 709 primaries
};

// Display colour of one pixel of 16-bit RGB(A), over a black background.
std::array<double, 3> ExpectedPixel(const uint16_t* p, bool alpha, Appearance display)
{
    std::array<double, 3> c = {p[0] / 65535.0, p[1] / 65535.0, p[2] / 65535.0};
    if (display == Appearance::Linear) {
        for (double& x : c)
            x = std::pow(x, 1.0 / 2.2);
    } else if (display == Appearance::WideGamut) {
        for (double& x : c)
            x = std::pow(x, 2.4);
        const std::array<double, 3> l = c;
        c[0] = 1.6605 * l[0] - 0.5876 * l[1] - 0.0728 * l[2];
        c[1] = -0.1246 * l[0] + 1.1329 * l[1] - 0.0083 * l[2];
        c[2] = -0.0182 * l[0] - 0.1006 * l[1] + 1.1187 * l[2];
        for (double& x : c)
            x = std::pow(std::clamp(x, 0.0, 1.0), 1.0 / 2.2);
    }
    const double a = alpha ? p[3] / 65535.0 : 1.0;
    return {c[0] * 255.0 * a, c[1] * 255.0 * a, c[2] * 255.0 * a};
}

// 8 x 8 block means of three channels, block by block.
using BlockMeans = std::vector<std::array<double, 3>>;

template <typename PixelAt>
BlockMeans MeansOfBlocks(int w, int h, PixelAt pixelAt)
{
    BlockMeans means;
    for (int by = 0; by + 8 <= h; by += 8)
        for (int bx = 0; bx + 8 <= w; bx += 8) {
            std::array<double, 3> sum{};
            for (int y = by; y < by + 8; ++y)
                for (int x = bx; x < bx + 8; ++x) {
                    const std::array<double, 3> c = pixelAt(x, y);
                    for (int k = 0; k < 3; ++k)
                        sum[k] += c[k];
                }
            for (double& v : sum)
                v /= 64.0;
            means.push_back(sum);
        }
    return means;
}

BlockMeans MeansOfImage(const QImage& image)
{
    return MeansOfBlocks(image.width(), image.height(), [&image](int x, int y) {
        const QRgb p = image.pixel(x, y);
        return std::array<double, 3>{double(qRed(p)), double(qGreen(p)), double(qBlue(p))};
    });
}

// Mean and largest difference of the blocks' channels. The largest catches
// a patch gone wrong that the mean over the picture hides.
struct Difference
{
    double mean = 1e9;
    double worst = 1e9;
};

Difference Compare(const BlockMeans& a, const BlockMeans& b)
{
    if (a.size() != b.size() || a.empty())
        return {};
    Difference d{0.0, 0.0};
    for (size_t i = 0; i < a.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            const double e = std::abs(a[i][k] - b[i][k]);
            d.mean += e;
            d.worst = std::max(d.worst, e);
        }
    d.mean /= double(3 * a.size());
    return d;
}

// Largest mean distance of red and blue from green: a tint of grey.
double GreyTint(const QImage& image)
{
    double red = 0.0;
    double blue = 0.0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            red += qRed(p) - qGreen(p);
            blue += qBlue(p) - qGreen(p);
        }
    const double n = double(image.width()) * image.height();
    return qMax(std::abs(red / n), std::abs(blue / n));
}

// ffmpeg's conversion of the file's first picture to 16-bit RGB(A): the
// matrix and range given (the file's tags), or none for RGB files.
BlockMeans FfmpegMeans(const QString& path, const QString& matrix, const QString& range,
                       bool alpha, Appearance display, int w, int h)
{
    QString filter = QStringLiteral("scale=flags=bilinear+full_chroma_int+accurate_rnd");
    if (!matrix.isEmpty())
        filter += QStringLiteral(":in_color_matrix=%1:in_range=%2").arg(matrix, range);
    filter += alpha ? QStringLiteral(",format=rgba64le") : QStringLiteral(",format=rgb48le");
    int rc = -1;
    const QByteArray raw = testsupport::RunProgram(
        testsupport::FfmpegPath(),
        {"-v", "error", "-i", path, "-frames:v", "1", "-vf", filter, "-f", "rawvideo", "-"}, &rc,
        60000);
    const int channels = alpha ? 4 : 3;
    if (rc != 0 || raw.size() != qsizetype(w) * h * channels * 2)
        return {};
    const auto* samples = reinterpret_cast<const uint16_t*>(raw.constData());
    return MeansOfBlocks(w, h, [&](int x, int y) {
        return ExpectedPixel(samples + (qsizetype(y) * w + x) * channels, alpha, display);
    });
}

// Linear-light patches for an EXR file: grey above, tinted below, from deep
// shadow to near white, as 16-bit RGB.
QByteArray LinearPatches(int* w, int* h)
{
    const double levels[] = {0.002, 0.01, 0.05, 0.18, 0.5, 0.9};
    *w = 6 * 32;
    *h = 64;
    QByteArray raw(qsizetype(*w) * *h * 6, Qt::Uninitialized);
    auto* out = reinterpret_cast<uint16_t*>(raw.data());
    for (int y = 0; y < *h; ++y)
        for (int x = 0; x < *w; ++x) {
            const double v = levels[x / 32];
            const double tint[3] = {1.0, y < 32 ? 1.0 : 0.6, y < 32 ? 1.0 : 0.3};
            for (int k = 0; k < 3; ++k)
                *out++ = uint16_t(std::lround(v * tint[k] * 65535.0));
        }
    return raw;
}

// A grey ramp through the deepest shadows (linear 0 to 0.03, display 0 to
// about 52), as 16-bit RGB.
QByteArray ShadowRamp(int* w, int* h)
{
    *w = 256;
    *h = 16;
    QByteArray raw(qsizetype(*w) * *h * 6, Qt::Uninitialized);
    auto* out = reinterpret_cast<uint16_t*>(raw.data());
    for (int y = 0; y < *h; ++y)
        for (int x = 0; x < *w; ++x)
            for (int k = 0; k < 3; ++k)
                *out++ = uint16_t(std::lround(0.03 * x / (*w - 1) * 65535.0));
    return raw;
}

} // namespace

class TestRendererAgreement : public QObject
{
    Q_OBJECT

    QTemporaryDir mediaDir; // files made for this run

private slots:
    void cleanup()
    {
        settings::hardwareRenderingEnabled = true;
        settings::useVideoSourceBitDepth = false;
    }

    // Each colour kind against ffmpeg's conversion with the file's tags
    // (mean of 8 x 8 block means, where a wrong matrix or range costs 8 or
    // more), and the two renderers against each other.
    void matchesFfmpeg_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("make"); // ffmpeg arguments before the output
        QTest::addColumn<QString>("matrix");
        QTest::addColumn<QString>("range");
        QTest::addColumn<int>("display");
        QTest::addColumn<bool>("alpha");
        QTest::addColumn<double>("glLimit"); // against ffmpeg; software: 1.5
        QTest::addColumn<double>("agreeLimit");
        // The largest single block difference against ffmpeg, either
        // renderer; 0 where the mean alone is checked.
        QTest::addColumn<double>("worstLimit");

        const QString hdBars = QStringLiteral("-f lavfi -i smptehdbars=size=1280x96 -frames:v 1 ");
        const QString sdBars = QStringLiteral("-f lavfi -i smptebars=size=320x240 -frames:v 1 ");
        const QString x264 = QStringLiteral("-c:v libx264 -preset ultrafast -pix_fmt yuv420p ");
        const QString x265 = QStringLiteral(
            "-c:v libx265 -x265-params log-level=error -pix_fmt yuv420p10le -colorspace bt2020nc "
            "-color_primaries bt2020 -color_range tv ");
        const int asIs = int(Appearance::AsIs);
        QTest::newRow("hd h264 tagged smpte170m")
            << "hd601.mp4"
            << hdBars + x264 + "-colorspace smpte170m -color_primaries smpte170m -color_trc smpte170m"
            << "smpte170m" << "tv" << asIs << false << 1.5 << 1.5 << 0.0;
        QTest::newRow("hd h264 tagged bt470bg")
            << "hd470bg.mp4" << hdBars + x264 + "-colorspace bt470bg -color_primaries bt470bg"
            << "bt470" << "tv" << asIs << false << 1.5 << 1.5 << 0.0;
        QTest::newRow("hd mjpeg") << "hd.avi" << hdBars + "-c:v mjpeg -q:v 2 -pix_fmt yuvj420p"
                                  << "bt470" << "pc" << asIs << false << 1.5 << 1.5 << 0.0;
        QTest::newRow("hd h264 untagged")
            << "hd.mp4" << hdBars + x264 << "bt709" << "tv" << asIs << false << 1.5 << 1.5 << 0.0;
        QTest::newRow("sd h264 untagged")
            << "sd.mp4" << sdBars + x264 << "bt601" << "tv" << asIs << false << 1.5 << 1.5 << 0.0;
        QTest::newRow("sd h264 full range")
            << "sdpc.mp4" << sdBars + x264 + "-color_range pc" << "bt601" << "pc" << asIs << false
            << 1.5 << 1.5 << 0.0;
        QTest::newRow("bt2020 10-bit")
            << "bt2020.mp4" << sdBars + x265 + "-color_trc bt2020-10" << "bt2020" << "tv"
            << int(Appearance::WideGamut) << false << 1.5 << 1.5 << 0.0;
        QTest::newRow("bt2020 hlg")
            << "hlg.mp4" << sdBars + x265 + "-color_trc arib-std-b67" << "bt2020" << "tv"
            << int(Appearance::WideGamut) << false << 1.5 << 1.5 << 0.0;
        // Linear light is encoded from 16-bit samples on both renderers, so
        // the deepest shadow patches and a ramp through them come out as
        // ffmpeg's conversion gives them.
        const int linear = int(Appearance::Linear);
        QTest::newRow("exr half") << "patches.exr" << "{patches} -c:v exr -format 1" << ""
                                  << "" << linear << false << 1.0 << 1.0 << 1.5;
        QTest::newRow("exr shadow ramp")
            << "ramp.exr" << "{ramp} -c:v exr -format 1" << "" << "" << linear << false << 1.0
            << 1.0 << 1.5;
        QTest::newRow("exr float with alpha")
            << "alpha.exr"
            << "-f lavfi -i testsrc2=size=320x240 -frames:v 1 -vf format=rgba,colorchannelmixer=aa=0.5 "
               "-c:v exr -pix_fmt gbrapf32le"
            << "" << "" << linear << true << 1.0 << 1.0 << 1.5;
        QTest::newRow("dpx 10-bit tagged linear")
            << "testsrc.dpx"
            << "-f lavfi -i testsrc2=size=320x240 -frames:v 1 -c:v dpx -pix_fmt gbrp10le" << ""
            << "" << linear << false << 1.0 << 1.0 << 0.0;
        QTest::newRow("prores 4444 with alpha")
            << "alpha.mov"
            << "-f lavfi -i testsrc2=size=320x240 -frames:v 1 -vf format=rgba,colorchannelmixer=aa=0.5 "
               "-c:v prores_ks -profile:v 4444 -pix_fmt yuva444p10le"
            << "bt601" << "tv" << asIs << true << 1.5 << 1.5 << 0.0;
        QTest::newRow("rgba png")
            << "alpha_png.mov"
            << "-f lavfi -i testsrc2=size=320x240 -frames:v 1 -vf format=rgba,colorchannelmixer=aa=0.5 "
               "-c:v png -pix_fmt rgba"
            << "" << "" << asIs << true << 1.5 << 1.5 << 0.0;
    }

    void matchesFfmpeg()
    {
        QFETCH(QString, name);
        QFETCH(QString, make);
        QFETCH(QString, matrix);
        QFETCH(QString, range);
        QFETCH(int, display);
        QFETCH(bool, alpha);
        QFETCH(double, glLimit);
        QFETCH(double, agreeLimit);
        QFETCH(double, worstLimit);
        QVERIFY(mediaDir.isValid());
        const QString path = mediaDir.filePath(name);
        if (!QFile::exists(path)) {
            QStringList args = {"-v", "error", "-y"};
            for (const QString& a : make.split(' ', Qt::SkipEmptyParts)) {
                const bool patches = a == QLatin1String("{patches}");
                if (patches || a == QLatin1String("{ramp}")) {
                    int w = 0;
                    int h = 0;
                    QFile raw(mediaDir.filePath(name + QStringLiteral(".rgb48")));
                    QVERIFY(raw.open(QIODevice::WriteOnly));
                    raw.write(patches ? LinearPatches(&w, &h) : ShadowRamp(&w, &h));
                    raw.close();
                    args << "-f" << "rawvideo" << "-pixel_format" << "rgb48le" << "-video_size"
                         << QStringLiteral("%1x%2").arg(w).arg(h) << "-i" << raw.fileName()
                         << "-frames:v" << "1";
                } else {
                    args << a;
                }
            }
            int rc = -1;
            testsupport::RunProgram(testsupport::FfmpegPath(), args << path, &rc, 60000);
            QCOMPARE(rc, 0);
        }

        const DecodedForBoth decoded = DecodeForBoth(path);
        QVERIFY(decoded.packed && decoded.forGl);
        const int w = decoded.packed->frame->width;
        const int h = decoded.packed->frame->height;
        QImage a;
        QImage b;
        QVERIFY(GrabBoth(decoded, &a, &b));
        QCOMPARE(a.size(), QSize(w, h));
        QCOMPARE(b.size(), QSize(w, h));

        const BlockMeans expected =
            FfmpegMeans(path, matrix, range, alpha, Appearance(display), w, h);
        QVERIFY(!expected.empty());
        const BlockMeans softwareMeans = MeansOfImage(a);
        const BlockMeans glMeans = MeansOfImage(b);
        const Difference software = Compare(softwareMeans, expected);
        const Difference gl = Compare(glMeans, expected);
        const double softwareError = software.mean;
        const double glError = gl.mean;
        const double apart = Compare(softwareMeans, glMeans).mean;
        const double worst = std::max(software.worst, gl.worst);
        const QString report = QStringLiteral("software %1, OpenGL %2, apart %3, worst block %4")
                                   .arg(softwareError, 0, 'f', 2)
                                   .arg(glError, 0, 'f', 2)
                                   .arg(apart, 0, 'f', 2)
                                   .arg(worst, 0, 'f', 2);
        qInfo("%s", qPrintable(report));
        QVERIFY2(softwareError <= 1.5 && glError <= glLimit && apart <= agreeLimit
                     && (worstLimit <= 0.0 || worst <= worstLimit),
                 qPrintable(report));
    }

    // Grey stays grey on the OpenGL renderer's YUV path at both sample sizes
    // (chroma centred at 128 of 255, or 128 << 8 of 65535).
    void greyIsNeutral_data()
    {
        QTest::addColumn<bool>("sourceBitDepth");
        QTest::newRow("8-bit planes") << false;
        QTest::newRow("16-bit planes") << true;
    }

    void greyIsNeutral()
    {
        QFETCH(bool, sourceBitDepth);
        QVERIFY(mediaDir.isValid());
        const QString path = mediaDir.filePath(QStringLiteral("grey.mkv"));
        if (!QFile::exists(path)) {
            int rc = -1;
            testsupport::RunProgram(
                testsupport::FfmpegPath(),
                {"-v", "error", "-y", "-f", "lavfi", "-i",
                 "color=c=0x808080:size=64x32,format=yuv444p,"
                 "drawbox=w=16:h=32:c=black:t=fill,drawbox=x=48:w=16:h=32:c=white:t=fill",
                 "-frames:v", "1", "-c:v", "ffv1", "-pix_fmt", "yuv444p", path},
                &rc, 60000);
            QCOMPARE(rc, 0);
        }
        settings::useVideoSourceBitDepth = sourceBitDepth;
        settings::hardwareRenderingEnabled = true;
        auto decoded = DecodeFirst(path);
        QVERIFY(decoded);
        QCOMPARE(decoded->frame->pixelLayout, sourceBitDepth ? 5 : 2);
        auto gl = ShowViewer(QSize(64, 32));
        QVERIFY(gl);
        gl->SetViewportFrame(0, decoded->frame);
        const QImage image = gl->GrabViewerImage();
        QVERIFY2(GreyTint(image) <= 0.5, qPrintable(QString::number(GreyTint(image))));
        QVERIFY(qGray(image.pixel(4, 4)) <= 1 && qGray(image.pixel(60, 4)) >= 254);
    }

    void samePictures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("sourceBitDepth");
        QTest::addColumn<int>("glLayout");
        QTest::newRow("h264 BT.601") << "h264_sd_untagged.mp4" << false << 2;
        QTest::newRow("h264 BT.709") << "h264_hd_untagged.mp4" << false << 2;
        QTest::newRow("prores 10-bit as 8-bit") << "prores10.mov" << false << 2;
        QTest::newRow("prores 10-bit as 16-bit") << "prores10.mov" << true << 4;
        QTest::newRow("rgb png, odd size") << "png_rgb_317x239.mov" << false << 0;
        QTest::newRow("rgba png, odd size") << "png_rgba_odd.mov" << false << 1;
        QTest::newRow("full range yuvj") << "h264_yuvj420p.mp4" << false << 2;
        QTest::newRow("full range tagged pc") << "ffv1_pc_range.mkv" << false << 2;
        QTest::newRow("odd size 4:2:0") << "ffv1_321x241_420.mkv" << false << 2;
        QTest::newRow("odd size 4:4:4 as 16-bit") << "h264_321x241_444.mkv" << true << 5;
        QTest::newRow("rotated") << "h264_rotated90.mp4" << false << 2;
    }

    void samePictures()
    {
        QFETCH(QString, file);
        QFETCH(bool, sourceBitDepth);
        const QString path = testsupport::MediaPath(file);
        settings::useVideoSourceBitDepth = sourceBitDepth;

        const DecodedForBoth decoded = DecodeForBoth(path);
        QVERIFY(decoded.packed && decoded.forGl);
        const VideoFrame& packed = *decoded.packed->frame;
        const VideoFrame& planar = *decoded.forGl->frame;
        QVERIFY(packed.pixelLayout <= 1);
        QTEST(planar.pixelLayout, "glLayout");
        if (file.contains(QLatin1String("yuvj")) || file.contains(QLatin1String("pc_range"))) {
            // Full range reaches the shader in video range (which it expands):
            // the source's black at 0 and white at 255 become 16 and 235.
            const VideoFrame& f = planar;
            int lo = 255;
            int hi = 0;
            for (int y = 0; y < f.GetPlaneRows(0); ++y)
                for (int x = 0; x < f.width; ++x) {
                    const int v = f.GetPlaneData(0)[y * f.GetPlaneLineSize(0) + x];
                    lo = qMin(lo, v);
                    hi = qMax(hi, v);
                }
            QVERIFY2(lo >= 16 && lo <= 20 && hi >= 230 && hi <= 235,
                     qPrintable(QStringLiteral("luma %1..%2").arg(lo).arg(hi)));
        }

        QImage a;
        QImage b;
        QVERIFY(GrabBoth(decoded, &a, &b));
        QCOMPARE(b.size(), a.size());
        const int w = a.width();
        const int h = a.height();

        // Chroma is interpolated differently at sharp colour edges; away
        // from them the pictures must agree closely, and edges stay few.
        double nearSum = 0.0;
        int near = 0;
        int far = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const QRgb p = a.pixel(x, y);
                const QRgb q = b.pixel(x, y);
                const int d = qMax(qAbs(qRed(p) - qRed(q)),
                                   qMax(qAbs(qGreen(p) - qGreen(q)), qAbs(qBlue(p) - qBlue(q))));
                if (d > 24) {
                    ++far;
                } else {
                    nearSum += d;
                    ++near;
                }
            }
        }
        const double nearMean = near ? nearSum / near : 0.0;
        const double farShare = double(far) / (double(w) * h);
        QVERIFY2(nearMean < 2.5 && farShare < 0.05,
                 qPrintable(QStringLiteral("mean difference %1, share beyond 24: %2")
                                .arg(nearMean).arg(farShare)));
    }
};

LMV_GL_TEST_MAIN(TestRendererAgreement)
#include "tst_rendereragreement.moc"
