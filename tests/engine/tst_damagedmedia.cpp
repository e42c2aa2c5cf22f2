// lmv-test-needs: ffmpeg
// Damaged and hostile files, made at test time: reading them forwards,
// backwards and from a seek ends in bounded time and memory, shows pictures
// wherever ffmpeg finds them, and logs an error where nothing decodes; an
// engine destroyed while it decodes one stops its workers first.
#include "app/FrameTime.h"
#include "engine/AvManager.h"
#include "media/AvParser.h"
#include "media/ImageSequenceDecoder.h"
#include "media/Source.h"
#include "media/StreamInfo.h"
#include "media/VideoDecoder.h"

#include "DamagedMedia.h"
#include "EngineFixture.h"
#include "PictureMd5.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <iterator>
#include <limits>
#include <map>
#include <memory>

using testsupport::Damage;

using testsupport::PictureMd5;

namespace {

constexpr int64_t kMaxTime = std::numeric_limits<int64_t>::max();
constexpr int kCaseTimeoutMs = 180000;
constexpr int64_t kMemoryBound = int64_t(1) << 30;

// The damaged files of the table, each made once.
struct Case
{
    const char* name;
    Damage kind;
    int seed;
};

const Case kCases[] = {
    {"named pipe as a movie", Damage::Fifo, 1},
    {"named pipe as frame 12", Damage::FifoInSequence, 1},
    {"VP9 key frames claim 16000x16000", Damage::HugeKeyFrame, 1},
    {"VP9 key frames claim 12000x12000", Damage::HugeKeyFrame, 2},
    {"mp4 key frames shifted by 5", Damage::ShiftedKeyFrames, 1},
    {"mp4 key frames shifted by 3", Damage::ShiftedKeyFrames, 2},
    {"TS cut at 63%", Damage::TruncatedTs, 1},
    {"TS cut at 76%", Damage::TruncatedTs, 2},
    {"WebM cut at 50%", Damage::TruncatedWebm, 1},
    {"WebM without a length cut at 57%", Damage::TruncatedWebm, 2},
    {"mp4 with its index first cut at 50%", Damage::TruncatedMp4, 1},
    {"mp4 with its index last cut at 50%", Damage::TruncatedMp4, 2},
    {"mp4 sample description claims 65535x65535", Damage::HugeSampleSize, 1},
    {"AVI headers claim 2147483647x2147483647", Damage::HugeAviSize, 1},
};

// Kinds whose pictures are compared with ffmpeg's one by one.
bool ComparesPictures(Damage kind)
{
    return kind == Damage::TruncatedWebm || kind == Damage::TruncatedMp4 || kind == Damage::HugeSampleSize
           || kind == Damage::HugeAviSize;
}

// ffmpeg's name for the format of a picture layout.
const char* LayoutPixelFormat(int layout)
{
    static const char* const names[] = {"rgb24", "rgba", "yuv420p", "yuv420p16le", "yuv422p16le", "yuv444p16le"};
    return layout >= 0 && layout < int(std::size(names)) ? names[layout] : "yuv420p";
}

// The md5 of every picture ffmpeg decodes from the file, converted to the
// layout's format the way the decoder converts.
QSet<QByteArray> FfmpegPictureMd5s(const QString& path, int layout)
{
    const QByteArray text = testsupport::RunProgram(
        testsupport::FfmpegPath(),
        {"-nostdin", "-v", "quiet", "-i", path, "-map", "0:v:0", "-autoscale", "0", "-sws_flags",
         "bilinear+full_chroma_int+accurate_rnd", "-f", "framemd5", "-pix_fmt", LayoutPixelFormat(layout), "-"});
    QSet<QByteArray> md5s;
    for (const QByteArray& line : text.split('\n'))
        if (!line.startsWith('#') && line.count(',') == 5)
            md5s.insert(line.mid(line.lastIndexOf(',') + 1).trimmed());
    return md5s;
}

// Pictures ffmpeg decodes from the file (framemd5 lines), in display order.
int FfmpegPictureCount(const QString& path)
{
    const QByteArray text = testsupport::RunProgram(
        testsupport::FfmpegPath(), {"-v", "quiet", "-i", path, "-map", "0:v:0", "-f", "framemd5", "-"});
    int count = 0;
    for (const QByteArray& line : text.split('\n'))
        if (!line.startsWith('#') && line.count(',') == 5)
            ++count;
    return count;
}

// A movie opened as the decode loop opens it; the frame numbers it delivers.
class MovieRun
{
public:
    explicit MovieRun(const QString& path) : source(path, QString(), QUuid()), decoder(false)
    {
        AvParser().Parse(&source, 0);
        QObject::connect(&decoder, &VideoDecoder::VideoFrameDecoded, [this](const VideoFramePtr& f) {
            if (f && !f->isEmpty) {
                frames << TimeToFrame(f->startTime + (f->endTime - f->startTime) / 2,
                                      decoder.GetStreamInfo()->frameDuration);
                md5s.insert(PictureMd5(*f));
                layout = f->pixelLayout;
            }
        });
        decoder.UseInlineWorker();
    }
    ~MovieRun() { decoder.Shutdown(); }

