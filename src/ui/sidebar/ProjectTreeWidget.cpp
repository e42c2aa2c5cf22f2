/*
 * Shows the project as a tree of rows and turns user input into signals or ProjectManager calls,
 * without moving or importing anything itself. Rows are found by id through two maps that
 * RegisterItem fills and ClearItems empties. A drop runs in stages that share state: drag enter
 * classifies the data, each drag move recomputes the target folder, index and indicator, painting
 * shows them, and the drop emits a request from the last computed target. Renaming is split in the
 * same way between the delegate's commit and the closing of the editor.
 */
#include "ui/sidebar/ProjectTreeWidget.h"

#include "app/FileHelpers.h"
#include "project/ProjectManager.h"
#include "ui/controls/UiGlobals.h"
#include "ui/sidebar/ProjectTreeWidgetItem.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace {

const QString uriListMimeType = QStringLiteral("text/uri-list");
// Height in pixels of the strips at a folder row's top and bottom edges where a drop goes beside
// the folder instead of into it.
constexpr int dropEdgeMargin = 3;

// Gives null for a null item as well as for one of another type, so results of itemAt or child can
// be passed in unchecked.
ProjectTreeWidgetItem* AsRow(QTreeWidgetItem* item)
{
    return dynamic_cast<ProjectTreeWidgetItem*>(item);
}

} // namespace

void TreeWidgetEditingFinishedDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                                      const QModelIndex& index) const
{
    // The base call stores the text first, so whoever handles the signal already reads the new
    // name. An edit that is cancelled never gets here.
    QStyledItemDelegate::setModelData(editor, model, index);
    if (index.column() == 0)
        emit editingFinished(index);
}

ProjectTreeWidget::ProjectTreeWidget(ProjectManager* projectManager, QWidget* parent)
    : QTreeWidget(parent)
    , projectManager(projectManager)
{
    setColumnCount(3);
    setHeaderLabels({QStringLiteral("Name"), QString(), QString()});
    horizontalScrollBar()->setEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    ProjectTreeWidgetItem::LoadIcons();

    connect(this, &QTreeWidget::itemExpanded, this, &ProjectTreeWidget::OnItemExpandedStateChanged);
    connect(this, &QTreeWidget::itemCollapsed, this, &ProjectTreeWidget::OnItemExpandedStateChanged);

    // The view does not take ownership of a delegate, so the parent given here is what deletes it.
    auto* delegate = new TreeWidgetEditingFinishedDelegate(this);
    setItemDelegate(delegate);
    connect(delegate, &TreeWidgetEditingFinishedDelegate::editingFinished, this,
            &ProjectTreeWidget::OnEditingFinished);
    // After the view's own handler (connected by setItemDelegate).
    connect(delegate, &QAbstractItemDelegate::closeEditor, this, &ProjectTreeWidget::OnEditorClosed);
}

// ---- lookups ---------------------------------------------------------------------------

QList<ProjectTreeWidgetItem*> ProjectTreeWidget::GetSelectedProjectItems() const
{
    QList<ProjectTreeWidgetItem*> rows;
    for (QTreeWidgetItem* item : selectedItems()) {
        if (ProjectTreeWidgetItem* row = AsRow(item))
            rows.append(row);
    }
    return rows;
}

// Picks the folder that new items should go into. One selected folder is the target itself, and
// any other single row stands for its parent. Several rows count only if they share a parent: two
// sources in one folder give that folder, two from different folders give null. With several
// folders selected the result is their common parent, never one of them.
ProjectTreeWidgetItem* ProjectTreeWidget::GetTargetFolderItem() const
{
    const QList<ProjectTreeWidgetItem*> rows = GetSelectedProjectItems();
    if (rows.size() == 1)
        return rows.first()->IsFolder() ? rows.first() : rows.first()->GetParentFolderItem();
    if (rows.size() < 2)
        return nullptr;
    ProjectTreeWidgetItem* parent = rows.first()->GetParentFolderItem();
    for (const ProjectTreeWidgetItem* row : rows) {
        if (row->GetParentFolderItem() != parent)
            return nullptr;
    }
    return parent;
}

ProjectTreeWidgetItem* ProjectTreeWidget::FindFolderItem(const QUuid& id) const
{
    return folderRows.value(id, nullptr);
}

// The id alone finds the row; the parent is then checked, so a row that sits under another folder,
// or at the top level, gives null.
ProjectTreeWidgetItem* ProjectTreeWidget::FindTimelineTreeItem(const QUuid& parentFolderId,
                                                               const QUuid& id) const
{
    ProjectTreeWidgetItem* row = timelineRows.value(id, nullptr);
    if (!row)
        return nullptr;
    const ProjectTreeWidgetItem* parent = row->GetParentFolderItem();
    return parent && parent->GetUuid() == parentFolderId ? row : nullptr;
}

