#pragma once

// Records what a PulseAudio sink plays through its monitor source, read with
// parec as 48 kHz interleaved float stereo. Shared by the sound tests and
// lumivane-bench audio-sync (plain Qt Core: no test library needed).
//
// Lives on the thread that creates it; parec's output arrives through that
// thread's event loop.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QString>

#include <algorithm>
#include <cmath>
#include <vector>

class MonitorRecorder
{
public:
    static constexpr int rate = 48000;
    static constexpr int bytesPerFrame = 8; // two float channels

    // Starts parec on `monitor` (the harness's null sink when empty). With a
    // clock, the recording is also placed on that clock: a chunk arriving at
    // time a after n sample frames says frame n was captured no later than
    // a, so the earliest a - n / rate over all chunks is the time of frame 0.
    explicit MonitorRecorder(QString monitor = QString(), int latencyMs = 20,
                             const QElapsedTimer* clock = nullptr)
        : clock(clock)
    {
        if (monitor.isEmpty())
            monitor = qEnvironmentVariable("LMV_TEST_PULSE_MONITOR", QStringLiteral("lmv_sink.monitor"));
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
            data += process.readAllStandardOutput();
            if (!this->clock)
                return;
            const double arrival = double(this->clock->nsecsElapsed()) / 1000.0;
            const double start = arrival - double(data.size() / bytesPerFrame) * 1e6 / rate;
            startUs = std::min(startUs, start);
        });
        process.start(QStringLiteral("parec"),
                      {QStringLiteral("--device=") + monitor, QStringLiteral("--format=float32le"),
                       QStringLiteral("--rate=48000"), QStringLiteral("--channels=2"),
                       QStringLiteral("--latency-msec=%1").arg(latencyMs)});
    }
    ~MonitorRecorder()
    {
        process.kill();
        process.waitForFinished(5000);
    }
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    // True once parec runs and has delivered its first samples (the event
    // loop runs meanwhile, at most timeoutMs).
    bool WaitUntilRecording(int timeoutMs = 10000)
    {
        if (!process.waitForStarted(timeoutMs))
            return false;
        QElapsedTimer timer;
        timer.start();
        while (data.isEmpty()) {
            if (timer.elapsed() > timeoutMs || process.state() != QProcess::Running)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        }
        return true;
    }

    // Clock times (µs) of the first loud sample of each beep: left channel
    // above `level` after at least `quietUs` of quiet. Needs the clock.
    std::vector<double> BeepOnsets(double quietUs, float level) const
    {
        std::vector<double> onsets;
        const float* s = reinterpret_cast<const float*>(data.constData());
        const qsizetype frames = data.size() / bytesPerFrame;
        const auto quietFrames = qsizetype(quietUs * rate / 1e6);
        qsizetype lastLoud = -quietFrames - 1;
        for (qsizetype i = 0; i < frames; ++i) {
            if (std::fabs(s[2 * i]) <= level)
                continue;
            if (i - lastLoud > quietFrames)
                onsets.push_back(startUs + double(i) * 1e6 / rate);
            lastLoud = i;
        }
        return onsets;
    }

    QProcess process;
    QByteArray data;

private:
    const QElapsedTimer* clock = nullptr;
    double startUs = 1e18;
};
