// lmv-test-needs: media ffmpeg
#include "EngineFixture.h"

#include "app/Settings.h"
#include "engine/EngineTypes.h"
#include "timeline/FrameBookmark.h"

using fixture::Engine;

namespace {
const char* const kMovie = "h264_720p_gop24.mp4"; // 1280 x 720, 288 frames at 24 fps
}

// Playback control and the frame hand-over on a real engine: which pictures
// reach the viewer output, by the clock's time, across play, seeks, steps,
// loops and stepped playback. Every picture handed out is compared with
// ffmpeg's decode of the same frame.
class TestAvManagerPlayback : public QObject
{
    Q_OBJECT

    std::unique_ptr<Engine> engine;
    AvManager* av = nullptr;
    Timeline* timeline = nullptr;
    fixture::ReferenceFrames reference; // 288 frames at 24 fps

    // Every picture output 0 received since `from` shows the frame it is
    // numbered with, and that frame is one the clock announced.
    void VerifyDelivered(size_t from = 0)
    {
        for (size_t i = from; i < engine->delivered.size(); ++i) {
            const fixture::Delivered& d = engine->delivered[i];
            if (d.outputId != 0 || !d.picture)
                continue;
            QVERIFY2(reference.Matches(*d.picture),
                     qPrintable(QStringLiteral("picture of frame %1").arg(d.picture->frame)));
            QVERIFY2(engine->clockFrames.contains(d.picture->frame),
                     qPrintable(QStringLiteral("frame %1 never asked for").arg(d.picture->frame)));
        }
    }

    // Output 0's pictures since `from`, frame numbers in arrival order.
    QList<int> FramesSince(size_t from) const
    {
        QList<int> frames;
        for (size_t i = from; i < engine->delivered.size(); ++i)
            if (engine->delivered[i].outputId == 0 && engine->delivered[i].picture)
                frames << engine->delivered[i].picture->frame;
        return frames;
    }

    void SeekTo(int frame)
    {
        av->SetPlaybackTime(timeline->FrameToTime(frame));
        QTRY_COMPARE(engine->LastFrame(0), frame);
        QTRY_VERIFY(av->AreVideoFramesCurrent());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(reference.Load(testsupport::MediaPath(kMovie)));
        QCOMPARE(reference.Count(), 288);
    }

    void init()
    {
        // A share that holds about 190 of the movie's 288 pictures, so far
        // seeks find nothing cached.
        settings::cacheSize = 256;
        settings::loopState = 0;
        settings::loopDelayEnabled = false;
        settings::pausePlaybackOnSeek = false;
        settings::audioScrubEnabled = false;
        bookmarkFilter = BookmarkFilterType::AllBookmarks;
        engine = std::make_unique<Engine>();
        av = engine->av.get();
        timeline = engine->OpenSource(kMovie);
        QVERIFY(timeline);
        av->DecodeTimeline(timeline, 0);
        QTRY_COMPARE(engine->LastFrame(0), 0);
    }

    void cleanup()
    {
        engine.reset();
        av = nullptr;
        timeline = nullptr;
    }

    // Seeks to frames not cached, forwards and back across GOPs, show exactly
    // the frame asked for; the clock is held while the seek decodes.
    void seeksShowTheFrame_data()
    {
        QTest::addColumn<QList<int>>("frames");
        QTest::newRow("forward") << QList<int>{200, 201, 287};
        QTest::newRow("backward") << QList<int>{270, 100, 23, 24, 0};
    }

    void seeksShowTheFrame()
    {
        QFETCH(QList<int>, frames);
        QSignalSpy inProgress(av, &AvManager::SeekInProgress);
        for (int frame : std::as_const(frames))
            SeekTo(frame);
        QVERIFY(inProgress.count() >= 1);
        VerifyDelivered();
    }

    // A seek whose frame is cached sends no decode seek and reports no seek
    // in progress; the audio output still hears of it.
    void cachedSeekSendsNothingToDecoders()
    {
        SeekTo(10);
        QTRY_VERIFY(timeline->IsVideoCachedAt(timeline->FrameToTime(12))
                    && timeline->IsAudioCachedAt(timeline->FrameToTime(12)));
        QSignalSpy seeks(av, &AvManager::SeekRequested);
        QSignalSpy inProgress(av, &AvManager::SeekInProgress);
        av->SetPlaybackTime(timeline->FrameToTime(12));
        QCOMPARE(inProgress.count(), 0);
        QCOMPARE(seeks.count(), 1);
        QVERIFY(!engine->taskTypes.contains(seeks.first().at(0).toInt())); // the audio output
        QTRY_COMPARE(engine->LastFrame(0), 12);
    }

