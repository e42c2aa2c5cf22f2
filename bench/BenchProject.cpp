// lumivane-bench project N: builds a project of N sources (one path each, to
// a few tiny generated movies), N/10 timelines of 10 clips, N/100 folders and
// 10*N frame bookmarks with notes and strokes; saves it, opens the file into
// a new project through a real engine, saves that again, and prints
//     n=<N> save_ms=<t> load_ms=<t> parse_ms=<t> bytes=<size> identical=<yes/no>
// load_ms is the whole open, parse_ms the part spent parsing the sources.
//
// lumivane-bench project-panel N: the same file opened as the player opens
// it, through a project manager with its project panel shown (offscreen):
//     n=<N> panel_load_ms=<t> project_updates=<count> rows=<tree rows>

#include "BenchCommands.h"
#include "BenchProjectEngine.h"

#include "app/ProjectValues.h"
#include "project/FolderItem.h"
#include "project/ProjectManager.h"
#include "timeline/Clip.h"
#include "timeline/FrameBookmark.h"
#include "timeline/Timeline.h"
#include "ui/sidebar/ProjectPanel.h"
#include "ui/sidebar/ProjectTreeWidget.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kMovies = 4;
// One second at 24 frames per second, as MakeMovies asks for; the bookmarks below stay under it,
// at frames 0 to 16 on sources and 1 to 17 on clips.
constexpr int kMovieFrames = 24;
constexpr int kClipsPerTimeline = 10;
constexpr int kSourceBookmarks = 5; // and 5 per timeline clip: 10 per source in all

// The files differ in the quality setting, which runs from 2 to 5. The first failure ends the run,
// as every source links to one of these movies.
bool MakeMovies(const QDir& dir)
{
    QString ffmpeg = QProcessEnvironment::systemEnvironment().value("LMVS2_FFMPEG_OVERRIDE_PATH");
    if (ffmpeg.isEmpty())
        ffmpeg = QStringLiteral("ffmpeg");
    for (int i = 0; i < kMovies; ++i) {
        QProcess process;
        process.start(ffmpeg, {"-v", "error", "-y", "-f", "lavfi", "-i",
                               QStringLiteral("testsrc=size=64x48:rate=24:duration=1"), "-c:v",
                               "mpeg4", "-q:v", QString::number(2 + i),
                               dir.filePath(QStringLiteral("movie%1.mp4").arg(i))});
        // Waiting returns false on a timeout after 60 seconds and also when the program could not
        // be started, so both are caught before the exit code is looked at.
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            std::fprintf(stderr, "ffmpeg failed: %s\n", process.readAllStandardError().constData());
            return false;
        }
    }
    return true;
}

// Coordinates exact in single precision, as strokes read back.
double Exact(int i, int scale)
{
    // The scale has to be a power of two: a small integer divided by it has a finite binary
    // fraction. Exact(100, 128) is 3/128 = 0.0234375, with nothing rounded. A scale such as 100
    // would give values that change when narrowed to float.
    return double(float(i % 97) / float(scale));
}

// Everything is derived from the running index i, so the same n gives the same content on each
// run. Even indices carry a note, odd ones only a stroke.
FrameBookmark* MakeBookmark(int frame, int i)
{
    auto* bookmark = new FrameBookmark(frame);
    if (i % 2 == 0) {
        bookmark->note = QStringLiteral("Note %1: check the **edge** here").arg(i);
        bookmark->noteLabel = i % 5;
    }
    AnnotationStroke stroke;
    stroke.type = i % 8;
    // Type 0 takes its place, so i = 1 and i = 9 both give type 0 and each bookmark still has a
    // stroke that gets saved.
    if (stroke.type == 1) // laser strokes are never stored
        stroke.type = 0;
    stroke.size = 1.0f + float(i % 7);
    stroke.color = QColor(i % 256, 40, 200, 255);
    if (stroke.type == 3)
        stroke.text = QStringLiteral("Text %1").arg(i);
    for (int p = 0; p < 6; ++p)
        stroke.points.append(QPointF(Exact(i + p, 128), -Exact(i * 3 + p, 256)));
    // The path is built from the same six points, so the two descriptions of the stroke agree.
    stroke.path.moveTo(stroke.points.first());
    for (const QPointF& point : std::as_const(stroke.points))
        stroke.path.lineTo(point);
    bookmark->strokes.append(stroke);
    return bookmark;
}

