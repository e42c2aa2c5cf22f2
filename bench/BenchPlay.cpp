// play FILE [--speed S] [--reverse] [--seconds N] [--viewer [--size WxH]]:
// opens FILE as a source timeline in output 0 of a real engine (no window;
// with --viewer the project manager's engine, shown by a real viewer widget
// on the display, see BenchPlayViewer.h), measures seeks to
// frames not cached, then plays and prints per second the pictures handed to
// the output, the clock ticks and how many of them were held; at the end
// frames_per_second, held_share (after the first second), decode_fps (how
// fast the edge of the cached span moved in the direction of play after the
// first second: the decode loop's own rate while playing) and exact=yes/no:
// every picture handed out is a frame the clock asked for, in the direction
// of play, with the md5 the `frames` command gives that frame.
// play FILE --compare [--rounds N] [--speed S] [--seconds N]: in the same
// engine, plays forwards from the first frame and backwards from the last,
// alternating for N rounds (default 3), and prints each run, the medians and
// held_points=<median of the rounds' backward held share minus forward's>.

#include "BenchCommands.h"
#include "BenchEngineShutdown.h"
#include "BenchEventLoop.h"
#include "BenchPlayViewer.h"
#include "BenchVideo.h"

#include "app/Settings.h"
#include "engine/AvManager.h"
#include "engine/PlaybackManager.h"
#include "timeline/CacheManager.h"
#include "timeline/Timeline.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct PlayOptions
{
    QString file;
    float speed = 1.0f;
    bool reverse = false;
    double seconds = 10.0;
    bool viewer = false;
    QSize viewerSize{1280, 720};
    bool window = false;      // through the real main window at its default size
    bool software = false;    // the window with the software renderer
    bool compare = false;     // forwards and backwards, alternating
    int rounds = 3;
};

bool ParsePlayOptions(const QStringList& args, PlayOptions* o)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        bool ok = true;
        if (a == QLatin1String("--reverse"))
            o->reverse = true;
        else if (a == QLatin1String("--speed") && i + 1 < args.size())
            o->speed = args[++i].toFloat(&ok);
        else if (a == QLatin1String("--seconds") && i + 1 < args.size())
            o->seconds = args[++i].toDouble(&ok);
        else if (a == QLatin1String("--viewer"))
            o->viewer = true;
        else if (a == QLatin1String("--window"))
            o->viewer = o->window = true;
        else if (a == QLatin1String("--software"))
            o->software = true;
        else if (a == QLatin1String("--compare"))
            o->compare = true;
        else if (a == QLatin1String("--rounds") && i + 1 < args.size()) {
            o->rounds = args[++i].toInt(&ok);
            ok = ok && o->rounds > 0 && o->rounds <= 15;
        }
        else if (a == QLatin1String("--size") && i + 1 < args.size()) {
            const QStringList wh = args[++i].split(QLatin1Char('x'));
            bool okW = false, okH = false;
            if (wh.size() == 2)
                o->viewerSize = QSize(wh[0].toInt(&okW), wh[1].toInt(&okH));
            ok = okW && okH && o->viewerSize.width() >= 300 && o->viewerSize.height() >= 200;
        }
        else if (!a.startsWith(QLatin1String("--")) && o->file.isEmpty())
            o->file = a;
        else
            ok = false;
        if (!ok)
            break;
        if (i == args.size() - 1 && !o->file.isEmpty() && o->seconds > 0 && o->speed > 0
            && !(o->compare && (o->viewer || o->reverse)))
            return true;
    }
    std::fprintf(stderr, "usage: lumivane-bench play FILE [--speed S] [--reverse] [--seconds N] "
                         "[--viewer [--size WxH] | --window [--software]]\n"
                         "       lumivane-bench play FILE --compare [--rounds N] [--speed S] [--seconds N]\n");
    return false;
}

// Hashes pictures on a thread of its own, so the GUI thread's timing is not
// disturbed, and compares them with the reference md5s.
class PictureChecker
{
public:
    explicit PictureChecker(const QList<QByteArray>& md5s)
        : reference(md5s)
        , thread([this] { Run(); })
    {
    }
    ~PictureChecker() { Finish(); }

