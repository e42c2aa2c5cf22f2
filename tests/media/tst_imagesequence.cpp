// lmv-test-needs: media
#include "app/FrameTime.h"
#include "app/ProjectValues.h"
#include "media/AvParser.h"
#include "media/ImageSequenceDecoder.h"
#include "media/MediaTime.h"
#include "media/Source.h"
#include "media/VideoFrame.h"

#include "PictureMd5.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QtTest>

#include <limits>
#include <memory>

using testsupport::MediaPath;

using testsupport::PictureMd5;

namespace {

// ffmpeg's md5 of every picture of a sequence in rgb24, in order.
QList<QByteArray> FfmpegMd5s(const QString& pattern)
{
    const QByteArray out = testsupport::RunProgram(
        testsupport::FfmpegPath(),
        {"-v", "error", "-i", pattern, "-f", "framemd5", "-pix_fmt", "rgb24", "-"});
    QList<QByteArray> md5s;
    for (const QByteArray& line : out.split('\n'))
        if (!line.startsWith('#') && !line.trimmed().isEmpty())
            md5s << line.split(',').last().trimmed();
    return md5s;
}

// Drives a decoder as the decode loop does: requests while workers are free,
// processes this thread's events for the completions, stops at the end.
struct SequenceRun {
    QList<std::shared_ptr<VideoFrame>> frames;
    DecodeStatus last = DecodeStatus::Ok;

    void Decode(Source* source, int threads, bool forward, int64_t seekTime)
    {
        ImageSequenceDecoder decoder(false);
        QObject::connect(&decoder, &ImageSequenceDecoder::VideoFrameDecoded,
                         [this](std::shared_ptr<VideoFrame> f) { frames << f; });
        decoder.CreateWorkers(threads);
        decoder.SetSource(source);
        decoder.SetForward(forward);
        decoder.Seek(seekTime);
        const DecodeStatus stop = forward ? DecodeStatus::EndReached : DecodeStatus::StartReached;
        while ((last = decoder.DecodeNext()) != stop)
            if (last == DecodeStatus::Busy)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QTRY_COMPARE(decoder.GetBusyWorkerCount(), 0);
        QCoreApplication::processEvents();
        decoder.Shutdown();
    }

    QList<int> Indices(double frameDuration) const
    {
        QList<int> out;
        for (const auto& f : frames)
            out << TimeToFrame(f->startTime, frameDuration);
        return out;
    }
};

std::unique_ptr<Source> SequenceSource(const QString& path)
{
    auto source = std::make_unique<Source>(path, QString(), QUuid());
    AvParser().Parse(source.get(), 0); // file 0, as the parse worker does
    return source;
}

QList<int> Range(int from, int to)
{
    QList<int> out;
    for (int i = from; from <= to ? i <= to : i >= to; i += from <= to ? 1 : -1)
        out << i;
    return out;
}

} // namespace

class TestImageSequence : public QObject
{
    Q_OBJECT

private slots:
    void init() { projectvalues::projectImageSequenceFrameRate = 24.0; }

    // Every picture arrives once, in order, whatever the pool size, with its
    // time from the file index; backwards too.
    void decodesInOrder_data()
    {
        QTest::addColumn<int>("threads");
        QTest::addColumn<bool>("forward");
        QTest::newRow("2 threads forward") << 2 << true;
        QTest::newRow("16 threads forward") << 16 << true;
        QTest::newRow("2 threads backward") << 2 << false;
        QTest::newRow("16 threads backward") << 16 << false;
    }

