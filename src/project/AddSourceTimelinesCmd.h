#pragma once

#include "project/SourceDescription.h"

#include <QList>
#include <QPointer>
#include <QUndoCommand>

class Project;

// Imports sources. Redo hands the command's own descriptions to the project,
// which creates the items, writes their ids back into the list and returns
// once they are parsed, so a redo after an undo makes them again under the
// same ids and the later commands of the import find them. Undo takes every
// item named by a description out of the project; the project deletes it on
// a later pass (the command keeps nothing). GUI thread only.
class AddSourceTimelinesCmd : public QUndoCommand
{
public:
    AddSourceTimelinesCmd(Project* project, const QList<SourceDescription>& descriptions);

    void undo() override;
    void redo() override;

    // The descriptions; after the first redo each created item's id is in `id`.
    QList<SourceDescription> GetSourceDescriptions() const { return descriptions; }

private:
    QPointer<Project> project;
    QList<SourceDescription> descriptions;
};
