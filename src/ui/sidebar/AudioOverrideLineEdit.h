#pragma once

#include <QLineEdit>
#include <QUuid>

class ProjectManager;
class QMimeData;

// The read-only field of the properties panel's "Audio Override" group. A
// project-tree drag of exactly one timeline or source of this project, other
// than the timeline whose properties are shown, can be dropped on it, which
// emits AudioOverrideChanged with that item's id.
//
// GUI thread only.
class AudioOverrideLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    AudioOverrideLineEdit(ProjectManager* projectManager, QWidget* parent = nullptr);

    // The timeline whose properties are shown (null: drops are refused).
    void SetOwnerTimelineItemId(const QUuid& id) { ownerTimelineItemId = id; }
    QUuid GetCandidateId() const { return candidateId; }

signals:
    void AudioOverrideChanged(const QUuid& id);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void UpdateCandidate(const QMimeData* mimeData);

    ProjectManager* projectManager = nullptr; // not owned
    QUuid candidateId;         // offered by the drag in progress
    QUuid ownerTimelineItemId; // a timeline cannot override its own audio
};
