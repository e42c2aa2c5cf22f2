#pragma once

#include <QHash>
#include <QList>
#include <QPersistentModelIndex>
#include <QRect>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QUrl>
#include <QUuid>

class ProjectManager;
class ProjectTreeWidgetItem;
class QMimeData;

// The item delegate of the project tree: reports the commit of the rename
// editor on column 0 after the text was written (the tree's itemChanged
// comes first).
class TreeWidgetEditingFinishedDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

signals:
    void editingFinished(const QModelIndex& index) const;
};

// The tree view of the project panel. It shows the rows the panel fills
// from the model and turns the gestures on them (rename, double click, F2,
// drags out, drops of files, folders and its own rows) into signals; it
// never changes the model itself, except the folders' expanded flags.
//
// Drags out carry the project-view payload (UiGlobals) under the internal
// type (a move inside the tree) unless a base folder is dragged, the folder
// type for one dragged folder, the timelines type for timelines and sources.
// An incoming drag is checked once, on enter: its local files are sorted
// into files and folders, its internal payload decoded against the project;
// every move then only looks the target up.
//
// Rows are found through an id table (folder rows, and timeline and source
// rows keyed by folder and id) that the panel's rebuild refreshes, so a
// single row update costs no walk over the tree.
//
// GUI thread only. startDrag blocks in the drag's own event loop.
class ProjectTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit ProjectTreeWidget(ProjectManager* projectManager, QWidget* parent = nullptr);

    QList<ProjectTreeWidgetItem*> GetSelectedProjectItems() const;
    ProjectTreeWidgetItem* GetTargetFolderItem() const;
    ProjectTreeWidgetItem* FindFolderItem(const QUuid& id) const;
    ProjectTreeWidgetItem* FindTimelineTreeItem(const QUuid& parentFolderId, const QUuid& id) const;
    QList<QUuid> GetFolderTimelineIds(const QUuid& folderId) const;
    bool CanRenameSelection() const;
    bool IsEditing() const { return state() == QAbstractItemView::EditingState; }

    // Id table upkeep: the panel registers every row it adds and rebuilds
    // the table after clearing the tree.
    void RegisterItem(ProjectTreeWidgetItem* item);
    void ClearItems();

    // The drag a startDrag would run, without running it (also for tests).
    QMimeData* CreateDragMimeData(const QList<ProjectTreeWidgetItem*>& rows);

    // The drop target under the pointer (read by tests and the screenshot).
    ProjectTreeWidgetItem* GetDropTarget() const { return dropTarget; }
    int GetDropIndex() const { return dropIndex; }

signals:
    void MoveProjectItemsRequested(const QList<QUuid>& projectItemIds, const QUuid& parentFolderId,
                                   int parentFolderIndex);
    void ImportFilesByUrlRequested(const QList<QUrl>& urls, const QUuid& folderId, int parentFolderIndex,
                                   int viewportIndex, int viewportCount, bool autoPlay);
    void ImportFoldersByUrlRequested(const QList<QUrl>& urls, const QUuid& parentFolderId);
    void OpenInViewerRequested(const QUuid& timelineId, int viewportIndex, bool autoPlay);
    void DragInProgressStateChanged(bool dragInProgress);
    void EditingFinished();
    void FocusChanged(bool hasFocus);

public slots:
    void OnItemExpandedStateChanged(QTreeWidgetItem* item);
    void EditCurrentItem();
    void OnEditingFinished(const QModelIndex& index);
    void OnEditorClosed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    static bool IsOfInterest(const QMimeData* mimeData);
    void UpdateDropTarget(const QMimeData* mimeData, QPoint pos);
    void ResetDropTarget();
    ProjectTreeWidgetItem* TopLevelFolderOfKind(int kind) const;

    ProjectManager* projectManager = nullptr; // not owned
    bool dragActive = false;
    QRect dropIndicatorRect;
    int dropIndicatorY = 0;
    ProjectTreeWidgetItem* dropTarget = nullptr;
    int dropIndex = -1;
    // What the drag out of this tree holds (set by startDrag; a drag coming
    // from another tree reads as its payload's rows, see dragEnterEvent).
    bool dragHasFolder = false;
    bool dragHasTimeline = false;
    bool dragHasSource = false;
    bool dropHasDirs = false;
    bool dropHasFiles = false;
    // The internal payload of the drag over the tree, decoded on enter; its
    // folders, and the move check's answer per target folder.
    QList<QUuid> dropIds;
    QList<QUuid> dropFolderIds;
    QHash<QUuid, bool> moveChecks;

    QHash<QUuid, ProjectTreeWidgetItem*> folderRows;
    // Timeline and source rows by id; the parent folder is checked on lookup.
    QHash<QUuid, ProjectTreeWidgetItem*> timelineRows;
    QPersistentModelIndex reselectAfterEdit; // the row a committed rename makes current again
};
