// ProjectPanel: construction, mirroring of the model, the context menu,
// item creation, rename, delete and the viewer commands. The source commands
// are in ProjectPanelSources.cpp.

#include "ui/sidebar/ProjectPanel.h"

#include "app/FileHelpers.h"
#include "app/Logger.h"
#include "app/Settings.h"
#include "project/FolderItem.h"
#include "project/ProjectManager.h"
#include "project/TimelineItem.h"
#include "ui/sidebar/ProjectTreeWidget.h"
#include "ui/sidebar/ProjectTreeWidgetItem.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

// Shows the manager's project as a tree and turns what the user does there into manager calls,
// whose signals come back and change the rows. A plain update rebuilds the whole tree, updates
// during a burst arm a timer, and an open rename editor postpones the rebuild until it closes.
// rebuildTimer, rebuildAfterEdit and folderRowAdded together tell whether the rows are current.
// Row pointers are not kept across a rebuild: ids are remembered and looked up again. A changed
// row ends in OnItemChanged, which passes a new name to the manager.
const QString ProjectPanel::mostRecentTag = QStringLiteral("%MOST_RECENT%");
QString ProjectPanel::lastProjectDirPath;
QString ProjectPanel::lastImportDirPath;
// Both filters come from FileHelpers calls made during static initialisation, possibly before
// main, so those functions must not depend on anything set up there.
QString ProjectPanel::projectSelectedFilter = FileHelpers::GetOpenProjectSelectedFilter();
QString ProjectPanel::mediaSelectedFilter = FileHelpers::GetMediaSelectedFilter();

namespace {

// Restores the tree's signal blocking on scope exit.
class SignalBlock
{
public:
    // blockSignals returns the state before the call. The destructor puts that state back instead
    // of plain false, so an inner block does not end an outer one. The object has to outlive the
    // block.
    explicit SignalBlock(QObject* object)
        : object(object)
        , previous(object->blockSignals(true))
    {
    }
    ~SignalBlock() { object->blockSignals(previous); }

private:
    QObject* object;
    bool previous;
};

// The first test that answers yes decides, and a folder that is none of the three becomes Other.
int FolderKindOf(const FolderItem* folder)
{
    if (folder->IsProjectFolder())
        return ProjectTreeFolderKind::Project;
    if (folder->IsTimelinesFolder())
        return ProjectTreeFolderKind::Timelines;
    if (folder->IsSourcesFolder())
        return ProjectTreeFolderKind::Sources;
    return ProjectTreeFolderKind::Other;
}

} // namespace

// The tree has to exist before CreateConnections and CreateActions, which both connect to it. No
// rows are built here: they come with the first show or project update.
ProjectPanel::ProjectPanel(ProjectManager* projectManager, QWidget* parent)
    : QWidget(parent)
    , projectManager(projectManager)
{
    treeWidget = new ProjectTreeWidget(projectManager, this);
    treeWidget->header()->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(treeWidget);

    CreateConnections();
    CreateActions();

    // A zero-length single shot fires once control is back in the event loop, so the editor for a
    // new row opens after the command that created it has returned.
    editTimer.setInterval(0);
    editTimer.setSingleShot(true);
    connect(&editTimer, &QTimer::timeout, treeWidget, &ProjectTreeWidget::EditCurrentItem);

    rebuildTimer.setInterval(rebuildThrottleMs);
    rebuildTimer.setSingleShot(true);
    connect(&rebuildTimer, &QTimer::timeout, this, &ProjectPanel::RebuildThrottled);
}

ProjectPanel::~ProjectPanel() = default;

void ProjectPanel::ResetDirectoryMemoryForTesting()
{
    lastProjectDirPath.clear();
    lastImportDirPath.clear();
    projectSelectedFilter = FileHelpers::GetOpenProjectSelectedFilter();
    mediaSelectedFilter = FileHelpers::GetMediaSelectedFilter();
}

