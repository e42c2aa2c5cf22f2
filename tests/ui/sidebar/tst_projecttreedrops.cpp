// Drops on the project tree through synthesized enter, move and drop events
// on its viewport (a real drag blocks in QDrag::exec), and the MIME data a
// drag out of it carries.
// lmv-test-needs: media
#include "../../project/ManagerFixture.h"

#include "project/FolderItem.h"
#include "project/TimelineItem.h"
#include "ui/controls/UiGlobals.h"
#include "ui/sidebar/ProjectPanel.h"
#include "ui/sidebar/ProjectTreeWidget.h"
#include "ui/sidebar/ProjectTreeWidgetItem.h"

#include "TestSupport.h"

#include <QDir>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Sends hand-built drag events to the tree of a ProjectPanel and follows each through its stages:
// whether the enter is accepted, which target and index the move picks, and which signal the drop
// emits. The fixture's project is built once and shared by all data rows, while init() makes a new
// panel for each and cleanup() undoes what a drop changed. The data tables name items and points
// by word, and Named(), Row() and PointOf() turn these into ids, tree rows and viewport positions
// when a test runs.
class TestProjectTreeDrops : public QObject
{
    Q_OBJECT

    fixture::ManagerFixture f;
    std::unique_ptr<ProjectPanel> panel;
    // Belongs to the panel, so it is valid only from init() until cleanup() resets the panel.
    ProjectTreeWidget* tree = nullptr;
    QTemporaryDir dir;

    ProjectTreeWidgetItem* Row(const QUuid& id) const
    {
        // Folder rows are found by id alone. Timelines and sources are looked up under their
        // parent folder, so the manager is asked for the parent first. The result is null when
        // neither knows the id.
        if (ProjectTreeWidgetItem* folder = tree->FindFolderItem(id))
            return folder;
        const TimelineItem* item = f.manager->FindTimelineItem(id);
        return item ? tree->FindTimelineTreeItem(item->GetParentId(), id) : nullptr;
    }

    QUuid Named(const QString& name) const
    {
        // Filled on each call because the ids exist only once f.Build() has run. A word that is
        // not in the table gives a null id.
        const QHash<QString, QUuid> names = {
            {"project", f.manager->GetProjectFolderId()}, {"sources", f.manager->GetSourcesFolderId()},
            {"timelines", f.manager->GetTimelinesFolderId()}, {"folderA", f.folderA}, {"folderB", f.folderB},
            {"sourceA", f.sourceA}, {"sourceB", f.sourceB}, {"timeline1", f.timeline1}, {"timeline2", f.timeline2}};
        return names.value(name);
    }

    // A point of the row: "top" 1 pixel below its top, "middle", "lower"
    // 3 pixels above its bottom; "empty" below every row.
    QPoint PointOf(const QString& row, const QString& zone) const
    {
        // Relies on the rows ending above the last few pixels of the viewport, which the panel's
        // height of 700 leaves room for.
        if (row == "empty")
            return QPoint(100, tree->viewport()->height() - 4);
        const QRect rect = tree->visualItemRect(Row(Named(row)));
        if (zone == "top")
            return QPoint(rect.center().x(), rect.top() + 1);
        // bottom() is the last pixel line inside the row, so the point stays in it. A row with top
        // 40 and height 20 has bottom 59: "lower" gives 56, "top" 41 and "middle" about the
        // centre.
        if (zone == "lower")
            return QPoint(rect.center().x(), rect.bottom() - 3);
        return rect.center();
    }