    void decodesInOrder()
    {
        QFETCH(int, threads);
        QFETCH(bool, forward);
        const QList<QByteArray> expected = FfmpegMd5s(testsupport::MediaDir() + "/seq/img.%04d.png");
        QCOMPARE(expected.size(), 24);

        testsupport::LogCapture log;
        auto source = SequenceSource(testsupport::MediaDir() + "/seq/img.####.png 1-24");
        const double fd = FrameDurationUs(24.0);
        SequenceRun run;
        run.Decode(source.get(), threads, forward, forward ? 0 : FrameToTime(23, fd));
        QCOMPARE(run.Indices(fd), forward ? Range(0, 23) : Range(23, 0));
        for (const auto& f : run.frames) {
            const int i = TimeToFrame(f->startTime, fd);
            QCOMPARE(f->endTime, FrameToEndTime(i, fd));
            QVERIFY(!f->isMissing && !f->isEmpty);
            QCOMPARE(f->pixelLayout, int(PixelLayout::Rgb24));
            QCOMPARE(PictureMd5(*f), expected[i]);
            QCOMPARE(f->streamInfo->fileIndex, i);
        }
        for (int i = 0; i < 24; ++i)
            QVERIFY(source->IsFileParsedAt(i));
        QVERIFY2(log.errors.isEmpty(), qPrintable(log.errors.join('\n')));
    }

    // Seeks start two files early in the direction of travel.
    void seekStartsTwoFilesEarly_data()
    {
        QTest::addColumn<bool>("forward");
        QTest::addColumn<qint64>("time");
        QTest::addColumn<int>("first");
        QTest::newRow("forward 40 ms") << true << qint64(40000) << 0;
        QTest::newRow("forward 400 ms") << true << qint64(400000) << 8;
        QTest::newRow("backward 400 ms") << false << qint64(400000) << 11;
        QTest::newRow("backward 320 ms") << false << qint64(320000) << 10;
        QTest::newRow("negative") << true << qint64(-5) << 0;
        // Times past the last file (up to the largest one) start at the end.
        const qint64 largest = std::numeric_limits<qint64>::max();
        QTest::newRow("forward past the end") << true << qint64(3600000000) << 10;
        QTest::newRow("forward largest time") << true << largest << 10;
        QTest::newRow("backward past the end") << false << qint64(3600000000) << 11;
        QTest::newRow("backward largest time") << false << largest << 11;
    }

    void seekStartsTwoFilesEarly()
    {
        QFETCH(bool, forward);
        QFETCH(qint64, time);
        QFETCH(int, first);
        projectvalues::projectImageSequenceFrameRate = 25.0; // 40,000 us per frame
        auto source = SequenceSource(testsupport::MediaDir() + "/seq/img.####.png 1-12");
        SequenceRun run;
        run.Decode(source.get(), 4, forward, time);
        QCOMPARE(run.Indices(40000.0), forward ? Range(first, 11) : Range(first, 0));
    }

    // Missing files (a gap on disk) and files that cannot be read give
    // placeholder frames at their index, with a logged error, and the frames
    // after them still flow.
    void missingAndUnreadableFiles()
    {
        QTemporaryDir dir;
        const auto name = [&dir](int n) {
            return dir.filePath(QString("img.%1.png").arg(n, 4, 10, QChar('0')));
        };
        for (int n : {1, 2, 4, 8, 9})
            QVERIFY(QFile::copy(MediaPath(QString("seq/img.%1.png").arg(n, 4, 10, QChar('0'))),
                                name(n)));
        QVERIFY(QFile::copy(MediaPath("tone_44k_mono.wav"), name(5))); // no pictures
        QFile garbage(name(6));
        garbage.open(QIODevice::WriteOnly);
        garbage.write(QByteArray(4096, 'x'));
        garbage.close();
        QFile in(MediaPath("seq/img.0007.png"));
        in.open(QIODevice::ReadOnly);
        QFile cut(name(7)); // a picture cut short
        cut.open(QIODevice::WriteOnly);
        cut.write(in.read(in.size() / 3));
        cut.close();

        testsupport::LogCapture log;
        auto source = SequenceSource(dir.filePath("img.####.png 1-10"));
        SequenceRun run;
        run.Decode(source.get(), 3, true, 0);
        const double fd = FrameDurationUs(24.0);
        QCOMPARE(run.Indices(fd), Range(0, 9));
        QList<int> missing;
        for (const auto& f : run.frames)
            if (f->isMissing)
                missing << TimeToFrame(f->startTime, fd);
        // Files 3 and 10 are missing; 5, 6 and 7 cannot be read.
        QCOMPARE(missing, QList<int>({2, 4, 5, 6, 9}));
        QVERIFY(log.HasErrorContaining("File not found: "));
        QVERIFY(!log.errors.filter(QRegularExpression("^Failed to (open|decode) image sequence "
                                                      "file: img.0005.png"))
                     .isEmpty());
        QVERIFY(!log.errors.filter("img.0006.png").isEmpty());
    }

