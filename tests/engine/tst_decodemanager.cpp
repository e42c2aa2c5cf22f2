// lmv-test-needs: media ffmpeg
#include "engine/DecodeManager.h"

#include "app/Settings.h"
#include "media/AudioFrame.h"
#include "media/AvParser.h"
#include "timeline/CacheManager.h"
#include "timeline/Clip.h"
#include "media/MediaTime.h"
#include "media/Source.h"
#include "timeline/Timeline.h"
#include "timeline/Track.h"
#include "media/VideoFrame.h"

#include "TestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <tuple>

#include <sys/resource.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

using testsupport::MediaPath;

#include "DecodeRun.h"

using decoderun::DecodeRun;
using decoderun::HandOut;
using decoderun::Picture;

namespace {

// Process CPU time in seconds.
double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
           + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace

class TestDecodeManager : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    std::vector<std::unique_ptr<Clip>> owners; // MediaSource clips the timelines share
    QHash<const Source*, QList<QByteArray>> md5s; // ffmpeg's picture md5s per source
    Clip* movieA = nullptr;  // video and AAC audio, shown from source frame 5 to 60
    Clip* gap = nullptr;     // audio only: an empty picture in the video
    Clip* movieB = nullptr;  // video only: silence in the audio
    Clip* missing = nullptr; // probed, then deleted
    Clip* missingToo = nullptr; // the same, reported in its own test
    Clip* sequence = nullptr; // 24 PNG files
    Clip* damaged = nullptr; // probed, then overwritten with bytes that are no media
    Clip* shortened = nullptr; // probed as 4 s, then replaced by a 1 s movie
    Clip* tone = nullptr;    // 48 kHz float WAV, shown from frame 5 to 40
    Clip* silentMovie = nullptr;
    Clip* longTone = nullptr; // the same WAV at full length

    Clip* Probe(const QString& path)
    {
        auto* owner = new Clip(path, QString(), QUuid::createUuid());
        AvParser().Parse(owner->GetSource(), 0);
        owners.emplace_back(owner);
        return owner;
    }

    QString Copy(const QString& name, const QString& as)
    {
        const QString path = dir.filePath(as);
        QFile::copy(MediaPath(name), path);
        return path;
    }

    // An image sequence names its files with a printf pattern and is hashed
    // as the rgb24 pictures the decoders make of PNG files.
    void LoadMd5s(Clip* owner, const QString& pattern = QString())
    {
        QStringList args{"-nostdin", "-loglevel", "error", "-i",
                         pattern.isEmpty() ? owner->GetSource()->GetAbsolutePath() : pattern,
                         "-map", "0:v:0", "-f", "framemd5"};
        if (!pattern.isEmpty())
            args << "-pix_fmt" << "rgb24";
        const QByteArray out = testsupport::RunProgram(testsupport::FfmpegPath(), args << "-");
        QList<QByteArray>& list = md5s[owner->GetSource()];
        for (const QByteArray& line : out.split('\n'))
            if (!line.isEmpty() && !line.startsWith('#'))
                list << line.split(',').last().trimmed();
        QVERIFY(!list.isEmpty());
    }

    std::unique_ptr<Timeline> MakeTimeline(const QList<Clip*>& clips)
    {
        auto timeline = std::make_unique<Timeline>();
        for (Clip* owner : clips)
            timeline->InsertClip(new Clip(owner), -1, false);
        timeline->CreateDecodeTracks();
        return timeline;
    }

    // The video test timeline: A (56 frames), gap, B (96), missing file (96),
    // image sequence (24).
    std::unique_ptr<Timeline> VideoTimeline()
    {
        return MakeTimeline({movieA, gap, movieB, missing, sequence});
    }

