/*
 * Checks the items of a project tree on their own, with no project or engine around them. Items
 * are built directly or from small media files, put into folders, and examined for identity,
 * names, errors, position and ownership. Inserting gives a child both a parent id and a QObject
 * parent, and from then on the folder deletes it; removing hands it back to the caller. The tree
 * walks differ in depth, in order and in whether they clear the list they fill. Each test builds
 * its own items, so none relies on another.
 */
#include "ProjectFixture.h"

#include "media/Source.h"
#include "timeline/Clip.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

using namespace fixture;

namespace {

// A plain timeline item named after its index, for folder tests.
TimelineItem* Timeline_(const QString& name)
{
    // Without a source clip as first argument the item is an edited timeline. It has no owner
    // until it is inserted into a folder.
    return new TimelineItem(nullptr, name);
}

} // namespace

class TestProjectItems : public QObject
{
    Q_OBJECT

private slots:
    void itemIdentityAndNames()
    {
        TimelineItem item(nullptr, QString());
        QVERIFY(!item.GetId().isNull());
        QVERIFY(!item.HasParent());
        QCOMPARE(item.GetName(), QStringLiteral("New Timeline"));
        QCOMPARE(item.GetType(), int(ProjectItemType::Timeline));

        QSignalSpy names(&item, &ProjectItem::NameChanged);
        // An empty name is ignored and an unchanged one is no change, so neither sends a signal.
        item.SetName(QString());
        item.SetName(QStringLiteral("New Timeline"));
        QCOMPARE(names.count(), 0);
        item.SetName(QStringLiteral("Shot 10"));
        QCOMPARE(names.count(), 1);
        QCOMPARE(names.first().first().toString(), QStringLiteral("Shot 10"));

        const QUuid id = item.GetId();
        // A null id is refused and the old one stays, so an item can't lose its identity this way.
        item.SetId(QUuid());
        QCOMPARE(item.GetId(), id);
        const QUuid other = QUuid::createUuid();
        item.SetId(other);
        QCOMPARE(item.GetId(), other);
        // HasParent goes by the stored parent id alone: no folder with this id exists.
        item.SetParentId(QUuid::createUuid());
        QVERIFY(item.HasParent());
    }

    void timelineItemOfSourceAndTimeline()
    {
        MediaFiles files;
        // The item is in no folder that would delete it, so the unique_ptr owns it.
        std::unique_ptr<TimelineItem> source(MakeSourceItem(files, "clip_a.mov"));
        QCOMPARE(source->GetType(), int(ProjectItemType::Source));
        QVERIFY(source->IsSource());
        QCOMPARE(source->GetName(), QStringLiteral("clip_a.mov"));
        QVERIFY(source->GetSource());
        QVERIFY(source->GetSourceClip());
        QCOMPARE(source->GetSourceClip()->GetSource(), source->GetSource());
        // For a source, the name is the file name while the display name is the absolute path. A
        // timeline without a source shows its plain name in both, as checked further down.
        QCOMPARE(source->GetDisplayName(), QFileInfo(source->GetSource()->GetPath()).absoluteFilePath());
        QVERIFY(QFileInfo(source->GetDisplayName()).isAbsolute());
        QCOMPARE(source->GetTimeline()->parent(), source.get());
        // A new item that has been opened in no output reports -1.
        QCOMPARE(source->GetOutputId(), -1);
        QVERIFY(!source->HasError());
        QVERIFY(source->GetErrorText().isEmpty() || !source->HasError());

        // A missing file: the source reports its error, and a timeline using
        // it has an error but no error text of its own.
        std::unique_ptr<TimelineItem> missing(MakeSourceItemAt(QStringLiteral("/nonexistent/x.mov")));
        QVERIFY(missing->HasError());
        QCOMPARE(missing->GetErrorText(), QStringLiteral("File(s) not found"));
        // Declared after the missing item and so destroyed before it, while the source that its
        // clip refers to still exists.
        TimelineItem edited(nullptr, QStringLiteral("Edit"));
        edited.GetTimeline()->InsertClip(new Clip(missing->GetSourceClip()), -1);
        QVERIFY(edited.HasError());
        QVERIFY(edited.GetErrorText().isEmpty());
        // Holding a clip of a source does not make the item a source: both getters stay null.
        QVERIFY(!edited.GetSource());
        QVERIFY(!edited.GetSourceClip());
        QCOMPARE(edited.GetDisplayName(), QStringLiteral("Edit"));

        // An image sequence is named by the file-name part of its path.
        const QString seqPath = QFileInfo(files.Make("x")).absolutePath() + "/img.####.png 1-3";
        std::unique_ptr<TimelineItem> seq(MakeSourceItemAt(seqPath));
        QVERIFY(seq->GetSource()->IsImageSequence());
        QCOMPARE(seq->GetName(), QFileInfo(seq->GetSource()->GetPath()).fileName());
        QVERIFY(seq->GetName().startsWith(QStringLiteral("img.####.png")));
    }

