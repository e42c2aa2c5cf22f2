// lmv-test-needs: media
// Parse requests: a batch far larger than the core count runs on at most one
// pool thread per core (never on the GUI thread) and every request reports;
// a request whose timeline is retired before a thread took it is dropped.
// Shutting down drops what has not begun, and destroying the engine while
// parses run waits for them without hanging. A source whose path was
// pre-parsed gets exactly the records a parse of its own gives.
#include "engine/AvManager.h"
#include "engine/PreParse.h"
#include "media/Source.h"
#include "timeline/Timeline.h"

#include "TestSupport.h"

#include <QMutex>
#include <QSet>
#include <QThread>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// Timelines of a batch and the threads their sources were parsed on (the
// Source announces its records on the parsing thread).
struct ParseBatch
{
    std::vector<std::unique_ptr<Timeline>> timelines;
    QMutex mutex;
    QSet<QThread*> threads;
    int reported = 0; // GUI thread

    void Make(QObject* context, int count)
    {
        for (int i = 0; i < count; ++i) {
            timelines.push_back(std::make_unique<Timeline>(
                testsupport::MediaPath(i % 2 ? "two_audio.mkv" : "h264_gop24.mp4"), QString(),
                QUuid::createUuid()));
            Timeline* t = timelines.back().get();
            QObject::connect(
                t->GetSource(), &Source::Parsed, context,
                [this] {
                    QMutexLocker lock(&mutex);
                    threads.insert(QThread::currentThread());
                },
                Qt::DirectConnection);
            QObject::connect(t, &Timeline::SourceParsed, context, [this] { ++reported; });
        }
    }
};

// Everything a probe records of file 0 that timing and pictures depend on.
QString DescribeProbe(const Source& source)
{
    QStringList parts{QStringLiteral("duration %1 frames %2 rate %3 error %4 parsed %5")
                          .arg(source.GetDuration())
                          .arg(source.GetFrameCount())
                          .arg(source.GetFrameRate())
                          .arg(source.GetError())
                          .arg(source.IsFileParsedAt(0))};
    for (int i = 0; const VideoStreamInfo* v = source.GetVideoStreamInfo(0, i); ++i)
        parts << QStringLiteral("video %1 %2x%3 %4 start %5 end %6 streamEnd %7 frames %8 fd %9")
                     .arg(v->isValid)
                     .arg(v->width)
                     .arg(v->height)
                     .arg(v->codecName)
                     .arg(v->startTime.load())
                     .arg(v->endTime.load())
                     .arg(v->streamEndTime.load())
                     .arg(v->frameCount.load())
                     .arg(v->frameDuration);
    for (int i = 0; const AudioStreamInfo* a = source.GetAudioStreamInfo(0, i); ++i)
        parts << QStringLiteral("audio %1 %2 %3ch %4 start %5 end %6 offset %7")
                     .arg(a->isValid)
                     .arg(a->title)
                     .arg(a->channels)
                     .arg(a->sampleRate)
                     .arg(a->startTime.load())
                     .arg(a->endTime.load())
                     .arg(a->offsetToVideoStart.load());
    return parts.join(QLatin1Char('\n'));
}

} // namespace

class TestAvManagerParse : public QObject
{
    Q_OBJECT

private slots:
    void parsesRunOnAPoolOfOnePerCore()
    {
        const int cores = std::max(1, QThread::idealThreadCount());
        const int count = cores * 3 + 1;
        ParseBatch batch;
        {
            AvManager av;
            batch.Make(this, count);
            for (auto& t : batch.timelines)
                av.ParseSource(t.get());
            // The last request is retired before a thread could take it.
            av.RetireTimeline(batch.timelines.back().get());
            QTRY_COMPARE_WITH_TIMEOUT(batch.reported, count - 1, 60000);
            QTRY_COMPARE_WITH_TIMEOUT(av.GetWorkerCount(), 1, 10000); // the audio output
            for (int i = 0; i < count - 1; ++i)
                QVERIFY(batch.timelines[size_t(i)]->GetSource()->IsParsed());
            QVERIFY(!batch.timelines.back()->GetSource()->IsParsed());
            QMutexLocker lock(&batch.mutex);
            QVERIFY(!batch.threads.contains(QThread::currentThread()));
            QVERIFY(batch.threads.size() >= 1);
            QVERIFY(batch.threads.size() <= cores);

            lock.unlock();

            // A later request reuses the pool's threads.
            ParseBatch later;
            later.Make(this, 1);
            av.ParseSource(later.timelines.front().get());
            QTRY_COMPARE_WITH_TIMEOUT(later.reported, 1, 30000);
            QMutexLocker laterLock(&later.mutex);
            QVERIFY(batch.threads.contains(*later.threads.cbegin()));
            av.ShutdownAll();
        }
    }

