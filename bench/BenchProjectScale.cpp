// Edits of a whole project at studio scale, each timed as the user meets it.
//
// lumivane-bench project-delete N: a project of N distinct sources (hard
// links to one tiny movie, every tenth source a three-frame PNG sequence)
// parsed through a real engine, a timeline holding one clip of every movie
// source, and a 300 x 800 project panel shown (offscreen). Every source row
// is selected and deleted as the panel's Delete does it, then undone:
//     n=<N> delete_ms=<t> undo_ms=<t> ok=<yes/no>
// ok: after the delete no source and no clip is left; after the undo every
// source is back, parsed, and the timeline holds its clips again.
//
// lumivane-bench hand-over N: a timeline of N clips of one source, which is
// then replaced by another movie (the "Replace..." command):
//     n=<N> handover_ms=<t> ok=<yes/no>
// ok: every clip uses the new file, in place, laid out end to end.
//
// lumivane-bench time-bar N: the global time bar (1,600 pixels wide) of a
// timeline of N clips, painted 20 times:
//     n=<N> paint_ms=<mean of one paint>
//
// Each takes --scale A B to run both sizes and print the ratio B/A of its
// first figure.

#include "BenchCommands.h"
#include "BenchProjectEngine.h"
#include "BenchTinyMovie.h"

#include "media/Source.h"
#include "project/FolderItem.h"
#include "project/ProjectManager.h"
#include "project/SourceDescription.h"
#include "project/TimelineItem.h"
#include "timeline/Clip.h"
#include "timeline/Timeline.h"
#include "timeline/Track.h"
#include "ui/controls/GlobalTimeControlWidget.h"
#include "ui/sidebar/ProjectPanel.h"
#include "ui/sidebar/ProjectTreeWidget.h"
#include "ui/sidebar/ProjectTreeWidgetItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int kSequenceEvery = 10;

