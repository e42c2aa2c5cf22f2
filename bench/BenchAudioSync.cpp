// audio-sync FILE [--speed S] [--seconds N] [--monitor SOURCE] [--buffer BYTES]: plays FILE
// from its start in a real engine (no window) through the default audio
// output while recording that output's monitor with parec, and measures how
// far the sound is from the picture. FILE carries a flash (a bright picture
// among dark ones) and a beep starting at the same media time, every second;
// make one with
//
//     ffmpeg -f lavfi -i "color=c=black:s=320x240:r=24:d=40,drawbox=c=white:t=fill:enable='lt(mod(t\,1)\,1/24)'"
//            -f lavfi -i "aevalsrc='if(lt(mod(t\,1)\,0.1)\,0.5*sin(2*PI*1000*t)\,0)':s=48000:c=stereo:d=40"
//            -c:v libx264 -preset ultrafast -g 24 -pix_fmt yuv420p -c:a pcm_f32le /tmp/flashbeep.mkv
//
// The picture time of a flash is the wall time its picture reaches the
// viewer output (AvManager::VideoFrameChanged); the sound time of a beep is
// the wall time of its first loud sample in the monitor recording, the
// recording's samples placed on the wall clock by their earliest arrival.
// Prints one line per flash, "flash=<media s> lag_ms=<sound - picture>
// clock_lag_ms=<sound - the clock reaching the flash>", then the median,
// mean, smallest and largest lag in ms, the largest in frames of media time
// at that speed, and ok=yes/no against the target: 40 ms at 1x, one frame
// duration of media time at other speeds. Flashes in the first 0.4 s of play
// (while a new output device settles) are printed marked "start" and left
// out of the figures.
//
// The monitor of a null sink receives audio when the sink takes it, a few
// milliseconds before its nominal play time, so the figures read slightly
// early (about 5 ms at 1x here).

#include "BenchCommands.h"
#include "BenchEngineShutdown.h"
#include "BenchEventLoop.h"
#include "MonitorRecorder.h"

#include "app/Logger.h"
#include "app/Settings.h"
#include "engine/AvManager.h"
#include "media/MediaTime.h"
#include "timeline/Timeline.h"
#include "media/VideoFrame.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int sampleRate = audioSampleRate;
// A beep sample is louder than this; the quiet between beeps is below it.
constexpr float beepLevel = 0.1f;
// Flashes this soon after the start of play are not counted.
constexpr double settleUs = 400000.0;

struct Options
{
    QString file;
    float speed = 1.0f;
    double seconds = 0.0; // 0: long enough for about 8 flashes
    QString monitor = QStringLiteral("@DEFAULT_MONITOR@");
    int bufferBytes = 10000; // the audioOutputBufferSize setting
};

bool ParseOptions(const QStringList& args, Options* o)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        bool ok = true;
        if (a == QLatin1String("--speed") && i + 1 < args.size())
            o->speed = args[++i].toFloat(&ok);
        else if (a == QLatin1String("--seconds") && i + 1 < args.size())
            o->seconds = args[++i].toDouble(&ok);
        else if (a == QLatin1String("--monitor") && i + 1 < args.size())
            o->monitor = args[++i];
        else if (a == QLatin1String("--buffer") && i + 1 < args.size())
            o->bufferBytes = args[++i].toInt(&ok);
        else if (o->file.isEmpty() && !a.startsWith(QLatin1String("--")))
            o->file = a;
        else
            ok = false;
        if (!ok)
            break;
        if (i == args.size() - 1 && !o->file.isEmpty() && o->speed >= minPlaybackSpeed
            && o->speed <= maxPlaybackSpeed && o->seconds >= 0.0 && o->bufferBytes >= 10000
            && o->bufferBytes <= 100000)
            return true;
    }
    std::fprintf(stderr, "usage: lumivane-bench audio-sync FILE [--speed S] [--seconds N] "
                         "[--monitor SOURCE] [--buffer BYTES]\n       (S from 0.1 to 4; SOURCE defaults to "
                         "the default output's monitor; BYTES the output buffer, 10000 to 100000)\n");
    return false;
}

// A flash picture: bright in the middle of its first plane.
bool IsFlash(const VideoFrame& frame)
{
    if (frame.isEmpty || frame.GetPlaneCount() < 1)
        return false;
    const int rows = frame.GetPlaneRows(0);
    const uint8_t* p = frame.GetPlaneData(0);
    if (!p || rows < 1)
        return false;
    return p[int64_t(rows / 2) * frame.GetPlaneLineSize(0) + frame.GetPlaneRowBytes(0) / 2] > 128;
}

} // namespace

