// The project's item tree: lookups, adding, putting back and taking out
// folders, timelines and sources, moving and renaming items, and the default
// timeline.

#include "project/Project.h"

#include "app/Logger.h"
#include "media/Source.h"
#include "project/FolderItem.h"
#include "project/TimelineItem.h"
#include "timeline/Timeline.h"

#include <QHash>

#include <algorithm>

namespace {

constexpr int kMaxOutputs = 4; // viewer outputs 0..3

} // namespace

// ---- lookups ------------------------------------------------------------------------

ProjectItem* Project::FindItem(const QUuid& id) const
{
    if (id.isNull())
        return nullptr;
    // The index is only a cache, and taking an item out, as in RemoveFolderItem, leaves its entry
    // behind. A hit therefore counts only while the pointer is live, the item still has this id
    // and it still hangs below a base folder; otherwise the slower lookups below decide.
    if (const auto it = itemIndex.constFind(id); it != itemIndex.cend()) {
        ProjectItem* item = it->data();
        if (item && item->GetId() == id && IsInTree(item))
            return item;
    }
    // Registered sources and edited timelines are found through their maps:
    // a delete of thousands checks each of them without a walk each.
    for (const TimelineItemMap* registered : {&sourceItems, &timelineItems}) {
        TimelineItem* item = registered->value(id);
        if (item && item->GetId() == id && IsInTree(item)) {
            itemIndex.insert(id, item);
            return item;
        }
    }
    // Last resort for folders and unregistered items: the base folders are searched in order, and
    // a hit is cached so the next lookup of the id needs no walk.
    for (FolderItem* base : baseFolders) {
        ProjectItem* found = base->GetId() == id ? base : base->FindItem(id);
        if (found) {
            itemIndex.insert(id, found);
            return found;
        }
    }
    // Nothing in the tree has the id, so a stale entry for it is dropped.
    itemIndex.remove(id);
    return nullptr;
}

// Climbs the QObject parents from the item to the project, so the cost is the item's depth and not
// the size of the tree. The last node below the project must be one of the base folders; being a
// child of the project is not enough. A base folder itself counts as in the tree, a null item does
// not.
bool Project::IsInTree(const ProjectItem* item) const
{
    const QObject* node = item;
    while (node) {
        const QObject* up = node->parent();
        if (up == this)
            return std::any_of(baseFolders.cbegin(), baseFolders.cend(),
                               [&](const FolderItem* base) { return base == node; });
        // Only folders may lie between an item and the project. The cast also fails on a null
        // parent, so an item that has been taken out ends here.
        if (!qobject_cast<const FolderItem*>(up))
            return false;
        node = up;
    }
    return false;
}

FolderItem* Project::FindFolder(const QUuid& id) const
{
    return qobject_cast<FolderItem*>(FindItem(id));
}

FolderItem* Project::BaseFolderOfKind(int kind) const
{
    for (FolderItem* base : baseFolders)
        if (base->GetBaseKind() == kind)
            return base;
    return nullptr;
}

FolderItem* Project::GetProjectFolder() const
{
    return BaseFolderOfKind(FolderKind::Normal);
}

FolderItem* Project::GetSourcesFolder() const
{
    return BaseFolderOfKind(FolderKind::Sources);
}

FolderItem* Project::GetTimelinesFolder() const
{
    return BaseFolderOfKind(FolderKind::Timelines);
}

void Project::GetBaseFolderIds(QList<QUuid>& ids) const
{
    ids.clear();
    for (const FolderItem* base : baseFolders)
        ids.append(base->GetId());
}

TimelineItem* Project::FindTimelineItem(const QUuid& id, bool includeSources) const
{
    // Asks the registration maps and not the tree, so folders are never found here. An edited
    // timeline wins over a source with the same id.
    if (TimelineItem* item = timelineItems.value(id))
        return item;
    return includeSources ? sourceItems.value(id) : nullptr;
}

TimelineItem* Project::FindSourceItem(const QUuid& id) const
{
    return sourceItems.value(id);
}

TimelineItem* Project::FindItemByTimeline(const Timeline* timeline) const
{
    if (!timeline)
        return nullptr;
    if (TimelineItem* item = timelineItems.ByTimeline(timeline))
        return item;
    return sourceItems.ByTimeline(timeline);
}

TimelineItem* Project::FindItemByOutputId(int outputId) const
{
    // Only real outputs: -1 would name every timeline shown nowhere.
    if (outputId < 0 || outputId >= kMaxOutputs)
        return nullptr;
    // Edited timelines are asked first, so one of them wins should a source report the same
    // output.
    for (const auto* map : {&timelineItems, &sourceItems})
        for (TimelineItem* item : *map)
            if (item->GetTimeline()->GetOutputId() == outputId)
                return item;
    return nullptr;
}