void ProjectPanel::CreateConnections()
{
    connect(projectManager, &ProjectManager::ProjectUpdated, this, &ProjectPanel::OnProjectUpdated);
    connect(projectManager, &ProjectManager::FolderAdded, this, &ProjectPanel::OnFolderAdded);
    connect(projectManager, &ProjectManager::BlockUserInputChanged, this,
            &ProjectPanel::OnBlockUserInputChanged);
    connect(projectManager, &ProjectManager::FolderUpdated, this, &ProjectPanel::OnFolderUpdated);
    connect(projectManager, &ProjectManager::TimelineUpdated, this, &ProjectPanel::OnTimelineUpdated);
    connect(projectManager, &ProjectManager::DefaultTimelineChanged, this,
            &ProjectPanel::OnDefaultTimelineChanged);
    connect(projectManager, &ProjectManager::ProjectPathChanged, this, &ProjectPanel::UpdateProjectName);
    connect(treeWidget, &ProjectTreeWidget::ImportFilesByUrlRequested, this, &ProjectPanel::ImportFilesByUrl);
    connect(treeWidget, &ProjectTreeWidget::ImportFoldersByUrlRequested, this,
            &ProjectPanel::ImportFoldersByUrl);
    // The signal's third argument is dropped here; OpenInViewer passes its own false to the
    // manager.
    connect(treeWidget, &ProjectTreeWidget::OpenInViewerRequested, this,
            [this](const QUuid& id, int viewportIndex, bool) { OpenInViewer(id, viewportIndex); });
    connect(treeWidget, &QTreeWidget::itemChanged, this, &ProjectPanel::OnItemChanged);
    // Runs the rebuild that RebuildTree put off. The connection is to the delegate installed at
    // this moment, so a delegate set on the tree later would not trigger it.
    connect(treeWidget->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this] {
                if (rebuildAfterEdit && !treeWidget->IsEditing()) {
                    // Cleared before the rebuild, because RebuildTree sets the flag again if it
                    // finds an editor open.
                    rebuildAfterEdit = false;
                    RebuildTreeKeepingCurrentRow();
                }
            });
    connect(treeWidget, &ProjectTreeWidget::EditingFinished, this, &ProjectPanel::MarkEditingFinished);
    connect(treeWidget, &ProjectTreeWidget::DragInProgressStateChanged, this,
            &ProjectPanel::OnDragInProgressStateChanged);
    connect(treeWidget, &ProjectTreeWidget::FocusChanged, this, &ProjectPanel::OnFocusChanged);
    connect(treeWidget, &ProjectTreeWidget::MoveProjectItemsRequested, projectManager,
            &ProjectManager::MoveProjectItems);
}

// The action is a child of the panel, so it outlives the menus it is shown in, and one action
// serves them all. The checked argument of triggered is dropped since the slots take none.
QAction* ProjectPanel::AddAction(const QString& text, void (ProjectPanel::*slot)())
{
    auto* action = new QAction(text, this);
    connect(action, &QAction::triggered, this, slot);
    return action;
}

void ProjectPanel::CreateActions()
{
    newFolderAction = AddAction(tr("New Folder"), &ProjectPanel::NewFolder);
    newTimelineAction = AddAction(tr("New Timeline"), &ProjectPanel::NewTimeline);
    importFilesAction = AddAction(tr("Import File(s)..."), &ProjectPanel::ImportFiles);
    importFolderAction = AddAction(tr("Import Folder..."), &ProjectPanel::ImportFolder);
    openInViewerAAction = AddAction(tr("Open in Viewer A"), &ProjectPanel::OpenInViewerFromSender);
    // The data is the viewport index that OpenInViewerFromSender reads back: 0 for A, 1 for B. The
    // remove action gets its index only when a menu is built.
    openInViewerAAction->setData(0);
    openInViewerBAction = AddAction(tr("Open in Viewer B"), &ProjectPanel::OpenInViewerFromSender);
    openInViewerBAction->setData(1);
    removeFromViewerAction = AddAction(tr("Remove From Viewer"), &ProjectPanel::RemoveFromViewerFromSender);
    // Made by hand because AddAction only connects to the panel's own member functions, and this
    // one goes straight to the tree.
    renameAction = new QAction(tr("Rename"), this);
    connect(renameAction, &QAction::triggered, treeWidget, &ProjectTreeWidget::EditCurrentItem);
    refreshAction = AddAction(tr("Refresh"), &ProjectPanel::ReloadSelected);
    replaceAction = AddAction(tr("Replace..."), &ProjectPanel::ReplaceSelected);
    duplicateAction = AddAction(tr("Duplicate"), &ProjectPanel::DuplicateSelected);
    duplicateOptionsAction = AddAction(tr("Duplicate Options..."), &ProjectPanel::ShowDuplicateSourceOptions);
    setDefaultAction = AddAction(tr("Set Default"), &ProjectPanel::SetDefaultTimelineFromSender);
    showInFolderAction = AddAction(tr("Show in Folder"), &ProjectPanel::ShowInFolder);
    copyPathAction = AddAction(tr("Copy Path to Clipboard"), &ProjectPanel::CopyPathToClipboard);
    saveSourceAsAction = AddAction(tr("Save Source As..."), &ProjectPanel::SaveSourceAs);
    deleteAction = AddAction(tr("Delete"), &ProjectPanel::DeleteSelected);

    // The policy is set on the panel and not on the tree, so the signal's position is in panel
    // coordinates, which is what the mapToGlobal call in ShowContextMenu expects.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &ProjectPanel::ShowContextMenu);
}

