// lmv-test-needs: display media
// Generated movies decoded the way each renderer gets them (packed RGB for
// the software renderer, YUV planes for the OpenGL one) give the same
// pictures in both: same matrix, same range, same orientation and size.
#include "GlViewerTest.h"
#include "TestSupport.h"

#include "app/Settings.h"
#include "media/AvParser.h"
#include "media/Source.h"
#include "media/StreamInfo.h"
#include "media/VideoDecoder.h"
#include "ui/viewer/SoftwareViewer.h"

#include <QFileInfo>
#include <QtTest>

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

} // namespace

class TestRendererAgreement : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        settings::hardwareRenderingEnabled = true;
        settings::useVideoSourceBitDepth = false;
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

        settings::hardwareRenderingEnabled = false;
        auto packed = DecodeFirst(path);
        QVERIFY(packed);
        settings::hardwareRenderingEnabled = true;
        auto planar = DecodeFirst(path);
        QVERIFY(planar);
        QVERIFY(packed->frame->pixelLayout <= 1);
        QTEST(planar->frame->pixelLayout, "glLayout");
        if (file.contains(QLatin1String("yuvj")) || file.contains(QLatin1String("pc_range"))) {
            // Full range reaches the shader in video range (which it expands):
            // the source's black at 0 and white at 255 become 16 and 235.
            const VideoFrame& f = *planar->frame;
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

        SoftwareViewer software;
        software.SetLayoutGrid(1, 1, 1);
        int w = 0;
        int h = 0;
        software.SetViewportFrame(0, packed->frame);
        software.ViewportImageSize(0, &w, &h);
        software.resize(w, h);
        const QImage a = software.GrabViewerImage().convertToFormat(QImage::Format_RGB32);

        auto gl = ShowViewer(QSize(w, h));
        QVERIFY(gl);
        gl->SetViewportFrame(0, planar->frame);
        const QImage b = gl->GrabViewerImage();
        QCOMPARE(b.size(), a.size());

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