// Searches edited timelines only. A source's own timeline is not listed, so a source does not show
// up as a user of itself.
QList<TimelineItem*> Project::FindTimelinesUsingSource(const QUuid& sourceId) const
{
    QList<TimelineItem*> items;
    for (TimelineItem* item : timelineItems)
        if (item->GetTimeline()->ContainsSource(sourceId))
            items.append(item);
    return items;
}

QList<TimelineItem*> Project::FindTimelinesUsingAudioOverride(const QUuid& itemId) const
{
    QList<TimelineItem*> items;
    for (TimelineItem* item : timelineItems)
        if (item->GetTimeline()->GetAudioOverrideTimelineId() == itemId)
            items.append(item);
    return items;
}

bool Project::TimelineUsesSource(const QUuid& timelineId, const QUuid& sourceId) const
{
    const TimelineItem* item = timelineItems.value(timelineId);
    return item && item->GetTimeline()->ContainsSource(sourceId);
}

bool Project::IsSourceUsedInTimelines(const QUuid& sourceId) const
{
    // Walks the map by key and looks each timeline up again through TimelineUsesSource, stopping
    // at the first that uses the source.
    return std::any_of(timelineItems.keyBegin(), timelineItems.keyEnd(),
                       [&](const QUuid& id) { return TimelineUsesSource(id, sourceId); });
}

bool Project::HasSourceWithPath(const QString& path) const
{
    return std::any_of(sourceItems.cbegin(), sourceItems.cend(), [&](const TimelineItem* item) {
        const Source* source = item->GetSource();
        return source && source->IsSamePath(path);
    });
}

QString Project::GetItemName(const QUuid& id) const
{
    const ProjectItem* item = FindItem(id);
    return item ? item->GetName() : QString();
}

// Lists each base folder's id directly before the ids it holds, in base folder order.
// SortByTreeOrder takes positions in this list as the sort key.
QList<QUuid> Project::GetTreeOrderIds() const
{
    QList<QUuid> ids;
    for (const FolderItem* base : baseFolders) {
        ids.append(base->GetId());
        ids.append(base->GetAllIds());
    }
    return ids;
}

// Appends without clearing the list, unlike GetBaseFolderIds, so a caller can gather from several
// folders into one list. A null folder adds nothing.
void Project::CollectSubFolders(const FolderItem* folder, QList<FolderItem*>& folders) const
{
    if (!folder)
        return;
    folder->VisitBelow([&folders](ProjectItem* item) {
        if (item->GetType() == ProjectItemType::Folder)
            folders.append(static_cast<FolderItem*>(item));
        return true;
    });
}

// Callers that guard against cycles compare the folder itself separately and use this only for
// what lies below it.
bool Project::FolderContains(const QUuid& id, const FolderItem* folder) const
{
    return folder && !id.isNull() && folder->FindItem(id);
}

// ---- where insertions go -------------------------------------------------------------

FolderItem* Project::ReceivingFolder(const QUuid& parentId, QList<int> rejectedKinds,
                                     FolderItem* fallback) const
{
    // An id that is null, unknown or not a folder's ends at the fallback just as a rejected kind
    // does, so a misdirected insertion is redirected instead of failing. With a null fallback the
    // caller can tell that the wish was not met, as CreateSourceItems does to reset its index.
    FolderItem* folder = FindFolder(parentId);
    if (!folder || rejectedKinds.contains(folder->GetBaseKind()))
        return fallback;
    return folder;
}

// ---- folders --------------------------------------------------------------------------

bool Project::CanAddFolderTo(const QUuid& parentId) const
{
    // Uses the same rejected kinds and fallback as AddFolder, so the answer is about the folder
    // that would really receive the new one: for an unknown id, that is the project folder.
    const FolderItem* parent = ReceivingFolder(
        parentId, {FolderKind::Sources, FolderKind::Timelines}, GetProjectFolder());
    return parent && parent->GetDepth() < kMaxFolderDepth;
}

// The moved folder lands one level below the target and its subfolders reach further down by its
// height. With a target at depth 2 and a height of 1, the deepest folder would be at 2 + 1 + 1 =
// 4, which must not exceed kMaxFolderDepth.
bool Project::FitsBelow(const FolderItem* folder, const FolderItem* target)
{
    return folder && target
           && target->GetDepth() + 1 + folder->GetSubfolderHeight() <= kMaxFolderDepth;
}