    // Checks a picture against what timeline frame `frame` must show.
    void Expect(const Timeline& timeline, const Picture& p, int frame)
    {
        const Clip* clip = timeline.GetMasterTrack()->GetClipAtFrame(frame);
        QVERIFY2(clip, qPrintable(QString("no clip at frame %1").arg(frame)));
        QVERIFY(p.present);
        if (clip->GetSource() == shortened->GetSource()) {
            // Its own pictures, the last one held to the clip's end.
            QVERIFY2(!p.isEmpty && p.frame >= clip->GetStartFrame() && p.frame <= frame,
                     qPrintable(QString("frame %1").arg(frame)));
            return;
        }
        const QList<QByteArray> expected = md5s.value(clip->GetSource());
        if (expected.isEmpty()) {
            // One empty picture spanning exactly the clip.
            QVERIFY2(p.isEmpty, qPrintable(QString("frame %1").arg(frame)));
            QCOMPARE(p.frame, clip->GetStartFrame());
            QCOMPARE(p.lastFrame, clip->GetEndFrame());
            return;
        }
        QVERIFY2(!p.isEmpty, qPrintable(QString("frame %1").arg(frame)));
        QCOMPARE(p.frame, frame);
        QCOMPARE(p.lastFrame, frame);
        const int sourceFrame = frame - clip->GetStartFrame() + clip->GetCutInFrame();
        QCOMPARE(p.md5, expected.value(sourceFrame));
    }

    // The picture and, where they were cached, its neighbours.
    void ExpectHandOut(const Timeline& timeline, const HandOut& h, int frame)
    {
        Expect(timeline, h.picture, frame);
        if (QTest::currentTestFailed())
            return;
        if (h.previous.present)
            Expect(timeline, h.previous, timeline.TimeToFrame(h.picture.frameStartTime - 1));
        if (h.next.present)
            Expect(timeline, h.next, timeline.TimeToFrame(h.picture.frameEndTime + 1));
    }

    // Waits for the hand-out covering the frame (one from index `from` on)
    // and checks it.
    void AwaitFrame(const Timeline& timeline, const DecodeRun& run, int frame, int from = 0)
    {
        QTRY_VERIFY2_WITH_TIMEOUT(run.Covering(frame, from).has_value(),
                                  qPrintable(QString("frame %1 never handed out").arg(frame)), 20000);
        ExpectHandOut(timeline, *run.Covering(frame, from), frame);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        settings::hardwareRenderingEnabled = true; // pictures stay yuv420p, as ffmpeg hashes them
        movieA = Probe(MediaPath("av_h264_aac.mp4"));
        movieA->GetSource()->SetCutInFrame(5);
        movieA->GetSource()->SetCutOutFrame(60);
        gap = Probe(MediaPath("tone_44k_mono.wav"));
        movieB = Probe(MediaPath("h264_gop24.mp4"));
        missing = Probe(Copy("h264_gop24.mp4", "missing.mp4"));
        QVERIFY(QFile::remove(missing->GetSource()->GetAbsolutePath()));
        missingToo = Probe(Copy("h264_gop24.mp4", "missing_too.mp4"));
        QVERIFY(QFile::remove(missingToo->GetSource()->GetAbsolutePath()));
        damaged = Probe(Copy("h264_gop24.mp4", "damaged.mp4"));
        QVERIFY(QFile::remove(damaged->GetSource()->GetAbsolutePath()));
        QVERIFY(QFile::copy(MediaPath("garbage.mp4"), damaged->GetSource()->GetAbsolutePath()));
        shortened = Probe(Copy("h264_gop24.mp4", "shortened.mp4"));
        QVERIFY(QFile::remove(shortened->GetSource()->GetAbsolutePath()));
        QVERIFY(QFile::copy(MediaPath("h264_odd_444.mkv"), shortened->GetSource()->GetAbsolutePath()));
        tone = Probe(MediaPath("tone_48k_stereo.wav"));
        tone->GetSource()->SetCutInFrame(5);
        tone->GetSource()->SetCutOutFrame(40);
        silentMovie = Probe(MediaPath("h264_odd_444.mkv"));
        longTone = Probe(MediaPath("tone_48k_stereo.wav"));
        sequence = Probe(testsupport::MediaDir() + "/seq/img.####.png 1-24");
        LoadMd5s(movieA);
        LoadMd5s(movieB);
        LoadMd5s(sequence, testsupport::MediaDir() + "/seq/img.%04d.png");
        QCOMPARE(md5s.value(sequence->GetSource()).size(), 24);
        QCOMPARE(Clip(movieA).GetFrameCount(), 56);
        QCOMPARE(Clip(missing).GetFrameCount(), 96);
    }