// Looks at direct children only, in their order in the tree. An unknown folder id gives an empty
// list.
QList<QUuid> ProjectTreeWidget::GetFolderTimelineIds(const QUuid& folderId) const
{
    QList<QUuid> ids;
    const ProjectTreeWidgetItem* folder = FindFolderItem(folderId);
    if (!folder)
        return ids;
    for (int i = 0; i < folder->childCount(); ++i) {
        const ProjectTreeWidgetItem* row = AsRow(folder->child(i));
        if (row && row->IsTimeline(true))
            ids.append(row->GetUuid());
    }
    return ids;
}

// Needs exactly one selected row, and it must not be one of the base folders that ProjectManager
// lists.
bool ProjectTreeWidget::CanRenameSelection() const
{
    const QList<ProjectTreeWidgetItem*> rows = GetSelectedProjectItems();
    if (rows.size() != 1)
        return false;
    QList<QUuid> baseIds;
    projectManager->GetBaseFolderIds(baseIds);
    return !baseIds.contains(rows.first()->GetUuid());
}

// Every row that is not a folder goes into timelineRows, sources included; drag enter relies on
// this to classify dragged ids. Registering an id again replaces the earlier row.
void ProjectTreeWidget::RegisterItem(ProjectTreeWidgetItem* item)
{
    if (!item)
        return;
    if (item->IsFolder())
        folderRows.insert(item->GetUuid(), item);
    else
        timelineRows.insert(item->GetUuid(), item);
}

void ProjectTreeWidget::ClearItems()
{
    // The drop target and both maps hold plain pointers to rows, so they are emptied before
    // clear() deletes the rows. A drag still under way has no target afterwards until the next
    // move.
    ResetDropTarget();
    folderRows.clear();
    timelineRows.clear();
    clear();
}

// Searches the top level only and returns the first match, or null when there is none.
ProjectTreeWidgetItem* ProjectTreeWidget::TopLevelFolderOfKind(int kind) const
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        ProjectTreeWidgetItem* row = AsRow(topLevelItem(i));
        if (row && row->IsFolder() && row->GetFolderKind() == kind)
            return row;
    }
    return nullptr;
}

// ---- slots -----------------------------------------------------------------------------

void ProjectTreeWidget::OnItemExpandedStateChanged(QTreeWidgetItem* item)
{
    if (const ProjectTreeWidgetItem* row = AsRow(item))
        projectManager->SetFolderExpanded(row->GetUuid(), row->isExpanded());
}

// Does not check whether the row may be renamed. F2 asks CanRenameSelection first, and other
// callers have to do the same.
void ProjectTreeWidget::EditCurrentItem()
{
    const QList<ProjectTreeWidgetItem*> rows = GetSelectedProjectItems();
    if (rows.size() == 1)
        editItem(rows.first(), 0);
}

void ProjectTreeWidget::OnEditingFinished(const QModelIndex& index)
{
    // This runs inside the editor's commit: changing the current row now
    // would close the editor under the view, which closes it again right
    // after. The edited row becomes current again once the editor closed.
    reselectAfterEdit = QPersistentModelIndex(index);
    emit EditingFinished();
}

void ProjectTreeWidget::OnEditorClosed()
{
    // Taken out and cleared before the selection changes, so an editor closed later without a
    // commit does not bring an old row back.
    const QPersistentModelIndex edited = reselectAfterEdit;
    reselectAfterEdit = QPersistentModelIndex();
    // If the rows were rebuilt after the commit, the persistent index has become invalid and
    // nothing is selected.
    if (QTreeWidgetItem* item = edited.isValid() ? itemFromIndex(edited) : nullptr) {
        // Setting the row that is already current would signal no change, so the current row is
        // dropped first and then set again.
        setCurrentItem(nullptr);
        setCurrentItem(item);
    }
}

// ---- mouse, keys, focus, size, paint ---------------------------------------------------

void ProjectTreeWidget::mousePressEvent(QMouseEvent* event)
{
    if (itemAt(event->position().toPoint())) {
        QTreeWidget::mousePressEvent(event);
        return;
    }
    // A press on the empty area only clears the selection; the view's own handling does not run
    // for it.
    clearSelection();
    event->accept();
}

