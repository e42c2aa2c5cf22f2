// lmv-test-needs: ffmpeg
#include "ExportFixture.h"

#include "timeline/Track.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace exportfixture;

namespace {

// A generated clip: a white picture and a 30 ms blip of 1 kHz at the same
// moment, every `flashEvery` frames (about once a second); black and silent
// in between.
struct ClipSpec
{
    QString name;
    QString rate; // ffmpeg's frame rate text
    int flashEvery;
    int seconds;
};

const ClipSpec k24{"flash24.mov", "24", 24, 4};
const ClipSpec k25{"flash25.mov", "25", 25, 6};
const ClipSpec k23976{"flash23976.mov", "24000/1001", 24, 6};

// What a movie holds: the start times of its white pictures and of its
// blips, in seconds, and its pictures' and sound's lengths.
struct Measured
{
    QList<double> flashes;
    QList<double> blips;
    double picturesSeconds = 0.0;
    double soundSeconds = 0.0;
};

double StreamStart(const QJsonArray& streams, const QString& type)
{
    for (const QJsonValue& v : streams)
        if (v.toObject().value("codec_type").toString() == type)
            return v.toObject().value("start_time").toString().toDouble();
    return 0.0;
}

Measured Measure(const QString& path, double rate)
{
    Measured m;
    const QJsonArray streams = QJsonDocument::fromJson(
                                   testsupport::RunProgram(FfprobeProgram(),
                                                           {"-v", "error", "-show_entries",
                                                            "stream=codec_type,start_time", "-of",
                                                            "json", path}))
                                   .object()
                                   .value("streams")
                                   .toArray();
    // Pictures: the mean of a tiny grey copy; white is far above the middle.
    const QByteArray grey = testsupport::RunProgram(
        FfmpegProgram(), {"-v", "error", "-i", path, "-map", "0:v:0", "-vf", "scale=8:6", "-f",
                          "rawvideo", "-pix_fmt", "gray", "-"});
    const int pictureBytes = 8 * 6;
    const double videoStart = StreamStart(streams, "video");
    const int pictures = int(grey.size() / pictureBytes);
    bool white = false;
    for (int i = 0; i < pictures; ++i) {
        int sum = 0;
        for (int j = 0; j < pictureBytes; ++j)
            sum += uchar(grey[i * pictureBytes + j]);
        const bool now = sum / pictureBytes > 128;
        if (now && !white)
            m.flashes << videoStart + i / rate;
        white = now;
    }
    m.picturesSeconds = pictures / rate;
    // Sound: a sample above 0.2 after at least 0.2 s below it.
    const QByteArray pcm = testsupport::RunProgram(
        FfmpegProgram(), {"-v", "error", "-i", path, "-map", "0:a:0", "-ac", "1", "-ar", "48000", "-f",
                          "f32le", "-"});
    const double audioStart = StreamStart(streams, "audio");
    const auto* s = reinterpret_cast<const float*>(pcm.constData());
    const qsizetype n = pcm.size() / 4;
    qsizetype quiet = 48000;
    for (qsizetype i = 0; i < n; ++i) {
        if (std::fabs(s[i]) > 0.2f) {
            if (quiet >= 48000 / 5)
                m.blips << audioStart + double(i) / 48000.0;
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    m.soundSeconds = double(n) / 48000.0;
    return m;
}

} // namespace

// Movies of timelines whose clips have other frame rates than the movie:
// every picture is written at the movie's rate, and the sound must stay in
// step with it at every clip. Each clip flashes white and blips at the same
// moments; the export is decoded and each flash's time compared with its
// blip's.
class TestExportSync : public QObject
{
    Q_OBJECT

    QTemporaryDir base;
    std::unique_ptr<fixture::Engine> engine;
    AvManager* av = nullptr;
    QMap<QString, Timeline*> clips;

    Timeline* MadeClip(const ClipSpec& c)
    {
        if (Timeline* t = clips.value(c.name))
            return t;
        const QString path = base.path() + "/" + c.name;
        const QString blip =
            QStringLiteral("aevalsrc='if(lt(mod(n,%1),1440),0.7*sin(2*PI*1000*mod(n,%1)/48000),0)'"
                           ":s=48000:c=stereo:d=%2")
                .arg(qint64(std::llround(48000.0 * c.flashEvery / Rate(c))))
                .arg(c.seconds);
        int code = -1;
        testsupport::RunProgram(
            FfmpegProgram(),
            {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
             QStringLiteral("color=c=black:s=160x120:r=%1:d=%2").arg(c.rate).arg(c.seconds), "-f",
             "lavfi", "-i", blip, "-vf",
             QStringLiteral("drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='eq(mod(n,%1),0)'")
                 .arg(c.flashEvery),
             "-c:v", "libx264", "-preset", "ultrafast", "-g", "12", "-pix_fmt", "yuv420p", "-c:a",
             "pcm_s16le", path},
            &code);
        if (code != 0)
            return nullptr;
        Timeline* t = engine->OpenPath(path);
        clips.insert(c.name, t);
        return t;
    }

    static double Rate(const ClipSpec& c)
    {
        const QStringList parts = c.rate.split('/');
        return parts.size() == 2 ? parts[0].toDouble() / parts[1].toDouble() : c.rate.toDouble();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(base.isValid());
        settings::ffmpegExePath.clear(); // the ffmpeg on PATH
        const QString program = FfmpegProgram();
        qputenv("PATH", QFile::encodeName(QFileInfo(program).absolutePath() + ":"
                                          + qEnvironmentVariable("PATH")));
        engine = std::make_unique<fixture::Engine>();
        av = engine->av.get();
    }

    void cleanupTestCase()
    {
        clips.clear();
        engine.reset();
    }

    void soundInStepWithPictures_data()
    {
        QTest::addColumn<QList<int>>("order"); // 0: 24 fps, 1: 25 fps, 2: 23.976 fps
        QTest::addColumn<int>("startFrame");   // -1: the whole timeline
        QTest::addColumn<int>("endFrame");
        QTest::newRow("24, 25, 23.976, 25 at 24 fps") << QList<int>{0, 1, 2, 1} << -1 << -1;
        QTest::newRow("25, 24, 23.976 at 25 fps") << QList<int>{1, 0, 2} << -1 << -1;
        // From half-way through the first 25 fps clip to half-way through
        // the second.
        QTest::newRow("range inside clips") << QList<int>{0, 1, 2, 1} << 96 + 70 << 96 + 150 + 144 + 80;
    }

    void soundInStepWithPictures()
    {
        QFETCH(QList<int>, order);
        QFETCH(int, startFrame);
        QFETCH(int, endFrame);
        const ClipSpec specs[] = {k24, k25, k23976};
        QList<Timeline*> sources;
        QList<int> counts; // frames of each clip in the movie's range
        for (int i : order) {
            Timeline* t = MadeClip(specs[i]);
            QVERIFY2(t, qPrintable(specs[i].name));
            sources << t;
        }
        auto edit = MakeEdit(sources);
        if (startFrame >= 0)
            edit->SetPlaybackRange(startFrame, endFrame);
        int num = 0;
        int den = 1;
        edit->GetFrameRateFraction(num, den);
        const double rate = double(num) / den;
        const QString name = QStringLiteral("sync %1.mp4").arg(QTest::currentDataTag());
        ExportProperties p = MakeProperties(edit.get(), base.path() + "/out/" + name, 160, 120);
        p.ignoreRange = startFrame < 0;
        const ExportRun run = RunExport(av, p);
        QVERIFY2(run.prepareError.isEmpty(), qPrintable(run.prepareError));
        QVERIFY(!run.timedOut);
        QVERIFY2(!run.failed, qPrintable(run.LogText()));

        const int first = startFrame < 0 ? 0 : startFrame;
        const int last = startFrame < 0 ? edit->GetEndFrame() : endFrame;
        const Measured m = Measure(p.outputFilePath, rate);
        QCOMPARE(int(std::lround(m.picturesSeconds * rate)), last - first + 1);
        qInfo("pictures %.3f s, sound %.3f s, %lld flashes, %lld blips", m.picturesSeconds,
              m.soundSeconds, qlonglong(m.flashes.size()), qlonglong(m.blips.size()));
        QVERIFY(m.flashes.size() >= 8);
        QCOMPARE(m.blips.size(), m.flashes.size());

        // Each flash with its blip, by order; reported per clip (the clip
        // whose frames hold the flash).
        const double frame = 1.0 / rate;
        double worst = 0.0;
        QString report;
        int clip = -1;
        for (qsizetype k = 0; k < m.flashes.size(); ++k) {
            const int timelineFrame = first + int(std::lround(m.flashes[k] * rate));
            const int at = edit->GetMasterTrack()->GetClipIndexAtTime(edit->FrameToTime(timelineFrame));
            if (at != clip) {
                clip = at;
                report += QStringLiteral("\n  clip %1 (%2 fps):").arg(at).arg(
                    specs[order.value(at)].rate);
            }
            const double offset = m.blips[k] - m.flashes[k];
            report += QStringLiteral(" %1").arg(offset * 1000.0, 0, 'f', 1);
            worst = std::max(worst, std::fabs(offset));
        }
        qInfo("blip minus flash (ms) per clip:%s", qPrintable(report));
        QVERIFY2(worst <= frame, qPrintable(QStringLiteral("%1 ms apart").arg(worst * 1000.0)));
        // The sound lasts as long as the pictures.
        QVERIFY2(std::fabs(m.soundSeconds - m.picturesSeconds) <= frame,
                 qPrintable(QStringLiteral("%1 s of sound for %2 s of pictures")
                                .arg(m.soundSeconds)
                                .arg(m.picturesSeconds)));
    }
};

QTEST_GUILESS_MAIN(TestExportSync)
#include "tst_exportsync.moc"
