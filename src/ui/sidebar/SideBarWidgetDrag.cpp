// SideBarWidget: header presses, double-clicks and the drag that reorders
// the two views.

#include "ui/sidebar/SideBarWidget.h"

#include "ui/sidebar/ProjectViewWidget.h"
#include "ui/sidebar/TimelineViewWidget.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QSplitter>

SideBarViewWidget* SideBarWidget::ViewAt(int splitterIndex) const
{
    // An index outside the splitter gives a null widget, and the cast passes null on, so callers
    // can test the result.
    return qobject_cast<SideBarViewWidget*>(splitter->widget(splitterIndex));
}

void SideBarWidget::mousePressEvent(QMouseEvent* event)
{
    // Reset for any button, so that moves and double-clicks act on a header just when the latest
    // press was a left one on it.
    dragViewIndex = -1;
    if (event->button() != Qt::LeftButton)
        return;
    pressPosition = event->position().toPoint();
    if (projectView->GetHeaderRect().contains(pressPosition))
        dragViewIndex = splitter->indexOf(projectView);
    else if (timelineView->GetHeaderRect().contains(pressPosition))
        dragViewIndex = splitter->indexOf(timelineView);
}

// Leaves dragViewIndex alone on purpose of order: a double-click arrives after the first press and
// its release and still needs that index. The empty body also keeps the event from passing on to
// the parent.
void SideBarWidget::mouseReleaseEvent(QMouseEvent*)
{
}

void SideBarWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || dragViewIndex < 0)
        return;
    SideBarViewWidget* view = ViewAt(dragViewIndex);
    // The second click must land on the header of the view the first one picked.
    if (view && view->GetHeaderRect().contains(event->position().toPoint()))
        view->SetExpanded(!view->IsExpanded());
}

void SideBarWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (dragViewIndex < 0
        || (event->position().toPoint() - pressPosition).manhattanLength() < QApplication::startDragDistance())
        return;
    auto* mime = new QMimeData;
    // The index is packed into one byte, so the view at index 1 travels as the byte 1.
    mime->setData(viewMimeType, QByteArray(1, char(qint8(dragViewIndex))));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // Cleared ahead of exec, which doesn't return until the drag has ended.
    dragViewIndex = -1; // one drag per press
    drag->exec(Qt::MoveAction);
}

int SideBarWidget::DraggedIndex(const QDropEvent* event) const
{
    // The payload carries no more than an index: only our own drag counts.
    if (event->source() != this || !event->mimeData()->hasFormat(viewMimeType))
        return -1;
    const QByteArray payload = event->mimeData()->data(viewMimeType);
    if (payload.size() != 1)
        return -1;
    // Read as signed: a byte of 0xFF becomes -1 and fails the range check.
    const int index = qint8(payload.at(0));
    return index >= 0 && index < splitter->count() ? index : -1;
}

void SideBarWidget::HideDropHighlights()
{
    for (int i = 0; i < splitter->count(); ++i) {
        if (SideBarViewWidget* view = ViewAt(i))
            view->SetDropHighlight(false);
    }
    dropViewIndex = -1;
}

void SideBarWidget::UpdateDropTarget(const QDropEvent* event)
{
    // Each update starts with no target, so leaving a view also clears its highlight.
    HideDropHighlights();
    const int dragged = DraggedIndex(event);
    if (dragged < 0)
        return;
    const QPoint pos = event->position().toPoint();
    // The views' geometry is relative to the splitter, whose origin is this widget's. A hidden
    // view keeps its old geometry, hence the visibility test for the timeline view.
    if (projectView->geometry().contains(pos))
        dropViewIndex = splitter->indexOf(projectView);
    else if (timelineView->isVisible() && timelineView->geometry().contains(pos))
        dropViewIndex = splitter->indexOf(timelineView);
    // Over the dragged view itself the index is set but no highlight appears, and a drop there
    // changes nothing.
    if (dropViewIndex >= 0 && dropViewIndex != dragged)
        ViewAt(dropViewIndex)->SetDropHighlight(true);
}

void SideBarWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (DraggedIndex(event) < 0) {
        event->ignore();
        return;
    }
    UpdateDropTarget(event);
    event->acceptProposedAction();
}

void SideBarWidget::dragMoveEvent(QDragMoveEvent* event)
{
    UpdateDropTarget(event);
}

void SideBarWidget::dragLeaveEvent(QDragLeaveEvent*)
{
    HideDropHighlights();
}

void SideBarWidget::dropEvent(QDropEvent* event)
{
    const int dragged = DraggedIndex(event);
    // Inserting moves the existing widget: dropping index 0 on index 1 turns project, timeline
    // into timeline, project.
    if (dragged >= 0 && dropViewIndex >= 0 && dragged != dropViewIndex)
        splitter->insertWidget(dropViewIndex, splitter->widget(dragged));
    // Must come after the move, because it resets dropViewIndex.
    HideDropHighlights();
    event->accept();
}
