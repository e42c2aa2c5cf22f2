/*
 * Drives PlaybackManager through start, seek, wrap and stop without real waiting. Before each case
 * the shared loop settings are reset and a new manager is given a time source that reads fakeNow.
 * Cases place the time, start playback and then tick by hand through Advance, checking the
 * resulting time, the state and the emitted signals. Times are in microseconds. The loop settings
 * are globals that the manager reads while it runs, so a case can change them after the manager
 * exists.
 */
#include "engine/PlaybackManager.h"

#include "app/Settings.h"

#include <QSignalSpy>
#include <QtTest>

// The clock as a pure unit: time comes from a fake monotonic source and
// ticks are driven by hand, so every case is exact and instant.
class TestPlaybackManager : public QObject
{
    Q_OBJECT

    int64_t fakeNow = 1000000;
    std::unique_ptr<PlaybackManager> pm;

    // Moves the fake clock first and then ticks once. In the opposite order the tick would see no
    // elapsed time and the step would only count on the next call.
    void Advance(int64_t us)
    {
        fakeNow += us;
        pm->UpdatePlaybackTime();
    }

private slots:
    // The settings outlive a case, so whatever one case changes must be put back here.
    // pausePlaybackOnSeek in particular has to be off, or the seek during playback in
    // seekNeverWaitsForDelay would stop the clock.
    void init()
    {
        settings::loopState = 1;
        settings::loopDelay = 0.5f;
        settings::loopDelayEnabled = false;
        settings::loopDelayHoldEmptyFrame = false;
        settings::pausePlaybackOnSeek = false;
        fakeNow = 1000000;
        pm = std::make_unique<PlaybackManager>();
        pm->SetTimeSource([this] { return fakeNow; });
        pm->SetEndTime(999999);
        pm->ResetPlaybackRange();
    }

    void cleanup() { pm.reset(); }

    // Each expected time is 500000 plus or minus elapsed times speed: 10000 at 4x backwards gives
    // 500000 - 40000 = 460000.
    void advanceBySpeed_data()
    {
        QTest::addColumn<float>("speed");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("2x") << 2.0f << true << qint64(10000) << qint64(500000 + 20000);
        QTest::newRow("0.1x") << 0.1f << true << qint64(1000) << qint64(500000 + 100);
        QTest::newRow("1x back") << 1.0f << false << qint64(40000) << qint64(500000 - 40000);
        QTest::newRow("4x back") << 4.0f << false << qint64(10000) << qint64(500000 - 40000);
    }

    void advanceBySpeed()
    {
        QFETCH(float, speed);
        QFETCH(bool, forward);
        QFETCH(qint64, elapsed);
        QFETCH(qint64, expected);
        pm->SetPlaybackTime(500000, true);
        pm->SetPlaybackSpeed(speed);
        pm->Play(forward, false);
        QVERIFY(pm->IsPlaying());
        Advance(elapsed);
        QCOMPARE(pm->GetPlaybackTime(), expected);
    }

    void speedIsClampedAndAlwaysSignalled()
    {
        QSignalSpy spy(pm.get(), &PlaybackManager::PlaybackSpeedChanged);
        pm->SetPlaybackSpeed(0.05f);
        QCOMPARE(pm->GetPlaybackSpeed(), 0.1f);
        pm->SetPlaybackSpeed(8.0f);
        QCOMPARE(pm->GetPlaybackSpeed(), 4.0f);
        // The speed is already 4.0 here, yet the call must still signal, which makes the third
        // count.
        pm->SetPlaybackSpeed(4.0f);
        QCOMPARE(spy.count(), 3);
    }

    // Running past a range end lands exactly on the other end and drops the overshoot: 190000 +
    // 20000 = 210000 becomes 100000, not 110000. The signal's second argument marks the jump as a
    // seek.
    void loopWrapsAsSeek()
    {
        pm->SetPlaybackRange(100000, 200000);
        pm->SetPlaybackTime(190000, true);
        pm->Play(true, false);
        QSignalSpy time(pm.get(), &PlaybackManager::PlaybackTimeChanged);
        Advance(20000);
        QCOMPARE(pm->GetPlaybackTime(), qint64(100000));
        QCOMPARE(time.last().at(1).toBool(), true);

        pm->Play(false, false);
        // Set after Play, so the starting point does not depend on where Play puts the time when
        // started backwards at the range start. From 110000, 20000 backwards reaches 90000, below
        // the range, and wraps to 200000.
        pm->SetPlaybackTime(110000, false);
        Advance(20000);
        QCOMPARE(pm->GetPlaybackTime(), qint64(200000));
    }

