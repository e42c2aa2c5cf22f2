#pragma once

#include <QPointer>
#include <QString>
#include <QUndoCommand>
#include <QUuid>

class Project;

// Sets the note and note label of the bookmark record at a timeline frame;
// each step swaps the stored pair with the record's. Nothing happens when the
// frame has no record. GUI thread only.
class EditNoteCmd : public QUndoCommand
{
public:
    EditNoteCmd(Project* project, const QUuid& timelineItemId, int frame, const QString& note,
                int noteLabel);

    void undo() override { Exchange(); }
    void redo() override { Exchange(); }

private:
    void Exchange();

    QPointer<Project> project;
    QUuid timelineItemId;
    int frame;
    QString note; // Markdown
    int noteLabel; // -1 none
};