// An open rename editor holds the keyboard focus in place of the tree, so it is counted as well.
bool ProjectPanel::HasTreeFocus() const
{
    return treeWidget->hasFocus() || treeWidget->IsEditing();
}

void ProjectPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    RebuildTree();
}

// Focus given to the panel is handed on, so that the keys reach the rows.
void ProjectPanel::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    treeWidget->setFocus(Qt::OtherFocusReason);
}

// ---- mirroring the model ---------------------------------------------------------------

void ProjectPanel::OnProjectUpdated()
{
    // exchange clears the flag as it reads it, so exactly one update is let through without a
    // rebuild. The row is already in place and only the name is announced.
    if (std::exchange(folderRowAdded, false)) {
        UpdateProjectName();
        return;
    }
    if (!projectManager->IsBurstChangeRunning()) {
        RebuildTree();
        return;
    }
    // A project file being read in is shown once, when it is complete (its
    // load ends with a ProjectUpdated outside the burst): rebuilding all rows
    // every throttle period of the open made the open cost its length times
    // the project.
    if (projectManager->IsProjectLoading()) {
        // A rebuild armed earlier in the burst is dropped too, or it would show the project half
        // read.
        rebuildTimer.stop();
        return;
    }
    // A running timer is left alone. Restarting it on each update would push the timeout back, and
    // a steady stream of updates would then show no progress at all.
    if (!rebuildTimer.isActive())
        rebuildTimer.start();
}

void ProjectPanel::RebuildThrottled()
{
    // An import's progress: the next rebuild waits at least rebuildShare
    // times as long as this one took, so rebuilding never takes more than a
    // small share of the import however large the tree grows.
    QElapsedTimer took;
    took.start();
    RebuildTree();
    const qint64 ms = took.elapsed();
    // A rebuild of 80 ms gives 800 ms until the next, one of 5 ms gives 50 and is raised to 250,
    // and from one second on the wait stays at 10000. RebuildTree has stopped the timer, so this
    // only sets the length of its next run.
    rebuildTimer.setInterval(int(std::clamp<qint64>(ms * rebuildShare, rebuildThrottleMs, 10000)));
}

// An armed timer means the rows are stale. Once input is free again and the burst is over, the
// rebuild is done now instead of at the timeout.
void ProjectPanel::OnBlockUserInputChanged(bool blocked)
{
    if (!blocked && rebuildTimer.isActive() && !projectManager->IsBurstChangeRunning())
        RebuildTree();
}

// The edited row stays the current one across the rebuild that follows a
// committed rename.
void ProjectPanel::RebuildTreeKeepingCurrentRow()
{
    // Id and kind are read before the rebuild, which replaces the rows and leaves this pointer
    // useless. With no current row the cast gives null and the id stays null.
    const auto* row = dynamic_cast<const ProjectTreeWidgetItem*>(treeWidget->currentItem());
    const QUuid id = row ? row->GetUuid() : QUuid();
    const bool folder = row && row->IsFolder();
    RebuildTree();
    if (id.isNull())
        return;
    ProjectTreeWidgetItem* again = nullptr;
    // The parent is asked of the model after the rebuild, so an item that has changed folder is
    // still found. One that is gone leaves the current row unset.
    if (folder)
        again = treeWidget->FindFolderItem(id);
    else if (const TimelineItem* item = projectManager->FindTimelineItem(id))
        again = treeWidget->FindTimelineTreeItem(item->GetParentId(), id);
    if (again)
        treeWidget->setCurrentItem(again);
}

