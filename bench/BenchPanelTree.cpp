// lumivane-bench panel-tree: the project panel's tree at size. N sources
// sit directly in the model (one tiny file, never parsed) under SOURCES;
// a 300 x 800 panel shows them offscreen.
//
//   fill     one ProjectUpdated rebuild, events processed
//   find     the row lookups OnTimelineUpdated makes, for every id
//   refresh  one TimelineUpdated per source in random order, as parse
//            reports arrive
//   select   select all, build the context menu, collect DeleteSelected's
//            sets (no manager call)
//
// --scale A B runs both sizes and prints the ratios B/A.

#include "BenchCommands.h"

#include "media/Source.h"
#include "project/FolderItem.h"
#include "project/Project.h"
#include "project/ProjectManager.h"
#include "project/TimelineItem.h"
#include "timeline/Timeline.h"
#include "ui/sidebar/ProjectPanel.h"
#include "ui/sidebar/ProjectTreeWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// One size's results, in milliseconds; MeasureTree sets n last, so n stays 0 when a check there
// fails.
struct TreeFigures
{
    int n = 0;
    double fillMs = 0, findMs = 0, refreshMs = 0, selectMs = 0;
};

// Read in nanoseconds so that parts of a millisecond survive: 2,500,000 ns gives 2.5.
double Ms(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Builds its own manager, project and panel on each call, so the second size of a --scale run does
// not start from the first one's tree. Returns false as soon as a count is off.
bool MeasureTree(int n, const QString& mediaPath, TreeFigures& figures)
{
    ProjectManager manager;
    auto* project = new Project;
    manager.AdoptProjectForTesting(project);
    QList<QUuid> ids;
    ids.reserve(n);
    FolderItem* sources = project->GetSourcesFolder();
    for (int i = 0; i < n; ++i) {
        // Every timeline names the same file, but a fresh UUID is passed for each.
        auto* item = new TimelineItem(new Timeline(mediaPath, QString(), QUuid::createUuid()),
                                      QStringLiteral("Source %1").arg(i));
        // The item takes its source's id before it is inserted, registered and recorded in ids, so
        // the lookups below search for that same id.
        item->SetId(item->GetSource()->GetId());
        sources->InsertItem(item, -1);
        project->RegisterSourceItem(item);
        ids.append(item->GetId());
    }
    sources->SetExpanded(true);

    // Declared after the manager it points to, so it is destroyed first.
    ProjectPanel panel(&manager);
    panel.resize(300, 800);
    panel.show();
    // Runs the events of the first showing now, so that they don't count towards the fill time.
    QCoreApplication::processEvents();
    ProjectTreeWidget* tree = panel.GetTreeWidget();

    QElapsedTimer timer;
    timer.start();
    manager.OnProjectUpdated();
    QCoreApplication::processEvents();
    figures.fillMs = Ms(timer);

    timer.restart();
    // Counting the hits makes a missing row fail the run instead of passing as a fast lookup.
    int found = 0;
    for (const QUuid& id : std::as_const(ids)) {
        const TimelineItem* item = manager.FindTimelineItem(id);
        if (item && tree->FindTimelineTreeItem(item->GetParentId(), id))
            ++found;
    }
    figures.findMs = Ms(timer);
    if (found != n) {
        std::fprintf(stderr, "error: %d of %d rows found\n", found, n);
        return false;
    }

    // The copy is shuffled before the timer restarts, so the shuffle isn't timed; the order
    // differs from run to run.
    QList<QUuid> order = ids;
    std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
    timer.restart();
    for (const QUuid& id : std::as_const(order))
        manager.OnTimelineUpdated(id);
    // Events are processed once after all n updates, not after each, so work left to the event
    // loop is timed as one batch.
    QCoreApplication::processEvents();
    figures.refreshMs = Ms(timer);

    timer.restart();
    tree->selectAll();
    // Owned here and declared after the panel, so the menu is gone before the panel is destroyed.
    std::unique_ptr<QMenu> menu(panel.BuildContextMenu(&panel));
    QSet<QUuid> folders, timelines, sourceIds;
    panel.CollectDeleteSets(folders, timelines, sourceIds);
    figures.selectMs = Ms(timer);
    if (sourceIds.size() != n || menu->actions().isEmpty()) {
        std::fprintf(stderr, "error: %lld sources selected of %d\n", qlonglong(sourceIds.size()), n);
        return false;
    }
    figures.n = n;
    return true;
}

void Print(const TreeFigures& f)
{
    std::printf("n=%d fill_ms=%.1f find_ms=%.2f refresh_ms=%.1f select_ms=%.1f\n", f.n, f.fillMs, f.findMs,
                f.refreshMs, f.selectMs);
}

} // namespace

// Returns 2 for bad arguments, 1 when the file or a measurement fails, and 0 otherwise.
int RunPanelTreeCommand(const QStringList& args)
{
    QList<int> sizes;
    if (args.size() == 3 && args.first() == QLatin1String("--scale"))
        sizes = {args.at(1).toInt(), args.at(2).toInt()};
    else if (args.size() == 1)
        sizes = {args.first().toInt()};
    // toInt gives 0 for text that is no number, so "abc" or a lone "--scale" ends up here too.
    if (sizes.isEmpty() || std::any_of(sizes.cbegin(), sizes.cend(), [](int n) { return n < 1; })) {
        std::fprintf(stderr, "usage: panel-tree N | panel-tree --scale A B\n");
        return 2;
    }
    // Removes the directory when the command returns, so it has to outlive every MeasureTree call.
    QTemporaryDir dir;
    const QString mediaPath = dir.filePath(QStringLiteral("tiny.mov"));
    QFile file(mediaPath);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write("x") != 1) {
        std::fprintf(stderr, "error: cannot write %s\n", qPrintable(mediaPath));
        return 1;
    }
    file.close();

    QList<TreeFigures> results;
    for (int n : std::as_const(sizes)) {
        TreeFigures figures;
        if (!MeasureTree(n, mediaPath, figures))
            return 1;
        // Printed at once, so the first size's figures are out even if the second fails.
        Print(figures);
        results.append(figures);
    }
    if (results.size() == 2) {
        const TreeFigures& a = results.at(0);
        const TreeFigures& b = results.at(1);
        // With A=1000 and B=4000, 10 ms growing to 40 ms gives 4.00, linear growth; 160 ms would
        // give 16.00, quadratic. A zero time for A gives 0.
        auto ratio = [](double x, double y) { return x > 0 ? y / x : 0.0; };
        std::printf("fill_ratio=%.2f find_ratio=%.2f refresh_ratio=%.2f select_ratio=%.2f\n",
                    ratio(a.fillMs, b.fillMs), ratio(a.findMs, b.findMs), ratio(a.refreshMs, b.refreshMs),
                    ratio(a.selectMs, b.selectMs));
    }
    return 0;
}
