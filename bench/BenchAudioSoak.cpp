// audio-soak FILE [--minutes M] [--monitor SOURCE] [--cycle S] [--shuttle] [--reload-sink GAP_MS]
//            [--buffer BYTES]: plays FILE (its sound continuous, e.g. a tone) looped at 1x in a
// real engine (no window) through the default audio output for M minutes (default 10), while
// recording that output's monitor with parec, and counts the seconds of 1x forward play in
// which the sound was silent. Make a file with
//
//     ffmpeg -f lavfi -i testsrc2=s=640x360:r=24:d=60 -f lavfi -i sine=f=440:r=48000:d=60
//            -ac 2 -c:v libx264 -preset ultrafast -c:a aac /tmp/tone60.mp4
//
// Every cycle of S seconds (default 20) begins with a few seconds of what a reviewer does
// between plays when --shuttle is given (2x, 1x backwards, pause, a seek, 0.5x, a switch to
// no source and back, then 1x forwards again), and with the null sink of the monitor unloaded and loaded again GAP_MS
// later when --reload-sink is given (a device unplugged and plugged in); the seconds from
// 1.5 s after the return to 1x up to the next cycle are listened to. A second is silent when
// more than half of its 10 ms blocks are below the level 0.01; seconds the monitor did not
// record (its sink gone) are silent too.
//
// Prints per minute "minute=<n> listened_s=<n> silent_s=<n> silent_pct=<p> buffer=<bytes
// (asked)> underruns=<n>" (the last two from the console's cache block), then the totals as
// "total listened_s= silent_s= silent_pct=". Built against any engine of this program (it uses
// only the engine's public calls), so two builds can be measured side by side, each on its
// own sound server.

#include "BenchCommands.h"
#include "BenchEngineShutdown.h"
#include "BenchEventLoop.h"

#include "app/Logger.h"
#include "app/Settings.h"
#include "engine/AvManager.h"
#include "timeline/Timeline.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int rate = 48000;
constexpr int64_t frameBytes = 8; // two float channels
constexpr float silentLevel = 0.01f;
constexpr double settleS = 1.5;
constexpr double shuttleS = 5.0;

struct Options
{
    QString file;
    double minutes = 10.0;
    QString monitor = QStringLiteral("@DEFAULT_MONITOR@");
    double cycleS = 20.0;
    bool shuttle = false;
    int reloadGapMs = -1; // no reload
    int bufferBytes = 10000;
};

bool ParseOptions(const QStringList& args, Options* o)
{
    bool ok = true;
    for (int i = 0; ok && i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--minutes") && hasValue)
            o->minutes = args[++i].toDouble(&ok);
        else if (a == QLatin1String("--monitor") && hasValue)
            o->monitor = args[++i];
        else if (a == QLatin1String("--cycle") && hasValue)
            o->cycleS = args[++i].toDouble(&ok);
        else if (a == QLatin1String("--shuttle"))
            o->shuttle = true;
        else if (a == QLatin1String("--reload-sink") && hasValue)
            o->reloadGapMs = args[++i].toInt(&ok);
        else if (a == QLatin1String("--buffer") && hasValue)
            o->bufferBytes = args[++i].toInt(&ok);
        else if (o->file.isEmpty() && !a.startsWith(QLatin1String("--")))
            o->file = a;
        else
            ok = false;
    }
    if (ok && !o->file.isEmpty() && o->minutes > 0.0 && o->cycleS >= shuttleS + settleS + 1.0
        && o->bufferBytes >= 10000 && o->bufferBytes <= 100000
        && (o->reloadGapMs < 0 || o->monitor.endsWith(QLatin1String(".monitor"))))
        return true;
    std::fprintf(stderr, "usage: lumivane-bench audio-soak FILE [--minutes M] [--monitor SOURCE] [--cycle S] "
                         "[--shuttle] [--reload-sink GAP_MS] [--buffer BYTES]\n       (S at least 7.5; "
                         "--reload-sink needs --monitor SINK.monitor of a null sink)\n");
    return false;
}

