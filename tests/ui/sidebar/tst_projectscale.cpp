// lmv-test-needs: media
// Whole-project edits at a size where time growing with the square of the
// project shows: deleting every source of the project panel and undoing it,
// replacing the source behind every clip of a long timeline, opening a big
// project with the panel shown, and painting the time bar of a long
// timeline. One table; each case runs under the thread watchdog and checks
// its result.
#include "app/Settings.h"
#include "engine/AvManager.h"
#include "media/Source.h"
#include "project/FolderItem.h"
#include "project/Project.h"
#include "project/ProjectManager.h"
#include "project/SourceDescription.h"
#include "project/TimelineItem.h"
#include "timeline/Clip.h"
#include "timeline/FrameBookmark.h"
#include "timeline/Timeline.h"
#include "timeline/Track.h"
#include "ui/controls/GlobalTimeControlWidget.h"
#include "ui/sidebar/ProjectPanel.h"
#include "ui/sidebar/ProjectTreeWidget.h"
#include "ui/sidebar/ProjectTreeWidgetItem.h"

#include "BlockWatchdog.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include <algorithm>
#include <memory>

namespace {

const QString kMovie = QStringLiteral("h264_sd_untagged.mp4"); // 10 frames at 25 fps

struct ScaleCase
{
    const char* name = "";
    void (*run)() = nullptr;
    int seconds = 60; // the watchdog's bound for the whole case
};

// A distinct file (its own inode) with the movie's content.
QString Distinct(const QDir& dir, const QString& name)
{
    const QString movie = testsupport::MediaPath(kMovie);
    const QString path = dir.filePath(name);
    if (::link(QFile::encodeName(movie).constData(), QFile::encodeName(path).constData()) != 0)
        QFile::copy(movie, path);
    return path;
}

// A manager with a new project, its panel shown, the sources imported and
// parsed: n distinct movies, every tenth source a PNG sequence of 2 frames.
struct PanelProject
{
    QTemporaryDir dir;
    ProjectManager manager;
    std::unique_ptr<ProjectPanel> panel;
    Project* project = nullptr;

    void Build(int n)
    {
        QVERIFY(dir.isValid());
        QVERIFY(manager.NewProject(false));
        project = manager.GetProject();
        panel = std::make_unique<ProjectPanel>(&manager);
        panel->resize(300, 800);
        panel->show();
        QImage frame(8, 8, QImage::Format_RGB32);
        frame.fill(Qt::darkGreen);
        QList<SourceDescription> descriptions;
        for (int i = 0; i < n; ++i) {
            SourceDescription d;
            if (i % 10 == 9) {
                for (int f = 1; f <= 2; ++f)
                    QVERIFY(frame.save(dir.filePath(QStringLiteral("s%1.%2.png").arg(i).arg(f, 4, 10, QChar('0')))));
                d.path = dir.filePath(QStringLiteral("s%1.####.png 1-2").arg(i));
            } else {
                d.path = Distinct(QDir(dir.path()), QStringLiteral("m%1.mp4").arg(i));
            }
            d.addToDefaultTimeline = false;
            descriptions.append(d);
        }
        project->AddSources(descriptions);
        QCOMPARE(project->GetSourceItems().size(), n);
    }

    // A timeline item holding the clips, appended with one layout.
    QUuid AddTimeline(const QList<const Clip*>& sourceClips)
    {
        const QUuid id = manager.AddTimeline(QStringLiteral("Long"), QUuid(), {}, -1);
        QList<Clip*> copies;
        for (const Clip* clip : sourceClips)
            copies.append(Clip::CreateCopy(clip, nullptr, false));
        TimelineOf(id)->GetMasterTrack()->AppendClips(copies);
        manager.ClearUndoStack();
        return id;
    }

    Timeline* TimelineOf(const QUuid& id) const
    {
        const TimelineItem* item = project->FindTimelineItem(id, false);
        return item ? item->GetTimeline() : nullptr;
    }

    ProjectTreeWidgetItem* SourcesRow() const
    {
        return panel->GetTreeWidget()->FindFolderItem(project->GetSourcesFolder()->GetId());
    }

