// TimelineOverviewListWidget: mouse, focus, the drop line, and dragging
// clips, sources and files.

#include "ui/sidebar/TimelineOverviewListWidget.h"

#include "app/FileHelpers.h"
#include "project/ProjectItem.h"
#include "project/ProjectManager.h"
#include "project/TimelineItem.h"
#include "timeline/Timeline.h"
#include "ui/controls/UiGlobals.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

// Rows get Qt's own press handling, on which selection and the start of a drag depend. A press on
// empty space skips it and leaves the list without a current item.
void TimelineOverviewListWidget::mousePressEvent(QMouseEvent* event)
{
    if (itemAt(event->position().toPoint())) {
        QListWidget::mousePressEvent(event);
        return;
    }
    setCurrentItem(nullptr);
    event->accept();
}

void TimelineOverviewListWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A seek needs one target, so it is skipped when several rows are selected. The base handler
    // is not called, so Qt's double-click signals and item editing do not start from here.
    if (selectedItems().size() == 1)
        SeekToSelected();
    event->accept();
}

void TimelineOverviewListWidget::focusInEvent(QFocusEvent* event)
{
    QListWidget::focusInEvent(event);
    emit FocusChanged(true);
}

void TimelineOverviewListWidget::focusOutEvent(QFocusEvent* event)
{
    QListWidget::focusOutEvent(event);
    // While contextMenuOpen is set the loss of focus goes unreported, so listeners keep treating
    // the list as focused.
    if (!contextMenuOpen)
        emit FocusChanged(false);
}

void TimelineOverviewListWidget::paintEvent(QPaintEvent* event)
{
    QListWidget::paintEvent(event);
    // UpdateDropRow sets no line position for an empty list, so none is drawn.
    if (!dragActive || count() == 0)
        return;
    QPainter painter(viewport());
    painter.drawLine(0, dropIndicatorY, width(), dropIndicatorY);
}

// Qt reports no source widget for a drag from another application, so the internal type alone does
// not pass there.
bool TimelineOverviewListWidget::IsOwnDrag(const QDropEvent* event) const
{
    return event->source() == this || event->source() == viewport();
}

bool TimelineOverviewListWidget::AcceptsMimeData(const QDropEvent* event) const
{
    const QMimeData* mime = event->mimeData();
    return mime
           && (mime->hasFormat(UiGlobals::projectViewTimelinesMimeType)
               || (mime->hasFormat(internalMimeType) && IsOwnDrag(event)) || mime->hasFormat("text/uri-list"));
}

QList<QUrl> TimelineOverviewListWidget::MediaUrls(const QMimeData* mimeData)
{
    return FileHelpers::CollectDroppedMediaUrls(mimeData->urls(), true, false);
}


void TimelineOverviewListWidget::dragEnterEvent(QDragEnterEvent* event)
{
    // A row left over from an earlier drag never reaches this one.
    dropRow = -1;
    dragIds.clear();
    if (!AcceptsMimeData(event)) {
        event->ignore();
        return;
    }
    const QMimeData* mime = event->mimeData();
    if (mime->hasFormat("text/uri-list")) {
        if (MediaUrls(mime).isEmpty()) {
            event->ignore();
            return;
        }
    } else if (mime->hasFormat(UiGlobals::projectViewTimelinesMimeType)) {
        // Decoded once per drag: malformed data, or ids of another project,
        // give an empty list.
        const QList<QUuid> ids =
            UiGlobals::DecodeProjectItemIds(mime->data(UiGlobals::projectViewTimelinesMimeType), projectManager);
        if (ids.isEmpty()) {
            event->ignore();
            return;
        }
        // Sources insert as clips; an edited timeline cannot.
        for (const QUuid& id : ids) {
            const TimelineItem* item = projectManager->FindTimelineItem(id);
            if (item && item->GetType() != ProjectItemType::Source) {
                event->ignore();
                return;
            }
        }
        // Stored after the checks above have passed, so dropEvent can take a non-empty list as
        // approved.
        dragIds = ids;
    }
    dragActive = true;
    event->acceptProposedAction();
}

