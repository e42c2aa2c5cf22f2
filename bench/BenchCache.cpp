// throughput --cache FILE: runs the real decode loop (DecodeManager on a
// thread of its own) into a source timeline's frame cache, forwards from the
// first frame and backwards from the last, and times each pass until every
// frame of the file is cached. Next to it the raw decoder decodes the same
// frames on its own (BenchVideo, as the plain throughput command does), so the
// loop's own cost shows:
//     direction=forward frames=N raw_fps=.. raw_kept_fps=.. cache_fps=..
//         loop_overhead_pct=.. vs_raw_pct=..
//     direction=backward ...
// raw_kept_fps is the raw decoder keeping every picture in memory, as a cache
// must; loop_overhead_pct compares the loop with it, vs_raw_pct with the raw
// decoder that frees each picture at once.
//     peak_memory_mib=..
// The cache budget is set to hold the whole file, so decoding never waits for
// the playhead. The sides alternate for LMV_BENCH_ROUNDS rounds (default 3);
// each figure is the median over the rounds, the percentages the medians of
// the rounds' own ratios.

#include "BenchCache.h"
#include "BenchVideo.h"

#include "engine/DecodeManager.h"
#include "media/AvParser.h"
#include "timeline/CacheManager.h"
#include "media/Source.h"
#include "media/StreamInfo.h"
#include "timeline/Timeline.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