void BuildProject(Project& project, const QDir& media, int n)
{
    // Having the null id in the list means it is never empty, so the modulo below is valid even
    // when n is under 100 and no folder is made. With n = 200 there are three entries: source 0
    // goes to the base, 1 to Folder 0, 2 to Folder 1, 3 to the base again.
    QList<QUuid> folders{QUuid()}; // null: the SOURCES base folder
    for (int f = 0; f < n / 100; ++f)
        folders.append(project.AddFolder(QStringLiteral("Folder %1").arg(f), QUuid(), false)->GetId());

    QList<SourceDescription> descriptions;
    descriptions.reserve(n);
    for (int i = 0; i < n; ++i) {
        const QString link = media.filePath(QStringLiteral("source%1.mp4").arg(i, 6, 10, QChar('0')));
        // A link gives each source its own path without copying a movie: source000005.mp4 points
        // to movie1.mp4, since 5 % 4 = 1.
        QFile::link(media.filePath(QStringLiteral("movie%1.mp4").arg(i % kMovies)), link);
        SourceDescription d;
        d.path = link;
        d.parentId = folders[i % folders.size()];
        d.addToDefaultTimeline = false;
        descriptions.append(d);
    }
    project.AddSources(descriptions);

    int bookmarkIndex = 0;
    QList<TimelineItem*> sources;
    // Items are found by the id in their description, and one without an item is skipped, so this
    // list may be shorter than n.
    for (const SourceDescription& d : std::as_const(descriptions))
        if (TimelineItem* item = project.FindSourceItem(d.id))
            sources.append(item);
    for (TimelineItem* item : std::as_const(sources)) {
        QList<FrameBookmark*> bookmarks;
        for (int b = 0; b < kSourceBookmarks; ++b)
            bookmarks.append(MakeBookmark(b * 4, bookmarkIndex++));
        item->GetSourceClip()->SetFrameBookmarks(bookmarks);
        item->GetTimeline()->AddRangeBookmark(1, 5);
        // The index has already moved on by five per source, so the first source stops at frame 5
        // and the fifth at 25 % 24 = 1.
        item->GetTimeline()->SetPlaybackFrame(bookmarkIndex % kMovieFrames);
    }
    // The check for an empty list also guards the modulo by its size below.
    for (int t = 0; t < n / 10 && !sources.isEmpty(); ++t) {
        TimelineItem* item = project.AddTimeline(QStringLiteral("Timeline %1").arg(t),
                                                 folders[t % folders.size()], false);
        Timeline* timeline = item->GetTimeline();
        for (int c = 0; c < kClipsPerTimeline; ++c) {
            // Timelines take consecutive blocks of ten: timeline 2, clip 3 uses source 23. The
            // modulo wraps round if fewer sources were found.
            const TimelineItem* source = sources[(t * kClipsPerTimeline + c) % sources.size()];
            // Each clip is a copy, so it gets bookmarks of its own, one frame after those of the
            // source.
            Clip* clip = Clip::CreateCopy(source->GetSourceClip(), nullptr, false);
            QList<FrameBookmark*> bookmarks;
            for (int b = 0; b < kSourceBookmarks; ++b)
                bookmarks.append(MakeBookmark(b * 4 + 1, bookmarkIndex++));
            clip->SetFrameBookmarks(bookmarks);
            timeline->InsertClip(clip, -1, false);
        }
        timeline->SetPlaybackFrame(t % 100);
        timeline->AddRangeBookmark(3, 30);
    }
}

// Writes the project of n sources to path (media in media); false on failure.
bool WriteProject(const QDir& media, const QString& path, int n, AvManager& av, double& saveMs)
{
    if (!MakeMovies(media))
        return false;
    Project project;
    // Connected before building, because a signal sent while the sources are added would otherwise
    // reach no one.
    ConnectProjectToEngine(project, av);
    BuildProject(project, media, n);
    project.SetProjectPath(path);
    QElapsedTimer timer;
    // Only the save is timed; making the movies and building the project are left out.
    timer.start();
    if (!project.Save())
        return false;
    saveMs = double(timer.nsecsElapsed()) / 1e6;
    return true;
}

