// One project tree row: roles and flags per kind, letters, the default
// mark, names without needless itemChanged, and the row lookups.
#include "project/ProjectItem.h"
#include "ui/sidebar/ProjectTreeWidgetItem.h"

#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>

// Builds tree rows directly, without a project or a panel, and checks what they offer to the code
// around them: the data roles and flags that follow from the item's type, the three column texts,
// and the searches up and down the tree. Rows stand alone or in a plain QTreeWidget, which owns
// them once they are added. The icons are loaded once, before the first row is made.
class TestProjectTreeWidgetItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ProjectTreeWidgetItem::LoadIcons(); }

    void rolesAndFlags_data()
    {
        QTest::addColumn<int>("itemType");
        QTest::addColumn<int>("folderKind");
        // The kind the row is expected to keep. Only folders keep theirs: the timeline below is
        // given 2 and must report 0.
        QTest::addColumn<int>("storedKind");
        // Renaming is open to user folders (kind 4), timelines and sources, but not to the fixed
        // folders of kinds 1 to 3.
        QTest::addColumn<bool>("editable");
        QTest::newRow("PROJECT") << int(ProjectItemType::Folder) << 1 << 1 << false;
        QTest::newRow("TIMELINES") << int(ProjectItemType::Folder) << 2 << 2 << false;
        QTest::newRow("SOURCES") << int(ProjectItemType::Folder) << 3 << 3 << false;
        QTest::newRow("user folder") << int(ProjectItemType::Folder) << 4 << 4 << true;
        QTest::newRow("timeline with a kind") << int(ProjectItemType::Timeline) << 2 << 0 << true;
        QTest::newRow("source") << int(ProjectItemType::Source) << 0 << 0 << true;
    }

    void rolesAndFlags()
    {
        QFETCH(int, itemType);
        QFETCH(int, folderKind);
        QFETCH(int, storedKind);
        QFETCH(bool, editable);
        const QUuid id = QUuid::createUuid();
        ProjectTreeWidgetItem row(id, itemType, folderKind);
        // The Qt item type stays at its default of 0, so an item's type has to be read from the
        // role after the id, not from type().
        QCOMPARE(row.type(), 0);
        QCOMPARE(row.data(0, Qt::UserRole).toUuid(), id);
        QCOMPARE(row.data(0, Qt::UserRole + 1).toInt(), itemType);
        QCOMPARE(row.data(0, Qt::UserRole + 2).toInt(), storedKind);
        QCOMPARE(row.GetFolderKind(), storedKind);
        QCOMPARE(bool(row.flags() & Qt::ItemIsEditable), editable);
        // Tested one by one, since a combined mask would pass with any single flag set.
        for (Qt::ItemFlag flag : {Qt::ItemIsSelectable, Qt::ItemIsDragEnabled, Qt::ItemIsDropEnabled, Qt::ItemIsEnabled})
            QVERIFY(row.flags() & flag);
        QVERIFY(!row.icon(0).isNull());
        QCOMPARE(row.IsFolder(), itemType == ProjectItemType::Folder);
        QCOMPARE(row.IsSource(), itemType == ProjectItemType::Source);
        QCOMPARE(row.IsTimeline(false), itemType == ProjectItemType::Timeline);
        // With true, sources count as timelines too: a source row gives false above and true here.
        QCOMPARE(row.IsTimeline(true), itemType != ProjectItemType::Folder);
    }

    void textsAndNames()
    {
        QTreeWidget tree;
        // Column 0 holds the name, 1 the viewer letter and 2 the default mark.
        tree.setColumnCount(3);
        auto* row = new ProjectTreeWidgetItem(QUuid::createUuid(), ProjectItemType::Timeline, 0);
        tree.addTopLevelItem(row);
        QSignalSpy changed(&tree, &QTreeWidget::itemChanged);

        // Viewer indexes count from 0, so 0 is A, 1 is B and 2 is C. The index -1 stands for no
        // viewer and clears the letter.
        row->SetViewerIndex(2);
        QCOMPARE(row->text(1), QStringLiteral("C"));
        row->SetViewerIndex(-1);
        QCOMPARE(row->text(1), QString());
        row->SetDefault(true);
        QCOMPARE(row->text(2), QStringLiteral("*"));
        row->SetDefault(false);
        QCOMPARE(row->text(2), QString());

        row->SetName(QStringLiteral("Edit"));
        QCOMPARE(row->GetText(), QStringLiteral("Edit"));
        changed.clear();
        // The name is kept apart from the shown text, so GetName() still answers "Edit" until
        // SetName() takes the new one over.
        row->setText(0, QStringLiteral("Edit 2")); // the user's edit, not yet taken
        QCOMPARE(row->GetName(), QStringLiteral("Edit"));
        // setText() has just emitted itemChanged, so the spy is emptied to count only what
        // SetName() adds.
        changed.clear();
        row->SetName(QStringLiteral("Edit 2")); // same shown text: no itemChanged
        QCOMPARE(row->GetName(), QStringLiteral("Edit 2"));
        QCOMPARE(changed.count(), 0);
    }

    void lookups()
    {
        // The tree is base > folder > (inner > deep, timeline). Each parent owns its children, and
        // the QTreeWidget below deletes them all through base.
        auto* base = new ProjectTreeWidgetItem(QUuid::createUuid(), ProjectItemType::Folder, 1);
        auto* folder = new ProjectTreeWidgetItem(QUuid::createUuid(), ProjectItemType::Folder, 4);
        auto* inner = new ProjectTreeWidgetItem(QUuid::createUuid(), ProjectItemType::Folder, 4);
        auto* timeline = new ProjectTreeWidgetItem(QUuid::createUuid(), ProjectItemType::Timeline, 0);
        auto* deep = new ProjectTreeWidgetItem(QUuid::createUuid(), ProjectItemType::Source, 0);
        base->addChild(folder);
        folder->addChild(inner);
        folder->addChild(timeline);
        inner->addChild(deep);
        QTreeWidget tree;
        tree.addTopLevelItem(base);

        // FindFolder() searches all levels: inner lies two below base.
        QCOMPARE(base->FindFolder(inner->GetUuid()), inner);
        // A matching id is not enough, the row must be a folder. The next line shows the same for
        // the row that is asked itself.
        QCOMPARE(base->FindFolder(timeline->GetUuid()), nullptr);
        QCOMPARE(timeline->FindFolder(timeline->GetUuid()), nullptr);
        QCOMPARE(folder->FindChildTimeline(timeline->GetUuid()), timeline);
        QCOMPARE(folder->FindChildTimeline(deep->GetUuid()), nullptr); // not a direct child
        QCOMPARE(timeline->FindChildTimeline(deep->GetUuid()), nullptr);
        QCOMPARE(deep->GetParentFolderItem(), inner);
        // A top-level row has no parent item, so the answer is null.
        QCOMPARE(base->GetParentFolderItem(), nullptr);
    }
};

QTEST_MAIN(TestProjectTreeWidgetItem)
#include "tst_projecttreewidgetitem.moc"
