// The audio feeder against a simulated device: what is heard at each moment
// against the playback clock, the byte accounting at every speed and in both
// directions, seeks, scrubs, pauses and a device that cannot start.
#include "engine/AudioOutputManager.h"

#include "FakeAudioDevice.h"
#include "TestSupport.h"
#include "../timeline/TimelineFixture.h"

#include "app/Settings.h"
#include "engine/AudioOutput.h"
#include "media/AudioFrame.h"
#include "timeline/Timeline.h"

#include <QElapsedTimer>
#include <QtTest>

#include <utility>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int64_t stepUs = 10000;       // one feeding step
constexpr int64_t blockFrames = 4800;   // 100 ms blocks in the cache
constexpr int blockCount = 500;         // 50 s of audio
constexpr double rampScale = 16777216.0; // 2^24: sample frame n holds n / 2^24 exactly

// Fills the cache with blockCount blocks of 100 ms whose sample frame n
// (counted from time 0) carries the pair sample(n).
template <typename Sample>
void FillBlocks(Timeline* timeline, Sample sample)
{
    for (int b = 0; b < blockCount; ++b) {
        const int64_t start = int64_t(b) * 100000;
        auto block = std::make_shared<AudioFrame>(uint64_t(blockFrames * 8), start, start + 99999,
                                                  int(blockFrames), false);
        float* out = reinterpret_cast<float*>(block->data.data());
        for (int64_t j = 0; j < blockFrames; ++j) {
            const auto [left, right] = sample(b * blockFrames + j);
            out[2 * j] = left;
            out[2 * j + 1] = right;
        }
        timeline->AddAudioFrame(block);
    }
}

// The cache holds a ramp: sample frame n carries (n, -n) / 2^24, so every
// sample read back says where in the timeline it came from.
void FillRamp(Timeline* timeline)
{
    FillBlocks(timeline, [](int64_t n) {
        const float v = float(double(n) / rampScale);
        return std::pair{v, -v};
    });
}

// The cache holds 20 ms bursts of a 1 kHz tone every 250 ms (starting at
// 0), silence between them: their onsets can be found after stretching.
constexpr int64_t burstPeriodUs = 250000;
void FillBursts(Timeline* timeline)
{
    FillBlocks(timeline, [](int64_t n) {
        const bool on = n % (burstPeriodUs * 48 / 1000) < 960;
        const float v = on ? float(0.5 * std::sin(2.0 * M_PI * 1000.0 * double(n) / 48000.0)) : 0.0f;
        return std::pair{v, v};
    });
}

double FrameAt(int64_t timeUs)
{
    return double(timeUs) * 48000.0 / 1e6;
}

// A timeline with cached ramp audio, the feeder on a fake device and a clock
// the test moves: each Step is one feeding step followed by 10 ms in which
// the device plays and the clock moves on by speed × 10 ms.
struct Rig
{
    explicit Rig(void (*fill)(Timeline*) = FillRamp)
    {
        timeline = pool.MakeSourceTimeline(25.0, 1250);
        fill(timeline.get());
        auto fake = std::make_unique<FakeAudioDevice>();
        device = fake.get();
        manager = std::make_unique<AudioOutputManager>(timeline.get(), std::move(fake));
        manager->SetTimeSource([this] { return wallUs + (timeCalls++ > 0 ? readDelayUs : 0); });
        manager->SetAudioPlaybackTimeline(timeline.get());
        manager->SetAudioPlaybackReady(true);
    }

    void Play(float s, bool f, int64_t from)
    {
        speed = s;
        forward = f;
        clock = double(from);
        timeline->SetPlaybackTime(from);
        manager->UpdateAudioOutputState(true, forward, -1, speed);
    }

    void Seek(int64_t to)
    {
        clock = double(to);
        timeline->SetPlaybackTime(to);
        manager->DiscardPendingAudio();
    }