// Counts the row itself and all its descendants, whether or not they are expanded; a leaf gives 1.
int CountRows(const QTreeWidgetItem* row)
{
    int rows = 1;
    for (int i = 0; i < row->childCount(); ++i)
        rows += CountRows(row->child(i));
    return rows;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The command's source count, or 0 when it is missing or not positive.
int SourceCount(const QStringList& args)
{
    // A missing argument reads as an empty string, which fails to convert and so ends up as 0 like
    // any other bad count.
    bool ok = false;
    const int n = args.value(0).toInt(&ok);
    return ok && n > 0 ? n : 0;
}

} // namespace

int RunProjectCommand(const QStringList& args)
{
    const int n = SourceCount(args);
    if (n == 0)
        return 2;
    // Declared before the engine and the projects, so the directory with the media is removed only
    // after they are gone.
    QTemporaryDir dir;
    QDir media(dir.path());
    const QString first = dir.filePath("first.lmvs2");
    const QString second = dir.filePath("second.lmvs2");

    AvManager av;
    double saveMs = 0.0;
    if (!WriteProject(media, first, n, av, saveMs))
        return 1;

    Project project;
    ConnectProjectToEngine(project, av);
    QElapsedTimer parseTimer;
    qint64 firstRequestNs = -1;
    qint64 lastReportNs = -1;
    // Must be connected before the file is opened to see the first request. The first request is
    // kept and each report overwrites the one before: a request at 40 ms and a last report at 900
    // ms give a parse time of 860 ms.
    QObject::connect(&project, &Project::ParseSourceRequested, &project,
                     [&](TimelineItem* item) {
                         if (firstRequestNs < 0)
                             firstRequestNs = parseTimer.nsecsElapsed();
                         QObject::connect(item, &TimelineItem::SourceParsed, &project,
                                          [&] { lastReportNs = parseTimer.nsecsElapsed(); });
                     });
    parseTimer.start();
    if (!project.OpenProjectFile(first, true))
        return 1;
    const double loadMs = double(parseTimer.nsecsElapsed()) / 1e6;
    const double parseMs = firstRequestNs < 0 ? 0.0 : double(lastReportNs - firstRequestNs) / 1e6;
    // Saving under a second path leaves the first file as it was, so the two can be compared byte
    // for byte.
    project.SetProjectPath(second);
    if (!project.Save())
        return 1;
    const QByteArray a = ReadAll(first);
    const QByteArray b = ReadAll(second);
    std::printf("n=%d save_ms=%.1f load_ms=%.1f parse_ms=%.1f bytes=%lld identical=%s\n", n,
                saveMs, loadMs, parseMs, static_cast<long long>(a.size()),
                a == b ? "yes" : "no");
    // The engine is shut down while the project connected to it still exists.
    av.ShutdownAll();
    return 0;
}

int RunProjectPanelCommand(const QStringList& args)
{
    const int n = SourceCount(args);
    if (n == 0)
        return 2;
    QTemporaryDir dir;
    const QString path = dir.filePath("project.lmvs2");
    {
        // The writing engine lives in its own scope, so it is gone before the manager's engine
        // opens the file.
        AvManager av;
        double saveMs = 0.0;
        if (!WriteProject(QDir(dir.path()), path, n, av, saveMs))
            return 1;
        av.ShutdownAll();
    }
    ProjectManager manager;
    manager.NewProject(false);
    ProjectPanel panel(&manager);
    panel.resize(300, 800);
    panel.show();
    // Handles the events of showing the empty panel now, so they do not count towards the load
    // time.
    QCoreApplication::processEvents();
    int updates = 0;
    // Connected after the new project was made, so only updates from opening the file are counted.
    QObject::connect(&manager, &ProjectManager::ProjectUpdated, &panel, [&updates] { ++updates; });
    QElapsedTimer timer;
    timer.start();
    if (!manager.OpenProject(path))
        return 1;
    // Still inside the measured time: work the open left in the event queue belongs to the load,
    // and the rows are counted after it.
    QCoreApplication::processEvents();
    const double loadMs = double(timer.nsecsElapsed()) / 1e6;
    int rows = 0;
    const QTreeWidget* tree = panel.GetTreeWidget();
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        rows += CountRows(tree->topLevelItem(i));
    std::printf("n=%d panel_load_ms=%.1f project_updates=%d rows=%d\n", n, loadMs, updates, rows);
    manager.GetAvManager()->ShutdownAll();
    return 0;
}