    // A seek to any time hands out the picture of its frame with its cached
    // neighbours: pictures of both movies at and around clip edges and key
    // frames, looked up at the first and the last microsecond of the frame;
    // one empty picture spanning the gap and the clip whose file is missing.
    void handsOutPictureForTime_data()
    {
        // The clip (0 A, 1 gap, 2 B, 3 missing file, 4 image sequence) and
        // the frame in it, counted from its end when negative.
        QTest::addColumn<int>("clip");
        QTest::addColumn<int>("frameInClip");
        QTest::addColumn<bool>("lastMicrosecond");
        QTest::newRow("first frame") << 0 << 0 << false;
        QTest::newRow("inside A") << 0 << 30 << true;
        QTest::newRow("last frame of A") << 0 << -1 << true;
        QTest::newRow("gap start") << 1 << 0 << false;
        QTest::newRow("gap end") << 1 << -1 << true;
        QTest::newRow("first frame of B") << 2 << 0 << false;
        QTest::newRow("B key frame") << 2 << 24 << false;
        QTest::newRow("B before key frame") << 2 << 23 << true;
        QTest::newRow("last frame of B") << 2 << -1 << true;
        QTest::newRow("missing file") << 3 << 30 << false;
        QTest::newRow("last frame of missing file") << 3 << -1 << true;
        QTest::newRow("image sequence") << 4 << 5 << false;
        QTest::newRow("last image") << 4 << -1 << true;
    }

    void handsOutPictureForTime()
    {
        QFETCH(int, clip);
        QFETCH(int, frameInClip);
        QFETCH(bool, lastMicrosecond);
        auto timeline = VideoTimeline();
        const Clip* c = timeline->GetClip(clip);
        const int frame = frameInClip >= 0 ? c->GetStartFrame() + frameInClip : c->GetEndFrame() + 1 + frameInClip;
        timeline->SetPlaybackTime(timeline->FrameToTime(frame, lastMicrosecond));
        DecodeRun run(timeline.get(), DecodeManager::VideoDecode);
        AwaitFrame(*timeline, run, frame);
    }

    // Played frame by frame, every frame of the timeline is handed out with
    // the picture before it, across clip edges, the gap and the missing file.
    void playsForwardFrameByFrame()
    {
        auto timeline = VideoTimeline();
        timeline->SetDecodeBias(2);
        DecodeRun run(timeline.get(), DecodeManager::VideoDecode);
        for (int f = 0; f <= timeline->GetEndFrame(); ++f) {
            timeline->SetPlaybackFrame(f);
            AwaitFrame(*timeline, run, f);
            if (QTest::currentTestFailed())
                return;
            if (f > 0)
                QVERIFY2(run.Covering(f)->previous.present, qPrintable(QString("frame %1").arg(f)));
        }
    }

