// lmv-test-needs: audio media
// The real sink (the harness's PulseAudio null sink) driven through the
// changes that playback makes of it, many rounds: starts, running dry (the
// sink drains and reports Idle from the sound server's thread), resets and
// writes just after, releases for a device change, speed and direction
// changes, seeks, pause and play, switching timelines, and ending the engine
// or the output while it plays. A call into the sink's stream after it was
// closed aborts the process inside libpulse; the watchdog ends a hang. After
// the output's churn the sound still comes out (recorded from the sink's
// monitor).
#include "engine/AudioOutput.h"

#include "AudioTestSignal.h"
#include "BlockWatchdog.h"
#include "EngineFixture.h"
#include "MonitorRecording.h"

#include "app/Settings.h"
#include "timeline/Timeline.h"

#include <QElapsedTimer>
#include <QtTest>

#include <cmath>
#include <memory>
#include <random>

namespace {

using namespace audiotest;

constexpr int kOutputRounds = 400;
constexpr int kEngineRounds = 150;

// Runs the event loop for `ms` milliseconds, so that the sink's queued
// reports reach the output.
void Spin(int ms)
{
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    } while (timer.elapsed() < ms);
}

// Everything the feeder asks of an output, each step.
void AskEverything(AudioOutput& output)
{
    (void)output.IsPlaying();
    (void)output.IsIdle();
    (void)output.IsSuspended();
    (void)output.IsStopped();
    (void)output.GetBytesFree();
    (void)output.GetBytesUsed();
    (void)output.GetBufferedTime();
    (void)output.GetProcessedUs();
    (void)output.GetStateName();
    output.OnNotify();
    output.ApplyVolume();
}

// Writes `ms` milliseconds of a tone (what the sink takes of it).
void WriteTone(AudioOutput& output, int ms, int64_t& position)
{
    const int64_t frames = int64_t(rate) * ms / 1000;
    const QByteArray tone = SineBytes(440.0, 0.2, position, frames);
    position += output.Write(tone) / frameBytes;
}

// RMS of the left channel of a recording.
double Level(const QByteArray& recorded)
{
    const std::vector<float> left = Channel(recorded);
    return left.empty() ? 0.0 : std::sqrt(Energy(left) / double(left.size()));
}

// Runs the event loop until the monitor has delivered `ms` milliseconds
// from byte `from` on (a busy machine delivers late), or 30 s went by.
bool WaitForRecording(const MonitorRecorder& recorder, qsizetype from, int ms)
{
    const qsizetype wanted = from + qsizetype(rate) * ms / 1000 * frameBytes;
    QElapsedTimer timer;
    timer.start();
    while (recorder.data.size() < wanted) {
        if (timer.elapsed() > 30000)
            return false;
        Spin(10);
    }
    return true;
}

} // namespace