    bool Open() { return decoder.Open(&source, 0, 0); }

    // Steps from a seek in one direction to its end (a bounded number of
    // steps); the frames delivered.
    QList<int> Decode(bool forward, int64_t seekTime)
    {
        frames.clear();
        md5s.clear();
        decoder.SetForward(forward);
        decoder.Seek(seekTime);
        const DecodeStatus stop = forward ? DecodeStatus::EndReached : DecodeStatus::StartReached;
        for (int step = 0; step < 20000; ++step)
            if (decoder.DecodeNext() == stop)
                break;
        return frames;
    }

    double FrameDuration() const { return decoder.GetStreamInfo()->frameDuration; }

    Source source;
    VideoDecoder decoder;
    QList<int> frames;
    QSet<QByteArray> md5s; // of the pictures of the last Decode
    int layout = 2;
};

// A sequence decoded by the pool as the decode loop drives it.
QList<std::shared_ptr<VideoFrame>> DecodeSequence(Source* source, bool forward)
{
    QList<std::shared_ptr<VideoFrame>> frames;
    ImageSequenceDecoder decoder(false);
    QObject::connect(&decoder, &ImageSequenceDecoder::VideoFrameDecoded,
                     [&frames](std::shared_ptr<VideoFrame> f) {
                         if (f)
                             frames << f;
                     });
    decoder.CreateWorkers(2);
    decoder.SetSource(source);
    decoder.SetForward(forward);
    decoder.Seek(forward ? 0 : kMaxTime);
    const DecodeStatus stop = forward ? DecodeStatus::EndReached : DecodeStatus::StartReached;
    DecodeStatus last = DecodeStatus::Ok;
    while ((last = decoder.DecodeNext()) != stop)
        if (last == DecodeStatus::Busy)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!QTest::qWaitFor([&decoder] { return decoder.GetBusyWorkerCount() == 0; }, 30000))
        qWarning("sequence workers still busy");
    QCoreApplication::processEvents();
    decoder.Shutdown();
    return frames;
}

} // namespace