// Probes half a row below the pointer, so the drop goes to the nearest gap between rows. With
// three 20-pixel rows, y = 25 probes 35, still row 1, and drops before it; y = 32 probes 42 and
// drops before row 2; y = 52 probes 62, finds nothing and gives -1, with the line at 60.
void TimelineOverviewListWidget::UpdateDropRow(const QPoint& pos)
{
    if (count() == 0) {
        dropRow = -1;
        return;
    }
    QListWidgetItem* under = itemAt(pos);
    if (!under)
        under = item(count() - 1);
    const QRect rect = visualItemRect(under);
    const QListWidgetItem* below = itemAt(pos + QPoint(0, rect.height() / 2));
    if (below) {
        const QRect belowRect = visualItemRect(below);
        dropIndicatorY = belowRect.top();
        dropRow = row(below);
    } else {
        dropIndicatorY = rect.bottom() + 1;
        dropRow = -1;
    }
}

void TimelineOverviewListWidget::dragMoveEvent(QDragMoveEvent* event)
{
    if (!AcceptsMimeData(event)) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    UpdateDropRow(event->position().toPoint());
    event->acceptProposedAction();
    // Comes after acceptProposedAction, which would otherwise overwrite the move action with the
    // proposed one.
    event->setDropAction(Qt::MoveAction);
    viewport()->update();
}

void TimelineOverviewListWidget::dragLeaveEvent(QDragLeaveEvent* event)
{
    dragActive = false;
    dropRow = -1;
    dragIds.clear();
    viewport()->update();
    event->accept();
}

// Uses the row left by the last drag move and resets the drag state once the chosen branch is
// done. The base handler is not called, so the view does not move items itself.
void TimelineOverviewListWidget::dropEvent(QDropEvent* event)
{
    dragActive = false;
    const QMimeData* mime = event->mimeData();
    if (mime && mime->hasFormat(UiGlobals::projectViewTimelinesMimeType)) {
        if (!dragIds.isEmpty() && primaryTimeline)
            projectManager->InsertClips(primaryTimeline, dragIds, dropRow);
    } else if (mime && mime->hasFormat(internalMimeType) && IsOwnDrag(event)) {
        if (primaryTimeline) {
            const int target = dropRow < 0 ? count() : dropRow;
            const QList<QUuid> selected = GetSelectedClipIds();
            QList<QUuid> order;
            // The target counts rows as they stood before the move, so the selected clips are put
            // in on reaching it and skipped at their old places. With A B C D, A selected and
            // target 2, the loop skips A, adds B, then A and C, then D: B A C D.
            for (int i = 0; i < count(); ++i) {
                if (i == target)
                    order.append(selected);
                if (!item(i)->isSelected())
                    order.append(item(i)->data(ClipIdRole).toUuid());
            }
            if (target >= count())
                order.append(selected);
            StoreOrder(order, selected);
        }
    } else if (mime && mime->hasFormat("text/uri-list")) {
        const auto* owner = primaryTimeline ? qobject_cast<const TimelineItem*>(primaryTimeline->parent()) : nullptr;
        if (owner) {
            const QList<QUrl> urls = MediaUrls(mime);
            if (!urls.isEmpty())
                emit InsertFilesAtIndexRequested(urls, owner->GetId(), dropRow);
        }
    }
    dropRow = -1;
    dragIds.clear();
    viewport()->update();
    setFocus(Qt::OtherFocusReason);
    event->accept();
}

void TimelineOverviewListWidget::startDrag(Qt::DropActions)
{
    if (selectedItems().isEmpty())
        return;
    auto* mime = new QMimeData;
    mime->setData(internalMimeType, QByteArray());
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    emit DragInProgressStateChanged(true);
    // Blocks until the drag ends, so the two signals enclose it and a drop on this list is handled
    // before the second.
    drag->exec(Qt::MoveAction);
    emit DragInProgressStateChanged(false);
    if (hasFocus()) {
        // Dropping and taking the focus again lets the panel see it anew.
        clearFocus();
        setFocus(Qt::OtherFocusReason);
    }
}