    void Add(VideoFramePtr frame)
    {
        std::lock_guard lock(mutex);
        queue.push_back(std::move(frame));
        wake.notify_one();
    }
    // Waits for the queue to drain; returns the pictures that did not match.
    int Finish()
    {
        {
            std::lock_guard lock(mutex);
            done = true;
            wake.notify_one();
        }
        if (thread.joinable())
            thread.join();
        return mismatches;
    }

private:
    void Run()
    {
        for (;;) {
            VideoFramePtr frame;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return done || !queue.empty(); });
                if (queue.empty())
                    return;
                frame = std::move(queue.front());
                queue.pop_front();
            }
            const int f = frame->frame;
            if (f < 0 || f >= reference.size() || reference[f].isEmpty()
                || PictureMd5(*frame) != reference[f]) {
                if (mismatches++ < 5)
                    std::fprintf(stderr, "picture of frame %d differs from the reference\n", f);
            }
        }
    }

    const QList<QByteArray> reference;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<VideoFramePtr> queue;
    bool done = false;
    int mismatches = 0;
    std::thread thread;
};

} // namespace

int RunPlayCommand(const QStringList& args)
{
    PlayOptions o;
    if (!ParsePlayOptions(args, &o))
        return 2;

    // The reference: every frame as the `frames` command decodes it.
    QList<QByteArray> reference;
    {
        BenchVideo video;
        if (!video.Open(o.file))
            return 1;
        // Indices need not be contiguous (a stream whose first picture
        // stands for frame 1, say): a frame no picture maps to keeps an
        // empty entry, which no picture handed out for it can match.
        if (!video.DecodeAll(false, [&](const VideoFrame& f, int index) {
                if (index < 0)
                    return;
                if (index >= reference.size())
                    reference.resize(index + 1);
                if (reference[index].isEmpty())
                    reference[index] = PictureMd5(f);
            }))
            return 1;
    }

    settings::loopState = 0; // play once
    settings::pausePlaybackOnSeek = false;
    std::unique_ptr<BenchViewer> shown;
    std::unique_ptr<AvManager> ownEngine;
    if (o.viewer)
        shown = o.window ? std::make_unique<BenchViewer>(!o.reverse, !o.software)
                         : std::make_unique<BenchViewer>(o.viewerSize, !o.reverse);
    else
        ownEngine = std::make_unique<AvManager>();
    AvManager& av = shown ? *shown->Engine() : *ownEngine;
    auto* clock = av.findChild<PlaybackManager*>();
    Timeline timeline(QFileInfo(o.file).absoluteFilePath(), QString(), QUuid::createUuid());
    const EngineShutdownGuard shutdown{av};
    bool parsed = false;
    QObject::connect(&timeline, &Timeline::SourceParsed, [&] { parsed = true; });
    av.ParseSource(&timeline);
    if (!RunUntil([&] { return parsed; }, 30000) || !timeline.HasVideo()) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(o.file));
        return 1;
    }

    VideoFramePtr last;
    QObject::connect(&av, &AvManager::VideoFrameChanged,
                     [&](int output, VideoFramePtr p, VideoFramePtr, VideoFramePtr) {
                         if (output == 0 && p && !p->isEmpty)
                             last = std::move(p);
                     });
    av.DecodeTimeline(&timeline, 0);
    if (shown) {
        RunUntil([] { return false; }, 300); // the window comes up and has its context
        shown->PrintSurface();
    }
    const int endFrame = timeline.GetEndFrame();
    auto showFrame = [&](int frame) {
        QElapsedTimer timer;
        timer.start();
        av.SetPlaybackTime(timeline.FrameToTime(frame));
        if (!RunUntil([&] { return last && last->frame == frame; }, 10000))
            return -1.0;
        return double(timer.nsecsElapsed()) / 1e6;
    };
    if (showFrame(0) < 0) {
        std::fprintf(stderr, "no picture of frame 0\n");
        return 1;
    }

    // Seeks to frames far from anything cached, mid-GOP and on key frames.
    double worstSeekMs = 0.0;
    const QList<int> seekTargets{endFrame * 2 / 3 + 7, endFrame / 3 + 13, endFrame - 1,
                                 endFrame / 2, 5 * endFrame / 6 + 11};
    for (int frame : seekTargets) {
        frame = std::clamp(frame, 0, endFrame);
        const double ms = showFrame(frame);
        std::printf("seek frame=%d ms=%.1f\n", frame, ms);
        if (ms < 0)
            return 1;
        worstSeekMs = std::max(worstSeekMs, ms);
    }

    // One run: plays from the first frame forwards or from the last one
    // backwards and measures it. The connections below count into `run`
    // while one is active.
    struct Run
    {
        bool active = false;
        bool reverse = false;
        int previousFrame = 0;
        bool inOrder = true;
        int frames = 0, ticks = 0, held = 0;
        int totalFrames = 0, laterTicks = 0, laterHeld = 0;
        QSet<int> askedFrames;
    } run;
    PictureChecker checker(reference);
    QObject::connect(&av, &AvManager::PlaybackFrameChanged, [&](int frame) {
        if (run.active)
            run.askedFrames.insert(frame);
    });
    // Connected after the engine's own handler, so the hold is this tick's.
    QObject::connect(clock, &PlaybackManager::PlaybackTimeChanged, [&](int64_t, bool) {
        if (!run.active)
            return;
        ++run.ticks;
        if (clock->IsClockHeld())
            ++run.held;
    });
    QObject::connect(&av, &AvManager::VideoFrameChanged,
                     [&](int output, VideoFramePtr p, VideoFramePtr, VideoFramePtr) {
                         if (!run.active || output != 0 || !p || p->isEmpty)
                             return;
                         ++run.frames;
                         ++run.totalFrames;
                         if (shown)
                             shown->HandedOut(p);
                         if (!run.askedFrames.contains(p->frame)
                             || (run.reverse ? p->frame > run.previousFrame
                                             : p->frame < run.previousFrame))
                             run.inOrder = false;
                         run.previousFrame = p->frame;
                         checker.Add(std::move(p));
                     });
    // The edge of the cached span in the direction of play, in frames.
    auto cachedEdge = [&](bool reverse) {
        return reverse ? timeline.TimeToFrame(timeline.GetCachedVideoFrameStartTime())
                       : timeline.TimeToFrame(timeline.GetCachedVideoFrameEndTime());
    };
    // The whole file is played at most once.
    const double available = double(timeline.GetDuration()) / 1e6 / o.speed;
    const double seconds = std::min(o.seconds, available);
    av.SetPlaybackSpeed(o.speed);

    struct Result
    {
        bool started = false; // the start frame was shown
        bool ok = false;      // every picture in order and asked for
        double framesPerSecond = 0.0, heldShare = 0.0, decodeFps = 0.0;
    };
    auto playOnce = [&](bool reverse, bool print) {
        Result result;
        if (o.compare) {
            // Every run starts from an empty cache: the decode task ends
            // (which clears it) and a new one starts.
            av.EndDecodingTask(0, false);
            if (!RunUntil([&] { return timeline.GetCache()->GetVideoFrameCount() == 0; }, 10000))
                return result;
            last.reset();
            av.DecodeTimeline(&timeline, 0);
        }
        const int startFrame = reverse ? endFrame : 0;
        if (showFrame(startFrame) < 0)
            return result;
        result.started = true;
        run = Run{};
        run.reverse = reverse;
        run.previousFrame = startFrame;
        run.askedFrames.insert(startFrame);
        run.active = true;
        if (qEnvironmentVariableIsSet("LMV_BENCH_DEBUG"))
            std::printf("cached=%d edge=%d\n", timeline.GetCache()->GetVideoFrameCount(), cachedEdge(reverse));
        av.Play(!reverse);
        int laterPainted = 0, laterUnpainted = 0, laterHandedOut = 0;
        if (shown) {
            int discardP = 0, discardU = 0;
            shown->TakeCounts(&discardP, &discardU);
        }
        QElapsedTimer timer;
        timer.start();
        int edgeAfterFirst = -1;
        qint64 msAfterFirst = 0;
        int lastEdge = 0;
        qint64 lastEdgeMs = 0;
        for (int second = 1; second <= int(std::ceil(seconds)); ++second) {
            RunUntil([&] { return timer.elapsed() >= second * 1000 || !av.IsPlaying(); },
                     second * 1000 + 1000);
            lastEdge = cachedEdge(reverse);
            lastEdgeMs = timer.elapsed();
            if (second == 1) {
                edgeAfterFirst = lastEdge;
                msAfterFirst = lastEdgeMs;
            }
            if (shown) {
                int painted = 0, unpainted = 0;
                shown->TakeCounts(&painted, &unpainted);
                if (print)
                    std::printf("second=%d painted=%d unpainted=%d\n", second, painted, unpainted);
                if (second > 1) {
                    laterPainted += painted;
                    laterUnpainted += unpainted;
                    laterHandedOut += run.frames;
                }
            } else if (print) {
                std::printf("second=%d frames=%d ticks=%d held=%d\n", second, run.frames,
                            run.ticks, run.held);
            }
            std::fflush(stdout);
            if (second > 1) {
                run.laterTicks += run.ticks;
                run.laterHeld += run.held;
            }
            run.frames = run.ticks = run.held = 0;
            if (!av.IsPlaying())
                break;
        }
        const double elapsed = double(timer.elapsed()) / 1000.0;
        av.Pause();
        run.active = false;
        if (shown && print)
            std::printf("after_first_second: painted=%d unpainted=%d handed_out=%d unpainted_share=%.2f%%\n",
                        laterPainted, laterUnpainted, laterHandedOut,
                        laterHandedOut ? 100.0 * laterUnpainted / laterHandedOut : 0.0);
        result.ok = run.inOrder;
        result.framesPerSecond = run.totalFrames / elapsed;
        result.heldShare = run.laterTicks ? 100.0 * run.laterHeld / run.laterTicks : 0.0;
        // Once the whole file is cached the edge stands: the rate then says
        // how fast it got there.
        if (lastEdgeMs > msAfterFirst)
            result.decodeFps = std::abs(lastEdge - edgeAfterFirst) * 1000.0
                               / double(lastEdgeMs - msAfterFirst);
        return result;
    };

    bool exact = true;
    if (!o.compare) {
        const Result r = playOnce(o.reverse, true);
        if (!r.started)
            return 1;
        exact = r.ok && checker.Finish() == 0;
        av.ShutdownAll();
        std::printf("frames_per_second=%.1f held_share=%.2f%% decode_fps=%.1f worst_seek_ms=%.1f "
                    "exact=%s\n",
                    r.framesPerSecond, r.heldShare, r.decodeFps, worstSeekMs, exact ? "yes" : "no");
        return exact ? 0 : 1;
    }

    // Forwards and backwards in turn; the order flips every round so
    // neither side always runs first after the other.
    std::vector<double> forwardHeld, reverseHeld, points;
    for (int round = 1; round <= o.rounds; ++round) {
        Result side[2];
        for (int k = 0; k < 2; ++k) {
            const bool reverse = (k == 1) != (round % 2 == 0);
            const Result r = playOnce(reverse, false);
            if (!r.started)
                return 1;
            exact = exact && r.ok;
            side[reverse ? 1 : 0] = r;
            std::printf("round=%d direction=%s frames_per_second=%.1f held_share=%.2f%% "
                        "decode_fps=%.1f\n",
                        round, reverse ? "backward" : "forward", r.framesPerSecond, r.heldShare,
                        r.decodeFps);
            std::fflush(stdout);
        }
        forwardHeld.push_back(side[0].heldShare);
        reverseHeld.push_back(side[1].heldShare);
        points.push_back(side[1].heldShare - side[0].heldShare);
    }
    exact = checker.Finish() == 0 && exact;
    av.ShutdownAll();
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("forward_held_share=%.2f%% backward_held_share=%.2f%% held_points=%.2f "
                "worst_seek_ms=%.1f exact=%s\n",
                median(forwardHeld), median(reverseHeld), median(points), worstSeekMs,
                exact ? "yes" : "no");
    return exact ? 0 : 1;
}
