/*
 * Checks the frame objects that carry decoded pictures and sound. TestPicture builds source planes
 * with known bytes and padded rows, and the table-driven layouts test constructs a VideoFrame from
 * them and compares sizes, bytes and memory use. Depending on layout and the export flag, such a
 * frame holds one packed block or separate plane buffers, with images viewing the planes where the
 * layout has an image format. The other tests cover empty frames, an unknown layout and audio
 * blocks.
 */
#include "media/AudioFrame.h"
#include "media/StreamInfo.h"
#include "media/VideoFrame.h"

#include <QtTest>

#include <limits>
#include <vector>

// A synthetic picture in a layout: every plane filled with a byte pattern that
// depends on plane, row and column, with the given extra padding per row.
struct TestPicture
{
    // Owns the plane memory that data points into, so the pointers hold only while this object
    // lives. Planes the layout lacks stay null with a line size of 0.
    std::vector<uint8_t> bytes[3];
    const uint8_t* data[3] = {};
    int lineSizes[3] = {};

    TestPicture(int layout, int width, int height, int padding)
    {
        const PlaneGeometry g = MakePlaneGeometry(layout, width, height, true);
        for (int i = 0; i < g.planeCount; ++i) {
            lineSizes[i] = g.rowBytes[i] + padding;
            // Fills whole lines, padding included, with a marker byte; the loops below overwrite
            // only the picture part. A copy that steps by the wrong line size then fails the byte
            // comparison.
            bytes[i].assign(size_t(lineSizes[i]) * g.rows[i], 0xEE);
            // The pattern wraps at 256: plane 1, row 2, column 3 gives 71 + 26 + 3 = 100, while
            // plane 0, row 20, column 0 gives 260, stored as 4.
            for (int y = 0; y < g.rows[i]; ++y)
                for (int x = 0; x < g.rowBytes[i]; ++x)
                    bytes[i][size_t(y) * lineSizes[i] + x] = uint8_t(i * 71 + y * 13 + x);
            data[i] = bytes[i].data();
        }
    }
};

class TestDecodedFrames : public QObject
{
    Q_OBJECT

private slots:
    void emptyFrame()
    {
        // Null planes make an empty frame whatever size is asked for: a single black pixel stands
        // in for 320 by 240 and does not count in byteSize.
        const VideoFrame f(nullptr, nullptr, 320, 240, 2, 5, nullptr, false);
        QVERIFY(f.isEmpty);
        QVERIFY(!f.isMissing);
        QCOMPARE(f.endTime, std::numeric_limits<int64_t>::max());
        QCOMPARE(f.byteSize, int64_t(0));
        QCOMPARE(f.planes[0].size(), QSize(1, 1));
        QCOMPARE(f.planes[0].pixelColor(0, 0), QColor(Qt::black));
        QVERIFY(f.planes[1].isNull());
        QVERIFY(!f.planeBuffers[0] && !f.contiguousData);
        QCOMPARE(f.frame, -1);
        QCOMPARE(f.frameStartTime, int64_t(-1));
        QVERIFY(!f.timeline && !f.streamInfo);
    }

