// lmv-test-needs: media ffmpeg
// The decode loop's report of media that decodes nothing: only a file that
// truly gives nothing is reported, never one whose sound plays.
#include "engine/DecodeManager.h"

#include "media/AvParser.h"
#include "media/Source.h"
#include "media/StreamInfo.h"
#include "timeline/Clip.h"
#include "timeline/Timeline.h"

#include "DamagedMedia.h"
#include "DecodeRun.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

using decoderun::DecodeRun;
using testsupport::MediaPath;

class TestDecodeReports : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    std::vector<std::unique_ptr<Clip>> owners; // MediaSource clips the timelines share
    Clip* tone = nullptr; // 48 kHz float WAV

    Clip* Probe(const QString& path)
    {
        auto* owner = new Clip(path, QString(), QUuid::createUuid());
        AvParser().Parse(owner->GetSource(), 0);
        owners.emplace_back(owner);
        return owner;
    }

    std::unique_ptr<Timeline> MakeTimeline(const QList<Clip*>& clips)
    {
        auto timeline = std::make_unique<Timeline>();
        for (Clip* owner : clips)
            timeline->InsertClip(new Clip(owner), -1, false);
        timeline->CreateDecodeTracks();
        return timeline;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        tone = Probe(MediaPath("tone_48k_stereo.wav"));
    }

    // Movies whose sound is shorter or longer than their pictures, sought
    // past the sound's end, to their last frame and back, and played over
    // their ends both ways: nothing is reported, since every one of them
    // plays. Audio that opens but never decodes anything is reported once.
    void audioReportsOnlyWhatNeverDecodes()
    {
        struct Movie
        {
            const char* name;
            double pictureSeconds;
            double soundSeconds;
        };
        const Movie movies[] = {{"sound_shorter.mp4", 3.0, 1.5},
                                {"sound_longer.mp4", 2.0, 2.5},
                                {"sound_shorter.mkv", 2.5, 2.0}};
        testsupport::LogCapture log;
        for (const Movie& m : movies) {
            const QString path = dir.filePath(QString::fromLatin1(m.name));
            int code = -1;
            testsupport::RunProgram(testsupport::FfmpegPath(),
                                    {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-t",
                                     QString::number(m.pictureSeconds), "-i", "testsrc2=size=320x240:rate=24",
                                     "-f", "lavfi", "-t", QString::number(m.soundSeconds), "-i",
                                     "sine=frequency=440:sample_rate=48000", "-c:v", "libx264", "-preset",
                                     "ultrafast", "-g", "24", "-pix_fmt", "yuv420p", "-c:a", "aac", path},
                                    &code);
            QCOMPARE(code, 0);
            Clip* movie = Probe(path);
            QVERIFY(movie->GetSource()->GetAudioStreamInfo(0, 0));
            auto timeline = MakeTimeline({movie});
            const int last = timeline->GetEndFrame();
            const int soundEnd = int(m.soundSeconds * 24);
            DecodeRun run(timeline.get(), DecodeManager::AudioDecode);
            // Seeks: past the sound's end, the last frame, the start, the
            // frame at the sound's end, and the middle.
            for (const int frame : {std::min(soundEnd + 6, last), last, 0, std::min(soundEnd, last), last / 2, last}) {
                timeline->SetPlaybackFrame(frame);
                run.Seek();
                QTRY_VERIFY2_WITH_TIMEOUT(timeline->IsAudioCachedAtPlaybackTime(),
                                          qPrintable(QStringLiteral("%1 frame %2").arg(m.name).arg(frame)), 20000);
                // Past the end: the playhead stops at the last microsecond.
                timeline->SetPlaybackTime(timeline->GetEndTime() + 1000000);
                run.Seek();
                QTRY_VERIFY2_WITH_TIMEOUT(timeline->IsAudioCachedAtPlaybackTime(),
                                          qPrintable(QStringLiteral("%1 past the end").arg(m.name)), 20000);
            }
            // Backwards from the end, then forwards again over the end.
            timeline->SetDecodeBias(4);
            timeline->SetPlaybackFrame(last);
            run.Seek();
            QTRY_VERIFY_WITH_TIMEOUT(timeline->IsAudioCachedAt(0), 20000);
            timeline->SetDecodeBias(2);
            timeline->SetPlaybackFrame(std::max(last - 12, 0));
            run.Seek();
            QTRY_VERIFY_WITH_TIMEOUT(timeline->IsAudioCachedAt(timeline->GetEndTime()), 20000);
            run.Stop(false);
            QVERIFY2(log.errors.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(m.name, log.errors.join('\n'))));
        }

        const testsupport::DamagedFile zeroed =
            testsupport::MakeDamagedMedia(testsupport::Damage::ZeroedAudio, 1, dir.path());
        QVERIFY2(zeroed.error.isEmpty(), qPrintable(zeroed.error));
        Clip* silent = Probe(zeroed.path);
        auto timeline = MakeTimeline({silent, tone});
        log.Clear();
        DecodeRun run(timeline.get(), DecodeManager::AudioDecode);
        // Silence where it would play, and on with the next clip.
        QTRY_VERIFY_WITH_TIMEOUT(timeline->IsAudioCachedAt(timeline->GetEndTime()), 20000);
        for (const int frame : {12, 0, 30}) {
            timeline->SetPlaybackFrame(frame);
            run.Seek();
            QTRY_VERIFY_WITH_TIMEOUT(timeline->IsAudioCachedAtPlaybackTime(), 20000);
        }
        run.Stop(false);
        const QString expected = QStringLiteral("Failed to decode any audio of ") + zeroed.path;
        // The log reaches this thread through its event queue.
        QTRY_VERIFY2_WITH_TIMEOUT(log.errors.filter(expected).size() == 1, qPrintable(log.errors.join('\n')),
                                  10000);
    }
};

QTEST_MAIN(TestDecodeReports)
#include "tst_decodereports.moc"
