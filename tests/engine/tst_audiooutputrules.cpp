// The audio output without a sound server (this test runs with PulseAudio
// pointed at nothing), and its rules that need no device: the software gain
// above 100 % and the reactions to the states a sink reports.
#include "engine/AudioOutput.h"

#include "TestSupport.h"

#include "app/Settings.h"

#include <QElapsedTimer>
#include <QtTest>

#include <cmath>

using StateReports = QList<QPair<int, int>>; // (QAudio::State, QAudio::Error) in order

// Checks what AudioOutput decides for itself by calling its methods directly and reading the
// outcome back through its getters, the StateChanged signal and the captured log. State reports
// are handed to HandleStateChange by the tests, so the buffer growth and refresh rules run without
// a stream that really underruns. Tests that need an output build their own, so grown sizes, flags
// and counters start afresh, and the settings written in init are the state the tests share. Qt
// Test runs a function ending in _data first and then its namesake once for each row.
class TestAudioOutputRules : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row, so a changed volume or mute
    // setting can't leak into the next one.
    void init()
    {
        settings::volume = 100;
        settings::muted = false;
    }

    // No server: the missing device is said once however often the output
    // is started, nothing blocks, and the output stays a silent, empty one.
    void noSoundServer()
    {
        testsupport::LogCapture log;
        QElapsedTimer timer;
        timer.start();
        AudioOutput output;
        // Release clears the failure, so each round makes a fresh attempt to start. The single
        // warning expected after five rounds shows that the memory of having reported the outage
        // must outlive Release.
        for (int i = 0; i < 5; ++i) {
            QVERIFY(!output.Start());
            QVERIFY(output.HasFailed());
            // Zero tells the caller that none of the bytes were taken, so its position must not
            // advance.
            QCOMPARE(output.Write(QByteArray(3840, '\0')), int64_t(0));
            output.ApplyVolume();
            output.Resume();
            output.Reset();
            output.Release();
            QVERIFY(!output.HasFailed());
        }
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
        // The whole list is compared, so an additional warning of another kind fails the test too.
        QCOMPARE(log.warnings, QStringList{QStringLiteral("Audio output device not found")});
        QVERIFY(log.errors.isEmpty());

        QVERIFY(output.IsStopped());
        QVERIFY(!output.IsPlaying());
        QVERIFY(!output.IsIdle());
        QVERIFY(!output.IsSuspended());
        QCOMPARE(output.GetStateName(), QStringLiteral("Stopped"));
        QCOMPARE(output.GetBufferSize(), int64_t(0));
        QCOMPARE(output.GetBytesFree(), int64_t(0));
        QCOMPARE(output.GetBytesUsed(), int64_t(0));
        QCOMPARE(output.GetBufferedTime(), int64_t(0));
        QCOMPARE(output.GetProcessedUs(), int64_t(0));
        QVERIFY(output.GetSilenceBuffer().isEmpty());
        QVERIFY(output.GetDeviceDescription().isEmpty());
        // The configured size is the request and survives without a device, while GetBufferSize
        // above reports the actual buffer, which is 0 here.
        QCOMPARE(output.GetConfiguredBufferSize(), 10000);
    }

    // The flag and the count have different lifetimes: two notifications leave one pending flag,
    // which Release clears, while the count stays at 2 because it is cumulative.
    void devicesChangedWithoutSink()
    {
        AudioOutput output;
        output.OnAudioOutputDevicesChanged();
        output.OnAudioOutputDevicesChanged();
        QVERIFY(output.HaveDevicesChanged());
        QCOMPARE(output.GetDeviceChangeCount(), 2);
        output.Release();
        QVERIFY(!output.HaveDevicesChanged());
        QCOMPARE(output.GetDeviceChangeCount(), 2);
    }

    // Up to 100 % the gain is 1. Above that it is the volume fraction times 1.5, so 101 gives 1.01
    // * 1.5 = 1.515 and 150 gives 1.5 * 1.5 = 2.25. The gain therefore jumps just past 100 %, and
    // 1000 is held to the value for 150.
    void softwareGain_data()
    {
        QTest::addColumn<int>("volume");
        QTest::addColumn<float>("gain");
        QTest::newRow("0%") << 0 << 1.0f;
        QTest::newRow("100%") << 100 << 1.0f;
        QTest::newRow("101%") << 101 << 1.515f;
        QTest::newRow("150%") << 150 << 2.25f;
        QTest::newRow("above the range") << 1000 << 2.25f;
        QTest::newRow("negative") << -20 << 1.0f;
    }

    void softwareGain()
    {
        QFETCH(int, volume);
        QFETCH(float, gain);
        QCOMPARE(AudioOutput::SoftwareGain(volume), gain);
    }

    // Amplified samples keep their sign and order, quiet ones are multiplied
    // exactly, and none passes full scale however loud; the caller's bytes
    // stay as they were.
    void amplifyStaysWithinFullScale()
    {
        // From index 3 on, the magnitudes never fall, which the order check below relies on. At
        // gain 2.25, 0.35 becomes 0.7875 and must be exact, while 0.6 would become 1.35 and has to
        // be held within full scale.
        const QList<float> in = {0.0f, 0.1f, -0.2f, 0.35f, 0.4f, 0.6f, -0.9f, 1.0f, -4.0f};
        QByteArray bytes(reinterpret_cast<const char*>(in.constData()), in.size() * qsizetype(sizeof(float)));
        const QByteArray original = bytes;
        const QByteArray out = AudioOutput::Amplify(bytes.constData(), bytes.size(), 2.25f);
        QCOMPARE(bytes, original);
        QCOMPARE(out.size(), bytes.size());
        const float* s = reinterpret_cast<const float*>(out.constData());
        QCOMPARE(s[0], 0.0f);
        QCOMPARE(s[1], 0.1f * 2.25f);
        QCOMPARE(s[2], -0.2f * 2.25f);
        QCOMPARE(s[3], 0.35f * 2.25f);
        // Magnitudes are compared because the signs vary. Starting from the last exactly
        // multiplied sample also catches a dip where limiting sets in, and equal values are
        // allowed since several loud samples may reach full scale.
        float previous = s[3];
        for (int i = 4; i < in.size(); ++i) {
            QVERIFY2(std::fabs(s[i]) <= 1.0f, qPrintable(QString::number(s[i])));
            QCOMPARE(std::signbit(s[i]), std::signbit(in[i]));
            QVERIFY(std::fabs(s[i]) >= previous);
            previous = std::fabs(s[i]);
        }
    }

    void stateReports_data()
    {
        using S = QAudio::State;
        using E = QAudio::Error;
        QTest::addColumn<StateReports>("reports");
        QTest::addColumn<int>("bufferSize");
        QTest::addColumn<bool>("increased");
        QTest::addColumn<bool>("refresh");
        QTest::addColumn<int>("underruns");
        QTest::addColumn<QStringList>("errors");
        const auto r = [](S s, E e) { return qMakePair(int(s), int(e)); };
        QTest::newRow("idle underrun grows the buffer")
            << StateReports{r(S::IdleState, E::UnderrunError)} << 20000 << true << false << 1 << QStringList{};
        // The second underrun is still counted, but the size stays at 20000 because a growth is
        // already pending.
        QTest::newRow("one growth until released")
            << StateReports{r(S::IdleState, E::UnderrunError), r(S::IdleState, E::UnderrunError)} << 20000 << true
            << false << 2 << QStringList{};
        QTest::newRow("two active underruns ask for a refresh")
            << StateReports{r(S::ActiveState, E::UnderrunError), r(S::ActiveState, E::UnderrunError)} << 10000
            << false << true << 2 << QStringList{};
        // Only consecutive active underruns ask for a refresh: the NoError report breaks the run,
        // though the total still reaches 2.
        QTest::newRow("a clean report in between")
            << StateReports{r(S::ActiveState, E::UnderrunError), r(S::ActiveState, E::NoError),
                            r(S::ActiveState, E::UnderrunError)}
            << 10000 << false << false << 2 << QStringList{};
        QTest::newRow("suspended underrun only counts")
            << StateReports{r(S::SuspendedState, E::UnderrunError)} << 10000 << false << false << 1 << QStringList{};
        // The value 9 has no name in the enum and exercises the fallback text. None of these
        // errors counts as an underrun or touches the buffer size.
        QTest::newRow("errors are logged")
            << StateReports{r(S::ActiveState, E::IOError), r(S::StoppedState, E::FatalError),
                            r(S::IdleState, E::OpenError), r(S::IdleState, E(9))}
            << 10000 << false << false << 0
            << QStringList{"Audio Output Error: IOError", "Audio Output Error: FatalError",
                           "Audio Output Error: OpenError", "Audio Output Error: Unknown"};
    }

    void stateReports()
    {
        QFETCH(StateReports, reports);
        QFETCH(int, bufferSize);
        QFETCH(bool, increased);
        QFETCH(bool, refresh);
        QFETCH(int, underruns);
        QFETCH(QStringList, errors);
        testsupport::LogCapture log;
        AudioOutput output;
        QSignalSpy states(&output, &AudioOutput::StateChanged);
        for (const auto& [state, error] : reports)
            output.HandleStateChange(QAudio::State(state), QAudio::Error(error));
        // One signal is expected per report, even when the same state is reported twice in a row.
        QCOMPARE(states.size(), reports.size());
        QCOMPARE(output.GetConfiguredBufferSize(), bufferSize);
        QCOMPARE(output.IsBufferSizeIncreased(), increased);
        QCOMPARE(output.IsRefreshRequested(), refresh);
        QCOMPARE(output.GetUnderrunCount(), underruns);
        QCOMPARE(log.errors, errors);
    }

    // Each release lets the next idle underrun grow the buffer one step, up
    // to the ceiling, where no growth is asked for any more.
    void bufferGrowsToCeiling()
    {
        AudioOutput output;
        // Nine rounds climb from 20000 to 100000. Release must clear the flag but keep the grown
        // size, or the next round would not find it 10000 higher.
        for (int size = 20000; size <= 100000; size += 10000) {
            output.HandleStateChange(QAudio::IdleState, QAudio::UnderrunError);
            QVERIFY(output.IsBufferSizeIncreased());
            QCOMPARE(output.GetConfiguredBufferSize(), size);
            output.Release();
            QVERIFY(!output.IsBufferSizeIncreased());
        }
        output.HandleStateChange(QAudio::IdleState, QAudio::UnderrunError);
        // At the ceiling the flag must stay clear, since a caller that releases the output on this
        // flag would otherwise restart it for no gain.
        QVERIFY(!output.IsBufferSizeIncreased());
        QCOMPARE(output.GetConfiguredBufferSize(), 100000);
    }
};

// The guiless main creates a QCoreApplication, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestAudioOutputRules)
#include "tst_audiooutputrules.moc"
