#pragma once

// Recording what the harness's PulseAudio null sink plays: its monitor,
// read with parec, and the part of a recording that sounded.

#include "AudioTestSignal.h"

#include <QByteArray>
#include <QProcess>
#include <QtTest>

#include <cmath>
#include <vector>

namespace audiotest {

// Records the null sink's monitor (48 kHz float stereo) while it lives.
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

    // True once parec runs and has delivered its first samples.
    bool WaitUntilRecording()
    {
        return process.waitForStarted(10000) && QTest::qWaitFor([this] { return !data.isEmpty(); }, 10000);
    }

    QProcess process;
    QByteArray data;
};

// The left channel of a recording from the first to the last sample above
// the noise floor.
inline std::vector<float> SoundingPart(const QByteArray& recorded)
{
    const std::vector<float> left = Channel(recorded);
    size_t first = 0, last = left.size();
    while (first < left.size() && std::fabs(left[first]) < 0.005f)
        ++first;
    while (last > first && std::fabs(left[last - 1]) < 0.005f)
        --last;
    return {left.begin() + static_cast<std::ptrdiff_t>(first), left.begin() + static_cast<std::ptrdiff_t>(last)};
}

} // namespace audiotest
