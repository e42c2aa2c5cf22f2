// export FILE [--codec h264|png|wav] [--out PATH]: exports FILE's timeline
// whole at its own size through the engine's timeline export (both tasks,
// the real ffmpeg program), then has ffmpeg itself transcode FILE with the
// same options and filters, and prints frames per second of each (wav: audio
// seconds per second) and ffmpeg_ratio=<ours / ffmpeg's>, each side run
// twice (ours, ffmpeg, ffmpeg, ours). With --out the
// export is kept at PATH (a movie or WAV file, or the folder of a PNG
// sequence); otherwise it goes to a temporary folder that is removed.

#include "BenchCommands.h"
#include "BenchEventLoop.h"

#include "app/Settings.h"
#include "engine/AvManager.h"
#include "engine/ExportManager.h"
#include "engine/ExportProperties.h"
#include "timeline/Timeline.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {

// Filled by ParseExportOptions and then only read; the initial values stand for options the user
// leaves out.
struct ExportOptions
{
    QString file;
    QString codec = QStringLiteral("h264");
    QString out;
};

// Walks the words once, and an option takes the word after it by advancing i. An option that comes
// last has no value, so it falls through to the final branch and is refused, as is a second file
// name. The fields of o may already be changed when this returns false.
bool ParseExportOptions(const QStringList& args, ExportOptions* o)
{
    bool ok = !args.isEmpty();
    for (int i = 0; ok && i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--codec") && i + 1 < args.size())
            o->codec = args[++i];
        else if (a == QLatin1String("--out") && i + 1 < args.size())
            o->out = args[++i];
        else if (!a.startsWith(QLatin1String("--")) && o->file.isEmpty())
            o->file = a;
        else
            ok = false;
    }
    // The codec match is exact, so "H264" is refused.
    ok = ok && !o->file.isEmpty()
         && (o->codec == QLatin1String("h264") || o->codec == QLatin1String("png")
             || o->codec == QLatin1String("wav"));
    if (!ok)
        std::fprintf(stderr, "usage: lumivane-bench export FILE [--codec h264|png|wav] [--out PATH]\n");
    return ok;
}