double Ms(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// A distinct file with the movie's content (a hard link; a copy where the
// file system has none).
bool LinkDistinct(const QString& movie, const QString& path)
{
    return ::link(QFile::encodeName(movie).constData(), QFile::encodeName(path).constData()) == 0
           || QFile::copy(movie, path);
}

// N source descriptions: movies, every tenth a PNG sequence of 3 frames.
bool MakeSources(const QDir& dir, const QString& movie, int n, QList<SourceDescription>& out)
{
    QImage frame(16, 16, QImage::Format_RGB32);
    frame.fill(Qt::darkCyan);
    for (int i = 0; i < n; ++i) {
        SourceDescription d;
        if (i % kSequenceEvery == kSequenceEvery - 1) {
            for (int f = 1; f <= 3; ++f)
                if (!frame.save(dir.filePath(QStringLiteral("seq%1.%2.png").arg(i).arg(f, 4, 10, QChar('0')))))
                    return false;
            d.path = dir.filePath(QStringLiteral("seq%1.####.png 1-3").arg(i));
        } else {
            d.path = dir.filePath(QStringLiteral("m%1.mp4").arg(i));
            if (!LinkDistinct(movie, d.path))
                return false;
        }
        d.addToDefaultTimeline = false;
        out.append(d);
    }
    return true;
}

int ClipCount(const Project* project, const QUuid& timelineId)
{
    const TimelineItem* item = project->FindTimelineItem(timelineId, false);
    return item && item->GetTimeline() ? item->GetTimeline()->GetClipCount() : -1;
}

// A timeline item holding one clip of each source, appended with one layout.
QUuid AddTimelineOf(ProjectManager& manager, const QList<const Clip*>& sourceClips)
{
    const QUuid id = manager.AddTimeline(QStringLiteral("Timeline"), QUuid(), {}, -1);
    const TimelineItem* item = manager.GetProject()->FindTimelineItem(id, false);
    if (!item || !item->GetTimeline())
        return QUuid();
    QList<Clip*> copies;
    copies.reserve(sourceClips.size());
    for (const Clip* clip : sourceClips)
        copies.append(Clip::CreateCopy(clip, nullptr, false));
    item->GetTimeline()->GetMasterTrack()->AppendClips(copies);
    manager.ClearUndoStack();
    return id;
}

// A new project of the manager holding one parsed source of the file.
const TimelineItem* ProjectOfOneSource(ProjectManager& manager, const QString& path, Project*& project)
{
    manager.NewProject(false);
    project = manager.GetProject();
    SourceDescription d;
    d.path = path;
    QList<SourceDescription> descriptions{d};
    project->AddSources(descriptions);
    return project->FindSourceItem(descriptions.first().id);
}

bool MeasureDelete(int n, const QString& movie, double& deleteMs, double& undoMs)
{
    QTemporaryDir dir;
    QList<SourceDescription> descriptions;
    if (!dir.isValid() || !MakeSources(QDir(dir.path()), movie, n, descriptions))
        return false;
    ProjectManager manager;
    manager.NewProject(false);
    ProjectPanel panel(&manager);
    panel.resize(300, 800);
    panel.show();
    Project* project = manager.GetProject();
    project->AddSources(descriptions);
    QList<const Clip*> movieClips;
    for (const TimelineItem* item : project->GetSourceItems())
        if (!item->GetSource()->IsImageSequence())
            movieClips.append(item->GetSourceClip());
    const QUuid timelineId = AddTimelineOf(manager, movieClips);
    manager.OnProjectUpdated();
    QCoreApplication::processEvents();

    ProjectTreeWidget* tree = panel.GetTreeWidget();
    ProjectTreeWidgetItem* sourcesRow = tree->FindFolderItem(project->GetSourcesFolder()->GetId());
    if (!sourcesRow || sourcesRow->childCount() != n) {
        std::fprintf(stderr, "error: %d source rows of %d\n", sourcesRow ? sourcesRow->childCount() : -1, n);
        return false;
    }
    tree->clearSelection();
    for (int i = 0; i < sourcesRow->childCount(); ++i)
        sourcesRow->child(i)->setSelected(true);

    QElapsedTimer timer;
    timer.start();
    panel.DeleteSelected();
    QCoreApplication::processEvents();
    deleteMs = Ms(timer);
    const bool deleted = project->GetSourceItems().isEmpty() && ClipCount(project, timelineId) == 0;

    timer.restart();
    manager.Undo();
    QCoreApplication::processEvents();
    undoMs = Ms(timer);
    const QList<TimelineItem*> back = project->GetSourceItems();
    const bool parsed = std::all_of(back.cbegin(), back.cend(), [](const TimelineItem* item) {
        return item->GetSource() && item->GetSource()->IsParsed();
    });
    const bool restored = back.size() == n && parsed
                          && ClipCount(project, timelineId) == movieClips.size();
    manager.GetAvManager()->ShutdownAll();
    if (!deleted || !restored)
        std::fprintf(stderr, "error: deleted=%d restored=%d (%lld sources, %d clips)\n", deleted,
                     restored, qlonglong(back.size()), ClipCount(project, timelineId));
    return deleted && restored;
}

bool MeasureHandOver(int n, const QString& movie, double& handOverMs)
{
    QTemporaryDir dir;
    const QString other = dir.filePath(QStringLiteral("other.mp4"));
    const QString first = dir.filePath(QStringLiteral("first.mp4"));
    if (!dir.isValid() || !LinkDistinct(movie, first) || !LinkDistinct(movie, other))
        return false;
    ProjectManager manager;
    Project* project = nullptr;
    const TimelineItem* sourceItem = ProjectOfOneSource(manager, first, project);
    if (!sourceItem)
        return false;
    const QUuid sourceId = sourceItem->GetId();
    const QList<const Clip*> clips(n, sourceItem->GetSourceClip());
    const QUuid timelineId = AddTimelineOf(manager, clips);

    QElapsedTimer timer;
    timer.start();
    manager.ReplaceSource(sourceId, {other});
    QCoreApplication::processEvents();
    handOverMs = Ms(timer);

    const TimelineItem* item = project->FindTimelineItem(timelineId, false);
    const Timeline* timeline = item ? item->GetTimeline() : nullptr;
    bool ok = timeline && timeline->GetClipCount() == n;
    const int frames = ok ? timeline->GetClip(0)->GetFrameCount() : 0;
    for (int i = 0; ok && i < n; ++i) {
        const Clip* clip = timeline->GetClip(i);
        ok = clip->GetSource() && clip->GetSource()->GetAbsolutePathAt(0) == other
             && clip->GetStartFrame() == i * frames && frames > 0;
    }
    manager.GetAvManager()->ShutdownAll();
    if (!ok)
        std::fprintf(stderr, "error: the clips do not all use the new file in place\n");
    return ok;
}

bool MeasureTimeBar(int n, const QString& movie, double& paintMs)
{
    ProjectManager manager;
    Project* project = nullptr;
    const TimelineItem* sourceItem = ProjectOfOneSource(manager, movie, project);
    if (!sourceItem)
        return false;
    const QUuid timelineId = AddTimelineOf(manager, QList<const Clip*>(n, sourceItem->GetSourceClip()));
    Timeline* timeline = project->FindTimelineItem(timelineId, false)->GetTimeline();

    GlobalTimeControlWidget bar(&manager, nullptr);
    bar.resize(1813, 40);
    bar.UpdateLayout(1813);
    bar.OnPrimaryTimelineChanged(timeline, false);
    QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
    bar.render(&image); // first paint: fonts and caches
    constexpr int kPaints = 20;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kPaints; ++i)
        bar.render(&image);
    paintMs = Ms(timer) / kPaints;
    bar.OnPrimaryTimelineChanged(nullptr, true);
    manager.GetAvManager()->ShutdownAll();
    return true;
}