// Replaces the view's own double-click handling, so it neither opens an editor nor toggles a
// folder a second time. The signal's second argument is 1 with Alt held and 0 otherwise.
void ProjectTreeWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QList<ProjectTreeWidgetItem*> rows = GetSelectedProjectItems();
    if (rows.size() == 1) {
        ProjectTreeWidgetItem* row = rows.first();
        if (row->IsTimeline(true))
            emit OpenInViewerRequested(row->GetUuid(), event->modifiers() & Qt::AltModifier ? 1 : 0, false);
        else if (row->IsFolder())
            row->setExpanded(!row->isExpanded());
    }
    event->accept();
}

void ProjectTreeWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F2 && CanRenameSelection())
        EditCurrentItem();
    event->accept(); // the standard item-view keys do not run
}

void ProjectTreeWidget::focusInEvent(QFocusEvent* event)
{
    QTreeWidget::focusInEvent(event);
    emit FocusChanged(true);
}

void ProjectTreeWidget::focusOutEvent(QFocusEvent* event)
{
    QTreeWidget::focusOutEvent(event);
    emit FocusChanged(false);
}

void ProjectTreeWidget::resizeEvent(QResizeEvent* event)
{
    QTreeWidget::resizeEvent(event);
    // The name column takes what the two 20 pixel columns leave, less another 20. At a width of
    // 300 the columns are 240, 20 and 20, and 20 pixels stay free.
    setColumnWidth(0, width() - 60);
    setColumnWidth(1, 20);
    setColumnWidth(2, 20);
}

void ProjectTreeWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    // Draws the rows directly instead of calling the base paintEvent, so the view's built-in drop
    // indicator does not appear next to the one drawn below.
    drawTree(&painter, event->region());
    if (!dragActive || !dropIndicatorRect.isValid())
        return;
    // A negative index means the drop goes into the folder, which gets an outline. Otherwise a
    // line marks the gap between rows where the items would be inserted.
    if (dropIndex < 0) {
        // A row's rectangle reaches the viewport's right end; a one-pixel
        // pen draws right and bottom edges outside the rectangle, so the
        // outline is drawn one pixel in to keep all four sides visible.
        painter.drawRect(dropIndicatorRect.intersected(viewport()->rect()).adjusted(0, 0, -1, -1));
    }
    else
        painter.drawLine(dropIndicatorRect.left(), dropIndicatorY, width(), dropIndicatorY);
}

// ---- dragging rows out -----------------------------------------------------------------

QMimeData* ProjectTreeWidget::CreateDragMimeData(const QList<ProjectTreeWidgetItem*>& rows)
{
    // These flags are members shared with the drop side, so each new drag starts them from false.
    dragHasFolder = dragHasTimeline = dragHasSource = false;
    bool movable = true;
    QList<QUuid> ids;
    ids.reserve(rows.size());
    for (const ProjectTreeWidgetItem* row : rows) {
        if (row->IsFolder()) {
            dragHasFolder = true;
            // A folder without a parent is at the top level and has to stay there. One such row in
            // the selection makes the whole drag unmovable.
            if (!row->GetParentFolderItem())
                movable = false;
        } else if (row->IsSource()) {
            dragHasSource = true;
        } else if (row->IsTimeline(false)) {
            dragHasTimeline = true;
        }
        ids.append(row->GetUuid());
    }
    const QByteArray payload = UiGlobals::EncodeProjectItemIds(ids);
    auto* mimeData = new QMimeData();
    // The formats offered depend on the selection. Two sources give the internal and the timelines
    // format, one nested folder gives the internal and the folder format, and a folder together
    // with a source gives the internal one only. Without the internal format, IsOfInterest turns
    // the drag down in this tree.
    if (movable)
        mimeData->setData(UiGlobals::projectViewInternalMimeType, payload);
    if (dragHasFolder && rows.size() == 1)
        mimeData->setData(UiGlobals::projectViewFolderMimeType, payload);
    if (!dragHasFolder && (dragHasTimeline || dragHasSource))
        mimeData->setData(UiGlobals::projectViewTimelinesMimeType, payload);
    return mimeData;
}

void ProjectTreeWidget::startDrag(Qt::DropActions supportedActions)
{
    Q_UNUSED(supportedActions);
    const QList<ProjectTreeWidgetItem*> rows = GetSelectedProjectItems();
    if (rows.isEmpty())
        return;
    dropHasDirs = dropHasFiles = false;
    auto* drag = new QDrag(this);
    // The drag object takes ownership of the MIME data.
    drag->setMimeData(CreateDragMimeData(rows));
    emit DragInProgressStateChanged(true);
    // Blocks until the drag ends. The resulting action is ignored on purpose: the view's standard
    // startDrag would remove moved rows, while here a move is only requested through a signal.
    drag->exec(Qt::MoveAction);
    emit DragInProgressStateChanged(false);
    // Dropping and retaking the focus sends a fresh pair of focus events, so FocusChanged is
    // emitted with false and then true.
    if (hasFocus()) {
        clearFocus();
        setFocus(Qt::OtherFocusReason);
    }
}