    ~PanelProject()
    {
        panel.reset();
        manager.GetAvManager()->ShutdownAll();
    }
};

// Every source row selected and deleted as the panel's Delete does it: all
// sources and their clips go, no file stays watched; the undo brings every
// source back parsed and watched, and every clip back on its source.
void DeleteAndUndoSources()
{
    constexpr int n = 2000;
    PanelProject p;
    p.Build(n);
    QList<const Clip*> movieClips;
    for (const TimelineItem* item : p.project->GetSourceItems())
        if (!item->GetSource()->IsImageSequence())
            movieClips.append(item->GetSourceClip());
    const QUuid timelineId = p.AddTimeline(movieClips);
    p.manager.OnProjectUpdated();
    QCOMPARE(p.project->GetWatchedFiles().size(), movieClips.size());
    ProjectTreeWidgetItem* sources = p.SourcesRow();
    QVERIFY(sources);
    QCOMPARE(sources->childCount(), n);
    for (int i = 0; i < sources->childCount(); ++i)
        sources->child(i)->setSelected(true);

    p.panel->DeleteSelected();
    QVERIFY(p.project->GetSourceItems().isEmpty());
    QCOMPARE(p.TimelineOf(timelineId)->GetClipCount(), 0);
    QVERIFY(p.project->GetWatchedFiles().isEmpty());
    QCOMPARE(p.SourcesRow()->childCount(), 0);

    p.manager.Undo();
    const QList<TimelineItem*> back = p.project->GetSourceItems();
    QCOMPARE(back.size(), n);
    for (const TimelineItem* item : back)
        QVERIFY(item->GetSource() && item->GetSource()->IsParsed() && !item->GetSource()->HasError());
    const Timeline* timeline = p.TimelineOf(timelineId);
    QCOMPARE(timeline->GetClipCount(), movieClips.size());
    for (int i = 0; i < timeline->GetClipCount(); ++i) {
        const Clip* clip = timeline->GetClip(i);
        const TimelineItem* owner = p.project->FindSourceItem(clip->GetSource()->GetId());
        QVERIFY(owner && owner->GetSource() == clip->GetSource());
        QCOMPARE(clip->GetStartFrame(), i * 10);
    }
    QCOMPARE(p.project->GetWatchedFiles().size(), movieClips.size());
    QCOMPARE(p.SourcesRow()->childCount(), n);
}

// "Replace..." of the source behind every clip of a 20,000-clip timeline:
// every clip on the new file at its place, a clip's bookmark moved with it.
void ReplaceSourceOfEveryClip()
{
    constexpr int clips = 20000;
    PanelProject p;
    p.Build(1);
    const TimelineItem* source = p.project->GetSourceItems().first();
    const QUuid sourceId = source->GetId();
    const QUuid timelineId = p.AddTimeline(QList<const Clip*>(clips, source->GetSourceClip()));
    QVERIFY(p.TimelineOf(timelineId)->AddFrameBookmark(15005) >= 0);
    const QString other = Distinct(QDir(p.dir.path()), QStringLiteral("other.mp4"));

    p.manager.ReplaceSource(sourceId, {other});
    const Timeline* timeline = p.TimelineOf(timelineId);
    QCOMPARE(timeline->GetClipCount(), clips);
    for (int i = 0; i < clips; ++i) {
        const Clip* clip = timeline->GetClip(i);
        QVERIFY(clip->GetSource() && clip->GetSource()->GetAbsolutePathAt(0) == other);
        QCOMPARE(clip->GetStartFrame(), i * 10);
    }
    const FrameBookmark* bookmark = timeline->GetFrameBookmark(15005);
    QVERIFY(bookmark);
    QCOMPARE(bookmark->frame, 5);
    QCOMPARE(timeline->GetClip(1500)->GetFrameBookmarks().size(), 1);
}

// Opening a saved project of 2,000 sources with the panel shown: the panel
// shows it once the open is complete, not again and again while it parses.
void OpenBigProjectWithPanel()
{
    constexpr int n = 2000;
    PanelProject p;
    p.Build(n);
    const QString path = p.dir.filePath(QStringLiteral("big.lmvs2"));
    p.manager.SetProjectPath(path);
    QVERIFY(p.manager.SaveProject());

    const QAbstractItemModel* rows = p.panel->GetTreeWidget()->model();
    QSignalSpy rebuilds(rows, &QAbstractItemModel::modelReset);
    QVERIFY(p.manager.OpenProject(path));
    // The new empty project, then the complete one.
    QVERIFY2(rebuilds.size() <= 2, qPrintable(QString::number(rebuilds.size())));
    QCOMPARE(p.manager.GetProject()->GetSourceItems().size(), n);
    p.project = p.manager.GetProject();
    QCOMPARE(p.SourcesRow()->childCount(), n);
}

// The global time bar of a long timeline: every ruler column shows the band
// of the last clip starting at or before it, and the range bar the same
// within the range; painting costs the bar's width, not the clips.
void PaintLongTimeBar()
{
    constexpr int clips = 50000;
    PanelProject p;
    p.Build(1);
    const TimelineItem* source = p.project->GetSourceItems().first();
    const QUuid timelineId = p.AddTimeline(QList<const Clip*>(clips, source->GetSourceClip()));
    Timeline* timeline = p.TimelineOf(timelineId);
    // A range that starts inside a clip.
    timeline->SetPlaybackRange(123457, 400000);
    settings::globalTimeControlCacheVisible = false;

    GlobalTimeControlWidget bar(&p.manager, nullptr);
    bar.resize(1813, 40);
    bar.UpdateLayout(1813);
    bar.OnPrimaryTimelineChanged(timeline, false);
    QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < 50; ++i)
        bar.render(&image);