    // Frame steps forwards and backwards: Pause with the step's bias, then the
    // neighbouring frame's time.
    void stepsForwardAndBack()
    {
        SeekTo(40);
        const size_t from = engine->delivered.size();
        av->Pause(DecodeBias::StepForward);
        QCOMPARE(timeline->GetDecodeBias(), int(DecodeBias::StepForward));
        SeekTo(41);
        SeekTo(42);
        av->Pause(DecodeBias::StepBackward);
        QCOMPARE(timeline->GetDecodeBias(), int(DecodeBias::StepBackward));
        SeekTo(41);
        SeekTo(40);
        SeekTo(39);
        const QList<int> frames = FramesSince(from);
        QCOMPARE(frames.last(), 39);
        VerifyDelivered(from);
    }

    // Playing forwards, then backwards: the pictures follow the clock in its
    // direction, each the frame the clock stands on.
    void playFollowsTheClock_data()
    {
        QTest::addColumn<bool>("forward");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("reach");
        QTest::newRow("forward") << true << 10 << 40;
        QTest::newRow("backward") << false << 80 << 50;
    }

    void playFollowsTheClock()
    {
        QFETCH(bool, forward);
        QFETCH(int, start);
        QFETCH(int, reach);
        SeekTo(start);
        const size_t from = engine->delivered.size();
        QSignalSpy state(av, &AvManager::PlaybackStateChanged);
        av->Play(forward);
        QVERIFY(av->IsPlaying());
        QCOMPARE(state.count(), 1);
        QCOMPARE(timeline->GetDecodeBias(),
                 int(forward ? DecodeBias::PlayForward : DecodeBias::PlayBackward));
        QTRY_VERIFY_WITH_TIMEOUT(forward ? engine->LastFrame(0) >= reach
                                         : engine->LastFrame(0) <= reach,
                                 10000);
        av->Pause();
        QCOMPARE(timeline->GetDecodeBias(), int(DecodeBias::None));

        const QList<int> frames = FramesSince(from);
        for (qsizetype i = 1; i < frames.size(); ++i)
            QVERIFY2(forward ? frames[i] >= frames[i - 1] : frames[i] <= frames[i - 1],
                     qPrintable(QStringLiteral("%1 after %2").arg(frames[i]).arg(frames[i - 1])));
        // Most frames on the way were shown.
        QVERIFY2(frames.size() >= std::abs(reach - start) / 2, qPrintable(QString::number(frames.size())));
        VerifyDelivered(from);
    }

    // Loop and ping-pong inside a playback range: the pictures stay inside
    // it; a loop wraps to the start, ping-pong turns at the end.
    void loopStatesInRange_data()
    {
        QTest::addColumn<int>("loopState");
        QTest::newRow("loop") << int(LoopState::Loop);
        QTest::newRow("ping-pong") << int(LoopState::PingPong);
    }

    void loopStatesInRange()
    {
        QFETCH(int, loopState);
        av->SetLoopState(LoopState(loopState));
        timeline->SetPlaybackRange(10, 20);
        SeekTo(15);
        const size_t from = engine->delivered.size();
        QSignalSpy state(av, &AvManager::PlaybackStateChanged);
        av->Play(true);
        auto turned = [&] {
            const QList<int> f = FramesSince(from);
            for (qsizetype i = 1; i < f.size(); ++i)
                if (f[i] < f[i - 1])
                    return true;
            return false;
        };
        // A loop shows the range's start after a wrap; on a busy machine the
        // first wrap may come too late for its first pictures, so the loop
        // plays on until it has.
        auto startShown = [&] {
            const QList<int> f = FramesSince(from);
            return f.contains(10) || f.contains(11);
        };
        QTRY_VERIFY_WITH_TIMEOUT(turned(), 10000);
        if (LoopState(loopState) == LoopState::Loop)
            QTRY_VERIFY_WITH_TIMEOUT(startShown(), 10000);
        av->Pause();
        const QList<int> frames = FramesSince(from);
        for (int f : frames)
            QVERIFY2(f >= 10 && f <= 20, qPrintable(QString::number(f)));
        if (LoopState(loopState) == LoopState::Loop) {
            QVERIFY(startShown());
        } else {
            QVERIFY(frames.contains(20));
            QCOMPARE(state.at(1), (QList<QVariant>{true, false})); // turned backwards
        }
        VerifyDelivered(from);
    }

    // Play once stops at the range end on its last frame.
    void playOnceStopsAtEnd()
    {
        timeline->SetPlaybackRange(0, 12);
        SeekTo(8);
        av->Play(true);
        QTRY_VERIFY_WITH_TIMEOUT(!av->IsPlaying(), 5000);
        QCOMPARE(timeline->GetPlaybackFrame(), 12);
        QTRY_COMPARE(engine->LastFrame(0), 12);
        VerifyDelivered();
    }