// ---- drops -----------------------------------------------------------------------------

bool ProjectTreeWidget::IsOfInterest(const QMimeData* mimeData)
{
    return mimeData
           && (mimeData->hasFormat(uriListMimeType)
               || mimeData->hasFormat(UiGlobals::projectViewInternalMimeType));
}

// Decides once per drag whether the data can be used at all. Returning without accepting refuses
// the drag, so no move or drop events follow for it.
void ProjectTreeWidget::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* mimeData = event->mimeData();
    if (!IsOfInterest(mimeData))
        return;
    dropIds.clear();
    if (mimeData->hasFormat(uriListMimeType)) {
        dropHasDirs = dropHasFiles = false;
        const QList<QUrl> urls = mimeData->urls();
        for (const QString& path : FileHelpers::UrlsToLocalFiles(urls)) {
            const QFileInfo info(path);
            if (info.isDir())
                dropHasDirs = true;
            else if (info.isFile())
                dropHasFiles = true;
        }
        // Files are refused when folders are mixed in, or when none of them passes as media.
        // Folders on their own are accepted without looking inside.
        if (dropHasFiles
            && (dropHasDirs || FileHelpers::CollectDroppedMediaUrls(urls, false, false).isEmpty()))
            return;
        // Reached when no URL leads to an existing local file or directory.
        if (!dropHasFiles && !dropHasDirs)
            return;
    } else {
        // Decoded once per drag; what it holds is read from the rows, so a
        // payload from elsewhere is judged like one of our own.
        dropIds = UiGlobals::DecodeProjectItemIds(mimeData->data(UiGlobals::projectViewInternalMimeType),
                                                  projectManager);
        if (dropIds.isEmpty())
            return;
        dragHasFolder = dragHasTimeline = dragHasSource = false;
        dropFolderIds.clear();
        // The cached answers hold only for the folders of one drag, so they must not outlive the
        // previous one.
        moveChecks.clear();
        for (const QUuid& id : std::as_const(dropIds)) {
            if (folderRows.contains(id)) {
                dragHasFolder = true;
                dropFolderIds.append(id);
            } else if (const ProjectTreeWidgetItem* row = timelineRows.value(id, nullptr)) {
                (row->IsSource() ? dragHasSource : dragHasTimeline) = true;
            }
        }
    }
    // From here on paintEvent may draw the indicator.
    dragActive = true;
    event->acceptProposedAction();
}

// Puts the three fields back together: no target, index -1 for a drop into a folder, and an
// invalid rectangle, which keeps paintEvent from drawing. The indicator's y position may stay old,
// since it is read only once a row index has been set along with it.
void ProjectTreeWidget::ResetDropTarget()
{
    dropTarget = nullptr;
    dropIndex = -1;
    dropIndicatorRect = QRect();
}