FolderItem* Project::AddFolder(const QString& name, const QUuid& parentId, bool expandParent)
{
    FolderItem* parent = ReceivingFolder(parentId, {FolderKind::Sources, FolderKind::Timelines},
                                         GetProjectFolder());
    // Checked before the folder is created, so a refusal leaves nothing to clean up.
    if (parent->GetDepth() >= kMaxFolderDepth) {
        Logger::Error(QStringLiteral("Failed to create folder. Folders nest at most %1 levels "
                                     "deep.")
                          .arg(kMaxFolderDepth));
        return nullptr;
    }
    auto* folder = new FolderItem(FolderKind::Normal, name);
    parent->InsertItem(folder, -1);
    // Indexed at once, so listeners of the signals below find the new folder by its id without a
    // walk.
    itemIndex.insert(folder->GetId(), folder);
    if (expandParent)
        parent->SetExpanded(true);
    emit FolderAdded(folder->GetId());
    emit ProjectUpdated();
    return folder;
}

// When the insertion is refused, the folder is left untouched and the tree does not take it over;
// the only sign is the logged warning, as nothing is returned.
void Project::InsertFolderItem(FolderItem* folder, const QUuid& parentId, int index)
{
    if (!folder)
        return;
    FolderItem* parent = ReceivingFolder(parentId, {FolderKind::Sources, FolderKind::Timelines},
                                         GetProjectFolder());
    // A folder still in the tree put into itself or below itself would leave
    // the tree in a cycle.
    if (parent == folder || FolderContains(parent->GetId(), folder)) {
        Logger::Warning(QStringLiteral("Failed to insert folder. A folder cannot contain itself: %1")
                            .arg(folder->GetName()));
        return;
    }
    // Unlike AddFolder, this must count the subfolders the folder brings along, not just its own
    // level.
    if (!FitsBelow(folder, parent)) {
        Logger::Warning(QStringLiteral("Failed to insert folder. Folders nest at most %1 levels "
                                       "deep.")
                            .arg(kMaxFolderDepth));
        return;
    }
    parent->InsertItem(folder, index);
    emit ProjectUpdated();
}

// If the parent id leads to no folder, nothing is taken out, but ProjectUpdated is still emitted.
void Project::RemoveFolderItem(const QUuid& id)
{
    FolderItem* folder = FindFolder(id);
    if (!folder)
        return;
    if (FolderItem* parent = FindFolder(folder->GetParentId()))
        parent->RemoveAt(parent->IndexOf(folder));
    emit ProjectUpdated();
}

// ---- timelines ------------------------------------------------------------------------

TimelineItem* Project::AddTimeline(const QString& name, const QUuid& parentId, bool expandParent,
                                   const QUuid& id, int index)
{
    auto* item = new TimelineItem(nullptr, name);
    // The id has to be set before the item is filed, because timelineItems is keyed by the id the
    // item reports.
    item->SetId(id);
    connect(item, &TimelineItem::TimelineUpdated, this, &Project::OnTimelineUpdated);
    FolderItem* parent = ReceivingFolder(parentId, {FolderKind::Sources}, GetTimelinesFolder());
    parent->InsertItem(item, index);
    if (expandParent)
        parent->SetExpanded(true);
    timelineItems.insert(item->GetId(), item);
    emit ProjectUpdated();
    return item;
}

void Project::InsertTimelineItem(TimelineItem* item, const QUuid& parentId, int index)
{
    if (!item)
        return;
    // The item may come back still connected, and a second connection would run OnTimelineUpdated
    // twice for each signal. AddTimeline needs no such guard, as its item is new.
    connect(item, &TimelineItem::TimelineUpdated, this, &Project::OnTimelineUpdated,
            Qt::UniqueConnection);
    FolderItem* parent = ReceivingFolder(parentId, {FolderKind::Sources}, GetTimelinesFolder());
    parent->InsertItem(item, index);
    timelineItems.insert(item->GetId(), item);
    emit ProjectUpdated();
}

// Only edited timelines are taken out here; the id of a source or a folder is ignored. The item
// itself stays alive and can be put back with InsertTimelineItem.
void Project::RemoveTimelineItem(const QUuid& id)
{
    TimelineItem* item = timelineItems.value(id);
    if (!item)
        return;
    disconnect(item, &TimelineItem::TimelineUpdated, this, &Project::OnTimelineUpdated);
    if (FolderItem* parent = FindFolder(item->GetParentId()))
        parent->RemoveItem(item);
    timelineItems.remove(id);
    emit ProjectUpdated();
}

// ---- sources --------------------------------------------------------------------------

void Project::InsertSourceItem(TimelineItem* item, const QUuid& parentId, int index)
{
    if (!item || !item->IsSource())
        return;
    connect(item, &TimelineItem::TimelineUpdated, this, &Project::OnTimelineUpdated,
            Qt::UniqueConnection);
    // Both connections are made before the reload below, so what the item reports from then on has
    // a receiver.
    connect(item, &TimelineItem::SourceParsed, this, &Project::OnSourceParsed,
            Qt::UniqueConnection);
    FolderItem* parent = ReceivingFolder(parentId, {FolderKind::Timelines}, GetSourcesFolder());
    parent->InsertItem(item, index);
    RegisterSourceItem(item);
    // Putting a source back re-reads its file (the item is rebuilt in place),
    // inside a restore once it ends, with the others put back.
    if (restoreDepth > 0)
        restoredItemIds.append(item->GetId());
    else
        ReloadSource(item);
    emit ProjectUpdated();
}