class TestDamagedMedia : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        for (const Case& c : kCases) {
            const QString sub = QStringLiteral("%1").arg(files.size());
            QVERIFY(QDir(dir.path()).mkpath(sub));
            const testsupport::DamagedFile made =
                testsupport::MakeDamagedMedia(c.kind, c.seed, QDir(dir.path()).filePath(sub));
            QVERIFY2(made.error.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(c.name, made.error)));
            files[c.name] = made;
            kinds[c.name] = c.kind;
        }
    }

    void cases_data()
    {
        QTest::addColumn<QString>("name");
        for (const Case& c : kCases)
            QTest::newRow(c.name) << QString::fromUtf8(c.name);
    }

    // Forwards from the start, backwards from the end and from a seek past
    // the middle: every run ends, memory stays bounded, and the pictures
    // ffmpeg finds come out (an error is logged where none does).
    void decodesEveryWay_data() { cases_data(); }
    void decodesEveryWay()
    {
        QFETCH(QString, name);
        const testsupport::DamagedFile& file = files[name];
        const testsupport::Watchdog watchdog(kCaseTimeoutMs, name);
        testsupport::LogCapture log;

        if (file.path.endsWith(QStringLiteral(" 1-24"))) {
            Source source(file.path, QString(), QUuid());
            // Probed first, as an import does: the workers read the stream
            // layout of the first file while they open the others.
            AvParser().Parse(&source, 0);
            for (const bool forward : {true, false}) {
                const auto frames = DecodeSequence(&source, forward);
                QCOMPARE(frames.size(), 24);
                QStringList missing;
                for (qsizetype i = 0; i < frames.size(); ++i)
                    if (frames[i]->isMissing)
                        missing << QString::number(forward ? i : 23 - i);
                // The pipe (index 11), shown as a missing frame.
                QVERIFY2(missing == QStringList{"11"},
                         qPrintable(QStringLiteral("%1: missing %2\n%3")
                                        .arg(forward ? "forwards" : "backwards", missing.join(' '),
                                             log.errors.join('\n'))));
            }
            QVERIFY(log.HasErrorContaining(QStringLiteral("named pipe")));
            return;
        }

        const bool compare = ComparesPictures(kinds[name]);
        MovieRun run(file.path);
        if (!run.Open()) {
            QVERIFY2(!log.errors.isEmpty(), "a file that does not open logs why");
            if (name.contains(QStringLiteral("pipe")))
                QVERIFY(log.HasErrorContaining(QStringLiteral("named pipe")));
            if (compare) {
                QVERIFY2(FfmpegPictureCount(file.path) == 0, "ffmpeg decodes pictures we do not open");
                QVERIFY2(log.errors.size() == 1, qPrintable(log.errors.join('\n')));
                QVERIFY(log.errors.first().contains(QFileInfo(file.path).fileName()));
            }
            return;
        }
        QVERIFY(!name.contains(QStringLiteral("pipe")));
        if (compare) {
            // The size is the pictures' own, and a file without a length is
            // as long as its packets.
            const VideoStreamInfo& info = *run.decoder.GetStreamInfo();
            QCOMPARE(QSize(info.width, info.height), QSize(320, 240));
            QVERIFY2(run.source.GetDuration() > 0 && info.frameCount > 0,
                     qPrintable(QStringLiteral("duration %1, %2 frames").arg(run.source.GetDuration()).arg(info.frameCount)));
        }
        const int wanted = name.contains(QStringLiteral("VP9")) ? 0 : FfmpegPictureCount(file.path);

        const QList<int> forward = run.Decode(true, 0);
        const QSet<int> forwardSet(forward.begin(), forward.end());
        qInfo("%s: %lld pictures forwards, ffmpeg %d", qPrintable(name), qsizetype(forwardSet.size()),
              name.contains(QStringLiteral("VP9")) ? -1 : FfmpegPictureCount(file.path));
        QVERIFY2(forwardSet.size() >= wanted,
                 qPrintable(QStringLiteral("%1 pictures forwards, ffmpeg finds %2").arg(forwardSet.size()).arg(wanted)));
        QSet<QByteArray> reference;
        if (compare) {
            // The very pictures ffmpeg gives, none more, none less.
            reference = FfmpegPictureMd5s(file.path, run.layout);
            QVERIFY2(run.md5s == reference,
                     qPrintable(QStringLiteral("forwards: %1 pictures, ffmpeg %2, %3 the same")
                                    .arg(run.md5s.size())
                                    .arg(reference.size())
                                    .arg(QSet<QByteArray>(run.md5s).intersect(reference).size())));
            if (reference.isEmpty())
                QVERIFY2(log.errors.size() == 1, qPrintable(log.errors.join('\n')));
        }
        const QList<int> backward = run.Decode(false, kMaxTime);
        const QSet<int> backwardSet(backward.begin(), backward.end());
        QCOMPARE(backwardSet, forwardSet);
        if (compare)
            QVERIFY2(run.md5s == reference, "backwards, the pictures differ from ffmpeg's");

        if (!forward.isEmpty()) {
            // A picture at or before a frame past the middle, from a seek.
            const int target = forward.last() * 4 / 5;
            const QList<int> fromSeek = run.Decode(true, FrameToTime(target, run.FrameDuration()));
            QVERIFY2(!fromSeek.isEmpty(), "a seek brings pictures");
            const auto nearest = std::find_if(forward.rbegin(), forward.rend(),
                                              [target](int f) { return f <= target; });
            if (nearest != forward.rend())
                QVERIFY2(fromSeek.contains(*nearest),
                         qPrintable(QStringLiteral("frame %1 missing after a seek to %2").arg(*nearest).arg(target)));
            if (compare)
                QVERIFY2(reference.contains(run.md5s), "after a seek, a picture ffmpeg does not give");
        } else {
            QVERIFY2(!log.errors.isEmpty(), "nothing decoded and nothing logged");
        }
        QVERIFY2(testsupport::PeakMemoryBytes() < kMemoryBound,
                 qPrintable(QString::number(testsupport::PeakMemoryBytes())));
    }

    // Through the engine, as the viewer asks: each requested frame brings
    // the nearest picture at or before it, or an error when nothing decodes;
    // never a silent wait.
    void viewerGetsPictureOrError_data() { cases_data(); }
    void viewerGetsPictureOrError()
    {
        QFETCH(QString, name);
        const testsupport::DamagedFile& file = files[name];
        const testsupport::Watchdog watchdog(kCaseTimeoutMs, name);
        testsupport::LogCapture log;
        fixture::Engine engine;
        Timeline* timeline = engine.OpenPath(file.path);
        QVERIFY2(timeline, "the parse ends");
        if (!timeline->HasVideo()) {
            QVERIFY(!log.errors.isEmpty());
            return;
        }
        engine.av->DecodeTimeline(timeline, 0);
        // Files ffmpeg decodes show pictures; the others have logged why not
        // (once, maybe already while parsing) and keep what was shown.
        const bool decodable = !name.contains(QStringLiteral("VP9"));
        const int last = timeline->GetEndFrame();
        for (const int frame : {0, last * 2 / 3, last}) {
            engine.delivered.clear();
            engine.av->SetPlaybackTime(timeline->FrameToTime(frame));
            auto shown = [&] {
                for (const fixture::Delivered& d : engine.delivered)
                    if (d.picture && !d.picture->isEmpty && d.picture->frame <= frame)
                        return true;
                return false;
            };
            QTRY_VERIFY2_WITH_TIMEOUT(shown() || (!decodable && !log.errors.isEmpty()),
                                      qPrintable(QStringLiteral("frame %1: no picture, no error").arg(frame)),
                                      30000);
        }
        QVERIFY(testsupport::PeakMemoryBytes() < kMemoryBound);
    }

    // An owner that destroys the engine while it plays a damaged file,
    // without shutting it down first: the engine stops its workers before
    // the timeline goes.
    void engineDestroyedWhileDecoding()
    {
        const QString path = files["TS cut at 63%"].path;
        for (int round = 0; round < 20; ++round) {
            const testsupport::Watchdog watchdog(60000, QStringLiteral("round %1").arg(round));
            auto av = std::make_unique<AvManager>();
            auto timeline = std::make_unique<Timeline>(path, QString(), QUuid::createUuid());
            QSignalSpy parsed(timeline.get(), &Timeline::SourceParsed);
            av->ParseSource(timeline.get());
            QVERIFY(parsed.wait(10000));
            bool pictured = false;
            connect(av.get(), &AvManager::VideoFrameChanged, this,
                    [&pictured](int, VideoFramePtr p, VideoFramePtr, VideoFramePtr) { pictured |= bool(p); });
            av->DecodeTimeline(timeline.get(), 0);
            av->SetPlaybackTime(timeline->FrameToTime(round % 7 * 5));
            av->Play(round % 2 == 0);
            // Destroyed at different moments: at once, or once decoding runs.
            if (round % 3 != 0)
                QTRY_VERIFY_WITH_TIMEOUT(pictured, 10000);
            av.reset();
            timeline.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

private:
    QTemporaryDir dir;
    std::map<QString, testsupport::DamagedFile> files;
    std::map<QString, Damage> kinds;
};

QTEST_GUILESS_MAIN(TestDamagedMedia)
#include "tst_damagedmedia.moc"
