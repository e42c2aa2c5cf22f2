/*
 * Decodes numbered image files through ImageSequenceDecoder and either prints a checksum per
 * picture or measures the speed against ffmpeg. Both commands split their arguments the same way,
 * open a BenchSequence and pass DecodeAll a callback that receives each picture with its file
 * index. Decoding depends on the Qt event loop: DecodeAll processes events on the calling thread
 * whenever the decoder is busy, and collects the pictures from a signal. The speed command repeats
 * this for several rounds and keeps the shortest time of each side.
 */
#include "BenchSequence.h"
#include "BenchVideo.h"

#include "app/FileHelpers.h"
#include "app/FrameTime.h"
#include "app/ProjectValues.h"
#include "media/AvParser.h"
#include "media/ImageSequenceDecoder.h"
#include "media/MediaTime.h"
#include "media/Source.h"
#include "media/VideoFrame.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>

namespace {

// --reverse and the source path (its words joined again by single spaces).
void SplitArgs(const QStringList& args, bool* reverse, QString* path)
{
    // The option counts only as the first word: "--reverse", "a.####.png", "0-99" gives reverse
    // and the path "a.####.png 0-99".
    QStringList words = args;
    *reverse = !words.isEmpty() && words.first() == QLatin1String("--reverse");
    if (*reverse)
        words.removeFirst();
    *path = words.join(QLatin1Char(' ')).trimmed();
}

// A source path of image files with a frame range after the extension.
bool IsSequencePath(const QString& path)
{
    // The range must follow the last dot after white space: "a.####.png 0-99" has the tail ".png
    // 0-99" and passes, while "my clip.mov" has the tail ".mov" and is turned down before any
    // parsing.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || !path.mid(dot).contains(QRegularExpression(QStringLiteral("\\s"))))
        return false;
    QStringList files;
    return FileHelpers::ParseSourcePath(path, files) && !files.isEmpty()
           && FileHelpers::IsImageFile(files.first());
}

// Open must succeed before any other method is called, as they use the source without checking it.
class BenchSequence
{
public:
    bool Open(const QString& path)
    {
        if (!IsSequencePath(path)) {
            std::fprintf(stderr, "not an image sequence: %s\n", qPrintable(path));
            return false;
        }
        source = std::make_unique<Source>(path, QString(), QUuid());
        if (source->GetFileCount() == 0)
            return false;
        AvParser().Parse(source.get(), 0); // file 0, as the parse task does
        return true;
    }

    int FileCount() const { return source->GetFileCount(); }
    Source& GetSource() const { return *source; }

    // Decodes every file forwards, or backwards from the last, handing each
    // picture with its file index to onFrame in the order emitted.
    bool DecodeAll(bool reverse, const std::function<void(const VideoFrame&, int)>& onFrame)
    {
        // The same duration turns a file index into a seek time and a picture's start time back
        // into an index, so the two conversions have to agree.
        const double frameDuration =
            FrameDurationUs(projectvalues::projectImageSequenceFrameRate.load());
        // Declared before the decoder, so it outlives the decoder whose signal appends to it.
        std::deque<std::shared_ptr<VideoFrame>> frames;
        ImageSequenceDecoder decoder(false);
        QObject::connect(&decoder, &ImageSequenceDecoder::VideoFrameDecoded,
                         [&frames](std::shared_ptr<VideoFrame> f) { frames.push_back(f); });
        decoder.CreateWorkers(-1);
        decoder.SetSource(source.get());
        decoder.SetForward(!reverse);
        // Backwards starts at the last file: with 5 files the seek goes to the time of frame 4.
        decoder.Seek(reverse ? FrameToTime(FileCount() - 1, frameDuration) : 0);

        const auto hand = [&] {
            for (; !frames.empty(); frames.pop_front())
                onFrame(*frames.front(), TimeToFrame(frames.front()->startTime, frameDuration));
        };
        const DecodeStatus last = reverse ? DecodeStatus::StartReached : DecodeStatus::EndReached;
        DecodeStatus status;
        while ((status = decoder.DecodeNext()) != last) {
            // Blocks until an event arrives instead of spinning on DecodeNext.
            if (status == DecodeStatus::Busy)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            hand();
        }
        // The end status only says that there is nothing more to start; workers may still hold
        // pictures, which would be lost without this wait.
        while (decoder.GetBusyWorkerCount() > 0) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            hand();
        }
        // Takes what arrived outside the loops' own hand calls, such as pictures emitted by the
        // DecodeNext call that reported the end.
        hand();
        decoder.Shutdown();
        return true;
    }