// Works out afresh where a drop at pos would go. A refused position leaves dropTarget null, which
// is what dragMoveEvent and dropEvent test.
void ProjectTreeWidget::UpdateDropTarget(const QMimeData* mimeData, QPoint pos)
{
    ResetDropTarget();
    const bool uriList = mimeData->hasFormat(uriListMimeType);
    ProjectTreeWidgetItem* row = AsRow(itemAt(pos));
    // Over the empty area only outside files and folders have a place to go: files to the
    // top-level Sources folder, directories to the Project folder, both with index -1. Dragged
    // rows get no target there.
    if (!row) {
        if (!uriList)
            return;
        if (dropHasFiles)
            dropTarget = TopLevelFolderOfKind(ProjectTreeFolderKind::Sources);
        else if (dropHasDirs)
            dropTarget = TopLevelFolderOfKind(ProjectTreeFolderKind::Project);
        if (dropTarget)
            dropIndicatorRect = visualItemRect(dropTarget);
        return;
    }

    dropIndicatorRect = visualItemRect(row);
    QRect inner = dropIndicatorRect;
    inner.setTop(inner.top() + dropEdgeMargin);
    // An expanded folder with children keeps its bottom edge, because the row beneath is its first
    // child and not a sibling. A collapsed folder row covering y 100 to 119 takes drops into
    // itself from 103 to 116.
    if (!(row->isExpanded() && row->childCount() > 0))
        inner.setBottom(inner.bottom() - dropEdgeMargin);

    // A top-level folder has no parent to insert beside it, so its edge strips count as inside
    // too.
    if (row->IsFolder() && (inner.contains(pos) || !row->GetParentFolderItem())) {
        dropTarget = row;
    } else {
        dropTarget = row->GetParentFolderItem();
        if (!dropTarget) {
            ResetDropTarget();
            return;
        }
        dropIndex = dropTarget->indexOfChild(row);
        dropIndicatorY = dropIndicatorRect.top();
        // Probes half a row height further down; landing on another row, or on none, means the
        // pointer is in the lower half. For a row 20 high at y 100, pointer 105 probes 115 and
        // inserts before the row with the line at 100. Pointer 112 probes 122 and inserts after
        // it, one index higher, with the line at 120.
        if (itemAt(pos + QPoint(0, dropIndicatorRect.height() / 2)) != row) {
            dropIndex += 1;
            dropIndicatorY += dropIndicatorRect.height();
        }
    }

    const int kind = dropTarget->GetFolderKind();
    bool refused = false;
    if (!uriList && mimeData->hasFormat(UiGlobals::projectViewInternalMimeType)) {
        // One unsuitable item refuses the whole drag: folders may not enter Timelines or Sources,
        // timelines may not enter Sources, and sources may not enter Timelines.
        refused = (dragHasFolder && (kind == ProjectTreeFolderKind::Timelines || kind == ProjectTreeFolderKind::Sources))
                  || (dragHasTimeline && kind == ProjectTreeFolderKind::Sources)
                  || (dragHasSource && kind == ProjectTreeFolderKind::Timelines);
        if (!refused) {
            // Only folders can be moved where they may not go (into
            // themselves or below); the answer is kept per target.
            const QUuid targetId = dropTarget->GetUuid();
            auto it = moveChecks.constFind(targetId);
            // Drag moves arrive constantly, so ProjectManager is asked just once per target
            // folder. A drag without folders counts as allowed without asking.
            if (it == moveChecks.cend())
                it = moveChecks.insert(targetId, dropFolderIds.isEmpty()
                                                     || projectManager->CanMoveProjectItems(dropFolderIds, targetId));
            refused = !it.value();
        }
    } else if (uriList) {
        // Nothing from outside can be dropped into Timelines, and directories cannot go into
        // Sources.
        refused = kind == ProjectTreeFolderKind::Timelines
                  || (dropHasDirs && kind == ProjectTreeFolderKind::Sources);
    }
    if (refused)
        ResetDropTarget();
}

void ProjectTreeWidget::dragMoveEvent(QDragMoveEvent* event)
{
    UpdateDropTarget(event->mimeData(), event->position().toPoint());
    if (!dropTarget) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
    } else if (IsOfInterest(event->mimeData())) {
        event->acceptProposedAction();
    }
    // Repaints after a refusal too, so that the indicator of the previous position disappears.
    viewport()->update();
}

// The drag may come back, in which case dragEnterEvent classifies it again from the start.
void ProjectTreeWidget::dragLeaveEvent(QDragLeaveEvent* event)
{
    Q_UNUSED(event);
    ResetDropTarget();
    dragActive = false;
    dropHasDirs = dropHasFiles = false;
    viewport()->update();
}

void ProjectTreeWidget::dropEvent(QDropEvent* event)
{
    dragActive = false;
    // The target is the one from the last drag move; it is not computed again for the drop
    // position. It is null after a refusal or after ClearItems.
    if (dropTarget) {
        const QMimeData* mimeData = event->mimeData();
        // Copied before any signal goes out, since a handler may rebuild the rows and delete the
        // target.
        const QUuid targetId = dropTarget->GetUuid();
        if (mimeData->hasFormat(uriListMimeType)) {
            if (dropHasFiles) {
                // Filtered again so that only media URLs are requested. The viewport value -2 sent
                // with them is the one negative value that ProjectPanel::ImportPaths never
                // replaces.
                const QList<QUrl> urls = FileHelpers::CollectDroppedMediaUrls(mimeData->urls(), false, false);
                if (!urls.isEmpty())
                    emit ImportFilesByUrlRequested(urls, targetId, dropIndex, -2, -1, false);
            } else if (dropHasDirs) {
                emit ImportFoldersByUrlRequested(mimeData->urls(), targetId);
            }
        } else if (mimeData->hasFormat(UiGlobals::projectViewInternalMimeType) && !dropIds.isEmpty()) {
            emit MoveProjectItemsRequested(dropIds, targetId, dropIndex);
        }
    }
    // Cleared whether or not anything was requested, so no target or ids are left for the next
    // drag.
    ResetDropTarget();
    dropIds.clear();
    viewport()->update();
    setFocus(Qt::OtherFocusReason);
    event->accept();
}
