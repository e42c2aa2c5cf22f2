// lumivane-bench import FOLDER_OR_FILES: imports the media files (folders are
// searched recursively; numbered images become sequences) as one batch with
// Project::AddSources through a real engine, then parses the same source
// paths one after another on this thread, and prints
//     sources=<N> seconds=<t> sources_per_second=<r>
//     serial_seconds=<t> serial_ratio=<serial time / batch time> cores=<n>

#include "BenchCommands.h"

#include "app/FileHelpers.h"
#include "engine/AvManager.h"
#include "media/AvParser.h"
#include "media/Source.h"
#include "project/Project.h"
#include "project/TimelineItem.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <cstdio>

namespace {

QStringList MediaFilesOf(const QStringList& args)
{
    QStringList files;
    for (const QString& arg : args) {
        if (QFileInfo(arg).isDir()) {
            QDirIterator it(arg, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString file = it.next();
                if (FileHelpers::IsMediaFile(file))
                    files.append(file);
            }
        } else if (FileHelpers::IsMediaFile(arg)) {
            files.append(arg);
        }
    }
    files.sort();
    return files;
}

} // namespace

int RunImportCommand(const QStringList& args)
{
    if (args.isEmpty())
        return 2;
    const QStringList sourcePaths = FileHelpers::BuildSourcePaths(MediaFilesOf(args));
    if (sourcePaths.isEmpty()) {
        std::fprintf(stderr, "no media files\n");
        return 1;
    }

    double batchSeconds = 0.0;
    {
        AvManager av;
        Project project;
        QObject::connect(&project, &Project::ParseSourceRequested, &av,
                         [&av](TimelineItem* item) { av.ParseSource(item->GetTimeline()); });
        QObject::connect(&project, &Project::RetireTimelineRequested, &av,
                         &AvManager::RetireTimeline, Qt::DirectConnection);
        QList<SourceDescription> descriptions;
        for (const QString& path : sourcePaths) {
            SourceDescription d;
            d.path = path;
            descriptions.append(d);
        }
        QElapsedTimer timer;
        timer.start();
        project.AddSources(descriptions);
        batchSeconds = double(timer.nsecsElapsed()) / 1e9;
        int parsed = 0;
        for (const TimelineItem* item : project.GetSourceItems()) {
            const Source* source = item->GetSource();
            // File 0's record is marked parsed before the announcement; the
            // source-wide flag only right after it.
            if (source && source->IsFileParsedAt(0) && !source->HasError())
                ++parsed;
            else
                std::fprintf(stderr, "not parsed: %s %s\n", qPrintable(item->GetDisplayName()),
                             source ? qPrintable(source->GetErrorText()) : "");
        }
        std::printf("sources=%d seconds=%.3f sources_per_second=%.1f\n", parsed, batchSeconds,
                    double(parsed) / batchSeconds);
        std::fflush(stdout);
        av.ShutdownAll();
    }

    QElapsedTimer timer;
    timer.start();
    for (const QString& path : sourcePaths) {
        Source source(path, QString(), QUuid());
        AvParser().Parse(&source, 0);
    }
    const double serialSeconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("serial_seconds=%.3f serial_ratio=%.2f cores=%d\n", serialSeconds,
                serialSeconds / batchSeconds, QThread::idealThreadCount());
    return 0;
}
