// The project panel on a real manager with generated media: the rebuild
// mirrors the model, the context menu per selection, new items and their
// first rename, renames to spaces, deletes, "Save Source As...", reveal,
// and the tree's keys and mouse.
// lmv-test-needs: media
#include "../../project/ManagerFixture.h"

#include "app/Settings.h"
#include "platform/Platform.h"
#include "project/FolderItem.h"
#include "project/TimelineItem.h"
#include "ui/controls/UiDialogs.h"
#include "ui/sidebar/ProjectPanel.h"
#include "ui/sidebar/ProjectTreeWidget.h"
#include "ui/sidebar/ProjectTreeWidgetItem.h"

#include "TestSupport.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Runs the project panel on one project that ManagerFixture builds once, driving it through slots,
// menu actions, synthesized keys and mouse events, and compares the tree's rows with the model,
// the undo stack and the log. Each test gets a new panel, while the project is shared: cleanup()
// removes the panel and then undoes every step on the stack. Several tests also put back the
// default timeline, a viewer or a folder's expansion by hand. Row(), Select() and the menu helpers
// turn ids and texts into rows and actions; the burst test uses managers of its own.
QUrl revealedUrl;
// Stands in for the platform's reveal call: keeps the URL for the test and reports success. It is
// a plain function without a test object, hence the variable at file scope.
bool RecordReveal(platform::RevealRequest, const QUrl& url)
{
    revealedUrl = url;
    return true;
}

} // namespace

class TestProjectPanel : public QObject
{
    Q_OBJECT

    fixture::ManagerFixture f;
    std::unique_ptr<ProjectPanel> panel;
    // Borrowed from the panel and set anew in init(); it must not be used once the panel is gone.
    ProjectTreeWidget* tree = nullptr;

    // Finds the row of a folder, timeline or source by id. Folders are tried first; another item
    // is looked up in the model for its parent, because the tree search needs the parent's id too.
    // Rows may be recreated by a rebuild, so look them up again after a change instead of keeping
    // the pointer.
    ProjectTreeWidgetItem* Row(const QUuid& id) const
    {
        if (ProjectTreeWidgetItem* folder = tree->FindFolderItem(id))
            return folder;
        const TimelineItem* item = f.manager->FindTimelineItem(id);
        return item ? tree->FindTimelineTreeItem(item->GetParentId(), id) : nullptr;
    }

    // Sets the selection from code, so neither focus nor held modifiers play a part. An empty list
    // leaves nothing selected.
    void Select(const QList<QUuid>& ids)
    {
        tree->clearSelection();
        for (const QUuid& id : ids) {
            ProjectTreeWidgetItem* row = Row(id);
            QVERIFY(row);
            row->setSelected(true);
        }
    }

    QStringList MenuTexts()
    {
        // The caller owns the menu. Separators come out as "-", so the whole layout can be
        // compared as one string.
        std::unique_ptr<QMenu> menu(panel->BuildContextMenu(panel.get()));
        QStringList texts;
        for (const QAction* action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    }

    // Searches the panel's descendants, so an action can be triggered after Select() without
    // building a menu. The first match wins, and an unknown text gives null.
    QAction* MenuAction(const QString& text)
    {
        for (QAction* action : panel->findChildren<QAction*>())
            if (action->text() == text)
                return action;
        return nullptr;
    }

    // Types into the open rename editor and commits it with Return. The
    // item delegate commits a Return from the event loop (queued, so the
    // editor may fix its input up first): wait until the editor is closed.
    void CommitEditor(const QString& text)
    {
        // The editor is found through the keyboard focus, which is why init() waits for an active
        // window.
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        editor->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!tree->IsEditing());
    }

private slots:
    void initTestCase() { f.Build(); }
    void cleanupTestCase()
    {
        panel.reset();
        f.TearDown();
    }