    const QColor bands[2] = {QColor(64, 64, 64), QColor(74, 74, 74)};
    const QColor ranges[2] = {QColor(140, 140, 140), QColor(160, 160, 160)};
    // Columns left alone: the current frame's line and the range's ticks.
    const QRect highlight = bar.GetRangeHighlightRect();
    const QList<int> marks = {bar.XForFrame(timeline->GetPlaybackFrame()), highlight.left() - 2,
                              highlight.right() + 1};
    const auto marked = [&marks](int x) {
        return std::any_of(marks.cbegin(), marks.cend(), [x](int m) { return std::abs(x - m) < 4; });
    };
    // The ruler's middle row; within the range the range bar covers it.
    const QRect ruler = bar.GetRulerRect();
    const int q = highlight.top() + 5;
    int clip = 0;
    int checked = 0;
    for (int x = ruler.left(); x <= ruler.right(); ++x) {
        while (clip + 1 < clips && bar.XForFrame((clip + 1) * 10) <= x)
            ++clip;
        if (!marked(x) && (x < highlight.left() - 2 || x > highlight.right() + 1)) {
            QCOMPARE(image.pixelColor(x, q), bands[clip % 2]);
            ++checked;
        }
    }
    QVERIFY(checked > 500);
    // The same row inside the range.
    clip = 123457 / 10;
    for (int x = highlight.left(); x <= highlight.right(); ++x) {
        while (bar.XForFrame((clip + 1) * 10) <= x)
            ++clip;
        if (!marked(x))
            QCOMPARE(image.pixelColor(x, q), ranges[clip % 2]);
    }
    bar.OnPrimaryTimelineChanged(nullptr, true);
}

} // namespace

Q_DECLARE_METATYPE(ScaleCase)

class TestProjectScale : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(QFile::exists(testsupport::MediaPath(kMovie)));
    }

    void cases_data()
    {
        QTest::addColumn<ScaleCase>("scaleCase");
        const ScaleCase all[] = {
            {"delete 2,000 sources in the panel and undo", DeleteAndUndoSources, 90},
            {"replace the source of 20,000 clips", ReplaceSourceOfEveryClip, 30},
            {"open 2,000 sources with the panel shown", OpenBigProjectWithPanel, 90},
            {"paint the time bar of 50,000 clips 50 times", PaintLongTimeBar, 30},
        };
        for (const ScaleCase& c : all)
            QTest::newRow(c.name) << c;
    }

    void cases()
    {
        QFETCH(ScaleCase, scaleCase);
        const testsupport::BlockWatchdog watchdog(scaleCase.name, scaleCase.seconds);
        scaleCase.run();
    }
};

QTEST_MAIN(TestProjectScale)
#include "tst_projectscale.moc"
