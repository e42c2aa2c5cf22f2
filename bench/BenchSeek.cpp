// seek FILE N [N ...]: seeks to each frame N in turn, decoding forwards until
// frame N arrives: "<N> <md5> <milliseconds>". A seek that never delivers
// frame N prints "no-picture" in place of the md5 (decoding went past N, or
// to the end, without a picture for it), or "stalled" when decoding made no
// way within a bound of steps, and fails the command.

#include "BenchCommands.h"
#include "BenchVideo.h"

#include "media/StreamInfo.h"

#include <QElapsedTimer>

#include <cstdio>

int RunSeekCommand(const QStringList& args)
{
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: lumivane-bench seek FILE N [N ...]\n");
        return 2;
    }
    QList<int> targets;
    for (int i = 1; i < args.size(); ++i) {
        bool ok = false;
        const int n = args[i].toInt(&ok);
        if (!ok || n < 0) {
            std::fprintf(stderr, "not a frame number: %s\n", qPrintable(args[i]));
            return 2;
        }
        targets << n;
    }
    BenchVideo video;
    if (!video.Open(args[0]))
        return 1;

    VideoDecoder& decoder = video.Decoder();
    // A stream needs far fewer steps than this to reach any frame unless
    // decoding stalls (a decoder that keeps seeking again, say).
    const int64_t maxSteps = 4 * (int64_t(video.Info().frameCount) + 100);
    bool allFound = true;
    for (const int n : targets) {
        QElapsedTimer timer;
        timer.start();
        decoder.SetForward(true);
        decoder.Seek(video.FrameTime(n));
        video.TakeFrames();
        QByteArray md5;
        bool done = false;
        bool stalled = true;
        for (int64_t step = 0; step < maxSteps && !done; ++step) {
            const DecodeStatus status = decoder.DecodeNext();
            for (const VideoFramePtr& f : video.TakeFrames()) {
                if (done || !f)
                    continue;
                const int index = video.FrameIndex(*f);
                if (index >= n) {
                    done = true;
                    if (index == n)
                        md5 = PictureMd5(*f);
                }
            }
            if (status != DecodeStatus::Ok)
                done = true;
        }
        stalled = !done;
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (md5.isEmpty()) {
            // Decoding went past frame N (or to the end) without a picture
            // for it: no picture maps to N, or the seek lost it.
            md5 = stalled ? "stalled" : "no-picture";
            allFound = false;
        }
        std::printf("%d %s %.1f\n", n, md5.constData(), ms);
        std::fflush(stdout);
    }
    return allFound ? 0 : 1;
}