    void timelineItemReemitsWithItsId()
    {
        TimelineItem item(nullptr, QStringLiteral("T"));
        QSignalSpy updated(&item, &TimelineItem::TimelineUpdated);
        QSignalSpy parsed(&item, &TimelineItem::SourceParsed);
        // The timeline's own signals carry no argument. The item sends them on with its id first,
        // which lets a receiver of many items tell them apart.
        emit item.GetTimeline()->TimelineUpdated();
        emit item.GetTimeline()->SourceParsed();
        QCOMPARE(updated.count(), 1);
        QCOMPARE(updated.first().first().toUuid(), item.GetId());
        QCOMPARE(parsed.count(), 1);
        QCOMPARE(parsed.first().first().toUuid(), item.GetId());
    }

    void folderConstructionAndBaseTests()
    {
        FolderItem unnamed(FolderKind::Normal, QString());
        QCOMPARE(unnamed.GetName(), QStringLiteral("New Folder"));
        QVERIFY(!unnamed.IsExpanded());
        QCOMPARE(unnamed.GetType(), int(ProjectItemType::Folder));
        FolderItem shots(FolderKind::Normal, QStringLiteral("Shots"));
        QCOMPARE(shots.GetName(), QStringLiteral("Shots"));

        // The name PROJECT makes a base folder as long as the folder has no parent. The folder of
        // the same name inserted below it is an ordinary one.
        FolderItem project(FolderKind::Normal, QStringLiteral("PROJECT"));
        QVERIFY(project.IsBaseFolder());
        QVERIFY(project.IsProjectFolder());
        QVERIFY(!project.IsSourcesFolder());
        auto* user = new FolderItem(FolderKind::Normal, QStringLiteral("PROJECT"));
        project.InsertItem(user, -1);
        QVERIFY(!user->IsBaseFolder());
        QVERIFY(!user->IsProjectFolder());
    }