using Measure = std::function<bool(int n, const QString& movie, QStringList& figures, double& first)>;

int RunScaled(const QStringList& args, const char* usage, const Measure& measure)
{
    QList<int> sizes;
    if (args.size() == 3 && args.first() == QLatin1String("--scale"))
        sizes = {args.at(1).toInt(), args.at(2).toInt()};
    else if (args.size() == 1)
        sizes = {args.first().toInt()};
    if (sizes.isEmpty() || std::any_of(sizes.cbegin(), sizes.cend(), [](int n) { return n < 1; })) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return 2;
    }
    QTemporaryDir dir;
    const QString movie = dir.filePath(QStringLiteral("tiny.mp4"));
    if (!dir.isValid() || !MakeTinyMovie(movie)) {
        std::fprintf(stderr, "error: cannot make %s\n", qPrintable(movie));
        return 1;
    }
    QList<double> firsts;
    for (int n : std::as_const(sizes)) {
        QStringList figures;
        double first = 0.0;
        const bool ok = measure(n, movie, figures, first);
        std::printf("n=%d %s ok=%s\n", n, qPrintable(figures.join(QLatin1Char(' '))), ok ? "yes" : "no");
        std::fflush(stdout);
        if (!ok)
            return 1;
        firsts.append(first);
    }
    if (firsts.size() == 2 && firsts.first() > 0.0)
        std::printf("ratio=%.2f for x%.1f\n", firsts.last() / firsts.first(),
                    double(sizes.last()) / sizes.first());
    return 0;
}

QString Figure(const char* name, double ms)
{
    return QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(ms, 0, 'f', 1);
}

} // namespace

int RunProjectDeleteCommand(const QStringList& args)
{
    return RunScaled(args, "project-delete N | project-delete --scale A B",
                     [](int n, const QString& movie, QStringList& figures, double& first) {
                         double deleteMs = 0.0, undoMs = 0.0;
                         const bool ok = MeasureDelete(n, movie, deleteMs, undoMs);
                         figures << Figure("delete_ms", deleteMs) << Figure("undo_ms", undoMs);
                         first = deleteMs + undoMs;
                         return ok;
                     });
}

int RunHandOverCommand(const QStringList& args)
{
    return RunScaled(args, "hand-over N | hand-over --scale A B",
                     [](int n, const QString& movie, QStringList& figures, double& first) {
                         const bool ok = MeasureHandOver(n, movie, first);
                         figures << Figure("handover_ms", first);
                         return ok;
                     });
}

int RunTimeBarCommand(const QStringList& args)
{
    return RunScaled(args, "time-bar N | time-bar --scale A B",
                     [](int n, const QString& movie, QStringList& figures, double& first) {
                         const bool ok = MeasureTimeBar(n, movie, first);
                         figures << QStringLiteral("paint_ms=%1").arg(first, 0, 'f', 3);
                         return ok;
                     });
}
