// lmv-test-needs: audio
// The audio output on a real device: the harness's PulseAudio null sink,
// whose monitor is recorded to hear what actually came out.
#include "engine/AudioOutput.h"
#include "engine/AudioStretcher.h"

#include "AudioTestSignal.h"
#include "MonitorRecording.h"
#include "TestSupport.h"
#include "WaitWhileProgressing.h"

#include "app/Settings.h"

#include <QAudio>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

namespace {

using namespace audiotest;

constexpr double toneAmplitude = 0.2;
// The tone tests queue a quarter second, so a feeder delayed by a busy
// machine does not run the sink dry (the underrun tests use the default).
constexpr int kToneBufferBytes = 100000;

// Keeps the output fed with a continuous 440 Hz tone every 10 ms, the way
// the feeder does, while it lives; stretched when given a stretcher.
struct ToneFeeder
{
    explicit ToneFeeder(AudioOutput* output, AudioStretcher* stretcher = nullptr)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, output, stretcher] {
            // A sink that ran dry on a busy machine may have drained and
            // stopped (PulseAudio does): start it again, as the player's
            // feeder does, keeping count of what it had played.
            if (output->IsStopped() && written < limit) {
                processedBefore += processedLast;
                processedLast = 0;
                if (!output->Start())
                    return;
                ++restarts;
            }
            processedLast = output->GetProcessedUs();
            const int64_t free = output->GetBytesFree() / frameBytes;
            if (free <= 0 || written >= limit)
                return;
            const int64_t missing = free - pending.size() / frameBytes;
            if (!stretcher) {
                pending += SineBytes(440.0, toneAmplitude, read, missing);
                read += missing;
            } else if (missing > 0) {
                stretcher->Fill(missing, [this](int64_t frames) {
                    const QByteArray bytes = SineBytes(440.0, toneAmplitude, read, frames);
                    read += frames;
                    return bytes;
                });
                stretcher->TakeOutput(&pending, missing);
            }
            const int64_t accepted = output->Write(pending);
            QVERIFY(accepted % frameBytes == 0);
            pending.remove(0, static_cast<qsizetype>(accepted));
            written += accepted / frameBytes;
        });
    }

    QTimer timer;                   // started by the caller
    QByteArray pending;
    int64_t read = 0;               // tone frames read
    int64_t written = 0;            // frames the device took
    int64_t limit = INT64_MAX;      // frames to write in all
    int restarts = 0;               // starts after the sink stopped on its own
    int64_t processedBefore = 0;    // microseconds played by earlier starts
    int64_t processedLast = 0;      // the current start's, at the last tick

    int64_t ProcessedUs(const AudioOutput& output) const
    {
        return processedBefore + (output.IsStopped() ? processedLast : output.GetProcessedUs());
    }
};

// Plays the feeder's tone for `frames` frames; returns what the recorder got
// meanwhile, or empty with *failure saying what never came. A machine busy
// with other tests is waited for as long as the device takes samples and
// the monitor delivers them.
QByteArray PlayAndRecord(MonitorRecorder& recorder, AudioOutput& output, ToneFeeder& feeder,
                         int64_t frames, QString* failure)
{
    const qsizetype start = recorder.data.size() - recorder.data.size() % frameBytes;
    feeder.limit = frames;
    feeder.timer.start(10);
    if (!testsupport::WaitWhileProgressing(
            [&] { return feeder.written >= frames && (output.GetBytesUsed() == 0 || output.IsStopped()); },
            [&] { return std::pair(feeder.written, output.GetBytesUsed()); }, 10000, 120000)) {
        *failure = QStringLiteral("the device took %1 of %2 frames, %3 bytes still queued, state %4")
                       .arg(feeder.written)
                       .arg(frames)
                       .arg(output.GetBytesUsed())
                       .arg(output.GetStateName());
        return {};
    }
    // A little more of the monitor, so the tail is in the recording.
    const qsizetype recorded = recorder.data.size();
    if (!testsupport::WaitWhileProgressing(
            [&] { return recorder.data.size() >= recorded + 2 * rate / 10 * frameBytes; },
            [&] { return recorder.data.size(); }, 10000, 60000)) {
        *failure = QStringLiteral("the monitor delivered %1 bytes after the tone, no more")
                       .arg(recorder.data.size() - recorded);
        return {};
    }
    return recorder.data.mid(start);
}

} // namespace