// Seconds ffmpeg takes for the reference transcode; negative on failure.
double TimeFfmpeg(const QString& program, const QStringList& args)
{
    QProcess p;
    // What ffmpeg writes to standard output is dropped so it cannot mix with the printed figures;
    // its errors still reach the user.
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    // The clock is already running, so launching the process counts. -nostdin keeps ffmpeg off the
    // terminal, and -y lets the second run overwrite the first run's output instead of refusing.
    p.start(program, QStringList{"-nostdin", "-hide_banner", "-loglevel", "error", "-y"} + args);
    // Starting may take 30 seconds, while the transcode itself has no limit. The exit status is
    // tested before the exit code because the code means nothing after a crash.
    if (!p.waitForStarted(30000) || !p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit
        || p.exitCode() != 0)
        return -1.0;
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int RunExportCommand(const QStringList& args)
{
    ExportOptions o;
    if (!ParseExportOptions(args, &o))
        return 2;
    settings::ffmpegExePath = qEnvironmentVariable("LMV_BENCH_FFMPEG");
    const QString program = ExportManager::ResolveFfmpegPath(settings::ffmpegExePath);

    // Declared before the timeline, so it is destroyed after it. Each return below therefore calls
    // ShutdownAll first, while the timeline still exists.
    AvManager av;
    Timeline timeline(QFileInfo(o.file).absoluteFilePath(), QString(), QUuid::createUuid());
    bool parsed = false;
    // Connected before ParseSource starts, so the signal cannot be missed.
    QObject::connect(&timeline, &Timeline::SourceParsed, [&] { parsed = true; });
    av.ParseSource(&timeline);
    const bool wav = o.codec == QLatin1String("wav");
    const bool png = o.codec == QLatin1String("png");
    // The track test runs only once parsing is done: wav needs audio, the other codecs need video.
    if (!RunUntil([&] { return parsed; }, 30000) || (wav ? !timeline.HasAudio() : !timeline.HasVideo())) {
        std::fprintf(stderr, "cannot open %s for a %s export\n", qPrintable(o.file), qPrintable(o.codec));
        av.ShutdownAll();
        return 1;
    }
    int width = 0;
    int height = 0;
    timeline.GetVideoSize(width, height);
    const int frames = timeline.GetFrameCount();
    // The duration is in microseconds: 2500000 gives 2.5 seconds.
    const double audioSeconds = double(timeline.GetDuration()) / 1e6;

    QTemporaryDir temp;
    // For png this is a folder, for the others the file itself. Both of our runs write to the same
    // place.
    const QString outPath = !o.out.isEmpty() ? QFileInfo(o.out).absoluteFilePath()
                            : png            ? temp.filePath(QStringLiteral("ours"))
                                             : temp.filePath(wav ? QStringLiteral("ours.wav")
                                                                 : QStringLiteral("ours.mp4"));

    QObject::connect(&av, &AvManager::ExportLogMsgReceived,
                     [](const QString& text, ExportLoggingMsgType, bool isError) {
                         if (isError)
                             std::fprintf(stderr, "export: %s\n", qPrintable(text));
                     });
    // One export through the engine; seconds, or negative on failure.
    const ExportProperties defaults; // the x264 options every run uses
    // Each call builds fresh properties, so nothing set during the first run carries over to the
    // second.
    auto runOurs = [&]() -> double {
        ExportProperties p;
        p.timeline = &timeline;
        p.width = width;
        p.height = height;
        p.ignoreRange = true;
        if (png) {
            p.isImageSequence = true;
            p.outputDirPath = outPath;
            p.baseFileName = QStringLiteral("frame");
            p.ext = QStringLiteral("png");
            p.outputFilePath = outPath + QStringLiteral("/frame.####.png");
        } else {
            p.outputFilePath = outPath;
            // The extension follows the path, not the codec: --out clip.mov gives "mov".
            p.ext = QFileInfo(outPath).suffix();
        }
        // An empty string means success. Preparation happens before the timer starts, so it is not
        // part of the measured time.
        const QString prepareError = ExportManager::PrepareExport(&p);
        if (!prepareError.isEmpty()) {
            std::fprintf(stderr, "export not prepared: %s\n", qPrintable(prepareError));
            ExportManager::RemoveTemporaryFiles(p);
            return -1.0;
        }
        bool ended = false;
        const QMetaObject::Connection c =
            QObject::connect(&av, &AvManager::ExportTasksEnded, [&] { ended = true; });
        QElapsedTimer timer;
        timer.start();
        av.StartTimelineExport(&p);
        // Waiting pumps the event loop, so queued signals still arrive; the limit is one hour.
        RunUntil([&] { return ended; }, 3600 * 1000);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        // The lambda refers to this call's own flag, so the connection must go before the call
        // returns.
        QObject::disconnect(c);
        ExportManager::RemoveTemporaryFiles(p);
        if (p.failed || !ended) {
            std::fprintf(stderr, "export failed\n");
            return -1.0;
        }
        return seconds;
    };

    // The same work for ffmpeg alone: same codec options and filters.
    QStringList ref{"-i", QFileInfo(o.file).absoluteFilePath()};
    if (wav) {
        ref << "-map" << "0:a:0" << "-ac" << "2" << "-ar" << "48000" << temp.filePath("ref.wav");
    } else if (png) {
        // ffmpeg does not create the folder of an image sequence.
        QDir().mkpath(temp.filePath("ref"));
        ref << "-map" << "0:v:0" << "-start_number" << "0" << "-vf"
            << QStringLiteral("scale=%1:%2").arg(width).arg(height) << temp.filePath("ref/frame.%04d.png");
    } else {
        ref << "-map" << "0:v:0";
        // The trailing question mark makes the audio map optional, so a missing stream is no
        // error.
        if (timeline.HasAudio())
            ref << "-map" << "0:a:0?" << "-c:a" << "aac" << "-b:a" << "192k" << "-ac" << "2" << "-ar" << "48000";
        // yuv420p halves the colour planes both ways and libx264 refuses odd sizes, hence
        // EvenSize.
        ref << "-c:v" << "libx264" << "-pix_fmt" << "yuv420p" << "-crf"
            << QString::number(ExportManager::GetCrf(defaults.quality)) << "-preset:v"
            << ExportManager::GetPresetName(defaults.preset) << "-profile:v" << "high" << "-vf"
            << ExportManager::MovieFilterChain(ExportManager::EvenSize(width), ExportManager::EvenSize(height),
                                               1.0f, false, false)
            << temp.filePath("ref.mp4");
    }
    // Ours, ffmpeg, ffmpeg, ours: a load that drifts during the run weighs
    // on both sides alike.
    const double ours1 = runOurs();
    if (ours1 < 0) {
        av.ShutdownAll();
        return 1;
    }
    const double ffmpeg1 = TimeFfmpeg(program, ref);
    const double ffmpeg2 = TimeFfmpeg(program, ref);
    const double ours2 = runOurs();
    av.ShutdownAll();
    if (ours2 < 0)
        return 1;
    const double seconds = ours1 + ours2;
    // One failed ffmpeg run voids the pair, since a single time cannot be set against two of ours.
    const double ffmpegSeconds = ffmpeg1 > 0 && ffmpeg2 > 0 ? ffmpeg1 + ffmpeg2 : -1.0;

    // Two runs do the work twice: 240 frames in 3 and 5 seconds give 480 / 8 = 60 per second.
    const double work = 2.0 * (wav ? audioSeconds : double(frames));
    const char* unit = wav ? "audio_seconds_per_second" : "frames_per_second";
    std::printf("file=%s codec=%s cores=%d runs=2+2\n", qPrintable(QFileInfo(o.file).fileName()),
                qPrintable(o.codec), QThread::idealThreadCount());
    std::printf("%s=%.2f seconds=%.2f+%.2f\n", unit, work / seconds, ours1, ours2);
    if (ffmpegSeconds > 0) {
        std::printf("ffmpeg_%s=%.2f ffmpeg_seconds=%.2f+%.2f\n", unit, work / ffmpegSeconds, ffmpeg1,
                    ffmpeg2);
        // The work is equal, so the inverse ratio of times is the ratio of speeds: ffmpeg's 6
        // seconds against our 8 print 0.750, ours being slower.
        std::printf("ffmpeg_ratio=%.3f\n", ffmpegSeconds / seconds);
    } else {
        std::printf("ffmpeg_ratio=n/a\n");
    }
    // A failed reference still ends here with 0, because only our own export decides the exit
    // code.
    return 0;
}
