/*
 * Keeps an ordered child list in step with Qt parenthood and answers queries about the tree below
 * a folder. InsertItem and RemoveAt change the list, the Qt parent and the destroyed connection
 * together, so these three have to agree after every edit. Searches, id lists and height run
 * through VisitBelow, while GetAllTimelineItems walks with its own stack because it lists a
 * folder's items ahead of those in its subfolders.
 */
#include "project/FolderItem.h"

#include "project/TimelineItem.h"

#include <QHash>

#include <algorithm>

namespace projectnames {
const QString newFolder = QStringLiteral("New Folder");
const QString projectFolder = QStringLiteral("PROJECT");
const QString sourcesFolder = QStringLiteral("SOURCES");
const QString timelinesFolder = QStringLiteral("TIMELINES");
} // namespace projectnames

FolderItem::FolderItem(int kind, const QString& name, QObject* parent)
    : ProjectItem(parent)
    , baseKind(kind)
{
    SetName(name.isEmpty() ? projectnames::newFolder : name);
}

// The children go with the Qt parent chain.
FolderItem::~FolderItem()
{
    // The QObject base deletes the children after the child list is gone, so their destroyed
    // signals must not reach OnChildDestroyed any more.
    for (ProjectItem* child : std::as_const(children))
        disconnect(child, &QObject::destroyed, this, nullptr);
}

void FolderItem::OnChildDestroyed(QObject* child)
{
    // By the time destroyed is emitted only the QObject part of the child is left. The list
    // entries are therefore cast up for the comparison, and the child is never cast down or read.
    children.removeIf([child](ProjectItem* c) { return static_cast<QObject*>(c) == child; });
}

bool FolderItem::IsProjectFolder() const
{
    return !HasParent() && GetName() == projectnames::projectFolder;
}

bool FolderItem::IsSourcesFolder() const
{
    return !HasParent() && GetName() == projectnames::sourcesFolder;
}

bool FolderItem::IsTimelinesFolder() const
{
    return !HasParent() && GetName() == projectnames::timelinesFolder;
}

void FolderItem::GetChildFolders(QList<FolderItem*>& folders) const
{
    folders.clear();
    for (ProjectItem* child : children)
        if (auto* folder = qobject_cast<FolderItem*>(child))
            folders.append(folder);
}

void FolderItem::GetChildTimelineItems(QList<TimelineItem*>& items) const
{
    items.clear();
    for (ProjectItem* child : children)
        if (auto* item = qobject_cast<TimelineItem*>(child))
            items.append(item);
}

void FolderItem::GetAllTimelineItems(QList<TimelineItem*>& items) const
{
    // A folder's own items, then each child folder's in turn, depth first:
    // the child folders wait on a stack, the first one on top.
    QList<const FolderItem*> stack{this};
    QList<const FolderItem*> subfolders;
    while (!stack.isEmpty()) {
        const FolderItem* folder = stack.takeLast();
        subfolders.clear();
        for (ProjectItem* child : folder->children) {
            if (auto* item = qobject_cast<TimelineItem*>(child))
                items.append(item);
            else if (auto* sub = qobject_cast<FolderItem*>(child))
                subfolders.append(sub);
        }
        // Pushed in reverse because the stack is taken from its end: for subfolders A and B, B
        // goes on first, A is taken next, and A's own subfolders land above B.
        for (auto it = subfolders.crbegin(); it != subfolders.crend(); ++it)
            stack.append(*it);
    }
}

QList<QUuid> FolderItem::GetAllIds() const
{
    QList<QUuid> ids;
    VisitBelow([&ids](const ProjectItem* item) {
        ids.append(item->GetId());
        return true;
    });
    return ids;
}

ProjectItem* FolderItem::FindItem(const QUuid& itemId) const
{
    ProjectItem* found = nullptr;
    VisitBelow([&](ProjectItem* item) {
        if (item->GetId() == itemId)
            found = item;
        // Returning false at the first match ends the walk.
        return !found;
    });
    return found;
}

int FolderItem::GetDepth() const
{
    int depth = 0;
    for (const QObject* up = parent(); qobject_cast<const FolderItem*>(up); up = up->parent())
        ++depth;
    return depth;
}

int FolderItem::GetSubfolderHeight() const
{
    // Depths of the folders met, relative to this one: the walk is pre-order,
    // so a folder's depth is one more than the nearest open folder's above.
    int height = 0;
    QHash<const QObject*, int> depths{{this, 0}};
    VisitBelow([&](const ProjectItem* item) {
        if (item->GetType() == ProjectItemType::Folder) {
            // If this folder holds A and C, and A holds B, the depths are A 1, B 2 and C 1, so the
            // height is 2.
            const int depth = depths.value(item->parent(), 0) + 1;
            depths.insert(item, depth);
            height = std::max(height, depth);
        }
        return true;
    });
    return height;
}

int FolderItem::IndexOf(const ProjectItem* item) const
{
    return item ? int(children.indexOf(const_cast<ProjectItem*>(item))) : -1;
}

// For the children source, timeline, folder, the folder's index 2 becomes 1, since one timeline
// stands before it.
int FolderItem::IndexOfExcludingTimelines(const ProjectItem* item) const
{
    int timelinesBefore = 0;
    for (int i = 0; i < children.size(); ++i) {
        if (children[i] == item)
            return i - timelinesBefore;
        if (children[i]->GetType() == ProjectItemType::Timeline)
            ++timelinesBefore;
    }
    return -1;
}

// The item must already be out of any former folder's list: nothing here removes it from one, and
// it would stay listed in both.
void FolderItem::InsertItem(ProjectItem* item, int index)
{
    if (!item)
        return;
    item->SetParentId(GetId());
    // An index equal to the size is valid and also appends.
    if (index < 0 || index > children.size())
        index = int(children.size());
    children.insert(index, item);
    item->setParent(this);
    connect(item, &QObject::destroyed, this, &FolderItem::OnChildDestroyed);
}

void FolderItem::RemoveAt(int index)
{
    if (index < 0 || index >= children.size())
        return;
    ProjectItem* child = children.takeAt(index);
    // Without this the former folder would still be told of the item's deletion, and inserting it
    // here again would connect it twice.
    disconnect(child, &QObject::destroyed, this, nullptr);
    child->setParent(nullptr);
}

void FolderItem::RemoveItem(ProjectItem* item)
{
    const int index = IndexOf(item);
    if (index >= 0)
        RemoveAt(index);
}
