// throughput FILE: decodes and converts every frame and prints frames per
// second and peak memory, then times ffmpeg's own decode of the same stream in
// the same run:
//     ffmpeg -threads 0 -i FILE -map 0:v:0 -f null -
// and prints ffmpeg_ratio=<our fps / ffmpeg's fps>.
// throughput --reverse FILE: decodes every frame forwards and then backwards
// (from the last frame) in the same run and prints reverse_ratio=<backward
// fps / forward fps> and cpu_ratio=<backward processor time per frame /
// forward's>. When mpv is on the PATH (or LMV_BENCH_MPV names it), the same
// rounds time
//     mpv --no-config --vo=null --ao=null --untimed --play-dir=backward FILE
// and print mpv_ratio=<our backward fps / mpv's>.
// The sides alternate for LMV_BENCH_ROUNDS rounds (default 3); the round with
// the median ratio counts. Processor seconds of every side are printed too:
// unlike rates, they hardly change when other work shares the machine.
// ffmpeg is LMV_BENCH_FFMPEG, else the ffmpeg on the PATH.

#include "BenchCache.h"
#include "BenchCommands.h"
#include "BenchSequence.h"
#include "BenchVideo.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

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

// The round with the median ratio: a machine busy with other work disturbs
// both sides of a round alike, and one odd round counts for little.
template <typename Round>
const Round& MedianRound(std::vector<Round>& rounds)
{
    std::sort(rounds.begin(), rounds.end(),
              [](const Round& a, const Round& b) { return a.Ratio() < b.Ratio(); });
    return rounds[rounds.size() / 2];
}

int RoundCount()
{
    return qEnvironmentVariableIsSet("LMV_BENCH_ROUNDS")
               ? qBound(1, qEnvironmentVariableIntValue("LMV_BENCH_ROUNDS"), 15)
               : 3;
}

// mpv's backward playback of the whole file as fast as it decodes: seconds,
// or a negative value when it failed or took longer than limitSeconds (mpv
// 0.35 stalls on some intra-only files played backwards).
double TimeMpvBackward(const QString& mpv, const QString& file, double limitSeconds,
                       double* cpuSeconds)
{
    const double cpuBefore = CpuSeconds(true);
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    p.start(mpv, {"--no-config", "--vo=null", "--ao=null", "--untimed", "--play-dir=backward",
                  "--start=100%", "--really-quiet", file});
    if (!p.waitForStarted(30000))
        return -1.0;
    if (!p.waitForFinished(int(limitSeconds * 1000.0))) {
        p.kill();
        p.waitForFinished(-1);
        std::fprintf(stderr, "mpv did not finish within %.0f s\n", limitSeconds);
        return -1.0;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1.0;
    *cpuSeconds = CpuSeconds(true) - cpuBefore;
    return double(timer.nsecsElapsed()) / 1e9;
}

// Forwards and backwards over the same file in one run, beside mpv when it is
// there.
int RunReverseThroughput(const QString& file)
{
    const QString mpv = qEnvironmentVariableIsSet("LMV_BENCH_MPV")
                            ? qEnvironmentVariable("LMV_BENCH_MPV")
                            : QStandardPaths::findExecutable(QStringLiteral("mpv"));
    struct Round
    {
        double forwardSeconds;
        double backwardSeconds;
        double forwardCpu;
        double backwardCpu;
        double mpvSeconds;
        double mpvCpu;
        double Ratio() const { return forwardSeconds / backwardSeconds; }
    };
    std::vector<Round> rounds;
    int forwardFrames = 0;
    int backwardFrames = 0;
    bool mpvFailed = false;
    for (int round = 0, count = RoundCount(); round < count; ++round) {
        Round r{};
        if (!TimeOurDecode(file, false, &forwardFrames, &r.forwardSeconds, &r.forwardCpu)
            || !TimeOurDecode(file, true, &backwardFrames, &r.backwardSeconds, &r.backwardCpu))
            return 1;
        // Ten times our time is far beyond any real difference.
        if (!mpv.isEmpty() && !mpvFailed)
            r.mpvSeconds = TimeMpvBackward(mpv, file, std::max(30.0, 10.0 * r.backwardSeconds), &r.mpvCpu);
        mpvFailed = mpvFailed || r.mpvSeconds <= 0.0;
        rounds.push_back(r);
    }
    if (backwardFrames != forwardFrames) {
        std::fprintf(stderr, "backward decoding gave %d frames, forward %d\n", backwardFrames,
                     forwardFrames);
        return 1;
    }
    const Round& median = MedianRound(rounds);
    const double frames = forwardFrames;
    std::printf("frames=%d forward_fps=%.1f backward_fps=%.1f peak_memory_mib=%.1f\n", forwardFrames,
                frames / median.forwardSeconds, frames / median.backwardSeconds, PeakMemoryMiB());
    std::printf("forward_cpu_seconds=%.2f backward_cpu_seconds=%.2f\n", median.forwardCpu,
                median.backwardCpu);
    std::printf("reverse_ratio=%.3f\n", median.Ratio());
    std::printf("cpu_ratio=%.3f\n", median.backwardCpu / median.forwardCpu);
    if (!mpv.isEmpty() && mpvFailed) {
        std::printf("mpv_ratio=none (mpv failed or timed out)\n");
    } else if (!mpv.isEmpty()) {
        std::printf("mpv_fps=%.1f mpv_cpu_seconds=%.2f\n", frames / median.mpvSeconds, median.mpvCpu);
        std::printf("mpv_ratio=%.3f\n", median.mpvSeconds / median.backwardSeconds);
    }
    return 0;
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
    if (reverse)
        return RunReverseThroughput(file);

    // Rounds alternate between our decode and ffmpeg's.
    const int roundCount = RoundCount();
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
        if (!TimeOurDecode(file, false, &frames, &r.seconds, &r.cpuSeconds))
            return 1;
        r.ffmpegSeconds = TimeFfmpegDecode({"-i", file, "-map", "0:v:0"}, &r.ffmpegCpuSeconds);
        if (r.ffmpegSeconds <= 0.0) {
            std::fprintf(stderr, "could not time ffmpeg's decode\n");
            return 1;
        }
        rounds.push_back(r);
    }
    const Round& median = MedianRound(rounds);
    const double fps = frames / median.seconds;
    std::printf("frames=%d seconds=%.3f fps=%.1f peak_memory_mib=%.1f cpu_seconds=%.2f\n", frames,
                median.seconds, fps, PeakMemoryMiB(), median.cpuSeconds);
    std::printf("ffmpeg_fps=%.1f ffmpeg_cpu_seconds=%.2f\n", frames / median.ffmpegSeconds,
                median.ffmpegCpuSeconds);
    std::printf("ffmpeg_ratio=%.3f\n", median.Ratio());
    return 0;
}