    void init()
    {
        // newTimelineFromSources() relies on this: its new timeline must show up in a viewer.
        settings::openNewTimelinesInViewer = true;
        panel = std::make_unique<ProjectPanel>(f.manager.get());
        panel->resize(300, 600);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        tree = panel->GetTreeWidget();
        panel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(panel.get()));
        QTest::keyRelease(tree, Qt::Key_Alt); // modifiers reset between tests
    }

    void cleanup()
    {
        // saveSourceAs() installs a hook that refers to its local variables; clearing it here also
        // covers a test that ended early on a failed check.
        UiDialogs::SetFileDialogHookForTesting({});
        platform::SetRevealHookForTesting(nullptr);
        panel.reset();
        // With the panel already gone, the undo steps run without its tree to update. Undone
        // commands would stay on the stack for redo and count towards Stack()->count(), so the
        // stack is cleared afterwards.
        while (f.Stack()->canUndo())
            f.Stack()->undo();
        f.manager->ClearUndoStack();
        fixture::ManagerFixture::Settle();
    }

    // Every folder, timeline and source of the model has its row, in model
    // order, with its letter, default mark, colour and tool tip.
    void rebuildMirrorsTheModel()
    {
        QCOMPARE(tree->topLevelItemCount(), 3);
        QList<QUuid> baseIds;
        f.manager->GetBaseFolderIds(baseIds);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(static_cast<ProjectTreeWidgetItem*>(tree->topLevelItem(i))->GetUuid(), baseIds[i]);
        const FolderItem* sources = f.manager->FindFolder(f.manager->GetSourcesFolderId());
        ProjectTreeWidgetItem* sourcesRow = Row(sources->GetId());
        QCOMPARE(sourcesRow->childCount(), sources->GetChildren().size());
        for (int i = 0; i < sourcesRow->childCount(); ++i)
            QCOMPARE(static_cast<ProjectTreeWidgetItem*>(sourcesRow->child(i))->GetUuid(),
                     sources->GetChildren().at(i)->GetId());
        QCOMPARE(Row(f.folderA)->GetFolderKind(), int(ProjectTreeFolderKind::Other));
        QVERIFY(Row(f.folderA)->isExpanded());
        // Column 1 holds the viewer letter, column 2 the default mark; both are empty when they do
        // not apply.
        QCOMPARE(Row(f.sourceB)->text(1), QStringLiteral("A")); // output 0
        QCOMPARE(Row(f.sourceA)->text(1), QString());
        QCOMPARE(Row(f.sourceA)->toolTip(0), f.manager->FindTimelineItem(f.sourceA)->GetDisplayName());
        QCOMPARE(Row(f.sourceA)->foreground(0).color(), QColor(Qt::white));

        f.manager->SetDefaultTimeline(f.timeline1);
        QCOMPARE(Row(f.timeline1)->text(2), QStringLiteral("*"));
        // Moving the default must also clear the mark on the old row, and a null id clears it
        // altogether.
        f.manager->SetDefaultTimeline(f.timeline2);
        QCOMPARE(Row(f.timeline1)->text(2), QString());
        QCOMPARE(Row(f.timeline2)->text(2), QStringLiteral("*"));
        f.manager->SetDefaultTimeline(QUuid());
        QCOMPARE(Row(f.timeline2)->text(2), QString());

        // Collapsing a folder row is stored in the model and survives a rebuild.
        Row(f.folderB)->setExpanded(false);
        QVERIFY(!f.manager->FindFolder(f.folderB)->IsExpanded());
        // Calls the update slot directly to force a rebuild, so the collapsed state has to come
        // back from the model.
        f.manager->OnProjectUpdated();
        QVERIFY(!Row(f.folderB)->isExpanded());
        Row(f.folderB)->setExpanded(true);
    }

    // Loading a project and importing sources change the model in bursts
    // (an update per parse batch, folder and timeline read): the tree is
    // rebuilt far less often than updates arrive, and is current the moment
    // the load or the import returns.
    void burstsRebuildFewTimes()
    {
        const fixture::Watchdog watchdog;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Gives each source a path of its own without copying media: links(0, 24) makes shot0 to
        // shot23, and links(24, 12) goes on with shot24 to shot35.
        auto links = [&](int from, int count) {
            QList<SourceDescription> descriptions;
            for (int i = from; i < from + count; ++i) {
                const QString link = dir.filePath(QStringLiteral("shot%1.mp4").arg(i));
                QFile::link(testsupport::MediaPath(QStringLiteral("h264_gop24.mp4")), link);
                SourceDescription description;
                description.path = link;
                description.addToDefaultTimeline = false;
                descriptions.append(description);
            }
            return descriptions;
        };
        constexpr int sources = 24;
        constexpr int timelines = 30;
        const QString path = dir.filePath(QStringLiteral("bursts.lmvs2"));
        {
            // The project file is written by a manager that is shut down and destroyed before the
            // load, so the timing and the counts below see the load alone.
            ProjectManager writer;
            QVERIFY(writer.NewProject(false));
            writer.AddSources(links(0, sources));
            for (int t = 0; t < timelines; ++t)
                writer.AddTimeline(QStringLiteral("Cut %1").arg(t), QUuid(), {}, -1);
            writer.SetProjectPath(path);
            QVERIFY(writer.SaveProject());
            writer.GetAvManager()->ShutdownAll();
        }

        ProjectManager manager;
        QVERIFY(manager.NewProject(false));
        ProjectPanel burstPanel(&manager);
        burstPanel.show();
        const ProjectTreeWidget* burstTree = burstPanel.GetTreeWidget();
        // -1 tells a missing row from a folder without children, which gives 0.
        auto childRows = [&](const QUuid& folderId) {
            const ProjectTreeWidgetItem* row = burstTree->FindFolderItem(folderId);
            return row ? row->childCount() : -1;
        };
        QSignalSpy updates(&manager, &ProjectManager::ProjectUpdated);
        // A full rebuild resets the tree's model, so counting modelReset counts rebuilds;
        // inserting a single row would not be counted.
        QSignalSpy rebuilds(burstTree->model(), &QAbstractItemModel::modelReset);
        // The limit grows with the time taken: a load of 900 ms allows 2 + 900 / 250 = 5 rebuilds,
        // as the division drops the fraction.
        QElapsedTimer clock;
        clock.start();
        QVERIFY(manager.OpenProject(path));
        // A rebuild per throttle period at most, plus the one at the end.
        const qint64 allowed = 2 + clock.elapsed() / 250;
        // Checked without running the event loop first, so a rebuild still waiting for a timer
        // would be caught here.
        QCOMPARE(childRows(manager.GetSourcesFolderId()), sources);
        QCOMPARE(childRows(manager.GetTimelinesFolderId()), timelines);
        // At least one update per timeline must have arrived, or a low rebuild count would prove
        // nothing.
        QVERIFY2(updates.count() >= timelines, qPrintable(QString::number(updates.count())));
        QVERIFY2(rebuilds.count() <= allowed, qPrintable(QStringLiteral("%1 rebuilds for %2 updates")
                                                             .arg(rebuilds.count())
                                                             .arg(updates.count())));

        updates.clear();
        rebuilds.clear();
        clock.restart();
        manager.AddSources(links(sources, 12));
        QCOMPARE(childRows(manager.GetSourcesFolderId()), sources + 12);
        QVERIFY(rebuilds.count() <= 2 + clock.elapsed() / 250);

        // Outside bursts every update is mirrored at once.
        rebuilds.clear();
        manager.AddTimeline(QStringLiteral("One more"), QUuid(), {}, -1);
        QCOMPARE(childRows(manager.GetTimelinesFolderId()), timelines + 1);
        QCOMPARE(rebuilds.count(), 1);
        manager.GetAvManager()->ShutdownAll();
    }

    // A source whose file is gone is red with its error; a timeline using it
    // is red and keeps its tool tip.
    void errorRows()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("gone.mp4"));
        QVERIFY(QFile::copy(testsupport::MediaPath(QStringLiteral("h264_gop24.mp4")), path));
        f.manager->ImportFiles({path}, QUuid(), -1, -1, 0, false, QUuid(), -1, false);
        const TimelineItem* item = nullptr;
        for (const TimelineItem* candidate : f.project->GetSourceItems())
            if (candidate->GetSource()->GetAbsolutePath() == path)
                item = candidate;
        QVERIFY(item);
        // The item is looked up by id from here on, because the reload may replace the object item
        // points to.
        const QUuid id = item->GetId();
        QVERIFY(QFile::remove(path));
        f.manager->ReloadSource(id);
        // The error may arrive later from the event loop, so the check is repeated until it is
        // there or the wait times out.
        QTRY_VERIFY(f.manager->FindTimelineItem(id) && f.manager->FindTimelineItem(id)->HasError());
        ProjectTreeWidgetItem* row = Row(id);
        QVERIFY(row);
        QCOMPARE(row->foreground(0).color(), QColor(Qt::red));
        QVERIFY(row->toolTip(0).startsWith(QStringLiteral("ERROR: ")));
        QCOMPARE(row->toolTip(0), QStringLiteral("ERROR: %1").arg(f.manager->FindTimelineItem(id)->GetErrorText()));
    }

    void contextMenuPerSelection_data()
    {
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("expected");
        // The entries shared by sources, whether shown in a viewer or not; the rows put the viewer
        // entries in front.
        const QString sourceTail = "-|Rename|-|Refresh|Replace...|-|Duplicate|Duplicate Options...|-|New Folder|"
                                   "New Timeline|-|Show in Folder|Copy Path to Clipboard|-|Save Source As...|-|Delete";
        QTest::newRow("nothing") << "" << "";
        QTest::newRow("PROJECT") << "project" << "Import File(s)...|Import Folder...|-|New Folder|New Timeline|-|Delete";
        QTest::newRow("SOURCES") << "sources" << "Import File(s)...|-|Delete";
        QTest::newRow("TIMELINES") << "timelines" << "New Timeline|-|Delete";
        QTest::newRow("user folder") << "folderA"
                                     << "Import File(s)...|Import Folder...|-|New Folder|New Timeline|-|Rename|-|Delete";
        // A source in A has Remove From Viewer in place of Open in Viewer A; a timeline in C has
        // Remove and both Open entries, as it is in neither A nor B.
        QTest::newRow("source in A") << "sourceB" << "Remove From Viewer|Open in Viewer B|" + sourceTail;
        QTest::newRow("source nowhere") << "sourceA" << "Open in Viewer A|Open in Viewer B|" + sourceTail;
        QTest::newRow("timeline in C") << "timeline2"
                                       << "Remove From Viewer|Open in Viewer A|Open in Viewer B|-|Rename|-|Set Default|-|New Folder|-|Delete";
        QTest::newRow("default timeline") << "timeline1"
                                          << "Open in Viewer A|Open in Viewer B|-|Rename|-|Clear Default|-|New Folder|-|Delete";
        // Two items lose the viewer and rename entries. New Timeline stays for sources alone and
        // goes once a timeline is among them.
        QTest::newRow("two sources") << "sourceA sourceC" << "New Folder|New Timeline|-|Delete";
        QTest::newRow("source and timeline") << "sourceA timeline1" << "New Folder|-|Delete";
    }

    void contextMenuPerSelection()
    {
        QFETCH(QString, selection);
        QFETCH(QString, expected);
        // Set for all rows: timeline1 is the default and timeline2 is in output 2, viewer C, which
        // the timeline rows depend on.
        f.manager->SetDefaultTimeline(f.timeline1);
        f.manager->OpenTimelineInViewer(f.timeline2, 2);
        const QHash<QString, QUuid> names = {
            {"project", f.manager->GetProjectFolderId()}, {"sources", f.manager->GetSourcesFolderId()},
            {"timelines", f.manager->GetTimelinesFolderId()}, {"folderA", f.folderA},
            {"sourceA", f.sourceA}, {"sourceB", f.sourceB}, {"sourceC", f.sourceC},
            {"timeline1", f.timeline1}, {"timeline2", f.timeline2}};
        QList<QUuid> ids;
        for (const QString& name : selection.split(' ', Qt::SkipEmptyParts))
            ids << names.value(name);
        Select(ids);
        QCOMPARE(MenuTexts().join('|'), expected);
        if (selection == "timeline2")
            QCOMPARE(MenuAction(QStringLiteral("Remove From Viewer"))->data().toInt(), 2);
        if (selection == "timeline1") {
            MenuAction(QStringLiteral("Clear Default"))->trigger();
            QVERIFY(f.manager->GetDefaultTimelineId().isNull());
            QCOMPARE(Row(f.timeline1)->text(2), QString());
        }
        // The project is shared, so viewer C and the default are emptied again for the next row.
        f.manager->OpenTimelineInViewer(QUuid(), 2);
        f.manager->SetDefaultTimeline(QUuid());
    }

    // New folder inside a selected folder moves nothing; beside a selected
    // timeline it takes the timeline in. The first commit of the editor
    // makes no undo step; the next rename does.
    void newFolderAndFirstRename()
    {
        // A committed rename rebuilds the tree only after its editor closed.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("closeEditor called with an editor")));
        Select({f.folderA});
        const int before = f.Stack()->count();
        panel->NewFolder();
        QCOMPARE(f.Stack()->count(), before + 1);
        const FolderItem* folderA = f.manager->FindFolder(f.folderA);
        const auto* created = qobject_cast<const FolderItem*>(folderA->GetChildren().last());
        QVERIFY(created);
        // NewFolder() may open the editor from the event loop, so this waits; F2 further down
        // opens it at once.
        QTRY_VERIFY(tree->IsEditing());
        CommitEditor(QStringLiteral("Shots"));
        QCOMPARE(created->GetName(), QStringLiteral("Shots"));
        QCOMPARE(f.Stack()->count(), before + 1);

        QTest::keyClick(tree, Qt::Key_F2);
        QVERIFY(tree->IsEditing());
        CommitEditor(QStringLiteral("Shots 2"));
        QCOMPARE(created->GetName(), QStringLiteral("Shots 2"));
        QCOMPARE(f.Stack()->count(), before + 2);

        Select({f.timeline2});
        panel->NewFolder();
        // NewFolder() hands back no id here, so the new folder is found as the timeline's parent.
        const auto* holder = qobject_cast<const FolderItem*>(f.project->FindItem(f.project->FindItem(f.timeline2)->GetParentId()));
        QVERIFY(holder && !holder->IsBaseFolder()); // the timeline went into the new folder
        QTRY_VERIFY(tree->IsEditing());
        CommitEditor(QString());
    }

    // A new folder gets its row in place: the rows already there stay (no
    // rebuild), the new one sits where the model has it, its parent open;
    // a chain of folders each inside the last keeps it so.
    void addFolderInPlace()
    {
        // Kept as pointers on purpose: the compare after the loop is by address, so a rebuild that
        // recreated the rows would fail it.
        ProjectTreeWidgetItem* rowA = Row(f.folderA);
        const ProjectTreeWidgetItem* rowSource = Row(f.sourceA);
        // Starts collapsed, so the add has to open the parent.
        Row(f.folderA)->setExpanded(false);
        QUuid parent = f.folderA;
        // Each round nests in the last: Level 0 goes into folderA, Level 1 into Level 0, down to
        // Level 19. A new row starts closed and is opened by the next round's child.
        for (int i = 0; i < 20; ++i) {
            const QUuid id = f.manager->AddFolder(QStringLiteral("Level %1").arg(i), parent, {});
            QVERIFY(!id.isNull());
            const FolderItem* parentFolder = f.manager->FindFolder(parent);
            ProjectTreeWidgetItem* row = Row(id);
            QVERIFY(row);
            QCOMPARE(static_cast<ProjectTreeWidgetItem*>(row->parent()), Row(parent));
            QCOMPARE(Row(parent)->indexOfChild(row),
                     int(parentFolder->IndexOf(f.manager->FindFolder(id))));
            QVERIFY(Row(parent)->isExpanded());
            QVERIFY(!row->isExpanded());
            parent = id;
        }
        QCOMPARE(Row(f.folderA), rowA);
        QCOMPARE(Row(f.sourceA), rowSource);
        // Undone, the rows go with the rebuild.
        while (f.Stack()->canUndo())
            f.Stack()->undo();
        QVERIFY(!Row(parent));
        QCOMPARE(Row(f.folderA)->childCount(), f.manager->FindFolder(f.folderA)->GetChildren().size());
    }

    void newTimelineFromSources()
    {
        // Alt held opens it in viewer B. A synthesized key event sets the
        // application's modifiers from its own modifiers, so the press
        // carries Alt itself, as the system's does.
        QTest::keyPress(tree, Qt::Key_Alt, Qt::AltModifier);
        Select({f.sourceA, f.sourceC});
        panel->NewTimeline();
        // Released before the rename editor is used, so the typed Return carries no Alt.
        QTest::keyRelease(tree, Qt::Key_Alt);
        const TimelineItem* created = f.project->FindItemByOutputId(1);
        QVERIFY(created && !created->IsSource());
        QCOMPARE(created->GetTimeline()->GetClipCount(), 2);
        QCOMPARE(Row(created->GetId())->text(1), QStringLiteral("B"));
        QTRY_VERIFY(tree->IsEditing());
        CommitEditor(QStringLiteral("Cut"));
        QCOMPARE(created->GetName(), QStringLiteral("Cut"));
    }

    // Spaces: a folder keeps its name without a call, a source passes the
    // empty name on (and gets its file name back).
    void renameToSpaces()
    {
        ProjectTreeWidgetItem* folder = Row(f.folderA);
        const int before = f.Stack()->count();
        // Sets the text on the row itself, with no editor open. A refused name must leave row,
        // model and undo stack as they were.
        folder->setText(0, QStringLiteral("   "));
        QCOMPARE(folder->GetText(), QStringLiteral("Folder A"));
        QCOMPARE(f.manager->FindFolder(f.folderA)->GetName(), QStringLiteral("Folder A"));
        QCOMPARE(f.Stack()->count(), before);

        f.manager->RenameProjectItem(f.sourceA, QStringLiteral("Renamed"));
        ProjectTreeWidgetItem* source = Row(f.sourceA);
        QCOMPARE(source->GetName(), QStringLiteral("Renamed"));
        source->setText(0, QStringLiteral("  "));
        // The manager gives a source its file name back for an empty name.
        QCOMPARE(f.manager->FindTimelineItem(f.sourceA)->GetName(), QStringLiteral("av_h264_aac.mp4"));
    }

    void deleteBaseFolderRemovesNothing()
    {
        Select({f.manager->GetSourcesFolderId()});
        QVERIFY(MenuTexts().contains(QStringLiteral("Delete")));
        const int sources = int(f.project->GetSourceItems().size());
        // The menu offers Delete for a base folder, but the command leaves its sources in place.
        panel->DeleteSelected();
        QCOMPARE(int(f.project->GetSourceItems().size()), sources);

        // A timeline and a folder go in one call; the undo in cleanup() brings both back for later
        // tests.
        Select({f.timeline2, f.folderB});
        panel->DeleteSelected();
        QVERIFY(!f.manager->FindTimelineItem(f.timeline2));
        QVERIFY(!f.manager->FindFolder(f.folderB));
    }

    void saveSourceAs_data()
    {
        QTest::addColumn<QString>("destination"); // "self", "new", "existing", "missing dir", "dir"
        QTest::addColumn<QString>("error");       // logged error, empty for none
        QTest::newRow("onto itself") << "self" << "it is the source file itself";
        QTest::newRow("new file") << "new" << "";
        QTest::newRow("over a file") << "existing" << "";
        QTest::newRow("folder missing") << "missing dir" << "Failed to copy source file to";
        QTest::newRow("over a folder") << "dir" << "Failed to overwrite file:";
    }

    void saveSourceAs()
    {
        QFETCH(QString, destination);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("clip.mp4"));
        QVERIFY(QFile::copy(testsupport::MediaPath(QStringLiteral("h264_gop24.mp4")), source));
        f.manager->ImportFiles({source}, QUuid(), -1, -2, 0, false, QUuid(), -1, false);
        QUuid id;
        for (const TimelineItem* item : f.project->GetSourceItems())
            if (item->GetSource()->GetAbsolutePath() == source)
                id = item->GetId();
        QVERIFY(!id.isNull());
        Select({id});
        // Read before the command runs, to compare with both the copy and the source afterwards.
        const QByteArray original = [&] { QFile file(source); file.open(QIODevice::ReadOnly); return file.readAll(); }();

        QString target = dir.filePath(QStringLiteral("copy.mp4"));
        // The same file spelled differently: /./ makes the string unlike the source path, so a
        // plain string compare would miss the match.
        if (destination == "self")
            target = dir.path() + QStringLiteral("/./clip.mp4");
        if (destination == "existing" || destination == "dir") {
            if (destination == "dir")
                QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("copy.mp4")));
            else {
                // The old content differs from the source, so the later compare fails unless it is
                // replaced; the file is closed at the end of this block, before the command runs.
                QFile old(target);
                QVERIFY(old.open(QIODevice::WriteOnly));
                old.write("old");
            }
        }
        if (destination == "missing dir")
            target = dir.filePath(QStringLiteral("no/such/copy.mp4"));
        UiDialogs::FileDialogRequest asked;
        UiDialogs::SetFileDialogHookForTesting([&](const UiDialogs::FileDialogRequest& request) {
            asked = request;
            return QStringList{target};
        });
        // Starts after the setup, so the errors counted below come from the command.
        testsupport::LogCapture log;
        MenuAction(QStringLiteral("Save Source As..."))->trigger();
        QCOMPARE(asked.kind, UiDialogs::FileDialogRequest::Kind::SaveFile);
        QCOMPARE(asked.caption, QStringLiteral("Save Source As"));
        QCOMPARE(asked.dir, source);
        QCOMPARE(asked.filter, QStringLiteral("All Files (*.*);;Current Media (*.mp4)"));
        if (error.isEmpty()) {
            QVERIFY2(log.errors.isEmpty(), qPrintable(log.errors.join('\n')));
            QFile copy(target);
            QVERIFY(copy.open(QIODevice::ReadOnly));
            QCOMPARE(copy.readAll(), original);
        } else {
            QCOMPARE(log.errors.size(), 1);
            QVERIFY2(log.errors.first().contains(error), qPrintable(log.errors.first()));
        }
        QFile kept(source); // the source is never touched
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), original);
        // Counts files with copy in the name, hidden ones included. In the "dir" row copy.mp4 is a
        // directory, which QDir::Files leaves out, so the count is 0 there as in the other failing
        // rows.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("copy")).size(),
                 destination == "new" || destination == "existing" ? 1 : 0); // no temporary left
    }

    void showInFolderReveals()
    {
        platform::SetRevealHookForTesting(RecordReveal);
        // Cleared so that a URL from an earlier call can't satisfy the check.
        revealedUrl.clear();
        Select({f.sourceA});
        MenuAction(QStringLiteral("Show in Folder"))->trigger();
        QVERIFY(revealedUrl.isValid());
        // Comparing the directory name accepts a URL of the file as well as one of its folder.
        QVERIFY(revealedUrl.toString().contains(QFileInfo(f.manager->GetSourcePath(f.sourceA)).dir().dirName()));
    }

    void keysAndMouse()
    {
        QSignalSpy open(tree, &ProjectTreeWidget::OpenInViewerRequested);
        Select({f.manager->GetProjectFolderId()});
        QTest::keyClick(tree, Qt::Key_F2); // base folder: no editor
        QVERIFY(!tree->IsEditing());
        tree->setCurrentItem(Row(f.timeline1));
        QTest::keyClick(tree, Qt::Key_Down); // consumed without effect
        QCOMPARE(tree->currentItem(), Row(f.timeline1));
        QTest::keyClick(tree, Qt::Key_F2);
        QVERIFY(tree->IsEditing());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);

        // visualItemRect() gives viewport coordinates, so the mouse events go to the viewport, not
        // to the tree.
        const QPoint source = tree->visualItemRect(Row(f.sourceC)).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, source);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, source);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::AltModifier, source);
        // The single click asks for nothing; the plain double click asks for output 0, the one
        // with Alt for output 1.
        QCOMPARE(open.count(), 2);
        QCOMPARE(open.at(0).at(1).toInt(), 0);
        QCOMPARE(open.at(1).at(1).toInt(), 1);
        QVERIFY(!tree->IsEditing());

        ProjectTreeWidgetItem* folder = Row(f.folderA);
        // The starting state is read, not assumed, so the toggle is tested either way; it is
        // restored below because the model stores it.
        const bool expanded = folder->isExpanded();
        const QPoint folderPoint = tree->visualItemRect(folder).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, folderPoint);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, folderPoint);
        QCOMPARE(folder->isExpanded(), !expanded);
        QCOMPARE(f.manager->FindFolder(f.folderA)->IsExpanded(), !expanded);
        QVERIFY(!tree->IsEditing());
        folder->setExpanded(expanded);

        QVERIFY(!tree->selectedItems().isEmpty());
        // A point 5 pixels above the bottom edge, which must lie below the last row for the click
        // to hit empty space.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(150, tree->viewport()->height() - 5));
        QVERIFY(tree->selectedItems().isEmpty());
    }
};

QTEST_MAIN(TestProjectPanel)
#include "tst_projectpanel.moc"