// Detaches and unregisters the source without deleting it: FinishParsedSources still hands the old
// item's contents over after this call and deletes it afterwards.
void Project::RemoveSourceItem(const QUuid& id)
{
    TimelineItem* item = sourceItems.value(id);
    if (!item)
        return;
    disconnect(item, &TimelineItem::TimelineUpdated, this, &Project::OnTimelineUpdated);
    // With a null slot, every connection from SourceParsed to the project is cut, so a late parse
    // report of this item no longer reaches the active batch.
    disconnect(item, &TimelineItem::SourceParsed, this, nullptr);
    if (FolderItem* parent = FindFolder(item->GetParentId()))
        parent->RemoveItem(item);
    UnregisterSourceItem(id);
    emit ProjectUpdated();
}

// ---- moving and naming ----------------------------------------------------------------

bool Project::CanMoveItems(const QList<QUuid>& ids, const QUuid& targetFolderId) const
{
    // One folder that cannot move refuses the whole list. Only folders are tested, as other items
    // can neither form a cycle nor add levels. An unknown target passes unless it makes a cycle;
    // MoveItem then moves nothing.
    if (ids.isEmpty())
        return false;
    const FolderItem* target = FindFolder(targetFolderId);
    for (const QUuid& id : ids) {
        const FolderItem* folder = FindFolder(id);
        if (folder && (folder->GetId() == targetFolderId || FolderContains(targetFolderId, folder)))
            return false;
        if (folder && target && !FitsBelow(folder, target))
            return false;
    }
    return true;
}

QList<QUuid> Project::SortByTreeOrder(const QList<QUuid>& ids) const
{
    const QList<QUuid> order = GetTreeOrderIds();
    QHash<QUuid, int> position;
    for (int i = int(order.size()) - 1; i >= 0; --i)
        position.insert(order[i], i); // the first position wins
    QList<int> found;
    // Ids outside the tree are dropped and duplicates count once. With the tree order A, B, C, D,
    // the ids D, X, B, D give positions 3 and 1, which sort to 1, 3 and return B, D.
    for (const QUuid& id : ids) {
        const auto it = position.constFind(id);
        if (it != position.cend() && !found.contains(it.value()))
            found.append(it.value());
    }
    std::sort(found.begin(), found.end());
    QList<QUuid> sorted;
    for (int i : std::as_const(found))
        sorted.append(order[i]);
    return sorted;
}

void Project::MoveItem(ProjectItem* item, const QUuid& targetFolderId, int index, bool keepIndex,
                       bool expandTarget)
{
    if (!item)
        return;
    FolderItem* source = FindFolder(item->GetParentId());
    FolderItem* target = FindFolder(targetFolderId);
    // A folder moved into itself or below itself would leave the tree.
    const auto* folder = qobject_cast<const FolderItem*>(item);
    const bool cycle = folder && target
                       && (target == folder || FolderContains(target->GetId(), folder));
    const bool tooDeep = folder && target && !FitsBelow(folder, target);
    if (source && target && !cycle && !tooDeep) {
        // The index counts positions with the item still in place, unless keepIndex says
        // otherwise. Removing the item shifts later ones down: moving it from 1 to 4 in the same
        // folder must insert at 3. An index of -1 is never above the current position and stays as
        // it is.
        if (!keepIndex && source == target) {
            const int current = source->IndexOf(item);
            if (current >= 0 && current < index)
                --index;
        }
        source->RemoveItem(item);
        target->InsertItem(item, index);
        if (expandTarget)
            target->SetExpanded(true);
    }
    // Emitted even when the move was refused, so listeners cannot take it as proof of a change.
    emit ProjectUpdated();
}

void Project::RenameItem(const QUuid& id, const QString& name)
{
    ProjectItem* item = FindItem(id);
    if (!item)
        return;
    item->SetName(name);
    // Sources take the timeline branch too, since only folders are told apart. The name is already
    // set when either signal goes out.
    if (item->GetType() != ProjectItemType::Folder)
        emit TimelineUpdated(id);
    else
        emit FolderUpdated(id);
}

void Project::SetDefaultTimeline(const QUuid& id)
{
    // A source cannot be the default timeline, and setting the current id again emits nothing.
    // Whether a timeline with the id exists is not checked.
    if (id == defaultTimelineId || sourceItems.contains(id))
        return;
    defaultTimelineId = id;
    emit DefaultTimelineChanged(id);
}