    // The time stops at the end for the tick that reverses; the overshoot of 10001 is not played
    // back. Only the next tick moves away from the end, 999999 - 10000 = 989999.
    void pingPongReversesAtEnd()
    {
        settings::loopState = 2;
        pm->SetPlaybackTime(990000, true);
        pm->Play(true, false);
        QSignalSpy state(pm.get(), &PlaybackManager::PlaybackStateChanged);
        Advance(20000);
        QCOMPARE(pm->GetPlaybackTime(), qint64(999999));
        QVERIFY(!pm->IsPlayingForward());
        QCOMPARE(state.count(), 1);
        QCOMPARE(state.at(0).at(0).toBool(), true);
        QCOMPARE(state.at(0).at(1).toBool(), false);
        Advance(10000);
        QCOMPARE(pm->GetPlaybackTime(), qint64(989999));
    }

    void playOnceStopsAtEnd()
    {
        settings::loopState = 0;
        pm->SetPlaybackTime(990000, true);
        pm->Play(true, false);
        Advance(50000);
        QCOMPARE(pm->GetPlaybackTime(), qint64(999999));
        QVERIFY(!pm->IsPlaying());
    }

    void invalidLoopStateReadsAsPlayOnce()
    {
        settings::loopState = 7;
        QCOMPARE(pm->GetLoopState(), LoopState::PlayOnce);
        QCOMPARE(settings::loopState, 0);
        // GetLoopState has just written 0 over the bad value, so it is set again to let playback
        // itself meet an invalid state.
        settings::loopState = 7;
        pm->SetPlaybackTime(990000, true);
        pm->Play(true, false);
        Advance(50000);
        QVERIFY(!pm->IsPlaying());
    }

    void loopStateCycle()
    {
        QSignalSpy spy(pm.get(), &PlaybackManager::LoopStateChanged);
        settings::loopState = 0;
        pm->CycleLoopState();
        pm->CycleLoopState();
        pm->CycleLoopState();
        // An invalid state counts as play once, so cycling from 9 gives Loop, the same as from 0.
        settings::loopState = 9;
        pm->CycleLoopState();
        QCOMPARE(spy.count(), 4);
        QCOMPARE(spy.at(0).at(0).value<LoopState>(), LoopState::Loop);
        QCOMPARE(spy.at(1).at(0).value<LoopState>(), LoopState::PingPong);
        QCOMPARE(spy.at(2).at(0).value<LoopState>(), LoopState::PlayOnce);
        QCOMPARE(spy.at(3).at(0).value<LoopState>(), LoopState::Loop);
        pm->SetLoopState(static_cast<LoopState>(5));
        QCOMPARE(settings::loopState, 0);
    }

    void loopDelayHoldsThenWraps()
    {
        settings::loopDelayEnabled = true;
        settings::loopDelayHoldEmptyFrame = true;
        pm->SetPlaybackRange(0, 200000);
        pm->SetPlaybackTime(190000, true);
        pm->Play(true, false);
        // The spies come after the seek and Play, so the signals of the set-up are not counted.
        QSignalSpy time(pm.get(), &PlaybackManager::PlaybackTimeChanged);
        QSignalSpy delay(pm.get(), &PlaybackManager::LoopDelayActiveStateChanged);
        Advance(20000); // crosses the end: the delay starts
        QCOMPARE(delay.count(), 1);
        QVERIFY(loopDelayActive);
        for (int i = 0; i < 48; ++i)
            Advance(10000); // 0.48 s: still inside the delay
        // While the delay runs, ticks send no time signal at all. The 48 ticks add up to 480000 of
        // the 500000 delay; the next 30000 makes 510000 and ends it.
        QCOMPARE(time.count(), 0);
        Advance(30000); // the delay has run out: the next tick wraps
        QCOMPARE(time.count(), 1);
        QCOMPARE(pm->GetPlaybackTime(), qint64(0));
        QVERIFY(!loopDelayActive);
    }

    // A seek past the range end during playback wraps to the range start at once, even with the
    // delay enabled; only running into the end starts a delay.
    void seekNeverWaitsForDelay()
    {
        settings::loopDelayEnabled = true;
        pm->SetPlaybackRange(0, 200000);
        pm->SetPlaybackTime(100000, true);
        pm->Play(true, false);
        pm->SetPlaybackTime(300000, true);
        QCOMPARE(pm->GetPlaybackTime(), qint64(0));
        QVERIFY(!loopDelayActive);
    }