void ProjectPanel::RebuildTree()
{
    // A rebuild would pull the edited row from under an open rename editor
    // (a rename committed from it reports back while it is still closing):
    // it waits until the editor has closed.
    if (treeWidget->IsEditing()) {
        // The closeEditor handler picks this flag up. Meanwhile it also keeps OnFolderAdded from
        // inserting into a stale tree.
        rebuildAfterEdit = true;
        return;
    }
    // This rebuild covers whatever the timer was armed for. Stopping it also marks the tree as
    // current for OnFolderAdded and OnBlockUserInputChanged.
    rebuildTimer.stop();
    treeWidget->ClearItems();
    QList<QUuid> baseIds;
    projectManager->GetBaseFolderIds(baseIds);
    QList<QTreeWidgetItem*> topRows;
    for (const QUuid& id : std::as_const(baseIds)) {
        if (const FolderItem* folder = projectManager->FindFolder(id))
            topRows.append(BuildFolderItem(folder));
    }
    // Built apart and added at once: the view takes one insertion per level.
    treeWidget->addTopLevelItems(topRows);
    {
        // Writing the role and expanding the rows would otherwise send itemChanged and expansion
        // signals, as if the user had done it.
        SignalBlock block(treeWidget);
        // The cast holds because topRows is filled only with rows from BuildFolderItem.
        for (QTreeWidgetItem* row : std::as_const(topRows))
            ApplyExpandedStates(static_cast<ProjectTreeWidgetItem*>(row));
    }
    treeWidget->blockSignals(false);
    UpdateProjectName();
}

// The folder's row with rows for everything below it, built apart from the
// view. A loop over the folders with its own stack: each folder's row gets
// its children at once (one insertion per folder), a child folder's row
// first empty and filled when its turn comes.
ProjectTreeWidgetItem* ProjectPanel::BuildFolderItem(const FolderItem* folder)
{
    const auto folderRow = [this](const FolderItem* f) {
        auto* row = new ProjectTreeWidgetItem(f->GetId(), ProjectItemType::Folder, FolderKindOf(f));
        row->SetName(f->GetName());
        row->setData(0, Qt::UserRole + 4, f->IsExpanded());
        treeWidget->RegisterItem(row);
        return row;
    };
    ProjectTreeWidgetItem* top = folderRow(folder);
    QList<QPair<const FolderItem*, ProjectTreeWidgetItem*>> pending{{folder, top}};
    while (!pending.isEmpty()) {
        // The pair is taken out by value, so appending to pending further down cannot disturb it.
        // Taking the last entry fills the deepest folders first, but the order of the rows is not
        // affected, as it comes from each folder's own child list.
        const auto [model, row] = pending.takeLast();
        QList<QTreeWidgetItem*> children;
        const QList<ProjectItem*> items = model->GetChildren();
        children.reserve(items.size());
        for (const ProjectItem* child : items) {
            // Whatever is not a folder is handled as a TimelineItem, sources included. A new item
            // type that does not derive from it needs a branch of its own.
            if (child->GetType() == ProjectItemType::Folder) {
                const auto* sub = static_cast<const FolderItem*>(child);
                ProjectTreeWidgetItem* subRow = folderRow(sub);
                pending.append({sub, subRow});
                children.append(subRow);
            } else {
                children.append(BuildTimelineItem(static_cast<const TimelineItem*>(child)));
            }
        }
        row->addChildren(children);
    }
    return top;
}

// Serves timelines and sources alike, the item's type being passed on to the row. The row has no
// parent yet; the caller puts it under its folder.
ProjectTreeWidgetItem* ProjectPanel::BuildTimelineItem(const TimelineItem* item)
{
    auto* row = new ProjectTreeWidgetItem(item->GetId(), item->GetType(), ProjectTreeFolderKind::None);
    UpdateItemFromModel(item, row);
    treeWidget->RegisterItem(row);
    return row;
}