QString Pactl(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The monitor recorded with parec, kept only as the loudness of each 10 ms
// block, placed on the wall clock: a chunk arriving at time a after n sample
// frames says frame n was captured no later than a, so the earliest
// a - n / rate over all chunks is the time of frame 0. A long soak keeps a
// byte per block, not the sound. Lives on the thread that creates it.
class LoudnessRecorder
{
public:
    static constexpr qsizetype blockFrames = rate / 100;

    LoudnessRecorder(const QString& monitor, const QElapsedTimer* clock) : clock(clock)
    {
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] { Take(); });
        process.start(QStringLiteral("parec"),
                      {QStringLiteral("--device=") + monitor, QStringLiteral("--format=float32le"),
                       QStringLiteral("--rate=48000"), QStringLiteral("--channels=2"),
                       QStringLiteral("--latency-msec=20")});
    }
    ~LoudnessRecorder()
    {
        process.kill();
        process.waitForFinished(5000);
    }
    LoudnessRecorder(const LoudnessRecorder&) = delete;
    LoudnessRecorder& operator=(const LoudnessRecorder&) = delete;

    bool IsRunning() const { return process.state() == QProcess::Running; }
    bool WaitUntilRecording(int timeoutMs)
    {
        return RunUntil([this] { return !loud.empty() || (process.state() == QProcess::NotRunning); }, timeoutMs)
               && !loud.empty();
    }
    // 1 when the block at wall time `us` was loud, 0 quiet, -1 not recorded.
    int LoudAt(double us) const
    {
        const auto block = qsizetype(std::floor((us - startUs) / 1e4));
        return block >= 0 && block < qsizetype(loud.size()) ? loud[size_t(block)] : -1;
    }

private:
    void Take()
    {
        const QByteArray chunk = process.readAllStandardOutput();
        pending += chunk;
        receivedBytes += chunk.size();
        const double arrival = double(clock->nsecsElapsed()) / 1000.0;
        startUs = std::min(startUs, arrival - double(receivedBytes / frameBytes) * 1e6 / rate);
        qsizetype at = 0;
        while (pending.size() - at >= blockFrames * frameBytes) {
            const float* p = reinterpret_cast<const float*>(pending.constData() + at);
            double sum = 0.0;
            for (qsizetype i = 0; i < blockFrames; ++i)
                sum += double(p[2 * i]) * double(p[2 * i]);
            loud.push_back(std::sqrt(sum / double(blockFrames)) >= silentLevel ? 1 : 0);
            at += blockFrames * frameBytes;
        }
        pending.remove(0, at);
    }

    const QElapsedTimer* clock;
    QProcess process;
    QByteArray pending;           // samples of a block not yet complete
    int64_t receivedBytes = 0;
    double startUs = 1e18;
    std::vector<uint8_t> loud;    // per 10 ms block
};

// A second is silent when more than half of its blocks were quiet or not
// recorded by any of the recordings.
bool IsSilentSecond(const std::vector<std::unique_ptr<LoudnessRecorder>>& recorders, double fromUs)
{
    int silentBlocks = 0;
    for (int b = 0; b < 100; ++b) {
        int loud = -1;
        for (const auto& r : recorders) {
            loud = r->LoudAt(fromUs + double(b) * 1e4 + 5e3);
            if (loud >= 0)
                break;
        }
        if (loud != 1)
            ++silentBlocks;
    }
    return silentBlocks > 50;
}

} // namespace