    // ffmpeg's image2 pattern for the files, or empty when the frame
    // numbers have gaps (image2 reads one unbroken run).
    QStringList FfmpegInput() const
    {
        // Numbers 10, 11, 13 fail at the third file, where 12 is expected, and give an empty list.
        const int first = source->GetFrameNumberAt(0);
        for (int i = 0; i < FileCount(); ++i)
            if (source->GetFrameNumberAt(i) != first + i)
                return {};
        // Cuts the range off at the first white space after the last dot, so spaces in folder
        // names survive. "a.####.png 0-99" becomes "a.####.png", and the four marks before the
        // extension then turn into "%04d", giving "a.%04d.png".
        QString pattern = source->GetPath().trimmed();
        pattern.truncate(pattern.indexOf(QRegularExpression(QStringLiteral("\\s")),
                                         pattern.lastIndexOf(QLatin1Char('.'))));
        const QRegularExpressionMatch marks =
            QRegularExpression(QStringLiteral("(#+)(\\.[^.]*)$")).match(pattern);
        if (marks.hasMatch())
            pattern.replace(marks.capturedStart(1), marks.capturedLength(1),
                            QStringLiteral("%0") + QString::number(marks.capturedLength(1))
                                + QLatin1Char('d'));
        return {"-start_number", QString::number(first), "-i", pattern, "-frames:v",
                QString::number(FileCount())};
    }

private:
    // The decoder is handed a raw pointer to this, so it has to stay alive for the whole of
    // DecodeAll.
    std::unique_ptr<Source> source;
};

} // namespace

bool IsSequenceArgs(const QStringList& args)
{
    bool reverse = false;
    QString path;
    SplitArgs(args, &reverse, &path);
    return IsSequencePath(path);
}

int RunSequenceFramesCommand(const QStringList& args)
{
    bool reverse = false;
    QString path;
    SplitArgs(args, &reverse, &path);
    BenchSequence sequence;
    if (!sequence.Open(path))
        return 1;
    const bool ok = sequence.DecodeAll(reverse, [](const VideoFrame& f, int index) {
        // A missing file still gets its line, and does not make the command fail.
        if (f.isMissing)
            std::printf("%d missing\n", index);
        else
            std::printf("%d %s\n", index, PictureMd5(f).constData());
    });
    return ok ? 0 : 1;
}

int RunSequenceThroughputCommand(const QStringList& args)
{
    bool reverse = false;
    QString path;
    SplitArgs(args, &reverse, &path);
    // Two rounds unless the variable is set; its value is held to 1 to 10, so 50 gives 10, and
    // text that is not a number reads as 0 and gives 1.
    const int roundCount = qEnvironmentVariableIsSet("LMV_BENCH_ROUNDS")
                               ? qBound(1, qEnvironmentVariableIntValue("LMV_BENCH_ROUNDS"), 10)
                               : 2;
    int frames = 0;
    double best = 0.0;
    double ffmpegBest = -1.0;
    QStringList ffmpegInput;
    for (int round = 0; round < roundCount; ++round) {
        // A new sequence each round, opened before the timer starts, so parsing is not timed;
        // creating the decoder and its workers is.
        BenchSequence sequence;
        if (!sequence.Open(path))
            return 1;
        ffmpegInput = sequence.FfmpegInput();
        int count = 0;
        QElapsedTimer timer;
        timer.start();
        sequence.DecodeAll(reverse, [&count](const VideoFrame&, int) { ++count; });
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        frames = count;
        best = round == 0 ? seconds : std::min(best, seconds);
        // Running ffmpeg within the same round exposes both sides to similar machine load. Its
        // input has no reverse option, so it reads forwards even with --reverse.
        if (!ffmpegInput.isEmpty()) {
            const double ffmpegSeconds = TimeFfmpegDecode(ffmpegInput);
            // A result of zero or less is ignored; ffmpegBest stays at -1 until a run gives a
            // usable time.
            if (ffmpegSeconds > 0.0)
                ffmpegBest = ffmpegBest < 0.0 ? ffmpegSeconds : std::min(ffmpegBest, ffmpegSeconds);
        }
    }
    if (frames == 0 || best <= 0.0) {
        std::fprintf(stderr, "no pictures decoded\n");
        return 1;
    }
    const double fps = frames / best;
    std::printf("frames=%d seconds=%.3f fps=%.1f peak_memory_mib=%.1f\n", frames, best, fps,
                PeakMemoryMiB());
    if (ffmpegBest > 0.0) {
        // Both rates use our own picture count, so the ratio is really ffmpeg's time over ours:
        // 100 pictures in 2.0 s against 2.5 s give 50 / 40 = 1.25, and above 1 means we were
        // faster.
        const double ffmpegFps = frames / ffmpegBest;
        std::printf("ffmpeg_fps=%.1f\n", ffmpegFps);
        std::printf("ffmpeg_ratio=%.3f\n", fps / ffmpegFps);
    } else {
        std::printf("ffmpeg_ratio=n/a\n");
    }
    return 0;
}