// Folder rows carry the model's expanded flag from the build (role
// UserRole + 4) until they sit in the view, where expanding takes effect.
void ProjectPanel::ApplyExpandedStates(ProjectTreeWidgetItem* top)
{
    QList<ProjectTreeWidgetItem*> pending{top}; // a loop, not a recursion per level
    while (!pending.isEmpty()) {
        ProjectTreeWidgetItem* row = pending.takeLast();
        // The flag is used up here. A second pass over the same rows would find an empty value,
        // read it as false and collapse them, so this is for freshly built rows only.
        const QVariant expanded = row->data(0, Qt::UserRole + 4);
        row->setData(0, Qt::UserRole + 4, QVariant());
        row->setExpanded(expanded.toBool());
        for (int i = 0; i < row->childCount(); ++i) {
            auto* child = static_cast<ProjectTreeWidgetItem*>(row->child(i));
            if (child->IsFolder())
                pending.append(child);
        }
    }
}

void ProjectPanel::UpdateItemFromModel(const TimelineItem* item, ProjectTreeWidgetItem* row)
{
    // On a row already in the tree, a change such as a new foreground would send itemChanged and
    // run OnItemChanged, as if the user had edited it.
    SignalBlock block(treeWidget);
    row->SetName(item->GetName());
    row->SetViewerIndex(item->GetOutputId());
    const bool isDefault = item->GetId() == projectManager->GetDefaultTimelineId();
    // Remembered so that OnDefaultTimelineChanged can find the row that has to lose its mark.
    if (isDefault)
        lastDefaultTimelineId = item->GetId();
    row->SetDefault(isDefault);
    if (item->HasError()) {
        row->setForeground(0, QBrush(Qt::red));
        if (item->IsSource())
            row->setToolTip(0, QStringLiteral("ERROR: %1").arg(item->GetErrorText()));
    } else {
        // Set back explicitly, because the row may still be red from an error that has since gone.
        row->setForeground(0, QBrush(Qt::white));
        row->setToolTip(0, item->GetDisplayName());
    }
}

// Refreshes the name and the expanded state only; added or moved children come with a rebuild.
// Without a folder or a row the update is dropped, as a later build reads both values from the
// model.
void ProjectPanel::OnFolderUpdated(const QUuid& folderId)
{
    const FolderItem* folder = projectManager->FindFolder(folderId);
    ProjectTreeWidgetItem* row = treeWidget->FindFolderItem(folderId);
    if (!folder || !row)
        return;
    row->SetName(folder->GetName());
    row->setExpanded(folder->IsExpanded());
}

void ProjectPanel::OnFolderAdded(const QUuid& folderId)
{
    // Only into a tree that is current: otherwise the rebuild to come
    // shows the folder with the rest.
    folderRowAdded = false;
    if (projectManager->IsBurstChangeRunning() || rebuildTimer.isActive() || rebuildAfterEdit
        || treeWidget->IsEditing() || treeWidget->FindFolderItem(folderId))
        return;
    const FolderItem* folder = projectManager->FindFolder(folderId);
    const FolderItem* parent = folder ? projectManager->FindFolder(folder->GetParentId()) : nullptr;
    ProjectTreeWidgetItem* parentRow = parent ? treeWidget->FindFolderItem(parent->GetId()) : nullptr;
    // The model's index must fit the rows present. With one child row, index 1 appends, while
    // index 2 shows that the tree is behind the model and leaves the folder to the rebuild.
    const int index = parent ? parent->IndexOf(folder) : -1;
    if (!parentRow || index < 0 || index > parentRow->childCount()
        || !folder->GetChildren().isEmpty())
        return;
    ProjectTreeWidgetItem* row = BuildFolderItem(folder);
    {
        SignalBlock block(treeWidget);
        // The row goes in before its state is applied, since expanding has no effect outside a
        // view.
        parentRow->insertChild(index, row);
        ApplyExpandedStates(row);
        parentRow->setExpanded(parent->IsExpanded());
    }
    // Set only once the row really stands in the tree, because it makes OnProjectUpdated skip its
    // rebuild.
    folderRowAdded = true;
}

