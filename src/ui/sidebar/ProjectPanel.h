#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QWidget>

class FolderItem;
class ProjectManager;
class ProjectTreeWidget;
class ProjectTreeWidgetItem;
class QAction;
class QMenu;
class QTreeWidgetItem;
class TimelineItem;

// Where imported sources go besides their folder: whether playback starts
// afterwards and which timeline (track and clip position) takes them as
// clips.
struct ImportTarget
{
    bool autoPlay = false;
    QUuid timelineItemId; // null: none
    int trackIndex = -1;
    int clipIndex = -1;
};

// The project view's panel: the project tree kept in step with
// ProjectManager's signals, and the user's gestures on it (context menu,
// rename, delete, drops, double clicks) turned into ProjectManager calls. It
// never edits the model itself. The same class carries the project file
// commands (ProjectPanelFiles.cpp) and the media import commands
// (ProjectPanelImport.cpp) the main window's menus reach through it.
//
// Every file dialog and message box goes through UiDialogs (test hooks).
// GUI thread only; the process-wide statics below are GUI-thread values too.
class ProjectPanel : public QWidget
{
    Q_OBJECT

public:
    explicit ProjectPanel(ProjectManager* projectManager, QWidget* parent = nullptr);
    ~ProjectPanel() override;

    static QString GetMostRecentTag() { return mostRecentTag; }
    // Process-wide directory memory of the project and media dialogs.
    static QString GetLastProjectDirPath() { return lastProjectDirPath; }
    static QString GetLastImportDirPath() { return lastImportDirPath; }
    static void ResetDirectoryMemoryForTesting();

    void SetFileDialogsEnabled(bool enabled) { fileDialogsEnabled = enabled; }
    bool HasTreeFocus() const;
    ProjectTreeWidget* GetTreeWidget() const { return treeWidget; }

    // ---- project panel ----
    void DeleteSelectedIfFocused();
    void DeleteSelected();
    void NewFolder();
    void NewTimeline();
    void OpenTimelines(const QList<QUuid>& ids, int viewportIndex);
    void OpenFolder(const QUuid& folderId, int viewportIndex);
    void OpenInViewer(const QUuid& id, int viewportIndex);
    void SwapViewers();
    void ClearAllViewers();
    void ReplaceSource(const QUuid& sourceItemId);
    void DuplicateSource(const QUuid& id);
    // The context menu for the current selection, filled but not shown.
    QMenu* BuildContextMenu(QWidget* parent);
    // The three id sets DeleteSelected hands to the manager.
    void CollectDeleteSets(QSet<QUuid>& folders, QSet<QUuid>& timelines, QSet<QUuid>& sources) const;

    // ---- project file commands (ProjectPanelFiles.cpp) ----
    bool ConfirmSaveChanges();
    void NewProject();
    void OpenProject();
    void OpenProjectFile(const QString& projectPath);
    void ImportProject();
    void SaveProject();
    void SaveProjectAs();

    // ---- media import commands (ProjectPanelImport.cpp) ----
    void ImportFiles();
    void ImportFile();
    void ImportFilesByUrl(const QList<QUrl>& urls, const QUuid& folderId, int parentFolderIndex,
                          int viewportIndex, int viewportCount, bool autoPlay);
    void OpenUrls(const QList<QUrl>& urls, int viewportIndex, int viewerCount, bool autoPlay);
    void InsertFilesAtIndex(const QList<QUrl>& urls, const QUuid& timelineItemId, int trackIndex,
                            int clipIndex);
    void ImportFolder();
    void ImportFoldersByUrl(const QList<QUrl>& urls, const QUuid& parentFolderId);
    // Every import ends here: one ProjectManager::ImportFiles call.
    // viewportIndex: an output, -1 decide (viewer A unless a timeline is
    // primary), -2 never open.
    void ImportPaths(const QStringList& paths, const QUuid& folderId, int indexInFolder,
                     int viewportIndex, int viewportCount, const ImportTarget& target);

signals:
    void ProjectNameChanged(const QString& name);
    void DragInProgressStateChanged(bool dragInProgress);
    void FocusChanged(bool hasFocus);

protected:
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void CreateConnections();
    void CreateActions();
    QAction* AddAction(const QString& text, void (ProjectPanel::*slot)());

