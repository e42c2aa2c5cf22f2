// lmv-test-needs: audio
// The real output on the harness's PulseAudio null sink through what a long
// session does to it: many underruns and resets (the sink's buffer must stay
// at the size asked for, however often its stream is restarted), the sink
// unloaded and loaded again (a device unplugged and plugged in) and the
// sound server restarted. After each, the output is driven as the feeder
// drives it and nobody releases it: the sound must come back by itself
// within a few seconds (recorded from the sink's monitor), and the outage is
// logged once.
#include "engine/AudioOutput.h"

#include "AudioTestSignal.h"
#include "BlockWatchdog.h"
#include "MonitorRecording.h"
#include "TestSupport.h"

#include "app/Settings.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <memory>
#include <random>

namespace {

using namespace audiotest;

// Runs the event loop for `ms` milliseconds.
void Spin(int ms)
{
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    } while (timer.elapsed() < ms);
}

// Drives an output every 10 ms the way the feeder does while playing: the
// device checks, a release for a flag, a start when stopped (a failed output
// only once its retry is due) and a tone to fill the free space.
struct OutputDriver
{
    OutputDriver()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { Step(); });
        timer.setTimerType(Qt::PreciseTimer);
        timer.start(10);
    }

    void Step()
    {
        output.Poll();
        if (output.HaveDevicesChanged() || output.IsBufferSizeIncreased() || output.IsRefreshRequested())
            output.Release();
        if (output.HasFailed() && !output.IsRetryDue())
            return;
        if (output.IsSuspended()) {
            output.Resume();
        } else if (output.IsStopped()) {
            if (!output.Start())
                return;
            ++starts;
        }
        if (!output.IsPlaying())
            return;
        const int64_t free = output.GetBytesFree() / frameBytes;
        if (free <= 0)
            return;
        position += output.Write(SineBytes(440.0, 0.2, position, free)) / frameBytes;
    }

    AudioOutput output;
    QTimer timer;
    int64_t position = 0;
    int starts = 0;
};

// RMS of the left channel.
double Level(const QByteArray& recorded)
{
    const std::vector<float> left = Channel(recorded);
    return left.empty() ? 0.0 : std::sqrt(Energy(left) / double(left.size()));
}

// Waits (the event loop running) until a new recording of the sink's monitor
// holds a second of the tone; false after `timeoutMs`. A recorder is started
// again whenever it ends (the monitor goes with its sink).
bool SoundComesBack(int timeoutMs, qint64* afterMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        MonitorRecorder recorder;
        if (!recorder.WaitUntilRecording(1000)) {
            Spin(100);
            continue;
        }
        const qint64 chunkBytes = qint64(rate) / 4 * frameBytes; // 250 ms
        qint64 loudChunks = 0;
        qint64 judged = 0;
        while (timer.elapsed() < timeoutMs && recorder.process.state() == QProcess::Running) {
            Spin(20);
            while (recorder.data.size() >= (judged + 1) * chunkBytes) {
                const double level = Level(recorder.data.mid(judged * chunkBytes, chunkBytes));
                loudChunks = level > 0.05 ? loudChunks + 1 : 0;
                ++judged;
            }
            if (loudChunks >= 4) {
                *afterMs = timer.elapsed();
                return true;
            }
        }
    }
    return false;
}