void ProjectPanel::OnTimelineUpdated(const QUuid& timelineId)
{
    RefreshTimelineRow(timelineId);
}

void ProjectPanel::RefreshTimelineRow(const QUuid& timelineId)
{
    const TimelineItem* item = projectManager->FindTimelineItem(timelineId);
    if (!item)
        return;
    if (ProjectTreeWidgetItem* row = treeWidget->FindTimelineTreeItem(item->GetParentId(), timelineId))
        UpdateItemFromModel(item, row);
}

void ProjectPanel::OnDefaultTimelineChanged(const QUuid& timelineId)
{
    // The old default goes first. Refreshing the new one overwrites lastDefaultTimelineId, and the
    // old row would then keep its mark.
    RefreshTimelineRow(lastDefaultTimelineId);
    RefreshTimelineRow(timelineId);
}

void ProjectPanel::UpdateProjectName()
{
    emit ProjectNameChanged(projectManager->GetProjectName());
}

// ---- context menu ----------------------------------------------------------------------

QMenu* ProjectPanel::BuildContextMenu(QWidget* parent)
{
    // The caller deletes the menu, while the actions in it stay with the panel. Texts and data
    // written to them below hold until the next menu is built.
    auto* menu = new QMenu(parent);
    const QList<ProjectTreeWidgetItem*> rows = treeWidget->GetSelectedProjectItems();
    if (rows.size() == 1) {
        const ProjectTreeWidgetItem* row = rows.first();
        const QUuid id = row->GetUuid();
        if (row->IsFolder()) {
            const FolderItem* folder = projectManager->FindFolder(id);
            const bool isSources = folder && folder->IsSourcesFolder();
            const bool isTimelines = folder && folder->IsTimelinesFolder();
            if (!isTimelines)
                menu->addAction(importFilesAction);
            if (!isSources && !isTimelines) {
                menu->addAction(importFolderAction);
                menu->addSeparator();
                menu->addAction(newFolderAction);
            }
            if (!isSources)
                menu->addAction(newTimelineAction);
            if (folder && !folder->IsBaseFolder()) {
                menu->addSeparator();
                menu->addAction(renameAction);
            }
        } else if (const TimelineItem* item = projectManager->FindTimelineItem(id)) {
            const int output = item->GetOutputId();
            // A negative output means the item is in no viewer, and both open commands are
            // offered. An item in viewer 0 gets the remove command and "Open in Viewer B".
            if (output >= 0) {
                removeFromViewerAction->setData(output);
                menu->addAction(removeFromViewerAction);
            }
            if (output != 0)
                menu->addAction(openInViewerAAction);
            if (output != 1)
                menu->addAction(openInViewerBAction);
            menu->addSeparator();
            menu->addAction(renameAction);
            if (item->IsSource()) {
                replaceAction->setData(id);
                duplicateAction->setData(id);
                duplicateOptionsAction->setData(id);
                menu->addSeparator();
                menu->addAction(refreshAction);
                menu->addAction(replaceAction);
                menu->addSeparator();
                menu->addAction(duplicateAction);
                menu->addAction(duplicateOptionsAction);
                menu->addSeparator();
                menu->addAction(newFolderAction);
                menu->addAction(newTimelineAction);
                menu->addSeparator();
                menu->addAction(showInFolderAction);
                menu->addAction(copyPathAction);
                menu->addSeparator();
                menu->addAction(saveSourceAsAction);
            } else {
                const bool isDefault = id == projectManager->GetDefaultTimelineId();
                setDefaultAction->setText(isDefault ? tr("Clear Default") : tr("Set Default"));
                // The null id stored for "Clear Default" is what SetDefaultTimelineFromSender then
                // hands to the manager.
                setDefaultAction->setData(isDefault ? QUuid() : id);
                menu->addSeparator();
                menu->addAction(setDefaultAction);
                menu->addSeparator();
                menu->addAction(newFolderAction);
            }
        }
    } else if (rows.size() > 1) {
        menu->addAction(newFolderAction);
        // A selection that mixes sources with other rows gets no "New Timeline", as only sources
        // are turned into clips.
        const bool allSources = std::all_of(rows.cbegin(), rows.cend(),
                                            [](const ProjectTreeWidgetItem* row) { return row->IsSource(); });
        if (allSources)
            menu->addAction(newTimelineAction);
    }
    if (!rows.isEmpty()) {
        menu->addSeparator();
        // Offered for base folders as well; CollectDeleteSets leaves those out.
        menu->addAction(deleteAction);
    }
    return menu;
}

