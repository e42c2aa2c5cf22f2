#pragma once

#include "project/ProjectItem.h"

#include <QList>
#include <QString>
#include <QUuid>

class TimelineItem;

// What a folder is; base folders have their own kind, user folders are
// always Normal.
struct FolderKind
{
    enum : int {
        Normal = 0,    // the PROJECT base folder and every user folder
        Sources = 1,   // the SOURCES base folder
        Timelines = 2, // the TIMELINES base folder
    };
};

namespace projectnames {
// The default name of a new folder and the names of the three base folders.
extern const QString newFolder;       // "New Folder"
extern const QString projectFolder;   // "PROJECT"
extern const QString sourcesFolder;   // "SOURCES"
extern const QString timelinesFolder; // "TIMELINES"
} // namespace projectnames

// How deep user folders may nest: a user folder right below a base folder is
// at depth 1. A project file with a folder deeper than this is refused, and
// adding or moving a folder past it is refused: a tree view lays its rows out
// recursively, one stack frame per level, so a deeper tree would crash the
// panel. Every walk over the tree below is a loop with its own stack.
constexpr int kMaxFolderDepth = 1000;

// An inner node of the project tree: an ordered list of child items (folders,
// timelines, sources) in display order, and the walks the project and the
// project-file writer use. The folder is the Qt parent of every child, so
// deleting it deletes its subtree; a removed child has no Qt parent and
// belongs to the caller (its parent id is left as it was).
//
// Nothing here emits: the project signals tree changes. Lives on the GUI
// thread; GUI thread only.
class FolderItem : public ProjectItem
{
    Q_OBJECT

public:
    // An empty name gives "New Folder".
    FolderItem(int baseKind, const QString& name, QObject* parent = nullptr);
    ~FolderItem() override;

    int GetType() const override { return ProjectItemType::Folder; }
    int GetBaseKind() const { return baseKind; }
    bool IsExpanded() const { return expanded; }
    void SetExpanded(bool isExpanded) { expanded = isExpanded; }

    // Base-folder tests: false for any folder with a parent id; the name tests
    // compare the name exactly.
    bool IsBaseFolder() const { return !HasParent(); }
    bool IsProjectFolder() const;
    bool IsSourcesFolder() const;
    bool IsTimelinesFolder() const;

    // Child lists.
    QList<ProjectItem*> GetChildren() const { return children; }
    // Empties the list, then appends the child folders in order.
    void GetChildFolders(QList<FolderItem*>& folders) const;
    // Empties the list, then appends the timeline and source children in order.
    void GetChildTimelineItems(QList<TimelineItem*>& items) const;
    // Appends (without emptying) this folder's timeline and source children,
    // then those of each child folder, depth first.
    void GetAllTimelineItems(QList<TimelineItem*>& items) const;
    // The ids of every item below the folder (not its own), in pre-order.
    QList<QUuid> GetAllIds() const;

    // Pre-order search below the folder; the folder's own id is not compared.
    ProjectItem* FindItem(const QUuid& itemId) const;
    // Calls visit(item) for every item below the folder (not the folder
    // itself) in pre-order, a folder before its children; visit returns false
    // to stop the walk. A loop with its own stack, not a recursion.
    template <typename Visit>
    void VisitBelow(Visit&& visit) const;
    // The folder's depth: 0 for a base folder (or a folder outside any tree),
    // 1 for a user folder right below one, and so on up the Qt parents.
    int GetDepth() const;
    // How many levels of folders lie below this one: 0 without subfolders.
    int GetSubfolderHeight() const;

    // -1 for null or an item that is not a child.
    int IndexOf(const ProjectItem* item) const;
    // The position counted over the children before it that are not edited
    // timelines (folders and sources count); -1 when not a child.
    int IndexOfExcludingTimelines(const ProjectItem* item) const;

    // Makes the folder the item's parent (id and Qt parent); a negative index
    // or one past the end appends. Nothing for a null item.
    void InsertItem(ProjectItem* item, int index);
    // Takes the child out and clears its Qt parent; out-of-range does nothing.
    void RemoveAt(int index);
    void RemoveItem(ProjectItem* item);

private:
    // A child deleted while still listed (which the model never does) leaves
    // the list instead of dangling in it.
    void OnChildDestroyed(QObject* child);

    const int baseKind;
    bool expanded = false;
    QList<ProjectItem*> children; // display order; Qt children of the folder
};

template <typename Visit>
void FolderItem::VisitBelow(Visit&& visit) const
{
    struct Level
    {
        const FolderItem* folder;
        qsizetype next;
    };
    QList<Level> stack{{this, 0}};
    while (!stack.isEmpty()) {
        Level& top = stack.last();
        if (top.next >= top.folder->children.size()) {
            stack.removeLast();
            continue;
        }
        ProjectItem* child = top.folder->children.at(top.next++);
        if (!visit(child))
            return;
        if (child->GetType() == ProjectItemType::Folder)
            stack.append({static_cast<const FolderItem*>(child), 0});
    }
}
