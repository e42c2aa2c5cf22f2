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
