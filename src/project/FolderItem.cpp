#include "project/FolderItem.h"

#include "project/TimelineItem.h"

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
    for (ProjectItem* child : std::as_const(children))
        disconnect(child, &QObject::destroyed, this, nullptr);
}

void FolderItem::OnChildDestroyed(QObject* child)
{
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
    for (ProjectItem* child : children)
        if (auto* item = qobject_cast<TimelineItem*>(child))
            items.append(item);
    for (ProjectItem* child : children)
        if (auto* folder = qobject_cast<FolderItem*>(child))
            folder->GetAllTimelineItems(items);
}

QList<QUuid> FolderItem::GetAllIds() const
{
    QList<QUuid> ids;
    for (ProjectItem* child : children) {
        ids.append(child->GetId());
        if (auto* folder = qobject_cast<FolderItem*>(child))
            ids.append(folder->GetAllIds());
    }
    return ids;
}

ProjectItem* FolderItem::FindItem(const QUuid& itemId) const
{
    for (ProjectItem* child : children) {
        if (child->GetId() == itemId)
            return child;
        if (auto* folder = qobject_cast<FolderItem*>(child))
            if (ProjectItem* found = folder->FindItem(itemId))
                return found;
    }
    return nullptr;
}

int FolderItem::IndexOf(const ProjectItem* item) const
{
    return item ? int(children.indexOf(const_cast<ProjectItem*>(item))) : -1;
}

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

void FolderItem::InsertItem(ProjectItem* item, int index)
{
    if (!item)
        return;
    item->SetParentId(GetId());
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
    disconnect(child, &QObject::destroyed, this, nullptr);
    child->setParent(nullptr);
}

void FolderItem::RemoveItem(ProjectItem* item)
{
    const int index = IndexOf(item);
    if (index >= 0)
        RemoveAt(index);
}