void ProjectPanel::ShowContextMenu(const QPoint& pos)
{
    QMenu* menu = BuildContextMenu(this);
    if (!menu->actions().isEmpty()) {
        // The popup takes the focus from the tree. While the flag is set, OnFocusChanged keeps
        // that to itself, so listeners do not see the panel lose focus to its own menu.
        contextMenuOpen = true;
        menu->exec(mapToGlobal(pos));
        contextMenuOpen = false;
    }
    delete menu;
}

// ---- creating, renaming, deleting ------------------------------------------------------

QUuid ProjectPanel::TargetFolderId() const
{
    const ProjectTreeWidgetItem* target = treeWidget->GetTargetFolderItem();
    return target ? target->GetUuid() : QUuid();
}

void ProjectPanel::SelectNewRow(ProjectTreeWidgetItem* row)
{
    if (!row)
        return;
    treeWidget->setCurrentItem(row);
    // Until the tree reports EditingFinished, a changed name on the new row goes to SetItemName
    // instead of RenameProjectItem. The flag stays as it was if the tree did not accept the row as
    // current.
    if (treeWidget->currentItem() == row)
        editingFinished = false;
    editTimer.start();
}

void ProjectPanel::NewFolder()
{
    // Target and selection are read before AddFolder, whose signals can rebuild the tree and
    // replace the rows.
    const QUuid targetId = TargetFolderId();
    QList<QUuid> items;
    for (const ProjectTreeWidgetItem* row : treeWidget->GetSelectedProjectItems())
        items.append(row->GetUuid());
    // A single selected folder that is itself the target is where the new folder goes, so it must
    // not also be moved into it.
    if (items.size() == 1 && items.first() == targetId)
        items.clear();
    const QUuid folderId = projectManager->AddFolder(QString(), targetId, items);
    // The row exists by now if the manager's signals have inserted or rebuilt it. Otherwise the
    // lookup gives null and SelectNewRow does nothing.
    SelectNewRow(treeWidget->FindFolderItem(folderId));
}

void ProjectPanel::NewTimeline()
{
    const QList<ProjectTreeWidgetItem*> rows = treeWidget->GetSelectedProjectItems();
    QList<QUuid> clips;
    // Also true for an empty selection; the timeline then starts without clips.
    const bool allSources = std::all_of(rows.cbegin(), rows.cend(),
                                        [](const ProjectTreeWidgetItem* row) { return row->IsSource(); });
    if (allSources) {
        for (const ProjectTreeWidgetItem* row : rows)
            clips.append(row->GetUuid());
    }
    // -1 opens the timeline in no viewer. With the setting on it goes to viewer 0, or to 1 while
    // Alt is held.
    int viewer = -1;
    if (settings::openNewTimelinesInViewer)
        viewer = QGuiApplication::keyboardModifiers() & Qt::AltModifier ? 1 : 0;
    const QUuid timelineId = projectManager->AddTimeline(QString(), TargetFolderId(), clips, viewer);
    if (const TimelineItem* item = projectManager->FindTimelineItem(timelineId))
        SelectNewRow(treeWidget->FindTimelineTreeItem(item->GetParentId(), timelineId));
}

void ProjectPanel::OnItemChanged(QTreeWidgetItem* item, int column)
{
    Q_UNUSED(column);
    auto* row = dynamic_cast<ProjectTreeWidgetItem*>(item);
    if (!row)
        return;
    const QString name = row->GetText().trimmed();
    // A folder or timeline cannot be given a blank name: the old text is put back, with signals
    // blocked so that this does not run the handler again. A source's empty name goes on to the
    // manager.
    if (name.isEmpty() && !row->IsSource()) {
        SignalBlock block(treeWidget);
        row->SetText(row->GetName());
        return;
    }
    // itemChanged also reports changes of colour, tooltip or other data. An equal name means there
    // is nothing to pass on.
    if (name == row->GetName())
        return;
    if (editingFinished)
        projectManager->RenameProjectItem(row->GetUuid(), name);
    else
        projectManager->SetItemName(row->GetUuid(), name);
}

