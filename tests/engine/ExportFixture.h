#pragma once

// Exports through a real engine and the real ffmpeg program: the export
// record as the monitor panel fills it, one run from preparation to the
// removal of the temporary files, what ffprobe says of the result, the
// ffmpeg processes still running, and wrapper scripts that make ffmpeg fail
// at one step.

#include "EngineFixture.h"

#include "app/Settings.h"
#include "engine/ExportManager.h"
#include "engine/ExportProperties.h"
#include "timeline/Clip.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>

#include <unistd.h>

namespace exportfixture {

// One export log line.
struct LogLine
{
    QString text;
    ExportLoggingMsgType type;
    bool error;
};

struct ExportRun
{
    QString prepareError;
    int ended = 0; // ExportTasksEnded count
    bool timedOut = false;
    QList<LogLine> log;
    QString removeError;
    bool failed = false;

    bool LogContains(const QString& text, int type = -1) const
    {
        for (const LogLine& l : log)
            if (l.text.contains(text) && (type < 0 || int(l.type) == type))
                return true;
        return false;
    }
    int LogCount(const QString& text) const
    {
        int n = 0;
        for (const LogLine& l : log)
            n += l.text.contains(text) ? 1 : 0;
        return n;
    }
    QString LogText() const
    {
        QString all;
        for (const LogLine& l : log)
            all += l.text + QLatin1Char('\n');
        return all;
    }
};

// The ffmpeg program the tests run (absolute).
inline QString FfmpegProgram()
{
    const QString p = testsupport::FfmpegPath();
    if (QFileInfo(p).isAbsolute())
        return p;
    const QString found = QStandardPaths::findExecutable(p);
    return found.isEmpty() ? p : found;
}

inline QString FfprobeProgram()
{
    const QFileInfo ffmpeg(FfmpegProgram());
    const QString beside = ffmpeg.absolutePath() + QStringLiteral("/ffprobe");
    return QFileInfo(beside).isExecutable() ? beside : QStringLiteral("ffprobe");
}

// ffprobe's streams of a file, frames counted.
inline QJsonArray ProbeStreams(const QString& path)
{
    const QByteArray out = testsupport::RunProgram(
        FfprobeProgram(),
        {"-v", "error", "-count_frames", "-show_entries",
         "stream=codec_type,codec_name,width,height,nb_read_frames,duration", "-of", "json", path});
    return QJsonDocument::fromJson(out).object().value("streams").toArray();
}

inline QJsonObject ProbeStream(const QString& path, const QString& type)
{
    for (const QJsonValue& v : ProbeStreams(path))
        if (v.toObject().value("codec_type").toString() == type)
            return v.toObject();
    return {};
}

// One picture of a file (picture n of a movie, or an image) as ffmpeg's
// packed RGB, converted with the matrix and range the file is tagged with;
// empty when ffmpeg gives none.
inline QByteArray DecodeRgb(const QString& path, int n = 0)
{
    return testsupport::RunProgram(FfmpegProgram(),
                                   {"-v", "error", "-i", path, "-vf",
                                    QStringLiteral("select=eq(n\\,%1)").arg(n), "-frames:v", "1",
                                    "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
}

// The mean difference, in 8-bit levels, of the 8x8 block means of two RGB
// pictures of width x height (chroma interpolation at edges does not count;
// a wrong matrix or range gives 8 to 38 levels). -1 when a size is wrong.
inline double BlockMeanError(const QByteArray& a, const QByteArray& b, int width, int height)
{
    const qsizetype size = qsizetype(width) * height * 3;
    if (a.size() != size || b.size() != size)
        return -1.0;
    const auto* x = reinterpret_cast<const uchar*>(a.constData());
    const auto* y = reinterpret_cast<const uchar*>(b.constData());
    double sum = 0.0;
    int blocks = 0;
    for (int by = 0; by + 8 <= height; by += 8) {
        for (int bx = 0; bx + 8 <= width; bx += 8) {
            for (int c = 0; c < 3; ++c) {
                int64_t sa = 0;
                int64_t sb = 0;
                for (int yy = by; yy < by + 8; ++yy)
                    for (int xx = bx; xx < bx + 8; ++xx) {
                        const qsizetype at = (qsizetype(yy) * width + xx) * 3 + c;
                        sa += x[at];
                        sb += y[at];
                    }
                sum += std::abs(double(sa - sb)) / 64.0;
                ++blocks;
            }
        }
    }
    return blocks > 0 ? sum / blocks : -1.0;
}

// ffmpeg processes whose parent is this test.
inline int RunningFfmpegChildren()
{
    int n = 0;
    const QString self = QString::number(getpid());
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat("/proc/" + pid + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(stat.readAll());
        // pid (comm) state ppid ...
        const int close = text.lastIndexOf(')');
        const QString comm = text.mid(text.indexOf('(') + 1, close - text.indexOf('(') - 1);
        const QStringList rest = text.mid(close + 2).split(' ');
        if (rest.size() > 1 && rest[1] == self && rest[0] != "Z"
            && (comm.contains("ffmpeg") || comm.contains("bash") || comm.contains("head")))
            ++n;
    }
    return n;
}

// A record for exporting a timeline to a file (or, with ext png/jpg, to an
// image sequence in dir named base).
inline ExportProperties MakeProperties(Timeline* timeline, const QString& output, int width,
                                       int height)
{
    ExportProperties p;
    p.timeline = timeline;
    p.outputFilePath = output;
    p.width = width;
    p.height = height;
    p.preset = 5; // ultrafast: the tests check the files, not the encoder
    p.ext = QFileInfo(output).suffix();
    return p;
}

inline void MakeImageSequence(ExportProperties& p, const QString& dir, const QString& base,
                              const QString& ext, int numbering, int offset)
{
    p.isImageSequence = true;
    p.outputDirPath = dir;
    p.baseFileName = base;
    p.ext = ext;
    p.outputFilePath = QStringLiteral("%1/%2.%3.%4").arg(dir, base, QString(p.padding, '#'), ext);
    p.frameNumbering = numbering;
    p.frameNumberOffset = offset;
}

// Prepares (unless it was prepared already), runs and cleans up one export as
// the monitor panel does; the `during` hook runs once the tasks have started
// (cancel, shutdown, reload).
template <typename During>
ExportRun RunExport(AvManager* av, ExportProperties& p, During during, int timeoutMs = 120000)
{
    ExportRun run;
    QObject context;
    QObject::connect(av, &AvManager::ExportLogMsgReceived, &context,
                     [&run](const QString& text, ExportLoggingMsgType type, bool error) {
                         run.log.append({text, type, error});
                     });
    if (p.tempDirPath.isEmpty())
        run.prepareError = ExportManager::PrepareExport(&p);
    if (!run.prepareError.isEmpty()) {
        run.removeError = ExportManager::RemoveTemporaryFiles(p);
        return run;
    }
    QSignalSpy ended(av, &AvManager::ExportTasksEnded);
    av->StartTimelineExport(&p);
    during();
    QElapsedTimer timer;
    timer.start();
    while (ended.count() == 0 && timer.elapsed() < timeoutMs)
        ended.wait(200);
    run.timedOut = ended.count() == 0;
    // A second end would come right behind the first.
    QTest::qWait(50);
    run.ended = int(ended.count());
    run.failed = p.failed;
    run.removeError = ExportManager::RemoveTemporaryFiles(p);
    return run;
}

inline ExportRun RunExport(AvManager* av, ExportProperties& p)
{
    return RunExport(av, p, [] {});
}

// An ffmpeg that fails at one step: a bash script around the real program,
// written at test time.
inline QString WriteWrapper(const QString& dir, const QString& name, const QString& body)
{
    const QString path = dir + "/" + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(QStringLiteral("#!/bin/bash\nreal='%1'\nargs=(\"$@\")\n%2\nexec \"$real\" \"${args[@]}\"\n")
                .arg(FfmpegProgram(), body)
                .toUtf8());
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return path;
}

// An edited timeline of Media clips sharing the given source timelines'
// sources, in order.
inline std::unique_ptr<Timeline> MakeEdit(const QList<Timeline*>& sources)
{
    auto timeline = std::make_unique<Timeline>();
    for (Timeline* s : sources)
        timeline->InsertClip(new Clip(s->GetSourceClip()), -1, false);
    timeline->UpdateClipPositions();
    return timeline;
}

} // namespace exportfixture