    // Played backwards from the end (the loop first seeks there forwards,
    // then reopens each clip backwards), every frame comes out in turn.
    void playsBackwardFrameByFrame()
    {
        auto timeline = VideoTimeline();
        timeline->SetDecodeBias(4);
        timeline->SetPlaybackFrame(timeline->GetEndFrame());
        DecodeRun run(timeline.get(), DecodeManager::VideoDecode);
        for (int f = timeline->GetEndFrame(); f >= 0; --f) {
            timeline->SetPlaybackFrame(f);
            AwaitFrame(*timeline, run, f);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // An edit reaches a running loop as a decode-track update: it starts
    // over on the new layout while its old clip copies are still in use.
    void followsDecodeTrackUpdate()
    {
        auto timeline = VideoTimeline();
        timeline->SetDecodeBias(2);
        timeline->SetPlaybackFrame(30);
        DecodeRun run(timeline.get(), DecodeManager::VideoDecode);
        AwaitFrame(*timeline, run, 30);
        std::unique_ptr<Clip> removed(timeline->RemoveClip(0, false)); // A goes
        timeline->CreateDecodeTracks();
        const int before = run.HandOutCount();
        run.UpdateDecodeTrack();
        // Frame 30 is in the gap now; then ten frames into B.
        AwaitFrame(*timeline, run, 30, before);
        const int inB = timeline->GetClip(1)->GetStartFrame() + 10;
        timeline->SetPlaybackFrame(inB);
        run.Seek();
        AwaitFrame(*timeline, run, inB);
    }

    // Past the timeline's end the viewer is cleared once and then left alone
    // until the time comes back; a timeline without video clears at start.
    void clearsPastEndAndWithoutVideo()
    {
        auto timeline = VideoTimeline();
        timeline->SetPlaybackFrame(10);
        DecodeRun run(timeline.get(), DecodeManager::VideoDecode);
        AwaitFrame(*timeline, run, 10);
        const int before = run.HandOutCount();
        timeline->SetPlaybackTime(timeline->GetEndTime() + 100000);
        QTRY_COMPARE(run.HandOutCount(), before + 1);
        QTest::qWait(200);
        QCOMPARE(run.HandOutCount(), before + 1);
        QVERIFY(!run.HandOuts().last().picture.present);
        timeline->SetPlaybackFrame(12);
        AwaitFrame(*timeline, run, 12);

        auto soundOnly = MakeTimeline({gap});
        DecodeRun audioOnly(soundOnly.get(), DecodeManager::VideoDecode);
        QTRY_VERIFY(audioOnly.HandOutCount() >= 1);
        QVERIFY(!audioOnly.HandOuts().first().picture.present);
    }

    // A 44.1 kHz AAC stream under a picture that starts 23 ms in: its first
    // block, converted to the player's rate, holds fewer samples than its span,
    // and the cut at the picture's start leaves none of it. That span is
    // silence; the audio from the start is cached once, without seeking again
    // and again for a block that would start at 0.
    void audioOfShortFirstBlockAtClipStart()
    {
        const QString mkv = dir.filePath(QStringLiteral("aac44.mkv"));
        const QString mp4 = dir.filePath(QStringLiteral("aac44.mp4"));
        int code = -1;
        testsupport::RunProgram(testsupport::FfmpegPath(),
                                {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                 "testsrc2=size=320x240:rate=24", "-f", "lavfi", "-i",
                                 "sine=frequency=440:sample_rate=44100", "-t", "2", "-c:v", "libx264",
                                 "-preset", "ultrafast", "-bf", "2", "-g", "24", "-pix_fmt", "yuv420p",
                                 "-c:a", "aac", mkv},
                                &code);
        QCOMPARE(code, 0);
        // Matroska keeps milliseconds: remuxed, the picture starts at 23 ms.
        testsupport::RunProgram(testsupport::FfmpegPath(),
                                {"-nostdin", "-loglevel", "error", "-y", "-i", mkv, "-c", "copy", mp4}, &code);
        QCOMPARE(code, 0);
        Clip* movie = Probe(mp4);
        const AudioStreamInfo* audio = movie->GetSource()->GetAudioStreamInfo(0, 0);
        QVERIFY(audio);
        QVERIFY(audio->offsetToVideoStart.load() > 0);

        testsupport::LogCapture log;
        auto timeline = MakeTimeline({movie});
        DecodeRun run(timeline.get(), DecodeManager::AudioDecode);
        QTRY_VERIFY_WITH_TIMEOUT(timeline->IsAudioCachedAt(0) && timeline->IsAudioCachedAt(1000000), 10000);
        run.Stop(false);
        QCOMPARE(timeline->GetCachedAudioStartTime(), int64_t(0));
        QVERIFY2(!log.warnings.join('\n').contains(QStringLiteral("Seek audio past target")),
                 qPrintable(log.warnings.join('\n')));
    }

    // Audio is cut at the clip edges (the first cached sample of a clip that
    // starts inside its source is the source's sample at the cut-in), runs
    // on without holes through clips with no audio and a missing file, and
    // every block of the timeline is cached once.
    void audioStraddlesClipBoundaries()
    {
        testsupport::LogCapture log;
        auto timeline = MakeTimeline({tone, silentMovie, movieA, missing});
        DecodeRun run(timeline.get(), DecodeManager::AudioDecode);
        QTRY_VERIFY_WITH_TIMEOUT(timeline->IsAudioCachedAt(timeline->GetEndTime())
                                     && timeline->GetCachedAudioStartTime() == 0,
                                 20000);
        run.Stop(false);

        // Contiguous blocks from 0 to the end; real audio only where the
        // clips have a readable stream.
        CacheManager* cache = timeline->GetCache();
        const Track* track = timeline->GetMasterTrack();
        int64_t t = 0;
        while (t <= timeline->GetEndTime()) {
            const std::shared_ptr<AudioFrame> block = cache->FindAudioFrame(t, false);
            QVERIFY2(block, qPrintable(QString("no audio at %1").arg(t)));
            QCOMPARE(block->startTime, t);
            const Clip* clip = track->GetClipAtTime(t);
            QVERIFY2(block->endTime <= clip->GetEndTime(), qPrintable(QString("block at %1 crosses its clip's end").arg(t)));
            const bool sounding = clip->GetSource() == tone->GetSource() || clip->GetSource() == movieA->GetSource();
            QCOMPARE(block->isEmpty, !sounding);
            t = block->endTime + 1;
        }
        QCOMPARE(t, timeline->GetEndTime() + 1);

        // The straddling blocks at both ends of the cut WAV clip hold the
        // source's own samples.
        const QByteArray source = testsupport::RunProgram(
            testsupport::FfmpegPath(),
            {"-nostdin", "-loglevel", "error", "-i", tone->GetSource()->GetAbsolutePath(), "-f",
             "f32le", "-ac", "2", "-ar", "48000", "-"});
        const Clip* cut = track->GetClip(0);
        const int64_t cutIn = cut->GetCutInTime();
        for (int64_t at : {int64_t(0), cut->GetEndTime() - 10000}) {
            QByteArray cached;
            timeline->StartAudioRead(cached, at);
            timeline->ReadAudio(cached, TimeToAudioBytes(10000), true);
            QCOMPARE(int64_t(cached.size()), TimeToAudioBytes(10000));
            const int64_t expected = TimeToAudioBytes(at + cutIn);
            bool found = false;
            for (int64_t d = -2; d <= 2 && !found; ++d) {
                const int64_t from = expected + d * AudioSampleFrameBytes();
                found = from >= 0 && from + cached.size() <= source.size()
                        && std::memcmp(source.constData() + from, cached.constData(), size_t(cached.size())) == 0;
            }
            QVERIFY2(found, qPrintable(QString("cached audio at %1 is not the source's").arg(at)));
        }
        QVERIFY2(log.errors.isEmpty(), qPrintable(log.errors.join('\n')));
    }

    // A timeline with an audio-override timeline plays the override's
    // playback range from its own time 0, then silence to its own end.
    void audioOverridePlaysItsRange()
    {
        auto timeline = MakeTimeline({movieB});
        auto sound = MakeTimeline({longTone});
        sound->SetPlaybackRange(24, 47); // 1 s to 2 s of the tone
        timeline->SetAudioOverrideTimeline(sound.get());
        timeline->CreateDecodeTracks();
        DecodeRun run(timeline.get(), DecodeManager::AudioDecode);
        QTRY_VERIFY_WITH_TIMEOUT(timeline->IsAudioCachedAt(timeline->GetEndTime())
                                     && timeline->GetCachedAudioStartTime() <= 0,
                                 20000);
        run.Stop(false);

        const QByteArray source = testsupport::RunProgram(
            testsupport::FfmpegPath(),
            {"-nostdin", "-loglevel", "error", "-i", longTone->GetSource()->GetAbsolutePath(), "-f",
             "f32le", "-ac", "2", "-ar", "48000", "-"});
        QByteArray cached;
        timeline->StartAudioRead(cached, 0);
        timeline->ReadAudio(cached, TimeToAudioBytes(10000), true);
        QCOMPARE(int64_t(cached.size()), TimeToAudioBytes(10000));
        bool found = false;
        for (int64_t d = -2; d <= 2 && !found; ++d) {
            const int64_t from = TimeToAudioBytes(sound->GetPlaybackRangeStartTime()) + d * AudioSampleFrameBytes();
            found = std::memcmp(source.constData() + from, cached.constData(), size_t(cached.size())) == 0;
        }
        QVERIFY(found);
        const int64_t rangeLength = sound->GetPlaybackRangeEndTime() - sound->GetPlaybackRangeStartTime();
        const std::shared_ptr<AudioFrame> inRange = timeline->GetCache()->FindAudioFrame(rangeLength - 20000, false);
        const std::shared_ptr<AudioFrame> after = timeline->GetCache()->FindAudioFrame(rangeLength + 20000, false);
        QVERIFY(inRange && !inRange->isEmpty);
        QVERIFY(after && after->isEmpty);
        QCOMPARE(timeline->GetCachedAudioEndTime(), timeline->GetEndTime());
    }

    // A seek that lands past its target is retried: the first time as it
    // was, then with the seek offset moved back by the overshoot (with a
    // warning), until the target's own picture comes out.
    void seekOvershootMovesSeekOffset()
    {
        testsupport::LogCapture log;
        // An offset that makes every seek land 2 s late: key frame 48 for
        // frame 24.
        Clip* late = Probe(MediaPath("h264_gop24.mp4"));
        md5s[late->GetSource()] = md5s.value(movieB->GetSource());
        late->AddVideoSeekOffset(-2000000);
        auto timeline = MakeTimeline({late});
        timeline->SetPlaybackFrame(24);
        DecodeRun run(timeline.get(), DecodeManager::VideoDecode);
        AwaitFrame(*timeline, run, 24);
        // Frame 48 overshot frame 24 by exactly one second.
        QCOMPARE(late->GetVideoSeekOffset(), int64_t(-1000000));
        QTRY_COMPARE(log.warnings.filter("Seek video past target... adjusting offset").size(), 1);
    }

    // The cache stays within its budget around the playhead: decoding stops
    // when it is full, and as the playhead moves on in the decode direction
    // what lies behind it is given up until about half the budget is ahead.
    void keepsBudgetAroundPlayhead_data()
    {
        QTest::addColumn<bool>("backward");
        QTest::newRow("forward") << false;
        QTest::newRow("backward") << true;
    }

    void keepsBudgetAroundPlayhead()
    {
        QFETCH(bool, backward);
        // 15 s of audio against an audio budget of 3,072,000 bytes (8 s).
        testsupport::LogCapture log;
        auto timeline = MakeTimeline({longTone, longTone, longTone, longTone, longTone});
        timeline->SetCacheSize(256);
        const int64_t budget = timeline->GetCache()->GetAudioMaximumBytes();
        const int64_t second = 1000000;
        timeline->SetDecodeBias(backward ? 4 : 2);
        timeline->SetPlaybackTime(backward ? timeline->GetEndTime() : 0);
        DecodeRun run(timeline.get(), DecodeManager::AudioDecode);
        const auto full = [&] { return timeline->GetCache()->GetAudioSize() >= budget; };
        QTRY_VERIFY_WITH_TIMEOUT(full(), 20000);
        // Full: nothing more is decoded while the playhead stands.
        const int64_t start = timeline->GetCachedAudioStartTime();
        const int64_t end = timeline->GetCachedAudioEndTime();
        QTest::qWait(100);
        QCOMPARE(timeline->GetCachedAudioStartTime(), start);
        QCOMPARE(timeline->GetCachedAudioEndTime(), end);
        QVERIFY(end - start >= 7 * second);

        const int64_t playhead = backward ? 5 * second : 8 * second;
        timeline->SetPlaybackTime(playhead);
        const auto ahead = [&] {
            return backward ? playhead - timeline->GetCachedAudioStartTime()
                            : timeline->GetCachedAudioEndTime() - playhead;
        };
        QTRY_VERIFY_WITH_TIMEOUT(ahead() >= 3900000 && full(), 20000);
        QTest::qWait(100);
        const int64_t behind = backward ? timeline->GetCachedAudioEndTime() - playhead
                                        : playhead - timeline->GetCachedAudioStartTime();
        QVERIFY2(ahead() <= 4200000 && behind >= 3800000 && behind <= 4200000,
                 qPrintable(QString("%1 us ahead, %2 us behind").arg(ahead()).arg(behind)));
        // Over the budget by at most the block that filled it.
        QVERIFY(timeline->GetCache()->GetAudioSize() < budget + TimeToAudioBytes(100000));
        QVERIFY2(log.errors.isEmpty(), qPrintable(log.errors.join('\n')));
    }

    // Files that cannot be read become empty pictures and silence, each is
    // reported once, a file shorter than probed shows its last picture to
    // its clip's end, decoding goes on with the clips behind them, and an
    // idle loop leaves the processor alone.
    void badFilesMoveOnWithoutSpinning()
    {
        testsupport::LogCapture log;
        auto timeline = MakeTimeline({damaged, shortened, missingToo, movieB});
        const Clip* last = timeline->GetClip(3);
        // The first seek goes into the shortened file, beyond its real end.
        timeline->SetDecodeBias(2);
        timeline->SetPlaybackFrame(48 + 96);
        DecodeRun video(timeline.get(), DecodeManager::VideoDecode);
        DecodeRun audio(timeline.get(), DecodeManager::AudioDecode);
        AwaitFrame(*timeline, video, 48 + 96);
        QTRY_VERIFY_WITH_TIMEOUT(timeline->IsAudioCachedAt(timeline->GetEndTime()), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(timeline->GetCache()->GetVideoLastFrame() == last->GetEndFrame(), 20000);

        // Back and forth over the unreadable ones.
        const QList<int> frames{10 + 96 * 2, 5, 70 + 96 * 3, 20 + 96 * 2, 30, 60 + 96};
        for (int f : frames) {
            timeline->SetPlaybackFrame(f);
            video.Seek();
            audio.Seek();
            AwaitFrame(*timeline, video, f);
            QTRY_VERIFY(timeline->IsAudioCachedAtPlaybackTime());
        }
        QTRY_VERIFY_WITH_TIMEOUT(timeline->GetCache()->GetVideoLastFrame() == last->GetEndFrame(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(timeline->IsAudioCachedAt(timeline->GetEndTime()), 20000);

        // Both loops idle now. On a busy machine the last fill behind the
        // playhead may still be running, so a window only counts when the
        // cache did not change during it; a spinning loop is busy in all.
        const auto cacheState = [&] {
            const auto* cache = timeline->GetCache();
            return std::tuple(cache->GetVideoSize(), cache->GetVideoFrameCount(), cache->GetAudioSize());
        };
        double load = -1.0;
        for (int window = 0; window < 10 && (load < 0.0 || load >= 0.5); ++window) {
            const auto before = cacheState();
            const double cpu = CpuSeconds();
            QElapsedTimer wall;
            wall.start();
            QTest::qWait(500);
            const double used = (CpuSeconds() - cpu) / (double(wall.elapsed()) / 1000.0);
            if (cacheState() == before)
                load = load < 0.0 ? used : std::min(load, used);
        }
        QVERIFY2(load >= 0.0, "the cache never stood still");
        QVERIFY2(load < 0.5, qPrintable(QString("idle decode loops use %1 of a core").arg(load)));

        const QString damagedPath = damaged->GetSource()->GetAbsolutePath();
        QCOMPARE(log.errors.filter(damagedPath).size(), 1);
        QCOMPARE(log.errors.filter(missingToo->GetSource()->GetAbsolutePath()).size(), 1);
        video.Stop(true); // straight from this thread
        audio.Stop(true);
        // The ended task keeps no copy of the timeline's clips, whose sources
        // the GUI thread may now delete.
        QCOMPARE(video.TracksLeft(), 0);
        QCOMPARE(audio.TracksLeft(), 0);
    }
};

QTEST_MAIN(TestDecodeManager)
#include "tst_decodemanager.moc"