int RunAudioSoakCommand(const QStringList& args)
{
    Options o;
    if (!ParseOptions(args, &o))
        return 2;

    settings::loopState = 1; // loop
    settings::pausePlaybackOnSeek = false;
    settings::volume = 100;
    settings::muted = false;
    settings::audioOnBackwardsPlayback = true;
    settings::audioOutputBufferSize = o.bufferBytes;
    AvManager av;
    Timeline timeline(QFileInfo(o.file).absoluteFilePath(), QString(), QUuid::createUuid());
    const EngineShutdownGuard shutdown{av};
    bool parsed = false;
    QObject::connect(&timeline, &Timeline::SourceParsed, [&] { parsed = true; });
    av.ParseSource(&timeline);
    if (!RunUntil([&] { return parsed; }, 30000) || !timeline.HasAudio()) {
        std::fprintf(stderr, "cannot open %s as media with sound\n", qPrintable(o.file));
        return 1;
    }
    av.DecodeTimeline(&timeline, 0);
    av.SetPlaybackTime(0);
    if (!RunUntil([&] { return timeline.IsAudioCachedAtPlaybackTime(); }, 30000)) {
        std::fprintf(stderr, "the engine did not cache the start\n");
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<LoudnessRecorder>> recorders;
    const auto record = [&] {
        recorders.push_back(std::make_unique<LoudnessRecorder>(o.monitor, &clock));
        return recorders.back()->WaitUntilRecording(3000);
    };
    if (!record()) {
        std::fprintf(stderr, "cannot record %s with parec\n", qPrintable(o.monitor));
        return 1;
    }
    const QString sinkName = o.monitor.chopped(int(QStringLiteral(".monitor").size()));

    QString outputInfo;
    QObject::connect(Logger::GetInstance(), &Logger::OutputLogged, [&](const QString& text) {
        if (text.startsWith(QLatin1String("AudioOutputManager")))
            outputInfo = text;
    });
    const auto cacheFigures = [&] {
        outputInfo.clear();
        av.LogCacheStats();
        RunUntil([&] { return !outputInfo.isEmpty(); }, 2000);
        static const QRegularExpression size(QStringLiteral("Device Buffer Size: (\\d+) \\((\\d+)\\)"));
        static const QRegularExpression underruns(QStringLiteral("Audio Output Underruns: (\\d+)"));
        const auto s = size.match(outputInfo);
        const auto u = underruns.match(outputInfo);
        return QStringLiteral("buffer=%1 (%2) underruns=%3")
            .arg(s.captured(1), s.captured(2), u.hasMatch() ? u.captured(1) : QStringLiteral("?"));
    };
    const auto wait = [&](double seconds) {
        // A monitor that went with its sink is recorded again once it is back.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < qint64(seconds * 1000)) {
            RunUntil([] { return false; }, 50);
            if (!recorders.back()->IsRunning())
                record();
        }
    };

    std::mt19937 random(79);
    const double endUs = o.minutes * 60e6;
    int minute = 0;
    int minuteListened = 0, minuteSilent = 0;
    int totalListened = 0, totalSilent = 0;
    av.SetPlaybackSpeed(1.0f);
    av.Play(true);
    while (double(clock.nsecsElapsed()) / 1000.0 < endUs) {
        const double cycleStartUs = double(clock.nsecsElapsed()) / 1000.0;
        if (o.reloadGapMs >= 0) {
            static const QRegularExpression line(
                QStringLiteral("^(\\d+)\\s+module-null-sink\\s.*sink_name=%1\\b")
                    .arg(QRegularExpression::escape(sinkName)),
                QRegularExpression::MultilineOption);
            const auto m = line.match(Pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")}));
            if (m.hasMatch()) {
                Pactl({QStringLiteral("unload-module"), m.captured(1)});
                wait(o.reloadGapMs / 1000.0);
                Pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                       QStringLiteral("sink_name=") + sinkName, QStringLiteral("rate=48000"),
                       QStringLiteral("channels=2")});
            }
        }
        if (o.shuttle) {
            av.SetPlaybackSpeed(2.0f);
            av.Play(true);
            wait(1.0);
            av.SetPlaybackSpeed(1.0f);
            av.Play(false);
            wait(1.0);
            av.Pause();
            wait(0.5);
            av.SetPlaybackTime(int64_t(random() % uint64_t(std::max<int64_t>(timeline.GetDuration(), 1))));
            av.SetPlaybackSpeed(0.5f);
            av.Play(true);
            wait(1.0);
            // A switch to another source and back: for a moment nothing is
            // decoded, and the output has no timeline to play.
            av.Pause();
            av.EndDecodingTask(0, false);
            wait(0.2);
            av.DecodeTimeline(&timeline, 0);
            RunUntil([&] { return timeline.IsAudioCachedAtPlaybackTime(); }, 10000);
        }
        av.SetPlaybackSpeed(1.0f);
        av.Play(true);
        const double listenFromUs = double(clock.nsecsElapsed()) / 1000.0 + settleS * 1e6;
        const double cycleEndUs = std::min(cycleStartUs + o.cycleS * 1e6, endUs);
        wait((cycleEndUs - double(clock.nsecsElapsed()) / 1000.0) / 1e6 + 0.3);
        // The whole seconds of this cycle's 1x play (recorded up to now).
        for (double at = listenFromUs; at + 1e6 <= cycleEndUs; at += 1e6) {
            ++minuteListened;
            if (IsSilentSecond(recorders, at))
                ++minuteSilent;
        }
        const int nowMinute = int(double(clock.nsecsElapsed()) / 60e9);
        if (nowMinute > minute || double(clock.nsecsElapsed()) / 1000.0 >= endUs) {
            std::printf("minute=%d listened_s=%d silent_s=%d silent_pct=%.0f %s\n", minute + 1, minuteListened,
                        minuteSilent, minuteListened ? 100.0 * minuteSilent / minuteListened : 0.0,
                        qPrintable(cacheFigures()));
            std::fflush(stdout);
            totalListened += minuteListened;
            totalSilent += minuteSilent;
            minuteListened = minuteSilent = 0;
            minute = nowMinute;
        }
    }
    av.Pause();
    std::printf("total listened_s=%d silent_s=%d silent_pct=%.1f\n", totalListened, totalSilent,
                totalListened ? 100.0 * totalSilent / totalListened : 0.0);
    return 0;
}
