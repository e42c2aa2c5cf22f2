#pragma once

#include <QString>
#include <QTreeWidgetItem>
#include <QUuid>

// The kind of folder a project tree row shows (0 for timeline and source rows).
struct ProjectTreeFolderKind
{
    enum : int {
        None = 0,
        Project = 1,   // the PROJECT base folder
        Timelines = 2, // the TIMELINES base folder
        Sources = 3,   // the SOURCES base folder
        Other = 4,     // any folder the user made
    };
};

// One row of the project tree: a folder, timeline or source of the model,
// known by id only (no pointer into the model). All state lives in the
// item's data roles, so the row sorts, clones and streams as a plain
// QTreeWidgetItem. Column 1 shows the viewer letter, column 2 the default
// timeline's "*". The stored name (role UserRole + 3) is the model's name as
// last written; the shown name differs from it only while the user edits.
// GUI thread only.
class ProjectTreeWidgetItem : public QTreeWidgetItem
{
public:
    enum Role : int {
        IdRole = Qt::UserRole,
        ItemTypeRole = Qt::UserRole + 1,
        FolderKindRole = Qt::UserRole + 2,
        StoredNameRole = Qt::UserRole + 3,
    };

    ProjectTreeWidgetItem(const QUuid& id, int itemType, int folderKind);
    ~ProjectTreeWidgetItem() override;

    // Item type (ProjectItemType), folder kind (0 unless a folder), flags
    // (base folders are not editable) and icon.
    void Initialize(int itemType, int folderKind);

    QUuid GetUuid() const;
    int GetItemType() const;
    int GetFolderKind() const;
    bool IsFolder() const;
    bool IsSource() const;
    bool IsTimeline(bool includeSources) const;
    bool IsBaseFolder() const;

    // Shown name (only when it differs: no needless itemChanged) and stored name.
    void SetName(const QString& name);
    QString GetName() const;
    QString GetText() const;
    void SetText(const QString& text);
    void SetViewerIndex(int outputIndex); // "A" + index, empty below 0
    void SetDefault(bool isDefault);      // "*" or empty

    ProjectTreeWidgetItem* GetParentFolderItem() const;
    ProjectTreeWidgetItem* FindFolder(const QUuid& id);
    ProjectTreeWidgetItem* FindChildTimeline(const QUuid& id) const;

    // Fills the three process-wide icons (the tree's constructor calls it).
    static void LoadIcons();
};