// Seconds the raw decoder takes for the whole stream; negative on failure.
// With keep, every picture stays in memory to the end, as a cache keeps it:
// the cost of fresh memory for each picture is then on both sides.
double TimeRawDecode(const QString& file, bool reverse, bool keep, int* frames)
{
    BenchVideo video;
    if (!video.Open(file))
        return -1.0;
    int count = 0;
    QElapsedTimer timer;
    timer.start();
    if (!keep) {
        const bool ok = video.DecodeAll(reverse, [&count](const VideoFrame&, int) { ++count; });
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        *frames = count;
        return ok && count > 0 ? seconds : -1.0;
    }
    VideoDecoder& decoder = video.Decoder();
    decoder.SetForward(!reverse);
    decoder.Seek(reverse ? std::numeric_limits<int64_t>::max() : 0);
    const DecodeStatus last = reverse ? DecodeStatus::StartReached : DecodeStatus::EndReached;
    std::vector<VideoFramePtr> kept;
    DecodeStatus status = DecodeStatus::Ok;
    while (status != last && status != DecodeStatus::Busy) {
        status = decoder.DecodeNext();
        for (VideoFramePtr& f : video.TakeFrames())
            if (f)
                kept.push_back(std::move(f));
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    *frames = int(kept.size());
    return status == last && !kept.empty() ? seconds : -1.0;
}

// Seconds the decode loop takes until the timeline's cache holds every
// frame; negative when it does not get there within a minute.
double TimeCachedDecode(Timeline& timeline, bool reverse)
{
    timeline.ClearVideoCache(true);
    timeline.SetDecodeBias(reverse ? 4 : 2);
    timeline.SetPlaybackFrame(reverse ? timeline.GetEndFrame() : 0);
    CacheManager* cache = timeline.GetCache();
    const int frameCount = timeline.GetFrameCount();

    QThread thread;
    QObject context;
    context.moveToThread(&thread);
    std::atomic<DecodeManager*> manager{nullptr};
    thread.start();
    QElapsedTimer timer;
    timer.start();
    QMetaObject::invokeMethod(&context, [&] {
        DecodeManager m;
        manager.store(&m);
        m.StartDecoding(&timeline, DecodeManager::VideoDecode, false);
        manager.store(nullptr);
        m.DeleteDecoders();
    }, Qt::QueuedConnection);
    double seconds = -1.0;
    while (timer.elapsed() < 60000) {
        if (cache->GetVideoFrameCount() == frameCount) {
            seconds = double(timer.nsecsElapsed()) / 1e9;
            break;
        }
        QThread::msleep(2);
    }
    QMetaObject::invokeMethod(&context, [&] {
        if (DecodeManager* m = manager.load())
            m->Stop();
    }, Qt::QueuedConnection);
    thread.quit();
    thread.wait();
    return seconds;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int RunCacheThroughputCommand(const QStringList& args)
{
    QStringList rest = args;
    rest.removeAll(QStringLiteral("--cache"));
    rest.removeAll(QStringLiteral("--reverse")); // both directions are measured
    if (rest.size() != 1 || !QFileInfo::exists(rest[0])) {
        std::fprintf(stderr, "usage: lumivane-bench throughput --cache FILE\n");
        return 2;
    }
    const QString file = QFileInfo(rest[0]).absoluteFilePath();

    Timeline timeline(file, QString(), QUuid::createUuid());
    AvParser().Parse(timeline.GetSource(), 0);
    const VideoStreamInfo* info = timeline.GetSource()->GetVideoStreamInfo(0, 0);
    if (!info || timeline.GetFrameCount() <= 0) {
        std::fprintf(stderr, "no video to decode in %s\n", qPrintable(file));
        return 1;
    }
    // Room for every picture (4:4:4 16-bit at most), so the budget never
    // holds decoding back.
    const int64_t pictureBytes = int64_t(std::max(info->paddedWidth, info->width)) * info->height * 6;
    timeline.SetCacheSize(int(pictureBytes * timeline.GetFrameCount() / 1000000 + 64));
    timeline.CreateDecodeTracks();

    const int roundCount = qEnvironmentVariableIsSet("LMV_BENCH_ROUNDS")
                               ? qBound(1, qEnvironmentVariableIntValue("LMV_BENCH_ROUNDS"), 15)
                               : 3;
    const int frameCount = timeline.GetFrameCount();
    for (bool reverse : {false, true}) {
        std::vector<double> raw, rawKept, cached, overhead, versusRaw;
        for (int round = 0; round < roundCount; ++round) {
            int frames = 0;
            int keptFrames = 0;
            const double rawSeconds = TimeRawDecode(file, reverse, false, &frames);
            const double keptSeconds = TimeRawDecode(file, reverse, true, &keptFrames);
            const double cacheSeconds = TimeCachedDecode(timeline, reverse);
            if (rawSeconds <= 0.0 || keptSeconds <= 0.0 || cacheSeconds <= 0.0) {
                std::fprintf(stderr, "decoding %s %s failed\n", qPrintable(file),
                             reverse ? "backwards" : "forwards");
                return 1;
            }
            // Every side is counted in the file's frames: a backward chunk's
            // repeated boundary picture is work, not a frame.
            raw.push_back(frameCount / rawSeconds);
            rawKept.push_back(frameCount / keptSeconds);
            cached.push_back(frameCount / cacheSeconds);
            // Ratios within a round: a machine busy with other work slows the
            // three sides of a round alike.
            overhead.push_back(100.0 * (1.0 - keptSeconds / cacheSeconds));
            versusRaw.push_back(100.0 * (1.0 - rawSeconds / cacheSeconds));
        }
        const double rawFps = Median(raw);
        const double keptFps = Median(rawKept);
        const double cacheFps = Median(cached);
        // The loop's own cost against the raw decoder keeping its pictures;
        // against the raw decoder that drops them it includes the memory a
        // cache has to fill.
        std::printf("direction=%s frames=%d raw_fps=%.1f raw_kept_fps=%.1f cache_fps=%.1f "
                    "loop_overhead_pct=%.1f vs_raw_pct=%.1f\n",
                    reverse ? "backward" : "forward", frameCount, rawFps, keptFps, cacheFps,
                    Median(overhead), Median(versusRaw));
        std::fflush(stdout);
    }
    timeline.ClearVideoCache(true);
    std::printf("peak_memory_mib=%.1f\n", PeakMemoryMiB());
    return 0;
}
