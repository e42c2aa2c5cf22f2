/*
 * Opens one movie for the bench commands, runs its video decoder step by step, and measures
 * memory, processor time and ffmpeg's speed for comparison. Open connects the decoder's frame
 * signal to a queue; each DecodeNext call may add to that queue, and the decode loop empties it
 * after every step. Open has to succeed before anything that uses the decoder or its stream info.
 * The measuring functions at file level keep no state, so callers subtract two readings to time a
 * stretch of work.
 */
#include "BenchVideo.h"

#include "app/FrameTime.h"
#include "media/AvParser.h"
#include "media/Source.h"
#include "media/StreamInfo.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QFileInfo>

#include <sys/resource.h>

#include <cstdio>
#include <limits>

BenchVideo::BenchVideo() = default;

BenchVideo::~BenchVideo()
{
    // Null when Open was not called or failed early. Shutdown runs here, before members are
    // destroyed, so the queue that the signal's lambda writes to still exists.
    if (decoder)
        decoder->Shutdown();
}

bool BenchVideo::Open(const QString& path)
{
    if (!QFileInfo::exists(path)) {
        std::fprintf(stderr, "no such file: %s\n", qPrintable(path));
        return false;
    }
    source = std::make_unique<Source>(QFileInfo(path).absoluteFilePath(), QString(), QUuid());
    AvParser parser;
    parser.Parse(source.get(), 0);
    if (source->HasError() || source->GetVideoStreamCount() == 0) {
        std::fprintf(stderr, "no video to decode in %s\n", qPrintable(path));
        return false;
    }
    decoder = std::make_unique<VideoDecoder>(false);
    // Without a context object the lambda runs directly in the emitting thread. The queue has no
    // lock, so emission and TakeFrames must share a thread.
    QObject::connect(decoder.get(), &VideoDecoder::VideoFrameDecoded,
                     [this](const VideoFramePtr& f) { frames.push_back(f); });
    decoder->UseInlineWorker();
    if (!decoder->Open(source.get(), 0, 0)) {
        std::fprintf(stderr, "cannot open the video stream of %s\n", qPrintable(path));
        return false;
    }
    return true;
}

std::deque<VideoFramePtr> BenchVideo::TakeFrames()
{
    std::deque<VideoFramePtr> taken;
    taken.swap(frames);
    return taken;
}

int BenchVideo::FrameIndex(const VideoFrame& frame) const
{
    // The middle tolerates rounded boundaries: with a duration of 40, a picture from 79 to 119 has
    // its middle at 99, inside frame 2 (80 to 120), though its start lies in frame 1.
    const double duration = Info().frameDuration;
    return TimeToFrame(frame.startTime + (frame.endTime - frame.startTime) / 2, duration);
}

int64_t BenchVideo::FrameTime(int frameIndex) const
{
    return FrameToTime(frameIndex, Info().frameDuration);
}

QByteArray PictureMd5(const VideoFrame& frame)
{
    QCryptographicHash md5(QCryptographicHash::Md5);
    for (int i = 0; i < frame.GetPlaneCount(); ++i) {
        const uint8_t* data = frame.GetPlaneData(i);
        // Line size can exceed the row's picture bytes, so rows are hashed one by one and padding
        // never changes the digest.
        for (int y = 0; y < frame.GetPlaneRows(i); ++y)
            md5.addData(QByteArrayView(data + int64_t(y) * frame.GetPlaneLineSize(i),
                                       frame.GetPlaneRowBytes(i)));
    }
    return md5.result().toHex();
}

double PeakMemoryMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

double CpuSeconds(bool children)
{
    rusage usage{};
    // Children count only once they have been waited for, so a reading taken while one still runs
    // misses its time.
    getrusage(children ? RUSAGE_CHILDREN : RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double TimeFfmpegDecode(const QStringList& input, double* cpuSeconds)
{
    const double cpuBefore = CpuSeconds(true);
    const QString ffmpeg = qEnvironmentVariable("LMV_BENCH_FFMPEG", QStringLiteral("ffmpeg"));
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    p.start(ffmpeg, QStringList{"-nostdin", "-hide_banner", "-loglevel", "error", "-threads", "0"}
                        + input + QStringList{"-f", "null", "-"});
    if (!p.waitForStarted(30000) || !p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit
        || p.exitCode() != 0)
        return -1.0;
    // Read after waitForFinished for that reason; on failure the caller's value stays untouched.
    if (cpuSeconds)
        *cpuSeconds = CpuSeconds(true) - cpuBefore;
    return double(timer.nsecsElapsed()) / 1e9;
}

bool ParseReverseAndFile(const QStringList& args, const char* usage, bool* reverse, QString* file)
{
    *reverse = args.size() == 2 && args[0] == QLatin1String("--reverse");
    // A lone "--reverse" is refused here rather than taken as a file name.
    const bool plain = args.size() == 1 && !args[0].startsWith(QLatin1String("--"));
    if (!plain && !*reverse) {
        std::fprintf(stderr, "usage: lumivane-bench %s\n", usage);
        return false;
    }
    *file = args.last();
    return true;
}

bool BenchVideo::DecodeAll(bool reverse, const std::function<void(const VideoFrame&, int)>& onFrame)
{
    return DecodeAllShared(reverse,
                           [&onFrame](const VideoFramePtr& f, int index) { onFrame(*f, index); });
}

bool BenchVideo::DecodeAllShared(bool reverse,
                                 const std::function<void(const VideoFramePtr&, int)>& onFrame)
{
    decoder->SetForward(!reverse);
    decoder->Seek(reverse ? std::numeric_limits<int64_t>::max() : 0);
    const DecodeStatus last = reverse ? DecodeStatus::StartReached : DecodeStatus::EndReached;
    // Backward decoding delivers each chunk's boundary frame twice; a stream
    // needs far fewer steps than this unless decoding stalls.
    const int64_t maxSteps = 4 * (int64_t(Info().frameCount) + 100);
    // No real index equals this, so the first frame is never dropped as a repeat.
    int lastIndex = std::numeric_limits<int>::min();
    int counter = 0;
    // A stream of 24 frames gets 4 * (24 + 100) = 496 steps before it counts as stalled.
    for (int64_t step = 0; step < maxSteps; ++step) {
        const DecodeStatus status = decoder->DecodeNext();
        for (const VideoFramePtr& f : TakeFrames()) {
            if (!f)
                continue;
            // Without a frame duration the running count stands in, and since it grows with each
            // frame handed out, nothing is skipped as a repeat.
            const int index = Info().frameDuration > 0.0 ? FrameIndex(*f) : counter;
            if (index == lastIndex)
                continue;
            ++counter;
            lastIndex = index;
            onFrame(f, index);
        }
        // Checked after the queue is emptied, so frames emitted by the final step still reach
        // onFrame.
        if (status == last)
            return true;
        if (status == DecodeStatus::Busy) {
            std::fprintf(stderr, "the decoder stayed busy\n");
            return false;
        }
    }
    std::fprintf(stderr, "decoding stalled after %lld steps\n", static_cast<long long>(maxSteps));
    return false;
}