class TestAudioOutputChurn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        recorder = std::make_unique<MonitorRecorder>();
        QVERIFY(recorder->process.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(recorder->data.size() > 0, 10000);
    }

    void cleanupTestCase() { recorder.reset(); }

    void init()
    {
        settings::volume = 100;
        settings::muted = false;
        settings::audioOutputBufferSize = 10000;
        settings::pausePlaybackOnSeek = false;
        settings::audioOnBackwardsPlayback = true;
    }

    // The output alone, as the feeder drives it, with the timing of its
    // calls shaken: short bursts that run the sink dry at varying moments,
    // then a reset, a release (the device-change path), more writes or the
    // end of the output, each just before, at or after the sink's drain.
    void outputSurvivesChurn()
    {
        testsupport::BlockWatchdog watchdog("audio output churn", 240);
        std::mt19937 random(69);
        auto output = std::make_unique<AudioOutput>();
        int64_t position = 0;
        int starts = 0;
        for (int round = 0; round < kOutputRounds; ++round) {
            if (output->IsStopped()) {
                QVERIFY2(output->Start(), qPrintable(QStringLiteral("round %1").arg(round)));
                ++starts;
            }
            WriteTone(*output, int(random() % 30), position);
            // Around the time the burst takes to play out.
            Spin(int(random() % 35));
            AskEverything(*output);
            switch (random() % 6) {
            case 0:
            case 1:
                output->Reset();
                break;
            case 2:
                output->OnAudioOutputDevicesChanged();
                QVERIFY(output->HaveDevicesChanged());
                output->Release();
                break;
            case 3:
                // Ended while it plays; a new one takes over.
                output = std::make_unique<AudioOutput>();
                break;
            default:
                break; // written to again right away
            }
            // The writes and questions right after, before and after the
            // reports of the change arrive.
            WriteTone(*output, 10, position);
            AskEverything(*output);
            Spin(int(random() % 5));
            AskEverything(*output);
            WriteTone(*output, 10, position);
        }
        QVERIFY(starts > kOutputRounds / 4);

        // The sound still comes out.
        output = std::make_unique<AudioOutput>();
        QVERIFY(output->Start());
        const qsizetype from = recorder->data.size() - recorder->data.size() % frameBytes;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 800) {
            if (output->IsStopped())
                QVERIFY(output->Start());
            WriteTone(*output, 20, position);
            Spin(5);
        }
        QVERIFY(WaitForRecording(*recorder, from, 1000));
        const double level = Level(recorder->data.mid(from, qsizetype(rate) * frameBytes));
        QVERIFY2(level > 0.02, qPrintable(QString::number(level)));
    }

    // The whole engine playing a movie with sound and a tone: speeds from
    // -4x to 4x, pause and play, seeks, a switch to the other timeline and
    // back, a device reset, and the engine ended while it plays. Then forward
    // play at 1.25x goes on.
    void engineSurvivesShuttle()
    {
        testsupport::BlockWatchdog watchdog("engine shuttle with sound", 300);
        std::mt19937 random(1969);
        const float speeds[] = {-4.0f, -2.0f, -1.0f, 0.5f, 1.0f, 1.25f, 1.5f, 2.0f, 4.0f};
        for (int life = 0; life < 3; ++life) {
            fixture::Engine engine;
            Timeline* movie = engine.OpenSource(QStringLiteral("av_h264_aac.mp4"));
            Timeline* tone = engine.OpenSource(QStringLiteral("tone_48k_stereo.wav"));
            QVERIFY(movie && tone);
            Timeline* shown = movie;
            engine.av->DecodeTimeline(shown, 0);
            QTRY_VERIFY_WITH_TIMEOUT(shown->IsAudioCachedAtPlaybackTime(), 10000);
            engine.av->Play(true);
            for (int round = 0; round < kEngineRounds / 3; ++round) {
                switch (random() % 7) {
                case 0:
                case 1: {
                    const float speed = speeds[random() % std::size(speeds)];
                    engine.av->SetPlaybackSpeed(std::fabs(speed));
                    engine.av->Play(speed > 0.0f);
                    break;
                }
                case 2:
                    engine.av->Pause();
                    break;
                case 3:
                    engine.av->SetPlaybackTime(int64_t(random() % 2500000));
                    break;
                case 4:
                    shown = shown == movie ? tone : movie;
                    engine.av->DecodeTimeline(shown, 0);
                    engine.av->Play(true);
                    break;
                case 5:
                    engine.av->ResetAudioOutputDevice();
                    break;
                default:
                    engine.av->Play(random() % 2 == 0);
                    break;
                }
                Spin(20 + int(random() % 120));
            }
            if (life < 2)
                continue; // ended while it plays
            // Forward at 1.25x after the shuttle: the engine plays on.
            engine.av->DecodeTimeline(tone, 0);
            engine.av->SetPlaybackTime(0);
            QTRY_VERIFY_WITH_TIMEOUT(tone->IsAudioCachedAtPlaybackTime(), 10000);
            engine.av->SetPlaybackSpeed(1.25f);
            engine.av->Play(true);
            QTRY_VERIFY_WITH_TIMEOUT(engine.av->GetPlaybackTime() > 500000, 20000);
            engine.av->Pause();
        }
    }

private:
    std::unique_ptr<MonitorRecorder> recorder;
};

QTEST_MAIN(TestAudioOutputChurn)
#include "tst_audiooutputchurn.moc"
