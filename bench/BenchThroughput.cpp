// throughput [--reverse] FILE: decodes and converts every frame (forwards, or
// backwards from the last frame) and prints frames per second and peak
// memory, then times ffmpeg's own decode of the same stream in the same run:
//     ffmpeg -threads 0 -i FILE -map 0:v:0 -f null -
// and prints ffmpeg_ratio=<our fps / ffmpeg's fps>. The two alternate for
// LMV_BENCH_ROUNDS rounds (default 3); the round with the median ratio counts.
// Processor seconds of both sides are printed too: unlike rates, they hardly
// change when other work shares the machine.
// ffmpeg is LMV_BENCH_FFMPEG, else the ffmpeg on the PATH.

#include "BenchCache.h"
#include "BenchCommands.h"
#include "BenchSequence.h"
#include "BenchVideo.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Reads the file once so neither side pays for a cold disk cache.
void WarmFileCache(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    while (!f.read(8 << 20).isEmpty()) {
    }
}

// One timed pass of our own decoders over the whole stream; false on failure.
bool TimeOurDecode(const QString& file, bool reverse, int* frames, double* seconds,
                   double* cpuSeconds)
{
    BenchVideo video;
    if (!video.Open(file))
        return false;
    const double cpuBefore = CpuSeconds(false);
    int count = 0;
    QElapsedTimer timer;
    timer.start();
    const bool ok = video.DecodeAll(reverse, [&count](const VideoFrame&, int) { ++count; });
    *seconds = double(timer.nsecsElapsed()) / 1e9;
    *cpuSeconds = CpuSeconds(false) - cpuBefore;
    *frames = count;
    return ok && count > 0 && *seconds > 0.0;
}

} // namespace

int RunThroughputCommand(const QStringList& args)
{
    if (args.contains(QStringLiteral("--cache")))
        return RunCacheThroughputCommand(args); // through the decode loop, BenchCache.cpp
    if (IsSequenceArgs(args))
        return RunSequenceThroughputCommand(args);
    bool reverse = false;
    QString file;
    if (!ParseReverseAndFile(args, "throughput [--reverse] FILE", &reverse, &file))
        return 2;
    WarmFileCache(file);

    // Rounds alternate between our decode and ffmpeg's; the figures are those
    // of the round with the median ratio, so a machine busy with other work
    // disturbs both sides of a round alike and one odd round counts for little.
    const int roundCount = qEnvironmentVariableIsSet("LMV_BENCH_ROUNDS")
                               ? qBound(1, qEnvironmentVariableIntValue("LMV_BENCH_ROUNDS"), 15)
                               : 3;
    struct Round
    {
        double seconds;
        double ffmpegSeconds;
        double cpuSeconds;
        double ffmpegCpuSeconds;
        double Ratio() const { return ffmpegSeconds / seconds; }
    };
    std::vector<Round> rounds;
    int frames = 0;
    for (int round = 0; round < roundCount; ++round) {
        Round r{};
        if (!TimeOurDecode(file, reverse, &frames, &r.seconds, &r.cpuSeconds))
            return 1;
        r.ffmpegSeconds = TimeFfmpegDecode({"-i", file, "-map", "0:v:0"}, &r.ffmpegCpuSeconds);
        if (r.ffmpegSeconds <= 0.0) {
            std::fprintf(stderr, "could not time ffmpeg's decode\n");
            return 1;
        }
        rounds.push_back(r);
    }
    std::sort(rounds.begin(), rounds.end(),
              [](const Round& a, const Round& b) { return a.Ratio() < b.Ratio(); });
    const Round& median = rounds[rounds.size() / 2];
    const double fps = frames / median.seconds;
    std::printf("frames=%d seconds=%.3f fps=%.1f peak_memory_mib=%.1f cpu_seconds=%.2f\n", frames,
                median.seconds, fps, PeakMemoryMiB(), median.cpuSeconds);
    std::printf("ffmpeg_fps=%.1f ffmpeg_cpu_seconds=%.2f\n", frames / median.ffmpegSeconds,
                median.ffmpegCpuSeconds);
    std::printf("ffmpeg_ratio=%.3f\n", median.Ratio());
    return 0;
}
