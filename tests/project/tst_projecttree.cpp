/*
 * Checks how a project keeps its tree of folders, timelines and sources consistent while items are
 * added, moved, removed, renamed and looked up. Each test builds a fresh Project, changes it by
 * direct calls or through undo commands, then compares ids, child order and signal counts. Spies
 * are created after the setup, so they count only the calls under test. Tests that add sources
 * create a HandParser first, because a source is parsed on its way in. Inserting an existing
 * source item rebuilds it, so such tests fetch it again by id.
 */
#include "ProjectFixture.h"

#include "media/Source.h"
#include "project/AddFolderCmd.h"
#include "project/DeleteFolderCmd.h"
#include "project/MoveProjectItemCmd.h"
#include "timeline/Clip.h"

#include <QSignalSpy>
#include <QUndoStack>
#include <QtTest>

using namespace fixture;

namespace {

// Lists direct children only, in child order, so one comparison checks both what a folder holds
// and where each item sits.
QStringList ChildNames(const FolderItem* folder)
{
    QStringList names;
    for (const ProjectItem* child : folder->GetChildren())
        names << child->GetName();
    return names;
}

} // namespace

// QtTest pairs a slot with the one of the same name ending in _data and runs it once for each row,
// with a new Project each time.
class TestProjectTree : public QObject
{
    Q_OBJECT

private slots:
    // Which folder each insertion lands in, by the kind of the parent given.
    void fallbackFolders_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("expected");
        // The expected lists below are read by position: entry i is the folder that results when
        // parents[i] is given. Adding a parent here means adding an entry to all five lists.
        const QStringList parents{"PROJECT", "SOURCES", "TIMELINES", "user", "timeline", "none"};
        // PROJECT and user folders take anything. A base folder takes only its own kind, so a
        // timeline sent to SOURCES ends in TIMELINES, and a folder sent to either ends in PROJECT.
        // An id that is no folder falls back the same way.
        const QMap<QString, QStringList> expected{
            {"AddFolder", {"PROJECT", "PROJECT", "PROJECT", "user", "PROJECT", "PROJECT"}},
            {"InsertFolderItem", {"PROJECT", "PROJECT", "PROJECT", "user", "PROJECT", "PROJECT"}},
            {"AddTimeline", {"PROJECT", "TIMELINES", "TIMELINES", "user", "TIMELINES", "TIMELINES"}},
            {"InsertTimelineItem",
             {"PROJECT", "TIMELINES", "TIMELINES", "user", "TIMELINES", "TIMELINES"}},
            {"InsertSourceItem", {"PROJECT", "SOURCES", "SOURCES", "user", "SOURCES", "SOURCES"}},
        };
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            for (int i = 0; i < parents.size(); ++i)
                QTest::addRow("%s into %s", qPrintable(it.key()), qPrintable(parents[i]))
                    << it.key() << parents[i] << it.value()[i];
    }

    void fallbackFolders()
    {
        QFETCH(QString, operation);
        QFETCH(QString, parent);
        QFETCH(QString, expected);
        MediaFiles files;
        Project project;
        HandParser parser(&project);
        FolderItem* user = project.AddFolder("user", QUuid(), false);
        TimelineItem* timeline = project.AddTimeline("timeline", QUuid(), false);
        // The last two entries fail as parents in different ways: "timeline" is a known id of the
        // wrong kind, while "none" is an id no item has. Both must lead to the same fallback.
        const QMap<QString, QUuid> parents{
            {"PROJECT", project.GetProjectFolder()->GetId()},
            {"SOURCES", project.GetSourcesFolder()->GetId()},
            {"TIMELINES", project.GetTimelinesFolder()->GetId()},
            {"user", user->GetId()},
            {"timeline", timeline->GetId()},
            {"none", QUuid::createUuid()},
        };
        const QUuid parentId = parents.value(parent);

        QSignalSpy updated(&project, &Project::ProjectUpdated);
        ProjectItem* item = nullptr;
        if (operation == "AddFolder") {
            // An empty name is replaced by a default one, here and for timelines below. The Insert
            // calls take a ready item instead and keep the name it came with.
            item = project.AddFolder(QString(), parentId, false);
            QCOMPARE(item->GetName(), QStringLiteral("New Folder"));
            QVERIFY(!static_cast<FolderItem*>(item)->IsExpanded());
        } else if (operation == "InsertFolderItem") {
            item = new FolderItem(FolderKind::Normal, "F");
            project.InsertFolderItem(static_cast<FolderItem*>(item), parentId, -1);
        } else if (operation == "AddTimeline") {
            item = project.AddTimeline(QString(), parentId, false);
            QCOMPARE(item->GetName(), QStringLiteral("New Timeline"));
        } else if (operation == "InsertTimelineItem") {
            item = new TimelineItem(nullptr, "T");
            project.InsertTimelineItem(static_cast<TimelineItem*>(item), parentId, -1);
        } else {
            // Put back, a source is read again: its item is rebuilt in place
            // under the same id.
            TimelineItem* source = MakeSourceItem(files, "s.mov");
            // Saved before the insertion, because the rebuild replaces the item and `source` must
            // not be used after it.
            const QUuid id = source->GetId();
            project.InsertSourceItem(source, parentId, -1);
            item = project.FindSourceItem(id);
            QVERIFY(item);
        }
        // A source also signals its rebuild: the old item taken out, the batch.
        QCOMPARE(updated.count(), operation == "InsertSourceItem" ? 3 : 1);
        // Starting from the item's own parent id and then looking into that folder's children
        // checks that both directions of the link agree. The item must be last, since an index of
        // -1 or none at all appends.
        const FolderItem* holder = project.FindFolder(item->GetParentId());
        QVERIFY(holder);
        QCOMPARE(holder->GetName(), expected);
        QCOMPARE(holder->GetChildren().last(), item);
        QCOMPARE(project.FindItem(item->GetId()), item);
    }

    void addWithIdIndexAndExpansion()
    {
        Project project;
        FolderItem* user = project.AddFolder("user", QUuid(), false);
        // The last argument expands the parent that receives the folder, not the new folder
        // itself.
        FolderItem* inner = project.AddFolder("inner", user->GetId(), true);
        QVERIFY(user->IsExpanded());
        QVERIFY(!inner->IsExpanded());
        project.AddTimeline("a", QUuid(), false);
        const QUuid id = QUuid::createUuid();
        // Index 0 puts the new timeline before "a", and the given id is used in place of a
        // generated one.
        TimelineItem* first = project.AddTimeline("b", QUuid(), false, id, 0);
        QCOMPARE(first->GetId(), id);
        QCOMPARE(project.FindTimelineItem(id, false), first);
        QCOMPARE(project.GetTimelinesFolder()->IndexOf(first), 0);
        // Collapsed first, so that the expansion asked for by the next call can be seen.
        project.GetTimelinesFolder()->SetExpanded(false);
        project.AddTimeline("c", project.GetTimelinesFolder()->GetId(), true);
        QVERIFY(project.GetTimelinesFolder()->IsExpanded());
        TimelineItem* inProject = project.AddTimeline("d", project.GetProjectFolder()->GetId(), false);
        QCOMPARE(inProject->GetParentId(), project.GetProjectFolder()->GetId());
        // SOURCES and TIMELINES are missing from this list: the base folders are not children of
        // PROJECT.
        QCOMPARE(ChildNames(project.GetProjectFolder()), (QStringList{"user", "d"}));
    }

    // Lookups by id stay right after the items they found were moved,
    // deleted, put back by undo and redo, or given another id.
    void lookupsFollowTheTree()
    {
        MediaFiles files;
        Project project;
        HandParser parser(&project);
        // Declared after the project, so it is destroyed first and its commands never outlive the
        // project they point to.
        QUndoStack stack;
        FolderItem* outer = project.AddFolder("Outer", QUuid(), false);
        FolderItem* inner = project.AddFolder("Inner", outer->GetId(), false);
        TimelineItem* source = AddSource(project, files.Make("s.mov"), inner->GetId());
        const QUuid innerId = inner->GetId();
        const QUuid sourceId = source->GetId();
        QCOMPARE(project.FindFolder(innerId), inner);
        QCOMPARE(project.FindItem(sourceId), source);
        // The timeline pointers are kept as lookup keys, to ask for their items again after each
        // change to the tree.
        const Timeline* sourceTimeline = source->GetTimeline();
        QCOMPARE(project.FindItemByTimeline(sourceTimeline), source);
        TimelineItem* edit = project.AddTimeline("Edit", innerId, false);
        const Timeline* editTimeline = edit->GetTimeline();
        const QUuid editId = edit->GetId();
        QCOMPARE(project.FindItemByTimeline(editTimeline), edit);

        // Moved (with what it holds) to another folder, and back by undo.
        stack.push(new MoveProjectItemCmd(&project, innerId, project.GetProjectFolder()->GetId(), 0));
        // Pushing a command runs it at once, so the move has already happened. Only the parent of
        // Inner changed; the source below it moved along and must still be found by id and by
        // timeline.
        QCOMPARE(project.FindFolder(innerId), inner);
        QCOMPARE(project.FindItem(sourceId), source);
        QVERIFY(project.FolderContains(sourceId, inner));
        QCOMPARE(project.FindItemByTimeline(sourceTimeline), source);
        stack.undo();
        QCOMPARE(project.FindFolder(innerId)->GetParentId(), outer->GetId());

        // Deleted with the folder above it: found no more, not even by a
        // folder lookup for an insertion, which falls back to PROJECT.
        stack.push(new DeleteFolderCmd(&project, outer->GetId()));
        // Deleting Outer must also clear what lies deeper: Inner one level down and the source two
        // levels down.
        QVERIFY(!project.FindItem(innerId));
        QVERIFY(!project.FindFolder(innerId));
        QVERIFY(!project.FindItem(sourceId));
        // The timeline lookup answers as the registered items do.
        QCOMPARE(project.FindItemByTimeline(sourceTimeline), project.FindSourceItem(sourceId));
        QCOMPARE(project.FindItemByTimeline(editTimeline), project.FindTimelineItem(editId, false));
        // The id of the deleted folder is now as good as unknown, so the new folder lands in
        // PROJECT instead of inside a folder that has left the tree.
        FolderItem* fallback = project.AddFolder("Elsewhere", innerId, false);
        QCOMPARE(fallback->GetParentId(), project.GetProjectFolder()->GetId());

        // Undo puts the subtree back; redo takes it out again.
        stack.undo();
        QVERIFY(project.FindFolder(innerId));
        QCOMPARE(project.FindFolder(innerId)->GetParentId(), outer->GetId());
        QVERIFY(project.FindItem(sourceId));
        QCOMPARE(project.FindItemByTimeline(sourceTimeline), project.FindItem(sourceId));
        stack.redo();
        QVERIFY(!project.FindFolder(innerId));
        QVERIFY(!project.FindItem(sourceId));
        QCOMPARE(project.FindItemByTimeline(sourceTimeline), project.FindSourceItem(sourceId));
        stack.undo();
        QCOMPARE(project.FindItemByTimeline(sourceTimeline), project.FindItem(sourceId));
        QCOMPARE(project.FindItemByTimeline(editTimeline), project.FindItem(editId));
        // The comparisons above would also hold if both lookups gave null, so this one proves that
        // an item is really found.
        QVERIFY(project.FindItemByTimeline(editTimeline));
        // Taken out of the registers: found no more by its timeline.
        TimelineItem* editBack = project.FindTimelineItem(editId, false);
        // The item leaves both the tree and the register but stays alive, which is why the same
        // pointer can be inserted again below.
        project.RemoveTimelineItem(editBack->GetId());
        QVERIFY(!project.FindItemByTimeline(editTimeline));
        // A null parent does not name Inner, so the timeline comes back in another folder. The
        // lookup by timeline must not depend on where the item sits.
        project.InsertTimelineItem(editBack, QUuid(), -1);
        QCOMPARE(project.FindItemByTimeline(editTimeline), editBack);
        // This touches the register and not the tree: the source is registered again without being
        // inserted, and the folder check below still finds it inside Inner.
        project.UnregisterSourceItem(sourceId);
        QVERIFY(!project.FindItemByTimeline(sourceTimeline));
        project.RegisterSourceItem(source);
        QCOMPARE(project.FindItemByTimeline(sourceTimeline), source);
        // Fetched again by id instead of through the pointer held from before the delete and its
        // undo.
        FolderItem* back = project.FindFolder(innerId);
        QVERIFY(back);
        QVERIFY(project.FolderContains(sourceId, back));

        // An id given away is no longer found; the new one is.
        const QUuid newId = QUuid::createUuid();
        // The folder changes its id while it is in the tree, without going through the project, so
        // a lookup must not answer from what it knew under the old id.
        back->SetId(newId);
        QVERIFY(!project.FindItem(innerId));
        QCOMPARE(project.FindFolder(newId), back);

        // A folder added by a command and undone is gone; redo brings it back.
        stack.push(new AddFolderCmd(&project, "Added", newId));
        // The command does not hand out the id of its folder, so it is read from the last child.
        // Using newId as the parent also shows that the changed id works as a target.
        const QUuid addedId = back->GetChildren().last()->GetId();
        QVERIFY(project.FindFolder(addedId));
        stack.undo();
        QVERIFY(!project.FindFolder(addedId));
        stack.redo();
        // Found under the id read before the undo, so redo must bring the folder back with the
        // same id and not a new one.
        QVERIFY(project.FindFolder(addedId));
    }

    void removeAndPutBack()
    {
        MediaFiles files;
        Project project;
        HandParser parser(&project);
        FolderItem* folder = project.AddFolder("F", QUuid(), false);
        TimelineItem* timeline = project.AddTimeline("T", folder->GetId(), false);
        TimelineItem* source = AddSource(project, files.Make("s.mov"), QUuid());

        // Both spies start after the setup; the total checked at the end covers just the removals
        // and insertions from here on.
        QSignalSpy updated(&project, &Project::ProjectUpdated);
        QSignalSpy timelineUpdated(&project, &Project::TimelineUpdated);
        // Ids only the other map holds, or nothing, change nothing.
        project.RemoveTimelineItem(source->GetId());
        project.RemoveSourceItem(timeline->GetId());
        project.RemoveFolderItem(timeline->GetId());
        project.RemoveFolderItem(QUuid::createUuid());
        QCOMPARE(updated.count(), 0);

        project.RemoveTimelineItem(timeline->GetId());
        QVERIFY(!project.FindTimelineItem(timeline->GetId(), true));
        QVERIFY(!project.FindItem(timeline->GetId()));
        // Without a QObject parent the item belongs to the caller until it is inserted again.
        QVERIFY(!timeline->parent());
        emit timeline->GetTimeline()->TimelineUpdated(); // disconnected
        QCOMPARE(timelineUpdated.count(), 0);
        project.InsertTimelineItem(timeline, folder->GetId(), 0);
        QCOMPARE(project.FindItem(timeline->GetId()), timeline);
        emit timeline->GetTimeline()->TimelineUpdated();
        // Exactly one signal: the insertion connected the timeline again, and did so once.
        QCOMPARE(timelineUpdated.count(), 1);
        QCOMPARE(timelineUpdated.first().first().toUuid(), timeline->GetId());

        // A removed folder keeps its subtree; the maps keep its items.
        project.RemoveFolderItem(folder->GetId());
        QVERIFY(!project.FindItem(folder->GetId()));
        QCOMPARE(folder->GetChildren().size(), 1);
        // The folder and its content are out of the tree, so FindItem fails for the folder, while
        // the timeline's own map still answers. Code that needs an item to be in the tree cannot
        // rely on this lookup alone.
        QCOMPARE(project.FindTimelineItem(timeline->GetId(), false), timeline);
        project.InsertFolderItem(folder, QUuid(), -1);
        QCOMPARE(project.FindItem(timeline->GetId()), timeline);

        project.RemoveSourceItem(source->GetId());
        QVERIFY(!project.FindSourceItem(source->GetId()));
        // With true the lookup also covers source items, with false only plain timelines, as the
        // last two checks of this test show for the returned source.
        QVERIFY(!project.FindTimelineItem(source->GetId(), true));
        QVERIFY(!source->parent());
        const QUuid sourceId = source->GetId();
        // This call accounts for three of the eight signals counted at the end: the insertion, the
        // old item taken out and the rebuild's batch. The other five are the timeline and the
        // folder going out and in, and the source going out.
        project.InsertSourceItem(source, QUuid(), 0);
        source = project.FindSourceItem(sourceId); // rebuilt in place
        QVERIFY(source);
        QCOMPARE(project.GetSourcesFolder()->IndexOf(source), 0);
        QCOMPARE(project.FindTimelineItem(sourceId, true), source);
        QVERIFY(!project.FindTimelineItem(sourceId, false));
        // Removals and insertions, the rebuilt item's batch and its removal of the old one.
        QCOMPARE(updated.count(), 8);
    }

    // Child 0 of five moved to index 3 of the same folder, then back by undo
    // (keep-index), and across folders.
    void moveItem()
    {
        Project project;
        FolderItem* folder = project.AddFolder("F", QUuid(), false);
        QList<TimelineItem*> items;
        for (const char* name : {"a", "b", "c", "d", "e"})
            items << project.AddTimeline(name, folder->GetId(), false);
        QSignalSpy updated(&project, &Project::ProjectUpdated);

        // Without keep-index the target index counts positions before the item is taken out.
        // Moving "a" from 0 to 3 means in front of "d"; once "a" is gone that place is 2, which
        // gives b, c, a, d, e.
        project.MoveItem(items[0], folder->GetId(), 3, false, true);
        QCOMPARE(ChildNames(folder), (QStringList{"b", "c", "a", "d", "e"}));
        // With keep-index the number is the final position, so an undo can pass the index the item
        // had before the move and land exactly there.
        project.MoveItem(items[0], folder->GetId(), 0, true, false);
        QCOMPARE(ChildNames(folder), (QStringList{"a", "b", "c", "d", "e"}));
        // Moving later to the end, and earlier.
        project.MoveItem(items[1], folder->GetId(), -1, false, false);
        // An index of -1 means the end of the folder.
        QCOMPARE(ChildNames(folder), (QStringList{"a", "c", "d", "e", "b"}));
        // "d" goes from 2 to 1. For a move to an earlier place, taking the item out does not shift
        // the target, so no correction applies.
        project.MoveItem(items[3], folder->GetId(), 1, false, false);
        QCOMPARE(ChildNames(folder), (QStringList{"a", "d", "c", "e", "b"}));

        // Across folders: keeps id, takes the target's id as parent, expands it.
        FolderItem* other = project.AddFolder("G", QUuid(), false);
        const int from = folder->IndexOf(items[2]);
        // An index past the end is no error; with 99 the item is simply appended to the empty
        // folder.
        project.MoveItem(items[2], other->GetId(), 99, false, true);
        QCOMPARE(items[2]->GetParentId(), other->GetId());
        QVERIFY(other->IsExpanded());
        QCOMPARE(ChildNames(other), QStringList{"c"});
        // `from` was 2 when "c" left, and keep-index puts it back at 2 between "d" and "e".
        project.MoveItem(items[2], folder->GetId(), from, true, false);
        QCOMPARE(ChildNames(folder), (QStringList{"a", "d", "c", "e", "b"}));
        QCOMPARE(project.FindTimelineItem(items[2]->GetId(), false), items[2]);

        // No target folder, a base folder (no parent): nothing moves, still signalled.
        const int before = int(updated.count());
        // The target is the id of a timeline, which cannot hold children, so the item stays where
        // it is.
        project.MoveItem(items[0], items[1]->GetId(), 0, false, false);
        project.MoveItem(project.GetSourcesFolder(), folder->GetId(), 0, false, false);
        project.MoveItem(nullptr, folder->GetId(), 0, false, false);
        QCOMPARE(ChildNames(folder), (QStringList{"a", "d", "c", "e", "b"}));
        QCOMPARE(project.GetTreeOrderIds().first(), project.GetProjectFolder()->GetId());
        // Three calls but two signals: a null item returns without one, while the two refused
        // moves still send theirs.
        QCOMPARE(updated.count(), before + 2);
    }

    // Folders may not go into themselves or below themselves; CanMoveItems
    // says so, and MoveItem refuses on its own (callers may skip the check).
    void moveCycles_data()
    {
        QTest::addColumn<QString>("moved");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("folder into itself") << "A" << "A" << false;
        QTest::newRow("folder into its child") << "A" << "B" << false;
        QTest::newRow("folder into its grandchild") << "A" << "C" << false;
        QTest::newRow("folder into a sibling") << "A" << "S" << true;
        // Upward moves cannot form a cycle, and a timeline holds no items, so it may go to any
        // depth.
        QTest::newRow("child folder into the project") << "B" << "PROJECT" << true;
        QTest::newRow("timeline into a grandchild") << "T" << "C" << true;
        QTest::newRow("timeline into its own folder") << "T" << "A" << true;
    }

    void moveCycles()
    {
        QFETCH(QString, moved);
        QFETCH(QString, target);
        QFETCH(bool, allowed);
        // PROJECT: A (B (C), T), S
        Project project;
        QMap<QString, ProjectItem*> items;
        items["PROJECT"] = project.GetProjectFolder();
        items["A"] = project.AddFolder("A", QUuid(), false);
        items["B"] = project.AddFolder("B", items["A"]->GetId(), false);
        items["C"] = project.AddFolder("C", items["B"]->GetId(), false);
        items["T"] = project.AddTimeline("T", items["A"]->GetId(), false);
        items["S"] = project.AddFolder("S", QUuid(), false);
        const QUuid targetId = items[target]->GetId();
        QCOMPARE(project.CanMoveItems({items[moved]->GetId()}, targetId), allowed);
        // An id that no item has does not change the answer for the rest of the list.
        QCOMPARE(project.CanMoveItems({QUuid::createUuid(), items[moved]->GetId()}, targetId),
                 allowed);

        // Taken before the move, so a refused one can be shown to have left the whole order
        // untouched.
        const QList<QUuid> order = project.GetTreeOrderIds();
        QSignalSpy updated(&project, &Project::ProjectUpdated);
        // Expansion is asked for in every row, so the refused ones can show that the target folder
        // was not opened either.
        project.MoveItem(items[moved], targetId, -1, false, true);
        QCOMPARE(updated.count(), 1);
        if (allowed) {
            QCOMPARE(items[moved]->GetParentId(), targetId);
        } else {
            QCOMPARE(project.GetTreeOrderIds(), order);
            QVERIFY(!qobject_cast<FolderItem*>(items[target])->IsExpanded());
        }
        // The tree stays whole either way.
        for (ProjectItem* item : std::as_const(items))
            QCOMPARE(project.FindItem(item->GetId()), item);
        QCOMPARE(project.GetTreeOrderIds().size(), order.size());
    }

    void canMoveItemsEdges()
    {
        Project project;
        FolderItem* a = project.AddFolder("A", QUuid(), false);
        // An empty list is refused because there is nothing to move, whereas a list holding just
        // an unknown id is allowed.
        QVERIFY(!project.CanMoveItems({}, a->GetId()));
        QVERIFY(project.CanMoveItems({QUuid::createUuid()}, a->GetId()));
        // A folder can join its parent's sibling, but not along with a folder
        // that contains the target.
        FolderItem* b = project.AddFolder("B", a->GetId(), false);
        FolderItem* s = project.AddFolder("S", QUuid(), false);
        QVERIFY(project.CanMoveItems({b->GetId()}, s->GetId()));
        QVERIFY(!project.CanMoveItems({b->GetId(), a->GetId()}, b->GetId()));
    }

    // The order is that of the tree walked from PROJECT, each folder before its content. T was
    // created first but comes last, because TIMELINES follows everything inside PROJECT.
    void sortByTreeOrder()
    {
        Project project;
        TimelineItem* timeline = project.AddTimeline("T", QUuid(), false);
        FolderItem* folder = project.AddFolder("F", QUuid(), false);
        FolderItem* inner = project.AddFolder("G", folder->GetId(), false);
        const QUuid projectId = project.GetProjectFolder()->GetId();
        const QUuid unknown = QUuid::createUuid();

        QCOMPARE(project.SortByTreeOrder({timeline->GetId(), projectId, unknown, folder->GetId()}),
                 (QList<QUuid>{projectId, folder->GetId(), timeline->GetId()}));
        // Repeated ids come out once: five go in, three come out. Unknown and null ids are
        // dropped.
        QCOMPARE(project.SortByTreeOrder({inner->GetId(), timeline->GetId(), inner->GetId(),
                                          folder->GetId(), timeline->GetId()}),
                 (QList<QUuid>{folder->GetId(), inner->GetId(), timeline->GetId()}));
        QVERIFY(project.SortByTreeOrder({unknown, QUuid()}).isEmpty());
        QVERIFY(project.SortByTreeOrder({}).isEmpty());
    }

    void lookups()
    {
        MediaFiles files;
        Project project;
        HandParser parser(&project);
        TimelineItem* edit = project.AddTimeline("Edit", QUuid(), false);
        TimelineItem* other = project.AddTimeline("Other", QUuid(), false);
        TimelineItem* source = AddSource(project, files.Make("s.mov"), QUuid());
        const QUuid sourceId = source->GetSource()->GetId();
        // The edit timeline uses the source through a clip and the other one through an audio
        // override. The two are searched separately, so each search must find just one of them.
        edit->GetTimeline()->InsertClip(new Clip(source->GetSourceClip()), -1);
        other->GetTimeline()->SetAudioOverrideTimelineId(source->GetId());

        QCOMPARE(project.FindItem(project.GetSourcesFolder()->GetId()), project.GetSourcesFolder());
        QVERIFY(!project.FindItem(QUuid()));
        QVERIFY(!project.FindFolder(edit->GetId()));
        QCOMPARE(project.FindItemByTimeline(source->GetTimeline()), source);
        QCOMPARE(project.FindItemByTimeline(edit->GetTimeline()), edit);
        QVERIFY(!project.FindItemByTimeline(nullptr));
        QCOMPARE(project.FindTimelinesUsingSource(sourceId), QList<TimelineItem*>{edit});
        QCOMPARE(project.FindTimelinesUsingAudioOverride(source->GetId()),
                 QList<TimelineItem*>{other});
        QVERIFY(project.TimelineUsesSource(edit->GetId(), sourceId));
        QVERIFY(!project.TimelineUsesSource(other->GetId(), sourceId));
        // A source item's own timeline does not count as using the source, although it holds the
        // source clip. Otherwise every source would look as if it were in use.
        QVERIFY(!project.TimelineUsesSource(source->GetId(), sourceId));
        QVERIFY(project.IsSourceUsedInTimelines(sourceId));
        QCOMPARE(project.GetItemName(edit->GetId()), QStringLiteral("Edit"));
        QVERIFY(project.GetItemName(QUuid::createUuid()).isEmpty());

        QList<FolderItem*> folders;
        FolderItem* f = project.AddFolder("F", QUuid(), false);
        FolderItem* g = project.AddFolder("G", f->GetId(), false);
        FolderItem* h = project.AddFolder("H", QUuid(), false);
        project.CollectSubFolders(project.GetProjectFolder(), folders);
        // The walk goes depth first with a parent before its children, so G comes ahead of H. The
        // starting folder itself is not in the list.
        QCOMPARE(folders, (QList<FolderItem*>{f, g, h}));
        QVERIFY(project.FolderContains(g->GetId(), project.GetProjectFolder()));
        // Containing means strictly below: a folder does not contain itself, though items several
        // levels down do count.
        QVERIFY(!project.FolderContains(f->GetId(), f));
    }

    // Only outputs 0..3 name a timeline; -1 (shown nowhere) names none.
    void findItemByOutputId_data()
    {
        QTest::addColumn<int>("outputId");
        QTest::addColumn<QString>("expected");
        QTest::newRow("-1") << -1 << "";
        QTest::newRow("-2") << -2 << "";
        // Output 0 is in range but no item is given it in this test, so nothing is found.
        QTest::newRow("0") << 0 << "";
        QTest::newRow("1 timeline") << 1 << "T";
        QTest::newRow("3 source") << 3 << "s.mov";
        QTest::newRow("4") << 4 << "";
    }

    void findItemByOutputId()
    {
        QFETCH(int, outputId);
        QFETCH(QString, expected);
        MediaFiles files;
        Project project;
        HandParser parser(&project);
        // This timeline keeps the output it starts with. It is there so that a search for -1 has
        // something it could wrongly match.
        project.AddTimeline("Hidden", QUuid(), false);
        project.AddTimeline("T", QUuid(), false)->GetTimeline()->SetOutputId(1);
        TimelineItem* source = AddSource(project, files.Make("s.mov"), QUuid());
        source->GetTimeline()->SetOutputId(3);
        const TimelineItem* found = project.FindItemByOutputId(outputId);
        // A missing item is turned into an empty name, which compares equal to the "" in the rows.
        QCOMPARE(found ? found->GetName() : QString(), expected);
    }

    void renameAndDefault()
    {
        MediaFiles files;
        Project project;
        HandParser parser(&project);
        TimelineItem* timeline = project.AddTimeline("T", QUuid(), false);
        FolderItem* folder = project.AddFolder("F", QUuid(), false);
        TimelineItem* source = AddSource(project, files.Make("s.mov"), QUuid());

        QSignalSpy timelineUpdated(&project, &Project::TimelineUpdated);
        QSignalSpy folderUpdated(&project, &Project::FolderUpdated);
        QSignalSpy names(timeline, &ProjectItem::NameChanged);
        project.RenameItem(timeline->GetId(), "Cut 2");
        // An empty name is ignored, so the timeline stays "Cut 2" and NameChanged fires once.
        // TimelineUpdated is still sent, which makes three together with the two real renames.
        project.RenameItem(timeline->GetId(), QString());
        project.RenameItem(source->GetId(), "Plate");
        project.RenameItem(folder->GetId(), "Folder");
        // An id that no item has sends neither signal.
        project.RenameItem(QUuid::createUuid(), "x");
        QCOMPARE(timeline->GetName(), QStringLiteral("Cut 2"));
        QCOMPARE(names.count(), 1);
        QCOMPARE(timelineUpdated.count(), 3);
        QCOMPARE(timelineUpdated.at(2).first().toUuid(), source->GetId());
        QCOMPARE(folderUpdated.count(), 1);
        QCOMPARE(folderUpdated.first().first().toUuid(), folder->GetId());
        QCOMPARE(folder->GetName(), QStringLiteral("Folder"));

        QSignalSpy defaults(&project, &Project::DefaultTimelineChanged);
        project.SetDefaultTimeline(timeline->GetId());
        project.SetDefaultTimeline(timeline->GetId());
        // A source cannot become the default, so the earlier choice stays and no signal is sent.
        project.SetDefaultTimeline(source->GetId());
        QCOMPARE(project.GetDefaultTimelineId(), timeline->GetId());
        const QUuid nothing = QUuid::createUuid();
        // An id that no item has is accepted as it stands, unlike that of a source. The three
        // signals come from the first set, this one and the clearing with a null id; repeating the
        // same id sends none.
        project.SetDefaultTimeline(nothing);
        QCOMPARE(project.GetDefaultTimelineId(), nothing);
        project.SetDefaultTimeline(QUuid());
        QVERIFY(project.GetDefaultTimelineId().isNull());
        QCOMPARE(defaults.count(), 3);
    }

    void insertFolderIntoItselfIsRefused()
    {
        Project project;
        FolderItem* a = project.AddFolder("A", QUuid(), false);
        FolderItem* b = project.AddFolder("B", a->GetId(), false);
        QSignalSpy updated(&project, &Project::ProjectUpdated);
        // `a` is already in the tree and holds `b`, so either insertion would close a loop. Unlike
        // a refused MoveItem, a refused insertion sends no ProjectUpdated.
        project.InsertFolderItem(a, b->GetId(), -1);
        project.InsertFolderItem(a, a->GetId(), -1);
        QCOMPARE(updated.count(), 0);
        QCOMPARE(project.FindItem(b->GetId()), b);
        // The refusal has to come before the folder is detached from its old place, so `a` keeps
        // PROJECT as its parent and `b` can still be found below it.
        QCOMPARE(a->GetParentId(), project.GetProjectFolder()->GetId());
    }
};

QTEST_GUILESS_MAIN(TestProjectTree)
#include "tst_projecttree.moc"
