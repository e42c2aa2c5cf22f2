#pragma once

#include <QPointer>
#include <QUndoCommand>
#include <QUuid>

class AvManager;
class Project;

// Shows an item in a viewer output (a null id clears the output). The first
// redo records what the output showed before (also when clearing) and where
// the item was shown; undo shows the earlier item in the output again (or
// clears it when there was none) and the item in its earlier output.
//
// Each step reaches the engine, which waits for ended workers while pumping
// events: the step is guarded so that the stack is not cleared under it.
// GUI thread only.
class OpenInViewerCmd : public QUndoCommand
{
public:
    OpenInViewerCmd(Project* project, AvManager* engine, const QUuid& itemId, int outputId,
                    bool keepViewerFrame);

    void undo() override;
    void redo() override;

private:
    void Show(const QUuid& id, int output);

    QPointer<Project> project;
    QPointer<AvManager> engine; // not owned
    QUuid itemId;
    QUuid previousItemId; // what the output showed before the first redo
    int outputId;
    int previousOutputId = -1; // where the item was decoded before, -1 nowhere
    bool keepViewerFrame;
    bool recorded = false;
};