    // Each layout, odd and even sizes, viewer planes and export copies: the
    // picture bytes survive exactly, chroma sizes are rounded up, images are
    // views over the padded rows, byteSize counts what is held.
    void layouts_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("exporting");
        QTest::addColumn<int>("chromaW");
        QTest::addColumn<int>("chromaH");
        QTest::addColumn<int>("imageWidth"); // plane 0 image width in samples
        QTest::newRow("rgb24 odd") << 0 << 321 << 241 << false << 0 << 0 << 321;
        // 323 pixels take 969 bytes. The expected width of 324 lets the image reach into the row
        // padding, 972 bytes in all.
        QTest::newRow("rgb24 padded") << 0 << 323 << 3 << false << 0 << 0 << 324;
        QTest::newRow("rgba") << 1 << 5 << 3 << false << 0 << 0 << 5;
        QTest::newRow("420 1081 rows") << 2 << 1920 << 1081 << false << 960 << 541 << 1920;
        // Chroma rounds up, 321 by 241 to 161 by 121, and the image width of 328 is 321 rounded up
        // to a multiple of 8.
        QTest::newRow("420 odd") << 2 << 321 << 241 << false << 161 << 121 << 328;
        QTest::newRow("420p16 odd") << 3 << 321 << 241 << false << 161 << 121 << 328;
        QTest::newRow("422p16 odd") << 4 << 321 << 241 << false << 161 << 241 << 328;
        QTest::newRow("444p16") << 5 << 64 << 8 << false << 64 << 8 << 64;
        // An imageWidth of 0 stands for no image; layouts returns before it would compare the
        // width.
        QTest::newRow("rgb48 odd, no image view") << 6 << 321 << 3 << false << 0 << 0 << 0;
        QTest::newRow("rgba64 odd") << 7 << 5 << 3 << false << 0 << 0 << 5;
        QTest::newRow("export rgb24") << 0 << 321 << 241 << true << 0 << 0 << 0;
        QTest::newRow("export rgba") << 1 << 7 << 5 << true << 0 << 0 << 0;
        QTest::newRow("export 420 odd") << 2 << 321 << 241 << true << 161 << 121 << 0;
        QTest::newRow("export 420p16 keeps planes") << 3 << 16 << 8 << true << 8 << 4 << 16;
        QTest::newRow("export 444p16 keeps planes") << 5 << 16 << 8 << true << 16 << 8 << 16;
    }

    void layouts()
    {
        QFETCH(int, layout);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, exporting);
        QFETCH(int, chromaW);
        QFETCH(int, chromaH);
        QFETCH(int, imageWidth);

        VideoStreamInfo info;
        info.frameDuration = 41666.67;
        const TestPicture pic(layout, width, height, 32);
        const VideoFrame f(pic.data, pic.lineSizes, width, height, layout, 1000, &info, exporting);
        QVERIFY(!f.isEmpty);
        // The fraction of the duration is dropped, not rounded: 1000 + 41666.67 gives 42666.
        QCOMPARE(f.endTime, int64_t(1000 + 41666));
        QCOMPARE(f.width, width);
        QCOMPARE(f.height, height);
        const PixelLayoutInfo* li = GetPixelLayoutInfo(layout);
        QCOMPARE(f.GetPlaneCount(), li->planeCount);
        if (li->planeCount == 3) {
            // Row bytes count samples times their size, so 161 chroma samples of 16 bits make 322
            // bytes.
            QCOMPARE(f.GetPlaneRowBytes(1), chromaW * li->bytesPerSample);
            QCOMPARE(f.GetPlaneRows(1), chromaH);
            QCOMPARE(f.GetPlaneRows(2), chromaH);
        }

        // The picture bytes are all there, in order.
        int64_t held = 0;
        // Compares row by row, each side stepping by its own line size, because the source padding
        // of 32 bytes need not match the frame's.
        for (int i = 0; i < f.GetPlaneCount(); ++i) {
            for (int y = 0; y < f.GetPlaneRows(i); ++y) {
                const uint8_t* row = f.GetPlaneData(i) + int64_t(y) * f.GetPlaneLineSize(i);
                QVERIFY(std::memcmp(row, pic.data[i] + int64_t(y) * pic.lineSizes[i],
                                    f.GetPlaneRowBytes(i)) == 0);
            }
            // Uses the full line size, so padding counts towards byteSize.
            held += int64_t(f.GetPlaneLineSize(i)) * f.GetPlaneRows(i);
        }
        QCOMPARE(f.byteSize, held);

        // Only layouts 0 to 2 are packed for export; the higher ones keep plane buffers even then.
        const bool packed = exporting && layout <= 2;
        QCOMPARE(f.contiguousData != nullptr, packed);
        if (packed) {
            // Exactly the raw video ffmpeg reads for this size and format.
            int64_t expected = 0;
            for (int i = 0; i < f.GetPlaneCount(); ++i)
                expected += int64_t(f.GetPlaneRowBytes(i)) * f.GetPlaneRows(i);
            // Equal to the held size above only if the rows have no padding. For 321 by 241 in
            // layout 2 that is 77361 + 2 * 19481 = 116323 bytes.
            QCOMPARE(f.byteSize, expected);
            QVERIFY(!f.planeBuffers[0]);
            QVERIFY(f.planes[0].isNull());
            if (layout == 2)
                QCOMPARE(f.byteSize, int64_t(width) * height + 2 * int64_t(chromaW) * chromaH);
            return;
        }
        if (li->imageFormat == QImage::Format_Invalid) {
            QVERIFY(f.planes[0].isNull());
            return;
        }
        QCOMPARE(f.planes[0].width(), imageWidth);
        QCOMPARE(f.planes[0].height(), height);
        QCOMPARE(f.planes[0].format(), li->imageFormat);
        // The same address proves that the image views the plane buffer instead of copying it.
        // constBits does not detach the image, so asking for the pointer makes no copy either.
        QCOMPARE(f.planes[0].constBits(), f.planeBuffers[0]);
        if (li->planeCount == 3) {
            QCOMPARE(f.planes[1].height(), chromaH);
            QCOMPARE(f.planes[2].constBits(), f.planeBuffers[2]);
        }
    }

    void unknownLayoutGivesEmptyFrame()
    {
        // The planes are valid, so only the layout number 9 can make the frame empty.
        const TestPicture pic(2, 4, 4, 0);
        const VideoFrame f(pic.data, pic.lineSizes, 4, 4, 9, 0, nullptr, false);
        QVERIFY(f.isEmpty);
        QCOMPARE(f.byteSize, int64_t(0));
    }

    void audioFrames()
    {
        // An empty block keeps its nominal size in sizeBytes but holds no data.
        const AudioFrame gap(4000, 0, 499, 500, true);
        QVERIFY(gap.isEmpty);
        QVERIFY(gap.data.isEmpty());
        QCOMPARE(gap.sizeBytes, uint64_t(4000));

        // The same size, not empty: the data is there and starts as all zero bytes.
        const AudioFrame block(4000, 500, 10916, 500, false);
        QCOMPARE(block.data.size(), qsizetype(4000));
        QCOMPARE(block.data.count('\0'), qsizetype(4000));
        QCOMPARE(block.startTime, int64_t(500));
        QCOMPARE(block.endTime, int64_t(10916));
        QCOMPARE(block.sampleFrames, 500);
    }
};

QTEST_GUILESS_MAIN(TestDecodedFrames)
#include "tst_decodedframes.moc"