    // Stepped playback shows only the bookmarked frames that pass the filter;
    // without such bookmarks it plays normally.
    void steppedPlayback()
    {
        QCOMPARE(timeline->AddFrameBookmarks({10, 30, 50}), 3);
        SeekTo(35);
        const size_t from = engine->delivered.size();
        av->Play(true, true);
        QVERIFY(av->IsSteppedPlaybackActive());
        QCOMPARE(timeline->TimeToFrame(av->GetPlaybackTime()), 30); // snapped back
        QTRY_VERIFY_WITH_TIMEOUT(timeline->GetPlaybackFrame() >= 56, 10000);

        // A seek while stepping snaps to the bookmark before it.
        av->SetPlaybackTime(timeline->FrameToTime(45));
        QCOMPARE(timeline->TimeToFrame(av->GetPlaybackTime()), 30);
        av->Pause();
        QVERIFY(!av->IsSteppedPlaybackActive());

        const QList<int> frames = FramesSince(from);
        QVERIFY(frames.contains(50));
        for (int f : frames)
            QVERIFY2(f == 30 || f == 50, qPrintable(QString::number(f)));
        VerifyDelivered(from);

        bookmarkFilter = BookmarkFilterType::Notes; // none has a note
        av->Play(true, true);
        QVERIFY(av->IsPlaying());
        QVERIFY(!av->IsSteppedPlaybackActive());
        av->Pause();
        timeline->SetFrameBookmarkNote(50, "look here", -1);
        av->Play(true, true);
        QVERIFY(av->IsSteppedPlaybackActive());
        QCOMPARE(timeline->TimeToFrame(av->GetPlaybackTime()), 50);
        av->Pause();
    }

    // While a seek decodes, the new frame is announced at once and the clock
    // holds; playback resumes from there once the caches catch up.
    void clockHoldsDuringSeek()
    {
        QSignalSpy frames(av, &AvManager::PlaybackFrameChanged);
        QSignalSpy ready(av, &AvManager::AudioPlaybackReadyChanged);
        av->Play(true);
        av->SetPlaybackTime(timeline->FrameToTime(230));
        QCOMPARE(frames.last().at(0).toInt(), 230);
        QVERIFY(!timeline->IsVideoCachedAtPlaybackTime());
        QCOMPARE(ready.last().at(0).toBool(), false);
        QTRY_COMPARE(engine->LastFrame(0), 230);
        QTRY_VERIFY_WITH_TIMEOUT(engine->LastFrame(0) >= 234, 5000);
        QCOMPARE(ready.last().at(0).toBool(), true);
        // The ready state is sent on changes only.
        for (qsizetype i = 1; i < ready.size(); ++i)
            QVERIFY(ready.at(i).at(0) != ready.at(i - 1).at(0));
        av->Pause();
        VerifyDelivered();
    }

    void ignoreIfCacheNotReady()
    {
        SeekTo(5);
        const int64_t before = av->GetPlaybackTime();
        av->SetPlaybackTime(timeline->FrameToTime(250), false, true);
        QCOMPARE(av->GetPlaybackTime(), before);
    }

    void togglePlayPauseKeepsDirection()
    {
        SeekTo(60);
        av->Play(false);
        av->TogglePlayPause(true);
        QVERIFY(!av->IsPlaying());
        av->TogglePlayPause(true); // stepped is ignored backwards
        QVERIFY(av->IsPlaying());
        QVERIFY(!av->IsPlayingForward());
        QVERIFY(!av->IsSteppedPlaybackActive());
        QCOMPARE(timeline->GetDecodeBias(), int(DecodeBias::PlayBackward));
        av->Pause();
    }

    void audioScrub()
    {
        SeekTo(3);
        QSignalSpy state(av, &AvManager::AudioOutputStateUpdated);
        av->SetPlaybackTime(timeline->FrameToTime(4), true); // scrubbing disabled
        QCOMPARE(state.count(), 0);
        av->SetAudioScrubEnabled(true);
        av->SetPlaybackTime(timeline->FrameToTime(5), true, false, false, false);
        QCOMPARE(state.count(), 1);
        QCOMPARE(state.first(), (QList<QVariant>{true, false, qint64(41666), 1.0f}));
        av->Play(true);
        state.clear();
        av->RequestAudioScrub(true); // the clock runs: nothing
        QCOMPARE(state.count(), 0);
        av->Pause();
    }
};

QTEST_GUILESS_MAIN(TestAvManagerPlayback)
#include "tst_avmanagerplayback.moc"
