// ViewerWidget: drag and drop. Media files open in the viewport under the
// pointer (Control spreads several over the following viewports, Alt drops
// one into B of the A/B stack) and start playing; project timelines and
// folders open without playing; a single project file opens as the project.

#include "ui/viewer/ViewerWidget.h"

#include "app/FileHelpers.h"
#include "ui/controls/UiGlobals.h"
#include "ui/viewer/ViewerBase.h"
#include "ui/viewer/ViewerOverlay.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>

#include <algorithm>

// Turns a drag over the viewer into labels on the viewports and, on release, into a signal asking
// for the content to be opened. ReadDropData sorts the MIME data into a kind with its URLs or item
// ids. Entering stores the item count and any project file name, which later moves use for the
// labels without decoding again. The drop decodes afresh and chooses the signal from the kind, the
// modifiers and the viewport hit. Passing the point (0, 0) to UpdateDropLabels ends the session:
// labels and count are cleared, and moves are ignored until the next enter.
ViewerWidget::DropData ViewerWidget::ReadDropData(const QMimeData* mime) const
{
    DropData data;
    if (!mime)
        return data;
    // A URL list settles the kind by itself: if its first entry is not a local file the result is
    // None, and the project formats below are not tried.
    if (mime->hasFormat(QStringLiteral("text/uri-list"))) {
        const QList<QUrl> urls = mime->urls();
        if (!urls.isEmpty() && urls.first().isLocalFile()) {
            data.kind = DropData::Files;
            // The kind stays Files even when no URL survives the collecting, so callers must check
            // the list before taking its first entry.
            data.urls = FileHelpers::CollectDroppedMediaUrls(urls, true, true);
        }
        return data;
    }
    if (mime->hasFormat(UiGlobals::projectViewTimelinesMimeType)) {
        data.ids = UiGlobals::DecodeProjectItemIds(mime->data(UiGlobals::projectViewTimelinesMimeType), projectManager);
        // An id list that decodes to nothing becomes None, so callers may take ids.first() of a
        // Timelines or Folder drop without a check.
        data.kind = data.ids.isEmpty() ? DropData::None : DropData::Timelines;
        return data;
    }
    if (mime->hasFormat(UiGlobals::projectViewFolderMimeType)) {
        data.ids = UiGlobals::DecodeProjectItemIds(mime->data(UiGlobals::projectViewFolderMimeType), projectManager);
        data.kind = data.ids.isEmpty() ? DropData::None : DropData::Folder;
    }
    return data;
}

void ViewerWidget::dragEnterEvent(QDragEnterEvent* event)
{
    // Both fields are reset before decoding, so a refused drag leaves a count of 0 and
    // dragMoveEvent refuses it too.
    dropItemCount = 0;
    dropProjectFileName.clear();
    const DropData data = ReadDropData(event->mimeData());
    switch (data.kind) {
    case DropData::None:
        event->ignore();
        return;
    case DropData::Files:
        dropItemCount = int(data.urls.size());
        if (dropItemCount == 1 && FileHelpers::IsProjectFile(data.urls.first().toLocalFile()))
            dropProjectFileName = QFileInfo(data.urls.first().toLocalFile()).fileName();
        break;
    case DropData::Timelines:
        dropItemCount = int(data.ids.size());
        break;
    case DropData::Folder:
        // A folder counts as one item however many ids came with it, matching the drop, which
        // opens the first id.
        dropItemCount = 1;
        break;
    }
    if (dropItemCount < 1) {
        event->ignore();
        return;
    }
    const Qt::KeyboardModifiers m = event->modifiers();
    UpdateDropLabels(event->position().toPoint(), m == Qt::ControlModifier, m == Qt::AltModifier);
    event->acceptProposedAction();
}

void ViewerWidget::dragMoveEvent(QDragMoveEvent* event)
{
    if (dropItemCount < 1) {
        event->ignore();
        return;
    }
    const Qt::KeyboardModifiers m = event->modifiers();
    UpdateDropLabels(event->position().toPoint(), m == Qt::ControlModifier, m == Qt::AltModifier);
    event->acceptProposedAction();
}

void ViewerWidget::dragLeaveEvent(QDragLeaveEvent* event)
{
    Q_UNUSED(event);
    UpdateDropLabels(QPoint(0, 0), false, false);
}

