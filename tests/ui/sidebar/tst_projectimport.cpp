// The media import commands on a real manager and engine with generated
// media: where ImportPaths opens new sources, the autoplay rule of
// "Import File(s)...", recent files, tree drops, inserts between clips and
// folder imports.
// lmv-test-needs: media
#include "../../project/ManagerFixture.h"

#include "app/Settings.h"
#include "engine/AvManager.h"
#include "project/FolderItem.h"
#include "project/Project.h"
#include "project/TimelineItem.h"
#include "timeline/Clip.h"
#include "timeline/Timeline.h"
#include "ui/controls/UiDialogs.h"
#include "ui/sidebar/ProjectPanel.h"

#include "TestSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Imports generated media through the panel's commands into a real manager and engine, then reads
// the result from the model: the source item, what output 0 shows, whether the engine plays, and
// the undo stack. A file dialog hook records each request in asked and returns answer, which
// init() empties, so a dialog counts as cancelled unless the test says otherwise. Copy() makes
// files in a directory shared by the class, MakePrimary() sets up what is shown before an import,
// and SourceOf() and Shown() look up the outcome. Manager and panel are new for each test.
class TestProjectImport : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProjectManager> manager;
    std::unique_ptr<ProjectPanel> panel;
    QTemporaryDir dir;
    QList<UiDialogs::FileDialogRequest> asked;
    QStringList answer;

    Project* CurrentProject() const { return manager->GetProject(); }

    // Copies a generated media file into dir under the given name and returns the path. An
    // existing file is kept, whatever media is asked for, so a name must stand for the same media
    // across tests.
    QString Copy(const QString& media, const QString& name)
    {
        const QString path = dir.filePath(name);
        if (!QFile::exists(path))
            QFile::copy(testsupport::MediaPath(media), path);
        return path;
    }

    // The source item of a file, null when none.
    TimelineItem* SourceOf(const QString& path) const
    {
        // The path is compared as a string, so it must be spelled as the item stores it; Copy()
        // returns a matching form.
        for (TimelineItem* item : CurrentProject()->GetSourceItems())
            if (item->GetSource()->GetAbsolutePath() == path)
                return item;
        return nullptr;
    }

    // A null id stands for an empty output, so before and after compare equal when nothing was
    // shown and nothing opened.
    QUuid Shown(int output) const
    {
        const TimelineItem* item = CurrentProject()->FindItemByOutputId(output);
        return item ? item->GetId() : QUuid();
    }

    // Sets what is primary: "none", "source" or "timeline" (a non-default
    // timeline with a clip), "empty default" (the default timeline, empty).
    void MakePrimary(const QString& primary)
    {
        // "none" matches no branch and leaves the fresh project as it is.
        if (primary == "source") {
            manager->ImportFiles({Copy("h264_gop24.mp4", "first.mp4")}, QUuid(), -1, 0, 1, false, QUuid(), -1, false);
        } else if (primary == "timeline" || primary == "empty default") {
            QList<QUuid> clips;
            if (primary == "timeline") {
                const QString clip = Copy("h264_gop24.mp4", "clip.mp4");
                // -2 keeps the clip's source out of the viewers, so it doesn't compete with the
                // timeline added next.
                manager->ImportFiles({clip}, QUuid(), -1, -2, 0, false, QUuid(), -1, false);
                clips << SourceOf(clip)->GetId();
            }
            const QUuid id = manager->AddTimeline(QStringLiteral("T"), QUuid(), clips, 0);
            if (primary == "empty default")
                manager->SetDefaultTimeline(id);
        }
        // Whatever the setup started is stopped, so playback seen later comes from the import
        // under test.
        manager->GetAvManager()->Pause();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        UiDialogs::SetFileDialogHookForTesting([this](const UiDialogs::FileDialogRequest& request) {
            asked.append(request);
            return answer;
        });
    }
    void cleanupTestCase() { UiDialogs::SetFileDialogHookForTesting({}); }

    void init()
    {
        // Autoplay is on for the whole class, which makes the check in importPaths() count:
        // ImportPaths must not start playback even so.
        settings::autoPlayEnabled = true;
        settings::addDefaultTimeline = false;
        settings::recentFiles.clear();
        ProjectPanel::ResetDirectoryMemoryForTesting();
        asked.clear();
        answer.clear();
        manager = std::make_unique<ProjectManager>();
        QVERIFY(manager->NewProject(false));
        panel = std::make_unique<ProjectPanel>(manager.get());
    }
    void cleanup()
    {
        // In scope until the function returns, so it spans the destruction of panel and manager.
        // The panel goes first because it points at the manager.
        const fixture::Watchdog watchdog;
        panel.reset();
        manager.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void importPaths_data()
    {
        QTest::addColumn<QString>("primary");
        QTest::addColumn<int>("viewport");
        QTest::addColumn<bool>("shownInA");
        // -1 opens the new source in A unless a timeline is primary there; -2 opens it nowhere,
        // even with A empty.
        QTest::newRow("-1, nothing primary") << "none" << -1 << true;
        QTest::newRow("-1, a source primary") << "source" << -1 << true;
        QTest::newRow("-1, a timeline primary") << "timeline" << -1 << false;
        QTest::newRow("-2, nothing primary") << "none" << -2 << false;
    }
    void importPaths()
    {
        QFETCH(QString, primary);
        QFETCH(int, viewport);
        QFETCH(bool, shownInA);
        const fixture::Watchdog watchdog;
        MakePrimary(primary);
        // Taken before the import: where A must not change, it has to show this same id, or still
        // nothing for the "none" row.
        const QUuid before = Shown(0);
        const QString path = Copy("av_h264_aac.mp4", "new.mp4");
        panel->ImportPaths({path}, QUuid(), -1, viewport, 0, {});
        TimelineItem* item = SourceOf(path);
        QVERIFY(item);
        QCOMPARE(Shown(0), shownInA ? item->GetId() : before);
        QCOMPARE(ProjectPanel::GetLastImportDirPath(), dir.path());
        QVERIFY(!manager->GetAvManager()->IsPlaying());
    }

    void importFilesAutoPlay_data()
    {
        QTest::addColumn<QString>("primary");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<bool>("playing");
        // Opening and playing are separate results. With the empty default timeline the source
        // itself isn't what A shows, yet playback starts; with another timeline neither happens.
        QTest::newRow("nothing primary") << "none" << true << true;
        QTest::newRow("a source primary") << "source" << true << true;
        QTest::newRow("another timeline primary") << "timeline" << false << false;
        QTest::newRow("the empty default timeline") << "empty default" << false << true;
    }
    void importFilesAutoPlay()
    {
        QFETCH(QString, primary);
        QFETCH(bool, opened);
        QFETCH(bool, playing);
        const fixture::Watchdog watchdog;
        MakePrimary(primary);
        const QString path = Copy("av_h264_aac.mp4", "auto.mp4");
        answer = {path};
        panel->ImportFiles();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().kind, UiDialogs::FileDialogRequest::Kind::OpenFiles);
        QCOMPARE(asked.first().caption, QStringLiteral("Import File(s)"));
        TimelineItem* item = SourceOf(path);
        QVERIFY(item);
        QCOMPARE(Shown(0) == item->GetId(), opened);
        QCOMPARE(manager->GetAvManager()->IsPlaying(), playing);
        // Stops playback before cleanup() tears the engine down.
        manager->GetAvManager()->Pause();
    }

    // A stored path keeps its "@" and shows no dialog; "%MOST_RECENT%" with
    // an empty list asks the dialog.
    void recentFiles()
    {
        const fixture::Watchdog watchdog;
        QAction action;
        connect(&action, &QAction::triggered, panel.get(), &ProjectPanel::ImportFiles);
        const QString path = Copy("h264_gop24.mp4", "recent.mp4");
        action.setData(path);
        action.trigger();
        QVERIFY(asked.isEmpty());
        QVERIFY(SourceOf(path));

        settings::recentFiles.clear(); // the import above recorded its file
        // The same action now carries the tag rather than a path. With the list empty it falls
        // back to the dialog, whose empty answer adds nothing, so the one source is still
        // recent.mp4.
        action.setData(ProjectPanel::GetMostRecentTag());
        action.trigger();
        QCOMPARE(asked.size(), 1); // empty list: the dialog, answered with nothing
        QCOMPARE(CurrentProject()->GetSourceItems().size(), 1);

        // With an entry in the list the tag resolves to it: most.mp4 is imported and asked stays
        // at 1.
        settings::recentFiles = {Copy("av_h264_aac.mp4", "most.mp4")};
        action.trigger();
        QCOMPARE(asked.size(), 1);
        QVERIFY(SourceOf(dir.filePath(QStringLiteral("most.mp4"))));
    }

    // A drop on the tree opens nothing; files dropped at clip index 1 land there.
    void treeDropAndInsertBetweenClips()
    {
        const fixture::Watchdog watchdog;
        const QString first = Copy("h264_gop24.mp4", "one.mp4");
        const QString second = Copy("av_h264_aac.mp4", "two.mp4");
        panel->ImportFilesByUrl({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)},
                                manager->GetSourcesFolderId(), -1, -2, -1, false);
        QVERIFY(SourceOf(first) && SourceOf(second));
        QVERIFY(Shown(0).isNull());

        // One source used twice gives two clips, so index 1 is the gap between them; afterwards
        // there are three and the new file is the middle one.
        const QUuid timeline = manager->AddTimeline(QStringLiteral("Cut"), QUuid(),
                                                    {SourceOf(first)->GetId(), SourceOf(first)->GetId()}, -1);
        const QString third = Copy("two_audio.mkv", "three.mkv");
        panel->InsertFilesAtIndex({QUrl::fromLocalFile(third)}, timeline, 0, 1);
        const Timeline* cut = manager->FindTimelineItem(timeline)->GetTimeline();
        QCOMPARE(cut->GetClipCount(), 3);
        QCOMPARE(cut->GetClip(1)->GetSource()->GetAbsolutePath(), third);
    }

    // "a.b" holding "s" (with media), media of its own and a linked folder:
    // folder "a", then "s" inside it before a.b's files arrive; the link is
    // skipped; one undo step removes it all.
    void folderImport()
    {
        const fixture::Watchdog watchdog;
        // A tree of its own keeps the copies other tests left in dir out of the import.
        QTemporaryDir tree;
        QDir root(tree.path());
        QVERIFY(root.mkpath(QStringLiteral("a.b/s")));
        QVERIFY(root.mkpath(QStringLiteral("elsewhere")));
        QVERIFY(QFile::copy(testsupport::MediaPath(QStringLiteral("h264_gop24.mp4")), tree.filePath(QStringLiteral("a.b/top.mp4"))));
        QVERIFY(QFile::copy(testsupport::MediaPath(QStringLiteral("av_h264_aac.mp4")), tree.filePath(QStringLiteral("a.b/s/inner.mp4"))));
        // This file lies outside a.b and can be reached from it through the link alone, so
        // following the link would show up as a third source.
        QVERIFY(QFile::copy(testsupport::MediaPath(QStringLiteral("h264_gop24.mp4")), tree.filePath(QStringLiteral("elsewhere/linked.mp4"))));
        QVERIFY(QFile::link(tree.filePath(QStringLiteral("elsewhere")), tree.filePath(QStringLiteral("a.b/link"))));

        // When a.b's own file first appears, "s" must already be there.
        bool subfolderFirst = false, checked = false;
        connect(manager.get(), &ProjectManager::ProjectUpdated, this, [&] {
            const TimelineItem* top = SourceOf(tree.filePath(QStringLiteral("a.b/top.mp4")));
            if (!top || checked)
                return;
            // ProjectUpdated may fire again later in the import; checked keeps the first
            // observation.
            checked = true;
            const FolderItem* a = manager->FindFolder(top->GetParentId());
            QList<FolderItem*> subfolders;
            // Without a folder the list stays empty and the verdict is false.
            if (a)
                a->GetChildFolders(subfolders);
            subfolderFirst = subfolders.size() == 1 && subfolders.first()->GetName() == QStringLiteral("s");
        });
        // The stack size before the import is also the index of the command it will push, used
        // with command(steps) below.
        const int steps = manager->GetUndoStack()->count();
        answer = {tree.filePath(QStringLiteral("a.b"))};
        panel->ImportFolder();
        QCOMPARE(asked.last().kind, UiDialogs::FileDialogRequest::Kind::ExistingDirectory);
        QCOMPARE(asked.last().caption, QStringLiteral("Import Folder"));
        QVERIFY(checked && subfolderFirst);

        const TimelineItem* top = SourceOf(tree.filePath(QStringLiteral("a.b/top.mp4")));
        const TimelineItem* inner = SourceOf(tree.filePath(QStringLiteral("a.b/s/inner.mp4")));
        QVERIFY(top && inner);
        const FolderItem* a = manager->FindFolder(top->GetParentId());
        QCOMPARE(a->GetName(), QStringLiteral("a"));
        QCOMPARE(a->GetParentId(), manager->GetProjectFolderId());
        QCOMPARE(manager->FindFolder(inner->GetParentId())->GetParentId(), a->GetId());
        QCOMPARE(CurrentProject()->GetSourceItems().size(), 2); // the link is not followed
        QList<FolderItem*> subfolders;
        a->GetChildFolders(subfolders);
        QCOMPARE(subfolders.size(), 1);

        // Kept by value, since undo takes the folder away and the pointer must not be used after
        // it.
        const QUuid aId = a->GetId();
        QCOMPARE(manager->GetUndoStack()->count(), steps + 1);
        QCOMPARE(manager->GetUndoStack()->command(steps)->text(), QStringLiteral("ImportFolders"));
        manager->GetUndoStack()->undo();
        fixture::ManagerFixture::Settle();
        QVERIFY(CurrentProject()->GetSourceItems().isEmpty());
        QVERIFY(!manager->FindFolder(aId));
    }
};

QTEST_MAIN(TestProjectImport)
#include "tst_projectimport.moc"