    // One step; returns the sample frame heard at its start (-1 for zeros).
    double Step()
    {
        const auto now = int64_t(std::llround(clock));
        timeline->SetPlaybackTime(now);
        stepStarts.push_back({device->playedFrames, clock});
        heardAt = now;
        manager->WriteToAudioOutput();
        maxPending = std::max<qsizetype>(maxPending, manager->GetPendingByteCount());
        const float first = device->Play(stepUs);
        wallUs += stepUs;
        clock += (forward ? 1.0 : -1.0) * double(speed) * double(stepUs);
        return first == 0.0f ? -1.0 : double(first) * rampScale;
    }

    // How far ahead of the clock (in the play direction, µs) the feeder's
    // read position in the cache is. Reads one sample frame.
    double ReadLead()
    {
        QByteArray sample;
        timeline->ReadAudio(sample, 8, forward);
        if (sample.size() != 8)
            return 1e12;
        float v = 0.0f;
        std::memcpy(&v, sample.constData(), sizeof v);
        const double readUs = double(v) * rampScale * 1e6 / 48000.0;
        return forward ? readUs - clock : clock - readUs;
    }

    fixture::SourcePool pool;
    std::unique_ptr<Timeline> timeline;
    FakeAudioDevice* device = nullptr;
    std::unique_ptr<AudioOutputManager> manager;
    double clock = 0.0;
    int64_t wallUs = 0;      // the simulated wall clock
    int64_t readDelayUs = 0; // time a read takes after the first look at the clock
    int timeCalls = 0;
    int64_t heardAt = 0;
    float speed = 1.0f;
    bool forward = true;
    qsizetype maxPending = 0;
    // Frames played and the clock at the start of every step.
    std::vector<std::pair<int64_t, double>> stepStarts;

    // The clock (µs) at the moment played frame `frame` sounded.
    double ClockAtPlayed(int64_t frame) const
    {
        auto it = std::upper_bound(stepStarts.begin(), stepStarts.end(), frame,
                                   [](int64_t f, const auto& s) { return f < s.first; });
        if (it == stepStarts.begin())
            return -1.0;
        --it;
        return it->second + (forward ? 1.0 : -1.0) * double(speed) * double(frame - it->first) * 1e6 / 48000.0;
    }
};

} // namespace