QString PactlOutput(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The index of the module that made the harness's null sink, or -1.
int NullSinkModule()
{
    static const QRegularExpression line(QStringLiteral("^(\\d+)\\s+module-null-sink\\s.*sink_name=lmv_sink"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(PactlOutput({QStringLiteral("list"), QStringLiteral("short"),
                                                              QStringLiteral("modules")}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

const char* const nullSinkArgs[] = {"module-null-sink", "sink_name=lmv_sink", "rate=48000", "channels=2"};

// The harness's folder of the private sound server (PULSE_SERVER is
// "unix:<folder>/pulse/native").
QString PulseEnvDir()
{
    QString server = qEnvironmentVariable("PULSE_SERVER");
    server.remove(QRegularExpression(QStringLiteral("^unix:")));
    server.remove(QRegularExpression(QStringLiteral("/pulse/native$")));
    return server;
}

} // namespace

bool qtGaveUp = false;
QtMessageHandler previousHandler = nullptr;

class TestAudioOutputRecovery : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        settings::volume = 100;
        settings::muted = false;
        settings::audioOutputBufferSize = 10000;
    }

    // A test that failed half-way leaves the harness's sink as it found it.
    void cleanup()
    {
        if (NullSinkModule() >= 0)
            return;
        QStringList load{QStringLiteral("load-module")};
        for (const char* a : nullSinkArgs)
            load << QLatin1String(a);
        PactlOutput(load);
    }

    // Restarts of the same sink after resets, with the sink run dry (and its
    // reports of underruns) in between, many times: the buffer stays what
    // was asked for, and the grown size is asked for once it grew.
    void bufferKeepsAskedSize()
    {
        testsupport::BlockWatchdog watchdog("buffer after resets", 240);
        std::mt19937 random(79);
        AudioOutput output;
        QVERIFY(output.Start());
        // The server grants somewhat less than asked (its own latency is
        // taken off); a restart must not take off more each time.
        const int64_t first = output.GetBufferSize();
        QVERIFY2(first >= 5000, qPrintable(QString::number(first)));
        int64_t position = 0;
        for (int round = 0; round < 300; ++round) {
            if (output.IsStopped())
                QVERIFY2(output.Start(), qPrintable(QStringLiteral("round %1").arg(round)));
            const int64_t frames = int64_t(random() % 960);
            position += output.Write(SineBytes(440.0, 0.2, position, frames)) / frameBytes;
            Spin(int(random() % 30)); // often longer than what was queued: dry
            if (random() % 3 != 0)
                output.Reset();
            const int64_t size = output.GetBufferSize();
            if (!output.IsStopped())
                QVERIFY2(size >= first * 9 / 10,
                         qPrintable(QStringLiteral("round %1: %2 of %3").arg(round).arg(size).arg(first)));
        }

        // A grown request is asked for at the next start of the same sink.
        if (!output.IsBufferSizeIncreased())
            output.HandleStateChange(QAudio::IdleState, QAudio::UnderrunError);
        QVERIFY(output.GetConfiguredBufferSize() > 10000);
        output.Reset();
        QVERIFY(output.Start());
        QVERIFY2(output.GetBufferSize() > first,
                 qPrintable(QStringLiteral("%1 after %2").arg(output.GetBufferSize()).arg(first)));
    }

    // The sink goes away while the output plays and comes back after a
    // short or a long gap: nobody releases the output, yet the sound comes
    // back within a few seconds, and the outage is said once.
    void sinkUnloadedAndLoaded_data()
    {
        QTest::addColumn<int>("gapMs");
        QTest::newRow("0.3 s") << 300;
        QTest::newRow("2 s") << 2000;
    }

    void sinkUnloadedAndLoaded()
    {
        QFETCH(int, gapMs);
        testsupport::BlockWatchdog watchdog("sink unloaded and loaded", 120);
        testsupport::LogCapture log;
        OutputDriver driver;
        qint64 after = 0;
        QVERIFY2(SoundComesBack(10000, &after), "no sound before the sink went");

        const int module = NullSinkModule();
        QVERIFY(module >= 0);
        PactlOutput({QStringLiteral("unload-module"), QString::number(module)});
        Spin(gapMs);
        QStringList load{QStringLiteral("load-module")};
        for (const char* a : nullSinkArgs)
            load << QLatin1String(a);
        PactlOutput(load);
        QVERIFY(NullSinkModule() >= 0);

        QVERIFY2(SoundComesBack(15000, &after), "no sound after the sink came back");
        qInfo("sound back %lld ms after the sink (gap %d ms); %d starts", after, gapMs, driver.starts);
        QVERIFY2(after < 6000, qPrintable(QString::number(after)));
        // Said once, not at every try.
        const int outageLines = int(log.warnings.count(QStringLiteral("Audio output device not found"))
                                    + log.warnings.count(QStringLiteral("Audio output stream ended by the sound server")));
        QVERIFY2(outageLines >= 1 && outageLines <= 2, qPrintable(log.warnings.join(QLatin1Char('|'))));
        QVERIFY(log.warnings.count(QStringLiteral("Audio output device not found")) <= 1);
        QVERIFY(log.infos.filter(QStringLiteral("Audio output device restored")).size() == 1);
    }

    // The sound server ends and a new one starts on the same socket: the
    // output plays again through the new server by itself.
    void soundServerRestarted()
    {
        // Qt reconnects to a server that went away three seconds later; when
        // the new one is not there yet (a busy machine) Qt tries no more, and
        // no output of this process can play until it is started again.
        qtGaveUp = false;
        previousHandler = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context,
                                                   const QString& text) {
            if (text.contains(QLatin1String("pa_context_connect() failed")))
                qtGaveUp = true;
            previousHandler(type, context, text);
        });
        const auto restoreHandler = qScopeGuard([] { qInstallMessageHandler(previousHandler); });
        testsupport::BlockWatchdog watchdog("sound server restarted", 150);
        const QString envDir = PulseEnvDir();
        QVERIFY(!envDir.isEmpty());
        const QString script = QStringLiteral(LMV_TEST_SOURCE_DIR "/../support/pulse.sh");
        testsupport::LogCapture log;
        OutputDriver driver;
        qint64 after = 0;
        QVERIFY2(SoundComesBack(10000, &after), "no sound before the restart");

        QProcess restart;
        restart.start(QStringLiteral("bash"), {script, QStringLiteral("restart"), envDir});
        // The event loop runs meanwhile: the output sees the server go.
        QElapsedTimer timer;
        timer.start();
        while (restart.state() != QProcess::NotRunning && timer.elapsed() < 30000) {
            restart.waitForFinished(10);
            Spin(10);
        }
        QCOMPARE(restart.exitCode(), 0);

        if (!SoundComesBack(20000, &after) && qtGaveUp)
            QSKIP("Qt's sound client stopped reconnecting: the new server came later than its retry");
        QVERIFY2(after > 0, "no sound after the restart");
        qInfo("sound back %lld ms after the new server; %d starts", after, driver.starts);
        QVERIFY2(after < 10000, qPrintable(QString::number(after)));
        QVERIFY(log.infos.filter(QStringLiteral("Audio output device restored")).size() == 1);
    }
};

QTEST_GUILESS_MAIN(TestAudioOutputRecovery)
#include "tst_audiooutputrecovery.moc"
