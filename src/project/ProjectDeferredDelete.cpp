// Deleting items on a later event-loop pass. Undo commands release the items
// they no longer need (an undone import, a dropped or cleared step) while the
// undo stack is inside its own bookkeeping; deleting there would pump events
// (the engine's retirement) in the middle of it. So the project takes the
// item over at once and deletes it through DeleteItem from its own queued
// call; whatever is still waiting goes when the project goes.
//
// Those deletions, like the parse waits, run events while the engine lets go.
// A client's request handled meanwhile may replace the project; the project
// counts such calls (BusyScope) so that its owner deletes it only after the
// outermost one has returned.

#include "project/Project.h"

#include "project/ProjectItem.h"

#include <QMetaObject>

void Project::DeleteItemLater(ProjectItem* item)
{
    if (!item || pendingDeletes.contains(item))
        return;
    // Not owned through the Qt tree any more: this list is its one owner.
    item->setParent(nullptr);
    pendingDeletes.append(item);
    if (pendingDeleteScheduled)
        return;
    pendingDeleteScheduled = true;
    QMetaObject::invokeMethod(this, &Project::DeletePendingItems, Qt::QueuedConnection);
}

void Project::DeletePendingItems()
{
    pendingDeleteScheduled = false;
    // DeleteItem pumps events while the engine lets go; items handed over
    // meanwhile are taken in the same loop.
    while (!pendingDeletes.isEmpty())
        DeleteItem(pendingDeletes.takeFirst());
}

Project::BusyScope::BusyScope(Project& project)
    : project(project)
{
    ++project.busyDepth;
}

Project::BusyScope::~BusyScope()
{
    if (--project.busyDepth == 0)
        emit project.BusyEnded();
}