class TestAudioOutputManager : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        settings::volume = 100;
        settings::muted = false;
        settings::audioOnBackwardsPlayback = true;
        settings::audioOutputBufferSize = 10000;
    }

    // At normal speed what the device plays at each step is exactly the
    // audio of the clock's time, forwards and backwards, through a long run,
    // a seek and a repeated state update (a volume change).
    void normalSpeedFollowsClock_data()
    {
        QTest::addColumn<bool>("forward");
        QTest::newRow("forwards") << true;
        QTest::newRow("backwards") << false;
    }
    void normalSpeedFollowsClock()
    {
        QFETCH(bool, forward);
        Rig rig;
        rig.Play(1.0f, forward, forward ? 1000000 : 45000000);
        auto checkRun = [&](int steps, int settle) {
            for (int i = 0; i < steps; ++i) {
                const double heard = rig.Step();
                if (i < settle)
                    continue;
                QVERIFY2(std::fabs(heard - FrameAt(rig.heardAt)) <= 1.0,
                         qPrintable(QStringLiteral("step %1: heard frame %2 at clock frame %3")
                                        .arg(i).arg(heard).arg(FrameAt(rig.heardAt))));
            }
        };
        checkRun(1000, 0);
        rig.manager->UpdateAudioOutputState(true, forward, -1, 1.0f); // volume changed
        checkRun(100, 0);
        // After a seek the audio still queued in the device (about 26 ms)
        // plays out, then the new place sounds in step with the clock.
        rig.Seek(forward ? 30000000 : 20000000);
        checkRun(1000, 3);
        QCOMPARE(rig.manager->GetDriftResyncCount(), 0);
        QCOMPARE(rig.device->underruns, 0);
        QVERIFY(rig.maxPending <= rig.device->bufferSize);
    }

    // At every speed the feeder reads about speed × what the device takes:
    // the read position keeps the same small lead on the clock over a long
    // run and after seeks, nothing piles up in the pending buffer, and the
    // device never runs dry.
    void stretchedReadsKeepWithClock_data()
    {
        QTest::addColumn<float>("speed");
        QTest::addColumn<bool>("forward");
        QTest::newRow("0.1x") << 0.1f << true;
        QTest::newRow("0.5x") << 0.5f << true;
        QTest::newRow("1.5x") << 1.5f << true;
        QTest::newRow("2x") << 2.0f << true;
        QTest::newRow("3.3x") << 3.3f << true;
        QTest::newRow("4x") << 4.0f << true;
        QTest::newRow("0.5x backwards") << 0.5f << false;
        QTest::newRow("2.5x backwards") << 2.5f << false;
    }
    void stretchedReadsKeepWithClock()
    {
        QFETCH(float, speed);
        QFETCH(bool, forward);
        Rig rig;
        rig.Play(speed, forward, forward ? 1000000 : 48000000);
        auto run = [&](int steps) {
            for (int i = 0; i < steps; ++i)
                rig.Step();
        };
        // The stretcher's look-ahead: input it holds beyond what it gave out
        // (well under half a second of input at 4x).
        const double lookAheadUs = 400000.0;
        run(200);
        const double lead = rig.ReadLead();
        QVERIFY2(lead >= 0.0 && lead < lookAheadUs, qPrintable(QString::number(lead)));
        run(800);
        const double laterLead = rig.ReadLead();
        // Within one step's worth of input: no growth over 8 seconds.
        QVERIFY2(std::fabs(laterLead - lead) <= double(speed) * stepUs + 1000.0,
                 qPrintable(QStringLiteral("lead %1 then %2").arg(lead).arg(laterLead)));

        rig.Seek(forward ? 2000000 : 40000000);
        run(200);
        const double seekLead = rig.ReadLead();
        QVERIFY2(std::fabs(seekLead - lead) <= double(speed) * stepUs + 1000.0,
                 qPrintable(QStringLiteral("lead %1, after the seek %2").arg(lead).arg(seekLead)));

        QCOMPARE(rig.manager->GetDriftResyncCount(), 0);
        QCOMPARE(rig.device->underruns, 0);
        QVERIFY2(rig.maxPending <= rig.device->bufferSize, qPrintable(QString::number(rig.maxPending)));
    }

    // The time a first read takes (priming the stretcher on a busy machine)
    // and the time a new device waits before it plays both delay the first
    // sound while the clock runs on: both are made up, so what is heard
    // follows the clock again once the first queue has played.
    void startDelaysAreMadeUp_data()
    {
        QTest::addColumn<int64_t>("readDelay");
        QTest::addColumn<int64_t>("startLatency");
        QTest::addColumn<int>("settle"); // steps until the heard audio must follow
        // Heard right from the start.
        QTest::newRow("slow first read") << int64_t(40000) << int64_t(0) << 0;
        // Corrected as soon as the device plays: the wait, then the audio
        // queued before it.
        QTest::newRow("device starts late") << int64_t(0) << int64_t(30000) << 7;
    }
    void startDelaysAreMadeUp()
    {
        QFETCH(int64_t, readDelay);
        QFETCH(int64_t, startLatency);
        QFETCH(int, settle);
        Rig rig;
        rig.readDelayUs = readDelay;
        rig.device->startLatencyUs = startLatency;
        rig.Play(1.0f, true, 1000000);
        rig.manager->WriteToAudioOutput(); // starts the device and reads
        rig.readDelayUs = 0;
        rig.wallUs += readDelay;
        rig.clock += double(readDelay);
        for (int i = 0; i < settle; ++i)
            rig.Step();
        for (int i = 0; i < 100; ++i) {
            const double heard = rig.Step();
            QVERIFY2(std::fabs(heard - FrameAt(rig.heardAt)) <= 1.0,
                     qPrintable(QStringLiteral("step %1: heard frame %2 at clock frame %3")
                                    .arg(i).arg(heard).arg(FrameAt(rig.heardAt))));
        }
    }

    // Sound in step with the clock at every speed: each burst starts
    // sounding when the clock reaches the burst's time, within a few
    // milliseconds (the stretcher's start pad, start delay and look-ahead
    // all accounted for).
    void stretchedSoundFollowsClock_data()
    {
        QTest::addColumn<float>("speed");
        QTest::newRow("0.5x") << 0.5f;
        QTest::newRow("1x") << 1.0f;
        QTest::newRow("1.5x") << 1.5f;
        QTest::newRow("2x") << 2.0f;
        QTest::newRow("4x") << 4.0f;
    }
    void stretchedSoundFollowsClock()
    {
        QFETCH(float, speed);
        Rig rig(FillBursts);
        rig.device->keepPlayed = true;
        rig.Play(speed, true, 1000000);
        const int steps = std::max(200, int(300 / speed));
        for (int i = 0; i < steps / 2; ++i)
            rig.Step();
        // The device stalls for 50 ms (a busy machine): the drift check moves
        // the read position, and the sound follows the clock again once what
        // was on its way has played.
        rig.device->startLatencyLeft = 50000;
        const int64_t stallFrame = rig.device->playedFrames;
        for (int i = steps / 2; i < steps; ++i)
            rig.Step();
        QCOMPARE(rig.manager->GetDriftResyncCount(), 1);
        const float* s = reinterpret_cast<const float*>(rig.device->played.constData());
        const int64_t frames = rig.device->played.size() / 8;
        const auto quiet = int64_t(0.1 * 48000 / speed);
        int64_t lastLoud = -quiet - 1;
        QString errors; // wall ms of each onset against the clock
        double worst = 0.0;
        int onsets = 0;
        for (int64_t j = 0; j < frames; ++j) {
            if (std::fabs(s[2 * j]) <= 0.1f)
                continue;
            if (j - lastLoud > quiet && (j < stallFrame || j > stallFrame + 48000 * 3 / 10)) {
                const double at = rig.ClockAtPlayed(j);
                const double burst = std::round(at / burstPeriodUs) * burstPeriodUs;
                const double errorMs = (at - burst) / 1000.0 / speed; // wall ms
                errors += QString::number(errorMs, 'f', 1) + " ";
                worst = std::max(worst, std::fabs(errorMs));
                ++onsets;
            }
            lastLoud = j;
        }
        QVERIFY2(onsets >= 8, qPrintable(QString::number(onsets)));
        // The library smears an onset by a few milliseconds (most at slow
        // speeds); anything more is a position error.
        QVERIFY2(worst <= 10.0, qPrintable(errors));
    }

    // A change of speed while playing re-synchronises at once: the read
    // position is taken from the clock, not from where the old speed left it.
    void speedChangeResyncs()
    {
        Rig rig;
        rig.Play(1.0f, true, 1000000);
        for (int i = 0; i < 100; ++i)
            rig.Step();
        rig.Play(2.0f, true, int64_t(rig.clock));
        for (int i = 0; i < 300; ++i)
            rig.Step();
        const double lead = rig.ReadLead();
        QVERIFY2(lead >= 0.0 && lead < 400000.0, qPrintable(QString::number(lead)));
        rig.Play(1.0f, true, int64_t(rig.clock));
        for (int i = 0; i < 4; ++i)
            rig.Step();
        for (int i = 0; i < 100; ++i)
            QVERIFY(std::fabs(rig.Step() - FrameAt(rig.heardAt)) <= 1.0);
    }

    // After a shuttle (speeds both ways, seeks, pauses), forward play at
    // 1.25x sounds again within a few steps and stays with the clock.
    void soundAfterShuttle()
    {
        Rig rig;
        const float speeds[] = {-4.0f, 4.0f, -2.0f, 1.5f, -1.0f, 2.0f, 0.5f, -4.0f, 1.25f, 4.0f};
        int64_t at = 20000000;
        for (int round = 0; round < 30; ++round) {
            const float speed = speeds[round % std::size(speeds)];
            if (round % 4 == 3) {
                rig.manager->UpdateAudioOutputState(false, rig.forward, -1, rig.speed);
                for (int i = 0; i < 5; ++i)
                    rig.Step();
            }
            if (round % 3 == 2)
                rig.Seek(at = 5000000 + (round * 1300000) % 30000000);
            rig.Play(std::fabs(speed), speed > 0.0f, int64_t(rig.clock));
            for (int i = 0; i < 7 + round % 11; ++i)
                rig.Step();
        }
        rig.Play(1.25f, true, 10000000);
        int heard = 0;
        for (int i = 0; i < 60; ++i) {
            const double frame = rig.Step();
            if (i >= 20 && frame >= 0.0)
                ++heard;
        }
        QCOMPARE(heard, 40);
        const double lead = rig.ReadLead();
        QVERIFY2(lead >= 0.0 && lead < 400000.0, qPrintable(QString::number(lead)));
    }

    // Backwards without sound reads nothing and keeps the device fed with
    // zeros; switching sound on mid-run starts at the clock.
    void silentBackwards()
    {
        settings::audioOnBackwardsPlayback = false;
        Rig rig;
        rig.Play(1.0f, false, 30000000);
        for (int i = 0; i < 50; ++i)
            QCOMPARE(rig.Step(), -1.0);
        QCOMPARE(rig.device->underruns, 0);
        settings::audioOnBackwardsPlayback = true;
        for (int i = 0; i < 4; ++i)
            rig.Step();
        for (int i = 0; i < 50; ++i)
            QVERIFY(std::fabs(rig.Step() - FrameAt(rig.heardAt)) <= 1.0);
    }

    // A scrub while stopped sounds one frame's duration from the playback
    // time once, then zeros; a pause drops what is pending and feeds zeros.
    void scrubThenPause()
    {
        Rig rig;
        rig.device->bufferSize = 40000; // room for the whole snippet
        rig.Play(1.0f, true, 1000000);
        for (int i = 0; i < 20; ++i)
            rig.Step();
        rig.manager->UpdateAudioOutputState(false, true, -1, 1.0f);
        QCOMPARE(rig.manager->GetPendingByteCount(), 0);
        for (int i = 0; i < 15; ++i) // the queued audio plays out
            rig.device->Play(stepUs), rig.manager->WriteToAudioOutput();
        QVERIFY(rig.device->queue.count('\0') == rig.device->queue.size());

        rig.Seek(5000000);
        rig.manager->UpdateAudioOutputState(true, true, 40000, 1.0f);
        rig.device->Play(200000); // the queued zeros play out
        rig.manager->WriteToAudioOutput();
        rig.manager->WriteToAudioOutput();
        // 40 ms of the ramp from 5 s, then zeros.
        const QByteArray queued = rig.device->queue;
        QCOMPARE(queued.size(), rig.device->bufferSize);
        const float* samples = reinterpret_cast<const float*>(queued.constData());
        QCOMPARE(double(samples[0]) * rampScale, FrameAt(5000000));
        QCOMPARE(double(samples[2 * 1919]) * rampScale, FrameAt(5000000) + 1919);
        QCOMPARE(samples[2 * 1920], 0.0f);
        QCOMPARE(samples[queued.size() / 4 - 2], 0.0f);
    }

    // A device that cannot start: nothing is written and the steps go on
    // without blocking; it is tried again only when its retry is due (about
    // once a second) and, once it works, plays in step with the clock
    // without anyone releasing it. A change of the outputs releases it.
    void deviceThatCannotStart_data()
    {
        QTest::addColumn<bool>("byRetry");
        QTest::newRow("retried by itself") << true;
        QTest::newRow("released by a change of outputs") << false;
    }

    void deviceThatCannotStart()
    {
        QFETCH(bool, byRetry);
        Rig rig;
        rig.device->failStart = true;
        rig.Play(1.0f, true, 1000000);
        for (int i = 0; i < 100; ++i)
            QCOMPARE(rig.Step(), -1.0);
        QCOMPARE(rig.device->startCount, 1);
        QCOMPARE(rig.device->written, 0);
        QVERIFY(rig.device->pollCount >= 100);

        // Due while the device still fails: one more try per due step.
        rig.device->retryDue = true;
        rig.Step();
        rig.Step();
        QCOMPARE(rig.device->startCount, 3);
        QCOMPARE(rig.device->written, 0);
        rig.device->retryDue = false;

        testsupport::LogCapture log;
        rig.device->failStart = false;
        if (byRetry)
            rig.device->retryDue = true;
        else
            rig.device->devicesChanged = true;
        rig.Step();
        QCOMPARE(rig.device->startCount, 4);
        QCOMPARE(rig.device->releaseCount, byRetry ? 0 : 1);
        if (!byRetry)
            QTRY_VERIFY(log.infos.contains(QStringLiteral("Audio output devices changed")));
        for (int i = 0; i < 50; ++i)
            QVERIFY(std::fabs(rig.Step() - FrameAt(rig.heardAt)) <= 1.0);
        QCOMPARE(rig.device->startCount, 4);
    }

    // Without any sound server the real output logs once that there is no
    // device, and the feeder keeps stepping without blocking.
    void noSoundServer()
    {
        if (qEnvironmentVariable("PULSE_SERVER").contains(QStringLiteral("no-pulse-server")) == false)
            QSKIP("runs only without a sound server (the test harness's default)");
        testsupport::LogCapture log;
        fixture::SourcePool pool;
        auto timeline = pool.MakeSourceTimeline(25.0, 250);
        FillRamp(timeline.get());
        AudioOutputManager manager(timeline.get());
        manager.SetAudioPlaybackTimeline(timeline.get());
        manager.SetAudioPlaybackReady(true);
        manager.UpdateAudioOutputState(true, true, -1, 1.0f);
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 30; ++i)
            manager.WriteToAudioOutput();
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        QTest::qWait(100); // the timer runs too
        QCOMPARE(log.warnings.count(QStringLiteral("Audio output device not found")), 1);
        QVERIFY(manager.GetDevice()->HasFailed());
    }

    // The status block, line by line.
    void statusBlock()
    {
        Rig rig;
        rig.Play(1.5f, true, 1000000);
        rig.Step();
        testsupport::LogCapture log;
        rig.manager->LogAudioOutputInfo();
        QTRY_COMPARE(log.outputs.size(), 1);
        const QStringList lines = log.outputs.first().split('\n');
        QCOMPARE(lines.value(0), QStringLiteral("AudioOutputManager"));
        QCOMPARE(lines.value(2), QStringLiteral("Audio Device: Fake"));
        QCOMPARE(lines.value(4), QStringLiteral("Audio Output Playback Ready: 1"));
        QCOMPARE(lines.value(8), QStringLiteral("Device Buffer Size: 10000 (10000)"));
        QCOMPARE(lines.value(12), QStringLiteral("Play Forward: 1"));
        QCOMPARE(lines.value(13), QStringLiteral("Playback Multiplier: 1.5"));
        QCOMPARE(lines.value(14), QStringLiteral("Timer Started: 1"));
    }
};

QTEST_GUILESS_MAIN(TestAudioOutputManager)
#include "tst_audiooutputmanager.moc"
