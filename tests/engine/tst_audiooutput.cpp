// lmv-test-needs: audio
// The audio output on a real device: the harness's PulseAudio null sink,
// whose monitor is recorded to hear what actually came out.
#include "engine/AudioOutput.h"

#include "AudioTestSignal.h"
#include "TestSupport.h"

#include "app/Settings.h"

#include <QAudio>
#include <QProcess>
#include <QTimer>
#include <QtTest>

namespace {

using namespace audiotest;

constexpr double toneAmplitude = 0.2;

// Records the null sink's monitor with parec while it lives.
struct MonitorRecorder
{
    MonitorRecorder()
    {
        const QString monitor = qEnvironmentVariable("LMV_TEST_PULSE_MONITOR", QStringLiteral("lmv_sink.monitor"));
        QObject::connect(&process, &QProcess::readyReadStandardOutput,
                         [this] { data += process.readAllStandardOutput(); });
        process.start(QStringLiteral("parec"),
                      {QStringLiteral("--device=") + monitor, QStringLiteral("--format=float32le"),
                       QStringLiteral("--rate=48000"), QStringLiteral("--channels=2"),
                       QStringLiteral("--latency-msec=20")});
    }
    ~MonitorRecorder()
    {
        process.kill();
        process.waitForFinished(5000);
    }

    QProcess process;
    QByteArray data;
};

// Keeps the output fed with a continuous 440 Hz tone every 10 ms, the way
// the feeder does, while it lives.
struct ToneFeeder
{
    explicit ToneFeeder(AudioOutput* output)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, output] {
            const int64_t frames = output->GetBytesFree() / frameBytes;
            if (frames <= 0 || written >= limit)
                return;
            const int64_t accepted = output->Write(SineBytes(440.0, toneAmplitude, written, frames));
            QVERIFY(accepted % frameBytes == 0);
            written += accepted / frameBytes;
        });
        timer.start(10);
    }

    QTimer timer;
    int64_t written = 0;            // frames
    int64_t limit = INT64_MAX;      // frames to write in all
};

} // namespace

class TestAudioOutput : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        settings::volume = 100;
        settings::muted = false;
    }

    void defaultDeviceIsUsed()
    {
        AudioOutput output;
        QVERIFY(output.Start());
        QVERIFY(!output.HasFailed());
        QVERIFY(output.IsPlaying() || output.IsStopped() == false);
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

        MonitorRecorder recorder;
        QVERIFY(recorder.process.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(recorder.data.size() > 0, 10000);

        AudioOutput output;
        QVERIFY(output.Start());
        ToneFeeder feeder(&output);
        feeder.limit = rate * 4 / 5;
        QTRY_VERIFY_WITH_TIMEOUT(feeder.written >= feeder.limit, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(output.GetBytesUsed() == 0, 10000);
        QVERIFY2(output.GetProcessedUs() >= 700000, qPrintable(QString::number(output.GetProcessedUs())));
        // A little more of the monitor, so the tail is in the recording.
        const qsizetype recorded = recorder.data.size();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.data.size() >= recorded + 2 * rate / 10 * frameBytes, 10000);

        const std::vector<float> left = Channel(recorder.data);
        if (gain == 0.0) {
            QVERIFY2(PeakAbs(left) < 1e-4, qPrintable(QString::number(PeakAbs(left))));
            return;
        }
        // The sounding part: from the first to the last sample above the
        // noise floor; measured in its middle.
        size_t first = 0, last = left.size();
        while (first < left.size() && std::fabs(left[first]) < 0.005f)
            ++first;
        while (last > first && std::fabs(left[last - 1]) < 0.005f)
            --last;
        QVERIFY2(last - first > size_t(rate / 2), qPrintable(QString::number(last - first)));
        const size_t window = 16384;
        const size_t from = first + (last - first - window) / 2;
        const double freq = DominantFrequency(left, from, window);
        QVERIFY2(std::fabs(freq - 440.0) < 440.0 * 0.02, qPrintable(QString::number(freq)));
        const double rms = Rms(left, from, window);
        const double expected = toneAmplitude / std::sqrt(2.0) * gain;
        QVERIFY2(std::fabs(rms - expected) < expected * 0.05,
                 qPrintable(QStringLiteral("rms %1, expected %2").arg(rms).arg(expected)));
        QCOMPARE(Channel(recorder.data, 1), left);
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
};

QTEST_GUILESS_MAIN(TestAudioOutput)
#include "tst_audiooutput.moc"
