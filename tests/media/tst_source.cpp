/*
 * Exercises Source, the object that stands for one media input, be it a movie, a sound file or an
 * image sequence. Most tests build it on empty files, because its constructor settles paths and
 * file lists, and then add by hand the stream records that probing would add. From these records
 * follow the frame count, rate and cut range that the tests read back. NotifyParsed announces the
 * result, and the order, number and thread of those signals are checked as well. The project's
 * frame rate and source root are global values, so a test that changes them must leave them
 * restored for the next one.
 */
#include "media/Source.h"

#include "app/ProjectValues.h"
#include "media/StreamInfo.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <thread>
#include <vector>

namespace {

// Leaves an empty file, or empties an existing one. A failed QVERIFY here returns from this helper
// but not from the calling test, which goes on with the failure recorded.
void Touch(const QString& path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

// A movie source as probing leaves it: one video record with the given
// timing on file 0, and optionally audio records.
void FillMovie(Source& s, int frameCount, double frameDuration, int audioStreams = 0)
{
    // The record must be the first one on file 0, so the source has to come in without video
    // records.
    const int v = s.AppendVideoStreamInfo(0);
    QCOMPARE(v, 0);
    VideoStreamInfo info;
    info.isValid = true;
    info.streamIndex = 0;
    info.fileIndex = 0;
    info.frameDuration = frameDuration;
    info.frameRate = 1000000.0 / frameDuration;
    // The fraction is fixed at 25/1, which agrees with the computed rate only for a frame duration
    // of 40000 us.
    info.frameRateNum = 25;
    info.frameRateDen = 1;
    info.frameCount = frameCount;
    info.startTime = 0;
    QVERIFY(s.SetVideoStreamInfo(0, v, info));
    for (int i = 0; i < audioStreams; ++i)
        s.AppendAudioStreamInfo(0);
    // The duration names the last microsecond, not the end: 100 frames of 40000 us give 3999999,
    // the same as an open cut-out time.
    s.SetDuration(static_cast<int64_t>(frameCount * frameDuration) - 1);
}

} // namespace

class TestSource : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    QString FilePath(const QString& name) const { return dir.filePath(name); }

    // Creates img.0001.png .. img.NNNN.png and returns the sequence's source path.
    QString MakeSequence(const QString& stem, int count)
    {
        // Numbers start at 1 and are padded to four digits to match the four # signs in the
        // returned path. For "seq" and 100 that path ends in "seq.####.png 1-100".
        for (int i = 1; i <= count; ++i)
            Touch(FilePath(QStringLiteral("%1.%2.png").arg(stem).arg(i, 4, 10, QChar('0'))));
        return QStringLiteral("%1.####.png 1-%2").arg(FilePath(stem)).arg(count);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        projectvalues::projectImageSequenceFrameRate = 24.0;
    }

    // Qt Test runs this after every test, failed ones too, so the 23.976 set by
    // imageSequenceTiming does not reach the tests after it.
    void cleanup() { projectvalues::projectImageSequenceFrameRate = 24.0; }

    void missingFileIsReportedAndKept()
    {
        // The capture has to exist before the source, because the constructor is what reports the
        // missing file.
        testsupport::LogCapture log;
        const QString path = FilePath("gone.mov");
        Source s(path, QString(), QUuid(), nullptr);
        // A null id was passed in, so the source made its own; invalidPathGivesNoFiles shows that
        // a given id is kept.
        QVERIFY(!s.GetId().isNull());
        QCOMPARE(s.GetError(), int(SourceError::FilesNotFound));
        QCOMPARE(s.GetErrorText(), QStringLiteral("File(s) not found"));
        QCOMPARE(s.GetFileCount(), 1);
        QVERIFY(s.IsFileMissingAt(0));
        QVERIFY(!s.FileExistsAt(0));
        QCOMPARE(s.GetMissingFileCount(), 1);
        QTRY_VERIFY(log.HasErrorContaining(QStringLiteral("File not found: %1").arg(path)));
        QCOMPARE(s.GetFrameCount(), 0);
        QCOMPARE(s.GetCutOutTime(), int64_t(-1)); // a source without frames
    }