    void insertPositions_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("expected");
        QTest::newRow("-1 appends") << -1 << 3;
        QTest::newRow("0 first") << 0 << 0;
        // With children 0, 1 and 2 in place, index 1 pushes the old 1 and 2 back by one. An index
        // of -1, 3 or 99 lies outside the list's positions and puts the item last, at 3.
        QTest::newRow("1 between") << 1 << 1;
        QTest::newRow("3 appends") << 3 << 3;
        QTest::newRow("99 appends") << 99 << 3;
    }

    void insertPositions()
    {
        QFETCH(int, index);
        QFETCH(int, expected);
        FolderItem folder(FolderKind::Normal, QStringLiteral("F"));
        for (int i = 0; i < 3; ++i)
            folder.InsertItem(Timeline_(QString::number(i)), -1);
        auto* item = Timeline_(QStringLiteral("new"));
        folder.InsertItem(item, index);
        QCOMPARE(folder.IndexOf(item), expected);
        // Insertion sets two links: the parent id, and the QObject parent through which the folder
        // deletes the child.
        QCOMPARE(item->GetParentId(), folder.GetId());
        QCOMPARE(item->parent(), &folder);
        QCOMPARE(folder.GetChildren().size(), 4);
        // A null item is ignored and takes up no place in the list.
        folder.InsertItem(nullptr, 0);
        QCOMPARE(folder.GetChildren().size(), 4);
    }

    void removeLeavesTheChildToTheCaller()
    {
        // A QPointer turns null when its object is deleted, so after the inner scope it shows
        // whether the folder took the removed child down with it.
        QPointer<TimelineItem> removed;
        {
            FolderItem folder(FolderKind::Normal, QStringLiteral("F"));
            for (int i = 0; i < 3; ++i)
                folder.InsertItem(Timeline_(QString::number(i)), -1);
            removed = qobject_cast<TimelineItem*>(folder.GetChildren().at(1));
            // Removing index 1 leaves the children named 0 and 2. The calls with -1 and 2 are then
            // out of range and change nothing.
            folder.RemoveAt(1);
            folder.RemoveAt(-1);
            folder.RemoveAt(2);
            QCOMPARE(folder.GetChildren().size(), 2);
            QVERIFY(!removed->parent());
            // Removal clears the QObject parent but keeps the old parent id, so the id does not
            // prove that an item is still in the folder. IndexOf does, and it gives -1 here.
            QCOMPARE(removed->GetParentId(), folder.GetId());
            QCOMPARE(folder.IndexOf(removed), -1);
            // Removing an item that is no longer in the folder has no effect.
            folder.RemoveItem(removed);
            QCOMPARE(folder.GetChildren().size(), 2);
            // A child deleted behind the folder's back leaves its list.
            delete folder.GetChildren().at(0);
            QCOMPARE(folder.GetChildren().size(), 1);
        }
        QVERIFY(removed);
        // The folder is gone and the removed item has no parent, so it has to be deleted here.
        delete removed;
    }

    void walksAndPositions()
    {
        // PROJECT: T1, F (T2, G (T3)), T4
        MediaFiles files;
        FolderItem project(FolderKind::Normal, QStringLiteral("PROJECT"));
        auto* t1 = Timeline_("T1");
        auto* f = new FolderItem(FolderKind::Normal, "F");
        auto* t2 = Timeline_("T2");
        auto* g = new FolderItem(FolderKind::Normal, "G");
        auto* t3 = Timeline_("T3");
        auto* t4 = Timeline_("T4");
        project.InsertItem(t1, -1);
        project.InsertItem(f, -1);
        project.InsertItem(t4, -1);
        f->InsertItem(t2, -1);
        f->InsertItem(g, -1);
        g->InsertItem(t3, -1);

        // The list starts with T4 to show that results are added behind it. A folder's own
        // timelines come before those of its subfolders: T1 and T4, then T2, then T3.
        QList<TimelineItem*> all{t4};
        project.GetAllTimelineItems(all); // appends
        QCOMPARE(all, (QList<TimelineItem*>{t4, t1, t4, t2, t3}));
        // Ids come in tree order instead, with a subfolder's content right after the subfolder, so
        // T4 is last here.
        QCOMPARE(project.GetAllIds(), (QList<QUuid>{t1->GetId(), f->GetId(), t2->GetId(),
                                                    g->GetId(), t3->GetId(), t4->GetId()}));
        // The list starts with G, which must vanish. G lies inside F and is no direct child, so F
        // alone remains.
        QList<FolderItem*> folders{g};
        project.GetChildFolders(folders); // empties first
        QCOMPARE(folders, QList<FolderItem*>{f});
        QList<TimelineItem*> direct{t3};
        project.GetChildTimelineItems(direct);
        QCOMPARE(direct, (QList<TimelineItem*>{t1, t4}));

        QCOMPARE(project.FindItem(t3->GetId()), t3);
        QCOMPARE(project.FindItem(g->GetId()), g);
        // The search covers what lies below the folder, at any depth, but not the folder itself.
        QVERIFY(!project.FindItem(project.GetId()));
        QVERIFY(!project.FindItem(QUuid::createUuid()));

        // Folder A, timeline T, source S, folder B.
        FolderItem parent(FolderKind::Normal, "P");
        auto* a = new FolderItem(FolderKind::Normal, "A");
        auto* t = Timeline_("T");
        auto* s = MakeSourceItem(files, "s.mov");
        auto* b = new FolderItem(FolderKind::Normal, "B");
        for (ProjectItem* item : QList<ProjectItem*>{a, t, s, b})
            parent.InsertItem(item, -1);
        // A is 0, T is skipped, S is 1 and B is 2, while the plain index of B is 3. Sources count
        // although they share their class with timelines, so the test is on the item's type.
        QCOMPARE(parent.IndexOfExcludingTimelines(a), 0);
        QCOMPARE(parent.IndexOfExcludingTimelines(s), 1);
        QCOMPARE(parent.IndexOfExcludingTimelines(b), 2);
        QCOMPARE(parent.IndexOf(b), 3);
        // An item from another tree gives -1, like a null item in the plain lookup.
        QCOMPARE(parent.IndexOfExcludingTimelines(t1), -1);
        QCOMPARE(parent.IndexOf(nullptr), -1);
    }
};

QTEST_GUILESS_MAIN(TestProjectItems)
#include "tst_projectitems.moc"