// Only adds to the sets, so the caller passes them in empty. The three base folders are left out
// without notice, even when they are selected.
void ProjectPanel::CollectDeleteSets(QSet<QUuid>& folders, QSet<QUuid>& timelines,
                                     QSet<QUuid>& sources) const
{
    const QList<ProjectTreeWidgetItem*> rows = treeWidget->GetSelectedProjectItems();
    const QUuid projectId = projectManager->GetProjectFolderId();
    const QUuid timelinesId = projectManager->GetTimelinesFolderId();
    const QUuid sourcesId = projectManager->GetSourcesFolderId();
    for (const ProjectTreeWidgetItem* row : rows) {
        const QUuid id = row->GetUuid();
        if (row->IsFolder()) {
            if (id != projectId && id != timelinesId && id != sourcesId)
                folders.insert(id);
        } else if (row->IsSource()) {
            sources.insert(id);
        } else {
            timelines.insert(id);
        }
    }
}

void ProjectPanel::DeleteSelected()
{
    if (treeWidget->GetSelectedProjectItems().isEmpty())
        return;
    QSet<QUuid> folders, timelines, sources;
    CollectDeleteSets(folders, timelines, sources);
    projectManager->DeleteProjectItems(folders, timelines, sources);
}

// Unlike HasTreeFocus this does not count an open rename editor, so a delete command given while
// typing a name does not remove the item.
void ProjectPanel::DeleteSelectedIfFocused()
{
    if (hasFocus() || treeWidget->hasFocus())
        DeleteSelected();
}

// ---- viewers ---------------------------------------------------------------------------

void ProjectPanel::OpenTimelines(const QList<QUuid>& ids, int viewportIndex)
{
    projectManager->OpenItemsInViewers(ids, viewportIndex, false);
}

// Opens just the first of the folder's timelines, and nothing if it has none.
void ProjectPanel::OpenFolder(const QUuid& folderId, int viewportIndex)
{
    const QList<QUuid> ids = treeWidget->GetFolderTimelineIds(folderId);
    if (!ids.isEmpty())
        OpenInViewer(ids.first(), viewportIndex);
}

void ProjectPanel::OpenInViewer(const QUuid& id, int viewportIndex)
{
    projectManager->OpenItemsInViewers({id}, viewportIndex, false);
}

void ProjectPanel::SwapViewers()
{
    projectManager->SwapViewers();
}

void ProjectPanel::ClearAllViewers()
{
    projectManager->ClearAllViewers();
}

void ProjectPanel::OpenInViewerFromSender()
{
    // sender() is only set while a signal is being delivered, so calling this slot directly does
    // nothing. Of several selected rows the first is opened.
    const auto* action = qobject_cast<QAction*>(sender());
    const QList<ProjectTreeWidgetItem*> rows = treeWidget->GetSelectedProjectItems();
    if (action && !rows.isEmpty())
        OpenInViewer(rows.first()->GetUuid(), action->data().toInt());
}

void ProjectPanel::RemoveFromViewerFromSender()
{
    // Opening the null id in a viewport is how an item is taken out of it; the index was stored
    // when the menu was built.
    if (const auto* action = qobject_cast<QAction*>(sender()))
        OpenInViewer(QUuid(), action->data().toInt());
}

void ProjectPanel::SetDefaultTimelineFromSender()
{
    if (const auto* action = qobject_cast<QAction*>(sender()))
        projectManager->SetDefaultTimeline(action->data().toUuid());
}

// ---- forwarded tree signals ------------------------------------------------------------

void ProjectPanel::OnDragInProgressStateChanged(bool dragInProgress)
{
    emit DragInProgressStateChanged(dragInProgress);
}

void ProjectPanel::OnFocusChanged(bool hasFocus)
{
    if (!contextMenuOpen)
        emit FocusChanged(hasFocus);
}