    void playAtFarEndRestarts()
    {
        pm->SetPlaybackRange(100000, 200000);
        pm->SetPlaybackTime(250000, true); // stopped: bounds are 0..end
        pm->Play(true, false);
        QCOMPARE(pm->GetPlaybackTime(), qint64(100000));
        // Stopped first, so that 50000, which lies before the range start, can be set as it is.
        // Playing backwards from there then begins at the range end.
        pm->Pause();
        pm->SetPlaybackTime(50000, true);
        pm->Play(false, false);
        QCOMPARE(pm->GetPlaybackTime(), qint64(200000));
    }

    void playSameDirectionIsSilent()
    {
        pm->Play(true, false);
        QSignalSpy state(pm.get(), &PlaybackManager::PlaybackStateChanged);
        QSignalSpy time(pm.get(), &PlaybackManager::PlaybackTimeChanged);
        pm->Play(true, false);
        QCOMPARE(state.count(), 0);
        QCOMPARE(time.count(), 0);
        pm->Play(false, false);
        QCOMPARE(state.count(), 1);
        QVERIFY(!pm->IsPlayingForward());
    }

    // A held clock still ticks and signals, but the time stands. The 60000 that passed meanwhile
    // is not made up on release: the next 10000 gives 110000, not 170000.
    void heldClockDoesNotJump()
    {
        pm->SetPlaybackTime(100000, true);
        pm->Play(true, false);
        pm->SetClockHeld(true);
        QSignalSpy time(pm.get(), &PlaybackManager::PlaybackTimeChanged);
        Advance(30000);
        Advance(30000);
        QCOMPARE(time.count(), 2);
        QCOMPARE(pm->GetPlaybackTime(), qint64(100000));
        pm->SetClockHeld(false);
        Advance(10000);
        QCOMPARE(pm->GetPlaybackTime(), qint64(110000));
    }

    void endAndRangeRules()
    {
        pm->SetPlaybackTime(800000, true);
        QSignalSpy time(pm.get(), &PlaybackManager::PlaybackTimeChanged);
        // An end set below the current time pulls the time back to it, reported as a seek.
        pm->SetEndTime(500000);
        QCOMPARE(pm->GetPlaybackTime(), qint64(500000));
        QCOMPARE(time.last().at(1).toBool(), true);
        pm->SetEndTime(-20);
        QCOMPARE(pm->GetEndTime(), qint64(0));

        // The end is 0 after the negative value, so it is raised again to give the ranges below
        // some room. A negative start becomes 0, an end before the start is raised to the start,
        // and an end past the media end is cut to it.
        pm->SetEndTime(1000);
        QSignalSpy range(pm.get(), &PlaybackManager::PlaybackRangeChanged);
        pm->SetPlaybackRange(-5, 10);
        QCOMPARE(range.last().at(0).toLongLong(), 0);
        QCOMPARE(range.last().at(1).toLongLong(), 10);
        pm->SetPlaybackRange(50, 20);
        QCOMPARE(pm->GetRangeEndTime(), qint64(50));
        pm->SetPlaybackRange(10, 5000);
        QCOMPARE(pm->GetRangeEndTime(), qint64(1000));
    }

    // In stepped playback a wrap returns to the stepped start instead of the range start: 150000 +
    // 60000 = 210000 passes 200000 and lands on 120000, not 0. Pausing also leaves the stepped
    // mode.
    void steppedPlaybackUsesSteppedStart()
    {
        pm->SetPlaybackRange(0, 200000);
        pm->SetSteppedStartTime(120000);
        pm->SetPlaybackTime(150000, true);
        pm->Play(true, true);
        QVERIFY(pm->IsSteppedPlayback());
        Advance(60000);
        QCOMPARE(pm->GetPlaybackTime(), qint64(120000));
        pm->Pause();
        QVERIFY(!pm->IsSteppedPlayback());
    }

    void pauseOnSeekStops()
    {
        settings::pausePlaybackOnSeek = true;
        pm->Play(true, false);
        pm->SetPlaybackTime(300000, true);
        QVERIFY(!pm->IsPlaying());
    }
};

// Runs on a core application only, so these cases need no display.
QTEST_GUILESS_MAIN(TestPlaybackManager)
#include "tst_playbackmanager.moc"