    void invalidPathGivesNoFiles()
    {
        testsupport::LogCapture log;
        const QUuid id = QUuid::createUuid();
        Source s(QString(), QString(), id, nullptr);
        QCOMPARE(s.GetId(), id);
        QCOMPARE(s.GetError(), int(SourceError::FilesNotFound));
        QCOMPARE(s.GetFileCount(), 0);
        // With no files even index 0 is out of range. Reads answer with an empty or negative value
        // or a null pointer, and appending a record reports -1.
        QCOMPARE(s.GetAbsolutePathAt(0), QString());
        QCOMPARE(s.GetFrameNumberAt(0), -1);
        QVERIFY(!s.IsFileParsedAt(0));
        QVERIFY(s.GetVideoStreamInfo(0, 0) == nullptr);
        QCOMPARE(s.AppendVideoStreamInfo(0), -1);
        QTRY_VERIFY(log.HasErrorContaining("Failed to create source: Invalid media path"));
    }

    void errorTexts_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        // The numbers are written out so that the error codes keep their values. An unknown code
        // gives the same empty text as no error.
        QTest::newRow("none") << 0 << QString();
        QTest::newRow("not found") << 1 << QStringLiteral("File(s) not found");
        QTest::newRow("parsing") << 2 << QStringLiteral("Media parsing failed");
        QTest::newRow("open") << 3 << QStringLiteral("Failed to open input");
        QTest::newRow("stream info") << 4 << QStringLiteral("Failed to find stream info");
        QTest::newRow("unknown") << 9 << QString();
    }

    void errorTexts()
    {
        QFETCH(int, error);
        QFETCH(QString, text);
        QCOMPARE(Source::ErrorText(error), text);
    }

    void relocatesThroughSourceRoot()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(QDir(root.path()).mkpath("shots"));
        Touch(root.filePath("shots/a.mov"));
        // The absolute path given below does not exist, so the source must find the file by its
        // relative path under this root. The root is cleared straight after construction, as
        // cleanup() does not do it, and the checks then show that the result was stored.
        projectvalues::projectSourceRootDirPath = root.path();
        Source s(FilePath("elsewhere/a.mov"), QStringLiteral("shots/a.mov"), QUuid(), nullptr);
        projectvalues::projectSourceRootDirPath.clear();
        QCOMPARE(s.GetAbsolutePath(), QFileInfo(root.filePath("shots/a.mov")).absoluteFilePath());
        QCOMPARE(s.GetRelativePath(), QStringLiteral("shots/a.mov"));
        QCOMPARE(s.GetError(), 0);
        QVERIFY(s.IsSamePath(root.filePath("shots/../shots/a.mov")));
        QVERIFY(s.ContainsFile(root.filePath("shots/a.mov")));
    }

    void imageSequenceTiming()
    {
        const QString path = MakeSequence("seq", 100);
        Source s(path, QString(), QUuid(), nullptr);
        QVERIFY(s.IsImageSequence());
        QVERIFY(!s.IsExr());
        QCOMPARE(s.GetFileCount(), 100);
        QCOMPARE(s.GetFrameNumberAt(0), 1);
        QCOMPARE(s.GetFrameNumberAt(99), 100);
        QCOMPARE(s.GetFileNameAt(99), QStringLiteral("seq.0100.png"));
        QCOMPARE(s.GetFrameCount(), 0); // no video record yet
        s.AppendVideoStreamInfo(0);
        // One record on the first file is enough for the sequence to count all its 100 files as
        // frames.
        QCOMPARE(s.GetFrameCount(), 100);
        // A frame at 24 fps lasts 41666.67 us. The duration equals 100 times the whole 41666,
        // while the cut-out time below matches the unrounded 4166666.67, so the two differ by 66
        // us.
        QCOMPARE(s.GetDuration(), int64_t(4166600));
        QCOMPARE(s.GetCutOutTime(), int64_t(4166666));
        QCOMPARE(s.GetCutOutFrame(), 99);
        QVERIFY(s.HasFullRange());
        QCOMPARE(s.GetAudioStreamCount(), 0);
        QCOMPARE(s.GetDurationText(), QStringLiteral("00:00:04.17"));

        // The frame rate fraction is exact, never the truncated whole number.
        projectvalues::projectImageSequenceFrameRate = 23.976;
        int num = 0, den = 0;
        s.GetFrameRateFraction(num, den);
        QCOMPARE(num, 24000);
        QCOMPARE(den, 1001);
        QCOMPARE(s.GetFrameRate(), 23.976);
        // The sequence's own duration rate was fixed at construction.
        QCOMPARE(s.GetDuration(), int64_t(4166600));

        // A sequence has no audio streams, so index 1 is turned down and 0 remains.
        s.SetAudioStreamIndex(1);
        QCOMPARE(s.GetAudioStreamIndex(), 0);
    }

    void audioOnlyFrameCount()
    {
        Touch(FilePath("tone.wav"));
        Source s(FilePath("tone.wav"), QString(), QUuid(), nullptr);
        QCOMPARE(s.GetFrameCount(), 0);
        s.AppendAudioStreamInfo(0);
        s.AppendAudioStreamInfo(0);
        s.SetDuration(2999999);
        // Without video the count comes from the duration at the project's rate: 2.999999 s at 24
        // fps is 71.99998, cut to 71 whole frames.
        QCOMPARE(s.GetFrameCount(), 71);
        QCOMPARE(s.GetFrameRate(), 24.0);
        QCOMPARE(s.GetVideoAvStreamIndex(), -1);
        QCOMPARE(s.GetVideoStartTime(), int64_t(0));
        s.SetAudioStreamIndex(1);
        QCOMPARE(s.GetAudioStreamIndex(), 1);
        // An index past the two streams falls back to the first; it neither keeps the current 1
        // nor stops at the last stream.
        s.SetAudioStreamIndex(5);
        QCOMPARE(s.GetAudioStreamIndex(), 0);
        s.SetAudioStreamIndex(-1);
        QCOMPARE(s.GetAudioStreamIndex(), 0);
        s.SetAudioDelay(-250000);
        QCOMPARE(s.GetAudioDelay(), int64_t(-250000));
    }

    void movieRateFraction()
    {
        Touch(FilePath("ntsc.mov"));
        Source s(FilePath("ntsc.mov"), QString(), QUuid(), nullptr);
        const int v = s.AppendVideoStreamInfo(0);
        VideoStreamInfo info;
        info.frameRateNum = 30000;
        info.frameRateDen = 1001;
        // The rounded decimal rate stands beside the exact fraction, and the checks below expect
        // 30000/1001 unchanged.
        info.frameRate = 29.97;
        info.frameDuration = 1001000000.0 / 30000.0;
        info.frameCount = 300;
        info.startTime = 33367;
        // This is the stream's number inside the file, which differs from v, the record's place in
        // the source's own list.
        info.streamIndex = 2;
        QVERIFY(s.SetVideoStreamInfo(0, v, info));
        int num = 0, den = 0;
        s.GetFrameRateFraction(num, den);
        QCOMPARE(num, 30000);
        QCOMPARE(den, 1001);
        QCOMPARE(s.GetFrameCount(), 300);
        QCOMPARE(s.GetFrameDuration(), info.frameDuration);
        QCOMPARE(s.GetVideoAvStreamIndex(), 2);
        QCOMPARE(s.GetVideoStartTime(), int64_t(33367));
    }

    // Each row applies cut-in and cut-out requests in turn to a 100-frame
    // movie at 40 ms per frame and checks the stored range and signals.
    void cutRange_data()
    {
        QTest::addColumn<QList<int>>("steps"); // pairs: 0 = cut-in / 1 = cut-out, frame
        QTest::addColumn<int>("cutIn");
        QTest::addColumn<int>("cutOut");
        QTest::addColumn<qint64>("cutInTime");
        QTest::addColumn<qint64>("cutOutTime");
        QTest::addColumn<int>("signalCount");

        QTest::newRow("untouched") << QList<int>{} << 0 << 99 << qint64(0) << qint64(3999999) << 0;
        // The cut-out frame is included, so its time is the last microsecond of that frame: 51 *
        // 40000 - 1 = 2039999.
        QTest::newRow("in and out") << QList<int>{0, 10, 1, 50} << 10 << 50 << qint64(400000)
                                    << qint64(2039999) << 2;
        // The last frame is where an open cut-out already stands, so the request changes nothing
        // and no signal is sent.
        QTest::newRow("out at last frame is open")
            << QList<int>{1, 99} << 0 << 99 << qint64(0) << qint64(3999999) << 0;
        // Frame 50 sends one signal. Frame 150 lies past the end and opens the range again, which
        // is a second change.
        QTest::newRow("out beyond end is open")
            << QList<int>{1, 50, 1, 150} << 0 << 99 << qint64(0) << qint64(3999999) << 2;
        // A frame of -1 opens the cut-out. The third request finds it open already and stays
        // silent.
        QTest::newRow("open out twice emits once")
            << QList<int>{1, 50, 1, -1, 1, -1} << 0 << 99 << qint64(0) << qint64(3999999) << 2;
        // The later request gives way: a cut-in of 50 stops at the cut-out, 40, leaving one frame
        // from 1600000 to 41 * 40000 - 1 = 1639999.
        QTest::newRow("in after out takes out")
            << QList<int>{1, 40, 0, 50} << 40 << 40 << qint64(1600000) << qint64(1639999) << 2;
        // The mirror case: a cut-out of 10 is raised to the cut-in at 20, so the range again keeps
        // one frame.
        QTest::newRow("out before in takes in")
            << QList<int>{0, 20, 1, 10} << 20 << 20 << qint64(800000) << qint64(839999) << 2;
        QTest::newRow("negative in is 0") << QList<int>{0, 5, 0, -3} << 0 << 99 << qint64(0)
                                          << qint64(3999999) << 2;
        QTest::newRow("same in twice") << QList<int>{0, 5, 0, 5} << 5 << 99 << qint64(200000)
                                       << qint64(3999999) << 1;
        // A cut-in past the last frame would give the source's clips a
        // negative length; it stops at the last frame.
        QTest::newRow("in past end") << QList<int>{0, 500} << 99 << 99 << qint64(3960000)
                                     << qint64(3999999) << 1;
    }

    void cutRange()
    {
        QFETCH(QList<int>, steps);
        QFETCH(int, cutIn);
        QFETCH(int, cutOut);
        QFETCH(qint64, cutInTime);
        QFETCH(qint64, cutOutTime);
        QFETCH(int, signalCount);

        Touch(FilePath("cut.mov"));
        Source s(FilePath("cut.mov"), QString(), QUuid(), nullptr);
        FillMovie(s, 100, 40000.0);
        // The spy starts after FillMovie, so it counts just the changes made by the steps.
        QSignalSpy spy(&s, &Source::CutInOutChanged);
        for (qsizetype i = 0; i + 1 < steps.size(); i += 2) {
            if (steps[i] == 0)
                s.SetCutInFrame(steps[i + 1]);
            else
                s.SetCutOutFrame(steps[i + 1]);
        }
        QCOMPARE(s.GetCutInFrame(), cutIn);
        QCOMPARE(s.GetCutOutFrame(), cutOut);
        QCOMPARE(s.GetCutInTime(), cutInTime);
        QCOMPARE(s.GetCutOutTime(), cutOutTime);
        QCOMPARE(s.HasFullRange(), cutIn == 0 && cutOut == 99);
        QCOMPARE(spy.count(), signalCount);
    }

    void cutInBeforeProbingIsKept()
    {
        Touch(FilePath("early.mov"));
        Source s(FilePath("early.mov"), QString(), QUuid(), nullptr);
        // No frame count is known yet, so there is no last frame to hold the value to, and it is
        // stored as given.
        s.SetCutInFrame(30);
        QCOMPARE(s.GetCutInFrame(), 30);
    }

    // A cut-in kept before probing that lies past the last frame is brought
    // in once the frame count is known, before the announcement arrives.
    void cutInPastEndIsBroughtInAfterProbing()
    {
        Touch(FilePath("short.mov"));
        Source s(FilePath("short.mov"), QString(), QUuid(), nullptr);
        s.SetCutInFrame(500);
        FillMovie(s, 100, 40000.0);
        int cutInWhenParsed = -1;
        // The handler reads the cut-in at delivery, so it sees what a receiver of the signal would
        // see. Having this object as context makes the call queued when the signal comes from
        // another thread.
        connect(&s, &Source::Parsed, this, [&] { cutInWhenParsed = s.GetCutInFrame(); });
        QThread* prober = QThread::create([&s] { s.NotifyParsed(); });
        prober->start();
        // A QThread must have finished before it is deleted. The queued announcement is delivered
        // afterwards, while QTRY_COMPARE runs the event loop.
        prober->wait();
        delete prober;
        QTRY_COMPARE(cutInWhenParsed, 99);
        QVERIFY(s.GetCutInFrame() <= s.GetCutOutFrame());
    }

    void parsedThenUpdated()
    {
        Touch(FilePath("p.mov"));
        Source s(FilePath("p.mov"), QString(), QUuid(), nullptr);
        QStringList order;
        // Everything here runs on one thread, so the handlers are called inside NotifyParsed, and
        // each entry holds the state of IsParsed at that very moment.
        connect(&s, &Source::Parsed, this, [&] {
            order << QStringLiteral("parsed:%1").arg(s.IsParsed());
        });
        connect(&s, &Source::Updated, this, [&] {
            order << QStringLiteral("updated:%1").arg(s.IsParsed());
        });
        QVERIFY(!s.IsParsed());
        s.SetFileParsedAt(0);
        QVERIFY(s.IsFileParsedAt(0));
        s.NotifyParsed();
        // A second call on a parsed source sends Updated in place of Parsed.
        s.NotifyParsed();
        QVERIFY(s.IsParsed());
        // Parsed first, announced before the source counts as parsed.
        QCOMPARE(order, (QStringList{"parsed:0", "updated:1"}));
    }

    void concurrentProbesAnnounceParsedOnce()
    {
        const QString path = MakeSequence("race", 64);
        Source s(path, QString(), QUuid(), nullptr);
        // Counted on this thread: the announcements arrive queued, as they
        // reach the model's slots.
        int parsed = 0;
        int updated = 0;
        connect(&s, &Source::Parsed, this, [&parsed] { ++parsed; });
        connect(&s, &Source::Updated, this, [&updated] { ++updated; });
        // Pool threads probe one file each while the GUI thread reads.
        std::vector<std::thread> pool;
        for (int t = 0; t < 4; ++t) {
            pool.emplace_back([&s, t] {
                // Thread t takes files t, t + 4, t + 8 and so on, 16 each, so no file is probed by
                // two threads.
                for (int i = t; i < s.GetFileCount(); i += 4) {
                    const int v = s.AppendVideoStreamInfo(i);
                    VideoStreamInfo info;
                    info.fileIndex = i;
                    info.frameCount = 1;
                    info.startTime = 0;
                    s.SetVideoStreamInfo(i, v, info);
                    s.SetFileErrorAt(i, SourceError::None);
                    s.SetFileParsedAt(i);
                    // The 64 calls must yield one Parsed and 63 Updated, whichever thread comes
                    // first.
                    s.NotifyParsed();
                }
            });
        }
        int reads = 0;
        // The reads overlap the probing to bring out races; their values are not compared, except
        // that a negative frame count would keep the loop from advancing.
        while (reads < 2000) {
            reads += s.GetFrameCount() >= 0 ? 1 : 0;
            (void)s.GetVideoAvStreamIndex();
            (void)s.IsFileParsedAt(reads % 64);
        }
        // The threads use the source by reference, so they must end before it goes out of scope.
        for (std::thread& t : pool)
            t.join();
        // Queued signals arrive while this wait runs the event loop, so the counters cannot be
        // checked right after the joins.
        QTRY_COMPARE(parsed + updated, 64);
        QCOMPARE(parsed, 1);
        QCOMPARE(s.GetFrameCount(), 64);
        for (int i = 0; i < 64; ++i)
            QCOMPARE(s.GetVideoStreamInfo(i, 0)->fileIndex, i);
    }

    void fileErrorExchangeReportsFirstChange()
    {
        Touch(FilePath("e.mov"));
        Source s(FilePath("e.mov"), QString(), QUuid(), nullptr);
        // The call returns the error it replaces, so a caller can tell the first report, which
        // gets None, from a repeat, which gets the same error back.
        QCOMPARE(s.SetFileErrorAt(0, SourceError::OpenInputFailed), SourceError::None);
        QCOMPARE(s.SetFileErrorAt(0, SourceError::OpenInputFailed),
                 SourceError::OpenInputFailed);
        QCOMPARE(s.GetFileErrorAt(0), SourceError::OpenInputFailed);
        // Index 7 does not exist in a source of one file; the answer is None.
        QCOMPARE(s.SetFileErrorAt(7, SourceError::OpenInputFailed), SourceError::None);
    }

    void clearKeepsRecordsAliveForHolders()
    {
        Touch(FilePath("c.mov"));
        Source s(FilePath("c.mov"), QString(), QUuid(), nullptr);
        FillMovie(s, 10, 40000.0, 1);
        s.SetCutInFrame(2);
        s.SetAudioDelay(1000);
        s.NotifyParsed();
        // A plain pointer that does not own the record; it stays usable after Clear because the
        // source keeps the old record, although lookups no longer find it.
        const VideoStreamInfo* held = s.GetVideoStreamInfo(0, 0);
        QVERIFY(held);

        s.Clear();
        QCOMPARE(s.GetFileCount(), 0);
        QCOMPARE(s.GetRelativePath(), QString());
        QCOMPARE(s.GetDuration(), int64_t(0));
        QVERIFY(!s.IsParsed());
        QCOMPARE(s.GetError(), 0);
        QCOMPARE(s.GetFrameCount(), 0);
        QVERIFY(s.GetVideoStreamInfo(0, 0) == nullptr);
        QVERIFY(s.GetAudioStreamInfoForWrite(0, 0) == nullptr);
        // Kept as they were.
        QCOMPARE(s.GetCutInFrame(), 2);
        QCOMPARE(s.GetAudioDelay(), int64_t(1000));
        // A frame decoded before the clear still reads its record.
        QCOMPARE(held->frameCount.load(), 10);

        QSignalSpy parsed(&s, &Source::Parsed);
        // Clear took back the parsed state, so the next announcement is Parsed again and not
        // Updated.
        s.NotifyParsed();
        QCOMPARE(parsed.count(), 1);
    }

    void seekOffsetsAddUpAcrossThreads()
    {
        Touch(FilePath("s.mov"));
        Source s(FilePath("s.mov"), QString(), QUuid(), nullptr);
        FillMovie(s, 10, 40000.0);
        // The pointer is fetched once before the threads start, and all four then add to the same
        // record.
        VideoStreamInfo* info = s.GetVideoStreamInfoForWrite(0, 0);
        std::vector<std::thread> decoders;
        for (int t = 0; t < 4; ++t)
            decoders.emplace_back([info] {
                for (int i = 0; i < 1000; ++i)
                    info->seekOffset += 10;
            });
        for (std::thread& t : decoders)
            t.join();
        // 4 threads * 1000 rounds * 10 makes 40000. The sum holds because the offset is atomic;
        // with a plain integer, simultaneous additions could be lost.
        QCOMPARE(info->seekOffset.load(), int64_t(40000));
    }

    void frameRateFractions_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        // 23.976 is a rounded form of 24000/1001 = 23.976024, so the conversion must recognise the
        // NTSC rate and not turn the decimals into 2997/125.
        QTest::newRow("23.976") << 23.976 << 24000 << 1001;
        QTest::newRow("29.97") << 29.97 << 30000 << 1001;
        QTest::newRow("59.94") << 59.94 << 60000 << 1001;
        QTest::newRow("119.88") << 119.88 << 120000 << 1001;
        QTest::newRow("exact ntsc") << 24000.0 / 1001.0 << 24000 << 1001;
        QTest::newRow("24") << 24.0 << 24 << 1;
        QTest::newRow("1") << 1.0 << 1 << 1;
        // Other rates come out in lowest terms, 25/2 here.
        QTest::newRow("12.5") << 12.5 << 25 << 2;
        // Rates that make no sense give 0/1, so the denominator stays usable for division.
        QTest::newRow("zero") << 0.0 << 0 << 1;
        QTest::newRow("negative") << -1.0 << 0 << 1;
        QTest::newRow("nan") << qQNaN() << 0 << 1;
    }

    void frameRateFractions()
    {
        QFETCH(double, rate);
        QFETCH(int, num);
        QFETCH(int, den);
        const auto [n, d] = FrameRateToFraction(rate);
        QCOMPARE(n, num);
        QCOMPARE(d, den);
    }
};

QTEST_GUILESS_MAIN(TestSource)
#include "tst_source.moc"
