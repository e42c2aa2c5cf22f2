/*
 * Takes a drag of one project item and reports its id on the drop. dragEnterEvent has
 * UpdateCandidate check the payload once, and candidateId carries the verdict to the later move
 * and drop events, where null means refused. The drop only emits AudioOverrideChanged and leaves
 * the field's text alone.
 */
#include "ui/sidebar/AudioOverrideLineEdit.h"

#include "project/ProjectManager.h"
#include "project/TimelineItem.h"
#include "ui/controls/UiGlobals.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

AudioOverrideLineEdit::AudioOverrideLineEdit(ProjectManager* projectManager, QWidget* parent)
    : QLineEdit(parent)
    , projectManager(projectManager)
{
    setReadOnly(true);
    setAcceptDrops(true);
}

void AudioOverrideLineEdit::UpdateCandidate(const QMimeData* mimeData)
{
    // Cleared first, so each early return below leaves no candidate from an earlier drag.
    candidateId = QUuid();
    if (!mimeData || !mimeData->hasFormat(UiGlobals::projectViewTimelinesMimeType))
        return;
    const QList<QUuid> ids = UiGlobals::DecodeProjectItemIds(mimeData->data(UiGlobals::projectViewTimelinesMimeType), projectManager);
    // One id naming a timeline or source of this project, not the owner
    // (the checked decoding drops ids the project does not know).
    if (ids.size() != 1 || ids.first() == ownerTimelineItemId)
        return;
    if (projectManager->FindTimelineItem(ids.first()))
        candidateId = ids.first();
}

void AudioOverrideLineEdit::dragEnterEvent(QDragEnterEvent* event)
{
    // Without an owner the payload is not even decoded.
    if (ownerTimelineItemId.isNull()) {
        event->ignore();
        return;
    }
    UpdateCandidate(event->mimeData());
    if (candidateId.isNull()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void AudioOverrideLineEdit::dragMoveEvent(QDragMoveEvent* event)
{
    // The candidate was decided on entering; moving over the field keeps it.
    if (candidateId.isNull())
        event->ignore();
    else
        event->acceptProposedAction();
}

void AudioOverrideLineEdit::dragLeaveEvent(QDragLeaveEvent* event)
{
    candidateId = QUuid();
    QLineEdit::dragLeaveEvent(event);
}

void AudioOverrideLineEdit::dropEvent(QDropEvent* event)
{
    if (!candidateId.isNull()) {
        // Copied and cleared before the signal, so a slot that calls GetCandidateId already finds
        // null and the id it was passed stays intact.
        const QUuid id = candidateId;
        candidateId = QUuid();
        emit AudioOverrideChanged(id);
    }
    setFocus(Qt::OtherFocusReason);
    event->accept();
}