    // A shutdown drops what no thread has taken yet; the running ones end
    // within it. Destroying the engine right after a batch was asked for
    // waits for the parses already running and returns.
    void shutdownAndDestroyWhileParsing()
    {
        const int cores = std::max(1, QThread::idealThreadCount());
        const int count = cores * 4;
        ParseBatch batch;
        batch.Make(this, count);
        {
            AvManager av;
            for (auto& t : batch.timelines)
                av.ParseSource(t.get());
            av.ShutdownAll();
            QCOMPARE(av.GetWorkerCount(), 0);
            QVERIFY(batch.reported < count);
        }
        ParseBatch second;
        second.Make(this, count);
        {
            AvManager av;
            for (auto& t : second.timelines)
                av.ParseSource(t.get());
        }
        // What the ended parses announced still arrives, and nothing more.
        QCoreApplication::processEvents();
        QVERIFY(second.reported <= count);
    }

    void preParsedSourceMatchesItsOwnParse_data()
    {
        QTest::addColumn<QString>("path");
        for (const char* name :
             {"av_h264_aac.mp4", "two_audio.mkv", "av_audio_ends_early.mp4", "h264_open_gop48.mp4",
              "tone_44k_mono.wav", "h264_open_gop48.ts", "h264_late_start.mkv", "mpeg2_gop12.mpg",
              "size_change.h264", "truncated.mp4", "prores10.mov", "h264_gop250.mp4", "h264_gop24.ts",
              "h264_keys_0_5_31_90.mp4"})
            QTest::newRow(name) << testsupport::MediaPath(QLatin1String(name));
        QTest::newRow("sequence") << testsupport::MediaPath(QStringLiteral("seq")) + "/img.####.png 1-24";
        QTest::newRow("missing file") << QStringLiteral("/no/such/movie.mp4");
    }

    // The pre-parse is taken over by the parse of a source of the same path,
    // on an idle pool and behind a busy one (the parse then waits for it),
    // also when the entry point started it before the engine existed (its
    // H.264 end scans from an IDR picture use frame threads and, outside
    // transport streams, read the file beside the start scan; open GOPs,
    // transport streams and cut files among the rows): the records are
    // those of a plain parse.
    void preParsedSourceMatchesItsOwnParse()
    {
        QFETCH(QString, path);
        enum class Pre { None, Engine, Early };
        const auto parse = [&path](Pre pre, bool busyPool) {
            // Declared before the engine: its destructor waits for them.
            ParseBatch busy;
            Timeline timeline(path, QString(), QUuid::createUuid());
            if (pre == Pre::Early)
                earlypreparses::Start({path});
            AvManager av;
            if (busyPool) {
                busy.Make(&av, std::max(1, QThread::idealThreadCount()) * 2);
                for (auto& t : busy.timelines)
                    av.ParseSource(t.get());
            }
            if (pre != Pre::None)
                av.PreParseSources({path});
            // Taken over once: nothing is left for another engine.
            if (pre == Pre::Early && earlypreparses::Take(path))
                return QStringLiteral("early pre-parse not taken over");
            bool reported = false;
            QObject::connect(&timeline, &Timeline::SourceParsed, &av, [&reported] { reported = true; });
            av.ParseSource(&timeline);
            [&] { QTRY_VERIFY_WITH_TIMEOUT(reported, 30000); }();
            const QString description = DescribeProbe(*timeline.GetSource());
            av.ShutdownAll();
            return description;
        };
        const QString plain = parse(Pre::None, false);
        QVERIFY(plain.contains(QStringLiteral("duration")));
        QCOMPARE(parse(Pre::Engine, false), plain);
        QCOMPARE(parse(Pre::Engine, true), plain);
        QCOMPARE(parse(Pre::Early, false), plain);
        QCOMPARE(parse(Pre::Early, true), plain);
    }

    // The engine's pre-parses are waited for with a bound: those ended with
    // a probe say so, a missing file's (never probed) or an unknown path's
    // do not, and an early one still running is waited for.
    void waitForPreParsesIsBounded()
    {
        const QString movie = testsupport::MediaPath(QStringLiteral("h264_gop24.mp4"));
        const QString missing = QStringLiteral("/no/such/movie.mp4");
        earlypreparses::Start({movie});
        AvManager av;
        av.PreParseSources({movie, missing});
        QVERIFY(av.WaitForPreParses({movie}, 30000));
        QVERIFY(!av.WaitForPreParses({movie, missing}, 30000));
        QVERIFY(!av.WaitForPreParses({QStringLiteral("/not/pre/parsed.mp4")}, 0));
        av.DropPreParses();
        QVERIFY(!av.WaitForPreParses({movie}, 0));
    }
};

QTEST_GUILESS_MAIN(TestAvManagerParse)
#include "tst_avmanagerparse.moc"
