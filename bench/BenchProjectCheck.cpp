// lumivane-bench project-check FILE [--save OUT]
// lumivane-bench project-check --bookmarks FILE [--save OUT]
// Reads a project file through the real reader into a new, empty project
// whose sources a real engine parses (".lmvs" the older layout, ".bmk" a
// bookmark file, anything else the current format, as the program routes
// them), or imports a bookmark file, and prints what the project holds
// beyond its three base folders:
//     folders=<n> sources=<n> timelines=<n> clips=<n> frame_bookmarks=<n>
//     range_bookmarks=<n> notes=<n> strokes=<n>
// (clips: on edited timelines; frame_bookmarks: clip records, each once;
// notes: records with a note; strokes: in every record, background ones
// included). A refused file prints the logged errors and exits 1.
// --save OUT writes the project back through the real writer.

#include "BenchCommands.h"
#include "BenchProjectEngine.h"

#include "app/Logger.h"
#include "project/FolderItem.h"
#include "project/ProjectFileFormat.h"
#include "timeline/Clip.h"
#include "timeline/FrameBookmark.h"
#include "timeline/Timeline.h"

#include <cstdio>

namespace {

struct Counts
{
    int folders = 0;
    int sources = 0;
    int timelines = 0;
    int clips = 0;
    int frameBookmarks = 0;
    int rangeBookmarks = 0;
    int notes = 0;
    int strokes = 0;
};

void CountRecord(const FrameBookmark* record, Counts& counts)
{
    if (!record->note.isEmpty())
        ++counts.notes;
    counts.strokes += int(record->strokes.size());
}

void CountTimeline(const Timeline* timeline, Counts& counts)
{
    counts.rangeBookmarks += int(timeline->GetRangeBookmarks().size());
    CountRecord(timeline->GetBackgroundAnnotation(), counts);
    for (int i = 0; i < timeline->GetClipCount(); ++i) {
        for (const FrameBookmark* record : timeline->GetClip(i)->GetFrameBookmarks()) {
            ++counts.frameBookmarks;
            CountRecord(record, counts);
        }
    }
}

Counts CountProject(const Project& project)
{
    Counts counts;
    QList<FolderItem*> folders;
    for (FolderItem* base :
         {project.GetProjectFolder(), project.GetSourcesFolder(), project.GetTimelinesFolder()})
        project.CollectSubFolders(base, folders);
    counts.folders = int(folders.size());
    for (const TimelineItem* item : project.GetSourceItems()) {
        ++counts.sources;
        CountTimeline(item->GetTimeline(), counts);
    }
    for (const TimelineItem* item : project.GetTimelineItems()) {
        ++counts.timelines;
        counts.clips += item->GetTimeline()->GetClipCount();
        CountTimeline(item->GetTimeline(), counts);
    }
    return counts;
}

} // namespace

int RunProjectCheckCommand(const QStringList& args)
{
    QString file;
    QString out;
    bool bookmarks = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--save" && i + 1 < args.size())
            out = args[++i];
        else if (args[i] == "--bookmarks" && i + 1 < args.size())
            file = args[++i], bookmarks = true;
        else if (file.isEmpty() && !args[i].startsWith("--"))
            file = args[i];
        else
            return 2;
    }
    if (file.isEmpty())
        return 2;

    QStringList errors;
    QObject::connect(Logger::GetInstance(), &Logger::ErrorLogged,
                     [&errors](const QString& message) { errors.append(message); });
    AvManager av;
    Project project;
    ConnectProjectToEngine(project, av);
    bool ok = false;
    if (bookmarks || file.endsWith(projectfile::bookmarkExtensionSuffix)) {
        ok = project.ImportBookmarkFile(file);
        if (!ok && errors.isEmpty()) // a file refused unread says why itself
            errors.append(QStringLiteral("Failed to import bookmark file. File does not exist: %1")
                              .arg(file));
    } else if (file.endsWith(projectfile::legacyExtensionSuffix)) {
        ok = project.OpenLegacyProjectFile(file, true);
    } else {
        ok = project.OpenProjectFile(file, true);
    }
    if (!ok) {
        for (const QString& error : std::as_const(errors))
            std::printf("error: %s\n", qPrintable(error));
        av.ShutdownAll();
        return 1;
    }
    const Counts c = CountProject(project);
    std::printf("folders=%d sources=%d timelines=%d clips=%d frame_bookmarks=%d "
                "range_bookmarks=%d notes=%d strokes=%d\n",
                c.folders, c.sources, c.timelines, c.clips, c.frameBookmarks, c.rangeBookmarks,
                c.notes, c.strokes);
    int result = 0;
    if (!out.isEmpty()) {
        project.SetProjectPath(out);
        if (!project.Save()) {
            for (const QString& error : std::as_const(errors))
                std::printf("error: %s\n", qPrintable(error));
            result = 1;
        }
    }
    av.ShutdownAll();
    return result;
}