int RunAudioSyncCommand(const QStringList& args)
{
    Options o;
    if (!ParseOptions(args, &o))
        return 2;

    settings::loopState = 0; // play once
    settings::pausePlaybackOnSeek = false;
    settings::volume = 100;
    settings::muted = false;
    settings::audioOutputBufferSize = o.bufferBytes;
    AvManager av;
    Timeline timeline(QFileInfo(o.file).absoluteFilePath(), QString(), QUuid::createUuid());
    const EngineShutdownGuard shutdown{av};
    bool parsed = false;
    QObject::connect(&timeline, &Timeline::SourceParsed, [&] { parsed = true; });
    av.ParseSource(&timeline);
    if (!RunUntil([&] { return parsed; }, 30000) || !timeline.HasVideo() || !timeline.HasAudio()) {
        std::fprintf(stderr, "cannot open %s as a movie with sound\n", qPrintable(o.file));
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    // Picture times of the flashes, by media time of the flash frame.
    std::vector<std::pair<int64_t, double>> flashes;
    bool lastWasFlash = false;
    bool playing = false;
    QObject::connect(&av, &AvManager::VideoFrameChanged,
                     [&](int output, VideoFramePtr p, VideoFramePtr, VideoFramePtr) {
                         if (output != 0 || !p || p->isEmpty)
                             return;
                         const bool flash = IsFlash(*p);
                         if (flash && !lastWasFlash && playing)
                             flashes.emplace_back(p->frameStartTime, double(clock.nsecsElapsed()) / 1000.0);
                         lastWasFlash = flash;
                     });
    // Wall times at which the clock reached each whole second of media time.
    std::vector<std::pair<int64_t, double>> clockSeconds;
    QObject::connect(&av, &AvManager::PlaybackTimeChanged, [&](int64_t time) {
        const int64_t second = time / 1000000;
        if (playing && (clockSeconds.empty() || clockSeconds.back().first < second))
            clockSeconds.emplace_back(second, double(clock.nsecsElapsed()) / 1000.0);
    });
    av.DecodeTimeline(&timeline, 0);
    // Start a little after the first flash, once both caches hold the start.
    const int64_t startTime = 500000;
    av.SetPlaybackTime(startTime);
    if (!RunUntil([&] { return timeline.IsVideoCachedAtPlaybackTime() && timeline.IsAudioCachedAtPlaybackTime(); },
                  30000)) {
        std::fprintf(stderr, "the engine did not cache the start\n");
        return 1;
    }

    MonitorRecorder recorder(o.monitor, 5, &clock);
    if (!recorder.WaitUntilRecording()) {
        std::fprintf(stderr, "cannot record %s with parec\n", qPrintable(o.monitor));
        return 1;
    }
    const double available = double(timeline.GetDuration() - startTime) / 1e6 / o.speed;
    const double seconds = std::min(o.seconds > 0.0 ? o.seconds : 8.5 / o.speed, available - 0.2);
    av.SetPlaybackSpeed(o.speed);
    playing = true;
    const double playStartUs = double(clock.nsecsElapsed()) / 1000.0;
    av.Play(true);
    RunUntil([] { return false; }, int(seconds * 1000));
    // The output's own account (device, buffer, underruns) for the record.
    QString outputInfo;
    QObject::connect(Logger::GetInstance(), &Logger::OutputLogged, [&](const QString& text) {
        if (text.startsWith(QLatin1String("AudioOutputManager")))
            outputInfo = text;
    });
    av.LogCacheStats();
    av.Pause();
    playing = false;
    RunUntil([] { return false; }, 300); // the tail reaches the monitor
    for (const QString& line : outputInfo.split('\n'))
        if (line.startsWith(QLatin1String("Audio Output Underruns")) || line.startsWith(QLatin1String("Device Buffer Size")))
            std::printf("%s\n", qPrintable(line));

    // The quiet between two beeps is at least 0.9 s of media time.
    const std::vector<double> onsets = recorder.BeepOnsets(0.5e6 / o.speed, beepLevel);
    const double frameUs = timeline.GetFrameCount() > 0
                               ? double(timeline.GetDuration()) / timeline.GetFrameCount()
                               : 40000.0;
    std::vector<double> lags;
    for (const auto& [mediaTime, pictureUs] : flashes) {
        // The beep nearest to the picture, within half a second of media time.
        double best = 1e18;
        for (double onset : onsets)
            if (std::fabs(onset - pictureUs) < std::fabs(best - pictureUs))
                best = onset;
        if (std::fabs(best - pictureUs) > 0.5e6 / o.speed) {
            std::printf("flash=%.3f lag_ms=none\n", double(mediaTime) / 1e6);
            continue;
        }
        const double lagMs = (best - pictureUs) / 1000.0;
        if (pictureUs - playStartUs < settleUs) {
            std::printf("flash=%.3f lag_ms=%.1f start\n", double(mediaTime) / 1e6, lagMs);
            continue;
        }
        lags.push_back(lagMs);
        // The same against the moment the clock reached the flash.
        double clockLagMs = NAN;
        for (const auto& [second, wallUs] : clockSeconds)
            if (second * 1000000 == mediaTime)
                clockLagMs = (best - wallUs) / 1000.0;
        std::printf("flash=%.3f lag_ms=%.1f clock_lag_ms=%.1f\n", double(mediaTime) / 1e6, lagMs, clockLagMs);
    }
    if (lags.empty()) {
        std::fprintf(stderr, "no flash with a beep was measured (%zu flashes, %zu beeps)\n", flashes.size(),
                     onsets.size());
        return 1;
    }
    std::vector<double> sorted = lags;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0.0, worst = 0.0;
    for (double l : lags) {
        sum += l;
        worst = std::max(worst, std::fabs(l));
    }
    const double worstFrames = worst * 1000.0 * o.speed / frameUs;
    const bool ok = o.speed == 1.0f ? worst <= 40.0 : worstFrames <= 1.0;
    std::printf("speed=%g flashes=%zu median_ms=%.1f mean_ms=%.1f min_ms=%.1f max_ms=%.1f "
                "worst_frames=%.2f ok=%s\n",
                double(o.speed), lags.size(), sorted[sorted.size() / 2], sum / double(lags.size()),
                sorted.front(), sorted.back(), worstFrames, ok ? "yes" : "no");
    return ok ? 0 : 1;
}