    QUrl MakeFile(const QString& name)
    {
        const QString path = dir.filePath(name);
        // QFile::copy() does not overwrite. The first call makes the file, and later calls with
        // the same name fail quietly and reuse it.
        QFile::copy(testsupport::MediaPath(QStringLiteral("h264_gop24.mp4")), path);
        return QUrl::fromLocalFile(path);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        f.Build();
        // The folder that the "dirs" and "mixed" payloads point to.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("shots")));
    }
    void cleanupTestCase()
    {
        panel.reset();
        f.TearDown();
    }
    void init()
    {
        // A new panel for every data row, so no drop target or half-finished drag carries over.
        panel = std::make_unique<ProjectPanel>(f.manager.get());
        panel->resize(300, 700);
        panel->show();
        // PointOf() takes its positions from the row rectangles, which need a tree that is shown
        // and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        tree = panel->GetTreeWidget();
    }
    void cleanup()
    {
        // The panel goes first, so no tree has to follow the undo steps below.
        panel.reset();
        while (f.Stack()->canUndo())
            f.Stack()->undo();
        // Undone commands stay on the stack for redo, so they are dropped as well.
        f.manager->ClearUndoStack();
        fixture::ManagerFixture::Settle();
    }

    // What a drag out of the tree offers, by selection.
    void dragMimeTypes_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("types"); // i internal, f folder, t timelines
        QTest::newRow("SOURCES") << "sources" << "f";
        // The letters must stand in the order in which dragMimeTypes() appends them: i, f, t.
        QTest::newRow("user folder") << "folderA" << "if";
        QTest::newRow("two folders") << "folderA folderB" << "i";
        QTest::newRow("folder and source") << "folderA sourceA" << "i";
        QTest::newRow("source and timeline") << "sourceA timeline1" << "it";
    }
    void dragMimeTypes()
    {
        QFETCH(QString, rows);
        QFETCH(QString, types);
        QList<ProjectTreeWidgetItem*> items;
        QList<QUuid> ids;
        for (const QString& name : rows.split(' ')) {
            items << Row(Named(name));
            ids << Named(name);
        }
        // The test takes ownership of the returned MIME data.
        std::unique_ptr<QMimeData> mime(tree->CreateDragMimeData(items));
        QString got;
        if (mime->hasFormat(UiGlobals::projectViewInternalMimeType))
            got += 'i';
        if (mime->hasFormat(UiGlobals::projectViewFolderMimeType))
            got += 'f';
        if (mime->hasFormat(UiGlobals::projectViewTimelinesMimeType))
            got += 't';
        QCOMPARE(got, types);
        // Whichever formats are offered, each carries the same ids in the order of the selection.
        for (const QString& format : mime->formats())
            QCOMPARE(mime->data(format), UiGlobals::EncodeProjectItemIds(ids));
    }

    void drops_data()
    {
        QTest::addColumn<QString>("payload"); // rows by name, "files", "dirs", "mixed", "crafted"
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("target"); // "" refused
        // The position among the target's children, or -1 for a drop onto a row or on empty space,
        // which names no position.
        QTest::addColumn<int>("index");
        QTest::newRow("source into user folder") << "sourceA" << "folderA" << "middle" << "folderA" << -1;
        // Near an edge the target is the row's parent, not the row. The top edge gives the gap
        // before the row and the lower edge the gap after it, so a row at position 1 gives 1 or 2.
        QTest::newRow("source before user folder") << "sourceA" << "folderB" << "top" << "project" << 1;
        QTest::newRow("timeline after timeline") << "timeline1" << "timeline2" << "lower" << "timelines" << 2;
        QTest::newRow("timeline onto SOURCES") << "timeline1" << "sources" << "middle" << "" << -1;
        QTest::newRow("source onto TIMELINES") << "sourceA" << "timelines" << "middle" << "" << -1;
        QTest::newRow("folder onto SOURCES") << "folderB" << "sources" << "middle" << "" << -1;
        QTest::newRow("folder into itself") << "folderA" << "folderA" << "middle" << "" << -1;
        QTest::newRow("files on empty space") << "files" << "empty" << "" << "sources" << -1;
        QTest::newRow("folders on empty space") << "dirs" << "empty" << "" << "project" << -1;
        QTest::newRow("files onto TIMELINES") << "files" << "timelines" << "middle" << "" << -1;
        QTest::newRow("folder onto SOURCES row") << "dirs" << "sources" << "middle" << "" << -1;
        // This payload and the next are refused at the enter event already, so their row and zone
        // play no part in the result.
        QTest::newRow("files and folders") << "mixed" << "folderA" << "middle" << "" << -1;
        QTest::newRow("crafted payload") << "crafted" << "folderA" << "middle" << "" << -1;
    }
    void drops()
    {
        QFETCH(QString, payload);
        QFETCH(QString, row);
        QFETCH(QString, zone);
        QFETCH(QString, target);
        QFETCH(int, index);
        // The events keep only a pointer to the MIME data, so it has to live until the last of
        // them is sent.
        QMimeData mime;
        const QUrl file = MakeFile(QStringLiteral("drop.mp4"));
        const QUrl folder = QUrl::fromLocalFile(dir.filePath(QStringLiteral("shots")));
        if (payload == "files")
            mime.setUrls({file});
        else if (payload == "dirs")
            mime.setUrls({folder});
        else if (payload == "mixed")
            mime.setUrls({file, folder});
        else if (payload == "crafted")
            mime.setData(UiGlobals::projectViewInternalMimeType, QByteArray::fromHex("fffffff0"));
        else
            mime.setData(UiGlobals::projectViewInternalMimeType, UiGlobals::EncodeProjectItemIds({Named(payload)}));

        QSignalSpy move(tree, &ProjectTreeWidget::MoveProjectItemsRequested);
        QSignalSpy files(tree, &ProjectTreeWidget::ImportFilesByUrlRequested);
        QSignalSpy dirs(tree, &ProjectTreeWidget::ImportFoldersByUrlRequested);
        const QPoint pos = PointOf(row, zone);
        QDragEnterEvent enter(pos, Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(tree->viewport(), &enter);
        if (payload == "mixed" || payload == "crafted") {
            QVERIFY(!enter.isAccepted());
            return;
        }
        // The enter event judges the payload alone. Rows with an empty target pass here too and
        // are refused by the move.
        QVERIFY(enter.isAccepted());
        QDragMoveEvent over(pos, Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(tree->viewport(), &over);
        if (target.isEmpty()) {
            QVERIFY(!over.isAccepted());
            // A refused move must also leave no target behind for a later drop to use.
            QCOMPARE(tree->GetDropTarget(), nullptr);
            QDragLeaveEvent leave;
            QApplication::sendEvent(tree->viewport(), &leave);
            return;
        }
        QVERIFY(over.isAccepted());
        QVERIFY(tree->GetDropTarget());
        QCOMPARE(tree->GetDropTarget()->GetUuid(), Named(target));
        QCOMPARE(tree->GetDropIndex(), index);

        const fixture::Watchdog watchdog;
        QDropEvent drop(pos, Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(tree->viewport(), &drop);
        QVERIFY(drop.isAccepted());
        if (payload == "files") {
            QCOMPARE(files.count(), 1);
            QCOMPARE(files.first().at(1).toUuid(), Named(target));
            QCOMPARE(files.first().at(3).toInt(), -2); // never opened
        } else if (payload == "dirs") {
            QCOMPARE(dirs.count(), 1);
        } else {
            // The signal carries the ids, the target folder and the index, the same values the
            // move event settled on.
            QCOMPARE(move.count(), 1);
            QCOMPARE(move.first().at(0).value<QList<QUuid>>(), QList<QUuid>{Named(payload)});
            QCOMPARE(move.first().at(1).toUuid(), Named(target));
            QCOMPARE(move.first().at(2).toInt(), index);
            // Checked with no wait in between, so the manager must have handled the request before
            // sendEvent() returned.
            QCOMPARE(f.project->FindItem(Named(payload))->GetParentId(), Named(target)); // moved by the manager
        }
    }
};

QTEST_MAIN(TestProjectTreeDrops)
#include "tst_projecttreedrops.moc"