class TestAudioOutput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // One recording for all: the monitor may take a while to deliver
        // its first data.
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
    }

    void defaultDeviceIsUsed()
    {
        AudioOutput output;
        QVERIFY(output.Start());
        QVERIFY(!output.HasFailed());
        QVERIFY(!output.IsStopped());
        QCOMPARE(output.GetDeviceDescription(), QStringLiteral("Null Output"));
        QVERIFY(output.GetBufferSize() > 0);
        QCOMPARE(output.GetSilenceBuffer().size(), output.GetBufferSize());
        output.Release();
        QVERIFY(output.IsStopped());
        QCOMPARE(output.GetStateName(), QStringLiteral("Stopped"));
    }

    void playsTone_data()
    {
        QTest::addColumn<int>("volume");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<double>("gain"); // expected amplitude factor of what comes out
        QTest::newRow("100%") << 100 << false << 1.0;
        QTest::newRow("50%") << 50 << false
                             << double(QAudio::convertVolume(0.5f, QAudio::LogarithmicVolumeScale,
                                                             QAudio::LinearVolumeScale));
        QTest::newRow("150% is louder") << 150 << false << 2.25;
        QTest::newRow("muted") << 100 << true << 0.0;
        QTest::newRow("muted at 150%") << 150 << true << 0.0;
    }

    // What comes out of the device: a 440 Hz tone at the set volume, or
    // silence when muted, while the device plays on.
    void playsTone()
    {
        QFETCH(int, volume);
        QFETCH(bool, muted);
        QFETCH(double, gain);
        settings::volume = volume;
        settings::muted = muted;
        settings::audioOutputBufferSize = kToneBufferBytes;

        AudioOutput output;
        QVERIFY(output.Start());
        ToneFeeder feeder(&output);
        QString failure;
        const QByteArray recorded = PlayAndRecord(*recorder, output, feeder, rate * 4 / 5, &failure);
        QVERIFY2(!recorded.isEmpty(), qPrintable(failure));
        QVERIFY2(feeder.ProcessedUs(output) >= 700000, qPrintable(QString::number(feeder.ProcessedUs(output))));

        if (gain == 0.0) {
            QVERIFY2(PeakAbs(Channel(recorded)) < 1e-4, qPrintable(QString::number(PeakAbs(Channel(recorded)))));
            return;
        }
        // Measured over all that was recorded, so a gap left by a busy
        // machine changes nothing: the energy of what came out against the
        // energy of what was written.
        const std::vector<float> left = Channel(recorded);
        const double level = std::sqrt(Energy(left) / double(feeder.written)) / (toneAmplitude / std::sqrt(2.0));
        QVERIFY2(std::fabs(level - gain) < gain * 0.05,
                 qPrintable(QStringLiteral("level %1, expected %2").arg(level).arg(gain)));
        const std::vector<float> sounding = SoundingPart(recorded);
        const size_t window = 16384;
        QVERIFY(sounding.size() > window);
        const double freq = DominantFrequency(sounding, (sounding.size() - window) / 2, window);
        QVERIFY2(std::fabs(freq - 440.0) < 440.0 * 0.02, qPrintable(QString::number(freq)));
        QCOMPARE(Channel(recorded, 1), left);
    }

    void playsStretchedTone_data()
    {
        QTest::addColumn<float>("speed");
        QTest::newRow("0.1x") << 0.1f;
        QTest::newRow("0.5x") << 0.5f;
        QTest::newRow("2x") << 2.0f;
        QTest::newRow("4x") << 4.0f;
    }

    // Stretched audio through the device still sounds at 440 Hz, and all of
    // it comes out (a busy machine may delay a step and leave a gap; the
    // tone is measured by its energy, which a gap does not change).
    void playsStretchedTone()
    {
        QFETCH(float, speed);
        settings::audioOutputBufferSize = kToneBufferBytes;
        AudioStretcher stretcher;
        stretcher.SetPlaybackMultiplier(speed);
        stretcher.Reset();
        AudioOutput output;
        QVERIFY(output.Start());
        ToneFeeder feeder(&output, &stretcher);
        QString failure;
        const QByteArray recorded = PlayAndRecord(*recorder, output, feeder, rate, &failure);
        QVERIFY2(!recorded.isEmpty(), qPrintable(failure));

        // Frames of tone that came out, from the energy of the whole
        // recording: as many as the device took, less a little for the fade-in
        // the stretch windows give the tone's sudden start.
        const double toneFrames = Energy(Channel(recorded)) / (toneAmplitude * toneAmplitude / 2.0);
        QVERIFY2(toneFrames > double(feeder.written - rate / 10) && toneFrames < double(feeder.written + rate / 50),
                 qPrintable(QStringLiteral("%1 frames of tone, %2 written").arg(toneFrames).arg(feeder.written)));

        const std::vector<float> sounding = SoundingPart(recorded);
        const size_t window = 16384;
        QVERIFY(sounding.size() > window);
        const double freq = DominantFrequency(sounding, (sounding.size() - window) / 2, window);
        QVERIFY2(std::fabs(freq - 440.0) < 440.0 * 0.02, qPrintable(QString::number(freq)));
        // The tone read in was what was played, times the speed, and the
        // library's look-ahead.
        const auto played = int64_t(double(feeder.written) * speed);
        QVERIFY(feeder.read >= played);
        QVERIFY2(feeder.read <= played + int64_t(2048 * speed) + 4096 + 512,
                 qPrintable(QStringLiteral("read %1, played %2").arg(feeder.read).arg(played)));
    }

    // Dropping the queue on purpose ends the playing, but that is no
    // underrun: nothing grows, nothing is counted.
    void resetIsNoUnderrun()
    {
        settings::audioOutputBufferSize = kToneBufferBytes;
        AudioOutput output;
        QVERIFY(output.Start());
        ToneFeeder feeder(&output);
        feeder.timer.start(10);
        QTRY_VERIFY_WITH_TIMEOUT(output.GetStateName() == QStringLiteral("Active"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(feeder.written >= rate / 5, 10000);
        feeder.timer.stop();
        // A busy machine may have let it run dry before: only the reset's
        // own stop is looked at.
        const int underruns = output.GetUnderrunCount();
        const bool increased = output.IsBufferSizeIncreased();
        output.Reset();
        // Idle or, with PulseAudio, stopped.
        QTRY_VERIFY_WITH_TIMEOUT(output.IsIdle() || output.IsStopped(), 10000);
        QCOMPARE(output.GetUnderrunCount(), underruns);
        QCOMPARE(output.IsBufferSizeIncreased(), increased);
    }

    // Running dry makes the sink report an underrun while idle: the next
    // sink asks for a larger buffer, and a release clears the flag.
    void underrunGrowsBuffer()
    {
        AudioOutput output;
        QCOMPARE(output.GetConfiguredBufferSize(), 10000);
        QVERIFY(output.Start());
        const int64_t firstBuffer = output.GetBufferSize();
        {
            ToneFeeder feeder(&output);
            feeder.limit = rate / 5;
            feeder.timer.start(10);
            QTRY_VERIFY_WITH_TIMEOUT(output.IsBufferSizeIncreased(), 10000);
        }
        QVERIFY(output.GetUnderrunCount() >= 1);
        QCOMPARE(output.GetConfiguredBufferSize(), 20000);

        output.Release();
        QVERIFY(!output.IsBufferSizeIncreased());
        QCOMPARE(output.GetUnderrunCount(), 0);
        QVERIFY(output.Start());
        QVERIFY2(output.GetBufferSize() > firstBuffer,
                 qPrintable(QStringLiteral("%1 -> %2").arg(firstBuffer).arg(output.GetBufferSize())));
        QCOMPARE(output.GetSilenceBuffer().size(), output.GetBufferSize());
    }

private:
    std::unique_ptr<MonitorRecorder> recorder;
};

// Qt's PulseAudio engine is torn down by a static destructor while its
// mainloop thread still runs, and libpulse then aborts now and then after
// every test has passed ("p->srb == srb", "!e->dead"). Nothing of the tests
// is left to release by then: the program ends without the static teardown.
int main(int argc, char** argv)
{
    int code = 0;
    {
        QCoreApplication app(argc, argv);
        TestAudioOutput test;
        QTEST_SET_MAIN_SOURCE_PATH
        code = QTest::qExec(&test, argc, argv);
    }
    std::fflush(nullptr);
    std::_Exit(code);
}
#include "tst_audiooutput.moc"