void ViewerWidget::UpdateDropLabels(QPoint position, bool control, bool alt)
{
    viewerOverlay->ClearViewportLabels();
    if (position == QPoint(0, 0)) {
        dropItemCount = 0;
        return;
    }
    const bool multiple = dropItemCount >= 2;
    const int i = renderer->ViewportIndexAt(position);
    int target = i;
    if (i >= 0) {
        QString text;
        bool secondHint = false;
        if (!dropProjectFileName.isEmpty()) {
            text = QStringLiteral("Open Project");
            secondHint = true;
        } else if (i == 0 && CurrentLayoutType() == ViewerLayoutType::AB) {
            if (dropItemCount == 1) {
                // A single item over the A/B stack is labelled on B (index 1) with Alt, otherwise
                // on A, and the hint flag is set while Alt is not held.
                target = alt ? 1 : 0;
                secondHint = !alt;
            } else if (control) {
                text = QStringLiteral("A / B");
                // Three items give "A / B  [C]"; four or more give "A / B  [C, D]".
                if (dropItemCount >= 3)
                    text += QStringLiteral("  [C%1]").arg(dropItemCount >= 4 ? QStringLiteral(", D") : QString());
            }
        }
        QRect rect = renderer->ViewportRectAt(position);
        if (rect.left() == 0)
            rect.setLeft(1);
        if (rect.top() == 0)
            rect.setTop(1);
        viewerOverlay->SetViewportLabel(target, rect, text, multiple && !control, secondHint,
                                        dropProjectFileName);
        // A text label already covers the whole drop, so the viewports after it get no labels of
        // their own.
        if (!text.isEmpty())
            return;
    }
    if (control) {
        // Labels stop at viewport index 3. Five items over viewport 1 give min(4, 2) = 2, so
        // viewports 2 and 3 are marked; a single item gives 0 and the loop does not run.
        const int n = std::min(dropItemCount - 1, 3 - target);
        for (int k = target + 1; k <= target + n; ++k)
            viewerOverlay->SetViewportLabel(k, renderer->ViewportRect(k), QString(), false, false,
                                            dropProjectFileName);
    }
}

void ViewerWidget::dropEvent(QDropEvent* event)
{
    // Clears the labels before the data is examined, so they also disappear when the drop is
    // refused.
    UpdateDropLabels(QPoint(0, 0), false, false);
    const DropData data = ReadDropData(event->mimeData());
    if (data.kind == DropData::None) {
        event->ignore();
        return;
    }
    const Qt::KeyboardModifiers m = event->modifiers();
    const bool control = m & Qt::ControlModifier;
    const bool alt = m & Qt::AltModifier;
    const bool abLayout = CurrentLayoutType() == ViewerLayoutType::AB;
    const int i = renderer->ViewportIndexAt(event->position().toPoint());

    switch (data.kind) {
    case DropData::Files:
        // A project file opens wherever the pointer is, so this test comes before the one for a
        // viewport hit.
        if (data.urls.size() == 1 && FileHelpers::IsProjectFile(data.urls.first().toLocalFile())) {
            emit OpenProjectRequested(data.urls.first().toLocalFile());
        } else if (i >= 0 && !data.urls.isEmpty()) {
            // Alt sends a single file to viewport 1. Otherwise the files start at the viewport
            // hit, with a count of 1 unless Control spreads them over as many as there are files.
            if (!control && alt && data.urls.size() == 1 && abLayout)
                emit OpenUrlsInViewerRequested(data.urls, 1, 1, true);
            else
                emit OpenUrlsInViewerRequested(data.urls, i, control ? int(data.urls.size()) : 1, true);
        }
        break;
    case DropData::Timelines:
        if (i >= 0) {
            // With Control all timelines are passed on; without it the list is cut to its first
            // id.
            if (control)
                emit OpenTimelinesInViewerRequested(data.ids, i, false);
            else if (alt && data.ids.size() == 1 && abLayout)
                emit OpenTimelinesInViewerRequested(data.ids, 1, false);
            else
                emit OpenTimelinesInViewerRequested({data.ids.first()}, i, false);
        }
        break;
    case DropData::Folder:
        // A folder goes to viewport 0 wherever it is dropped, and a Control drop of one emits
        // nothing.
        if (!control)
            emit OpenFolderInViewerRequested(data.ids.first(), 0, false);
        break;
    case DropData::None:
        break;
    }
    setFocus(Qt::OtherFocusReason);
    event->acceptProposedAction();
}