    // Mirroring the model. Outside bursts each ProjectUpdated rebuilds the
    // tree at once (callers read it right after). Within a burst a rebuild
    // per update would cost the tree's size per source: a project file read
    // in is shown once, when its load ends; while sources wait for their
    // parse the tree is marked stale and rebuilt at most every
    // rebuildThrottleMs (longer as rebuilds grow), so the import still shows
    // progress, and at once when the burst ends.
    void OnProjectUpdated();
    void OnBlockUserInputChanged(bool blocked);
    void RebuildTree();
    void RebuildThrottled(); // the throttle timer's rebuild
    void RebuildTreeKeepingCurrentRow();
    ProjectTreeWidgetItem* BuildFolderItem(const FolderItem* folder);
    ProjectTreeWidgetItem* BuildTimelineItem(const TimelineItem* item);
    void ApplyExpandedStates(ProjectTreeWidgetItem* row);
    void UpdateItemFromModel(const TimelineItem* item, ProjectTreeWidgetItem* row);
    void OnFolderUpdated(const QUuid& folderId);
    // A new folder's row put in place while the tree is current; the
    // ProjectUpdated that follows then keeps the tree.
    void OnFolderAdded(const QUuid& folderId);
    void OnTimelineUpdated(const QUuid& timelineId);
    void OnDefaultTimelineChanged(const QUuid& timelineId);
    void RefreshTimelineRow(const QUuid& timelineId);
    void UpdateProjectName();

    // Gestures.
    void ShowContextMenu(const QPoint& pos);
    void OnItemChanged(QTreeWidgetItem* item, int column);
    void MarkEditingFinished() { editingFinished = true; }
    void OnDragInProgressStateChanged(bool dragInProgress);
    void OnFocusChanged(bool hasFocus);
    QUuid TargetFolderId() const;
    void SelectNewRow(ProjectTreeWidgetItem* row);

    // Action slots.
    void OpenInViewerFromSender();
    void RemoveFromViewerFromSender();
    void ReloadSelected();
    void ReplaceSelected();
    void DuplicateSelected();
    void ShowDuplicateSourceOptions();
    void SetDefaultTimelineFromSender();
    void ShowInFolder();
    void CopyPathToClipboard();
    void SaveSourceAs();
    QString GetSaveSourcePath(const QString& title, const QString& sourcePath);

    // File and import helpers.
    QString ActionDataString() const;
    QString GetOpenProjectPath(const QString& title);
    QString GetSaveProjectPath(const QString& title);
    QStringList GetImportFilePaths(const QString& title, bool singleFile);
    QString GetImportDirPath(const QString& title);
    void ImportFolderInto(const QString& dirPath, QUuid parentFolderId);
    void ImportFolderTree(const QString& dirPath, const QUuid& folderId);
    void ImportFolderFiles(const QString& dirPath, const QUuid& folderId);

    static const QString mostRecentTag; // "%MOST_RECENT%"
    static QString lastProjectDirPath;
    static QString lastImportDirPath;
    static QString projectSelectedFilter;
    static QString mediaSelectedFilter;

    ProjectManager* projectManager = nullptr; // not owned
    ProjectTreeWidget* treeWidget = nullptr;  // child
    QAction* newFolderAction = nullptr;
    QAction* newTimelineAction = nullptr;
    QAction* importFilesAction = nullptr;
    QAction* importFolderAction = nullptr;
    QAction* openInViewerAAction = nullptr;
    QAction* openInViewerBAction = nullptr;
    QAction* removeFromViewerAction = nullptr;
    QAction* renameAction = nullptr;
    QAction* refreshAction = nullptr;
    QAction* replaceAction = nullptr;
    QAction* duplicateAction = nullptr;
    QAction* duplicateOptionsAction = nullptr;
    QAction* setDefaultAction = nullptr;
    QAction* showInFolderAction = nullptr;
    QAction* copyPathAction = nullptr;
    QAction* saveSourceAsAction = nullptr;
    QAction* deleteAction = nullptr;
    QUuid lastDefaultTimelineId;
    bool fileDialogsEnabled = true;
    bool contextMenuOpen = false;
    QTimer editTimer;
    static constexpr int rebuildThrottleMs = 250;
    static constexpr int rebuildShare = 10; // throttle period >= 10 x a rebuild
    QTimer rebuildTimer; // single shot, armed while the tree is stale
    bool editingFinished = true;
    bool rebuildAfterEdit = false; // a rebuild waits for the open rename editor
    // Set by OnFolderAdded for the ProjectUpdated that follows at once.
    bool folderRowAdded = false;
};