    // The gapped sequence made by the media script, named as the system
    // writes it, decodes only its listed frames.
    void gappedSequence()
    {
        auto source =
            SequenceSource(testsupport::MediaDir() + "/seqgap/img.####.png 1-12 (1-5 8-12)");
        QCOMPARE(source->GetFileCount(), 10);
        SequenceRun run;
        run.Decode(source.get(), 4, true, 0);
        QCOMPARE(run.frames.size(), 10);
        for (const auto& f : run.frames)
            QVERIFY(!f->isMissing);
    }

    void statuses()
    {
        auto source = SequenceSource(testsupport::MediaDir() + "/seq/img.####.png 1-3");
        ImageSequenceDecoder decoder(false);
        int frames = 0;
        connect(&decoder, &ImageSequenceDecoder::VideoFrameDecoded,
                [&frames](std::shared_ptr<VideoFrame>) { ++frames; });
        QCOMPARE(decoder.DecodeNext(), DecodeStatus::EndReached); // no source
        decoder.CreateWorkers(2);
        decoder.SetSource(source.get());
        decoder.Seek(0);
        QCOMPARE(decoder.DecodeNext(), DecodeStatus::Ok);
        QCOMPARE(decoder.DecodeNext(), DecodeStatus::Ok);
        QCOMPARE(decoder.DecodeNext(), DecodeStatus::Busy);
        QTRY_COMPARE(decoder.GetBusyWorkerCount(), 0);
        QCOMPARE(decoder.DecodeNext(), DecodeStatus::Ok);
        QCOMPARE(decoder.DecodeNext(), DecodeStatus::EndReached);
        QTRY_COMPARE(frames, 3);
        decoder.SetForward(false);
        decoder.Seek(0);
        QCOMPARE(decoder.DecodeNext(), DecodeStatus::Ok);  // index 2, two files early
        QCOMPARE(decoder.DecodeNext(), DecodeStatus::Ok);  // index 1
        QTRY_COMPARE(decoder.GetBusyWorkerCount(), 0);
        QCOMPARE(decoder.DecodeNext(), DecodeStatus::Ok);  // index 0
        QCOMPARE(decoder.DecodeNext(), DecodeStatus::StartReached);
        // Shutting down with a request in flight completes it, drops its
        // frame and frees all.
        const int before = frames;
        decoder.Shutdown();
        QCOMPARE(decoder.GetBusyWorkerCount(), 0);
        QCOMPARE(frames, before);
    }

    // The pool size comes from the setting when none is given; a destroyed
    // decoder stops its threads even without Shutdown.
    void poolFromSettingAndTeardown()
    {
        auto source = SequenceSource(testsupport::MediaDir() + "/seq/img.####.png 1-24");
        testsupport::LogCapture log;
        {
            ImageSequenceDecoder decoder(false);
            decoder.CreateWorkers(-1);
            decoder.SetSource(source.get());
            decoder.Seek(0);
            int ok = 0;
            while (decoder.DecodeNext() == DecodeStatus::Ok)
                ++ok;
            QCOMPARE(ok, 4); // imageSequenceThreadCount at start
        }
        QVERIFY2(log.errors.isEmpty(), qPrintable(log.errors.join('\n')));
    }
};

QTEST_GUILESS_MAIN(TestImageSequence)
#include "tst_imagesequence.moc"
