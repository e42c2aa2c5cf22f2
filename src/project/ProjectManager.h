#pragma once

#include "engine/ExportProperties.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

class AvManager;
class FolderItem;
class Project;
class QUndoCommand;
class QUndoStack;
class Timeline;
class TimelineItem;

// The project model's facade: the one object through which the user
// interface and the client API reach the open project, its undo stack and
// the playback engine. It owns the engine (AvManager), the project undo
// stack (no limit, or one step when projectUndoEnabled is off) and the
// current Project; it mirrors the project's signals under its own names,
// forwards the project settings, looks items up, and keeps the clean state.
//
// Undo: every change is an undo command on the stack; user actions of
// several commands are macros opened and closed through BeginUndoMacro and
// EndUndoMacro, which count the open macros. Clearing the stack while a
// macro is open (a client-API command arriving inside an import's parse
// wait) or while a command step that delivers events runs is deferred until
// both have ended, so that no macro is broken and no command is deleted
// under its own step.
//
// Retirement: whenever the manager takes a project it connects the
// project's retirement hook directly to AvManager::RetireTimeline, so every
// item the model deletes (undone imports, dropped or cleared steps) is let
// go by the engine first.
//
// Lives on the GUI thread; everything here runs there.
class ProjectManager : public QObject
{
    Q_OBJECT

public:
    static const QString defaultTimelineName; // "Default Timeline"

    explicit ProjectManager(QObject* parent = nullptr);
    ~ProjectManager() override;

    AvManager* GetAvManager() const { return engine; }
    QUndoStack* GetUndoStack() const { return undoStack; }

    // ---- undo ----
    void BeginUndoMacro(const QString& text);
    void EndUndoMacro();
    int GetOpenUndoMacroCount() const { return openMacroCount; }
    // Pushes a command (its first redo runs here). Operations push through
    // this, so that a clear arriving inside the step waits for it; such a
    // clear runs on a later event-loop pass, so the command may be read
    // right after the push.
    void PushUndoCommand(QUndoCommand* command);
    // Clears the undo stack now, or once the outermost open macro has closed
    // and no command step runs any more.
    void ClearUndoStack();
    bool IsUndoStackClearPending() const { return clearPending; }

    // The client-API dispatcher sets this after every command; a save clears it.
    void SetClientApiModified(bool modified) { clientApiModified = modified; }
    bool IsClientApiModified() const { return clientApiModified; }

    // Ends every worker, the audio output's included (the main window, on close).
    void ShutdownWorkers();
    // StartCmdServer (the client-API server on its port) and the dispatcher
    // slot OnExecuteCmd join here with the client API.

    // ---- project settings (forwarded to the project) ----
    void SetProjectPath(const QString& path);
    void SetSourceRootDirPath(const QString& path, bool relink);
    QString GetProjectName() const;
    void SetImageSequenceFrameRate(double fps);
    double GetImageSequenceFrameRate() const;
    void SetTimeControlFrameOffset(int offset);
    int GetTimeControlFrameOffset() const;
    void SetProjectNotes(const QString& notes);
    QString GetProjectNotes() const;

    // ---- lookups (no undo, no signals) ----
    void GetBaseFolderIds(QList<QUuid>& ids) const;
    QUuid GetProjectFolderId() const;
    QUuid GetSourcesFolderId() const;
    QUuid GetTimelinesFolderId() const;
    FolderItem* FindFolder(const QUuid& id) const;
    // The timeline item with the id or, when none, the source item.
    TimelineItem* FindTimelineItem(const QUuid& id) const;
    bool CanMoveProjectItems(const QList<QUuid>& ids, const QUuid& targetFolderId) const;

    // ---- clean state ----
    // The undo stack is clean, no client-API command changed the project
    // since the last save, and every annotation undo stack is clean.
    bool IsClean() const;

    // Test seam until the project operations exist: the manager takes the
    // project over as its current one (see TakeProject).
    void AdoptProjectForTesting(Project* newProject) { TakeProject(newProject); }

signals:
    void ProjectUpdated();
    void FolderUpdated(const QUuid& folderId);
    void TimelineUpdated(const QUuid& timelineId);
    void ProjectPathChanged(const QString& projectPath);
    void SourceRootDirPathChanged(const QString& rootDirPath);
    void DefaultTimelineChanged(const QUuid& timelineId);
    void UndoCleanChanged();
    void ResizeViewerRequested(int width, int height);
    void ViewerLayoutChangeRequested(int rows, int columns, int stackHeight);
    void ProjectLoadCompleted();
    void ExportRequested(ExportProperties properties);
    void ClientApiFrameChangeRequested();
    void BlockUserInputChanged(bool enabled);
    void ActivateRequested();
    // AdvancedSnapshotRequested (SnapshotProperties) joins here once the
    // snapshot settings value sits in a layer below this one.

public slots:
    void PausePlayback();
    // Connected directly to the engine: the override is set when the emit
    // returns, since the engine builds the decode tracks right after.
    void UpdateAudioOverride(Timeline* timeline);
    void OnParseSourceRequested(TimelineItem* timelineItem);
    void OnParseSourceActiveStateChanged(bool isActive);
    void OnProjectUpdated();
    void OnFolderUpdated(const QUuid& folderId);
    void OnTimelineUpdated(const QUuid& timelineId);
    void OnDefaultTimelineChanged(const QUuid& timelineId);
    void OnProjectPathChanged(const QString& projectPath);
    void OnSourceRootDirPathChanged(const QString& rootDirPath);
    void OnUndoCleanChanged();
    void RefreshCache();

private:
    // Makes the project the current one (a Qt child) and wires it; a project
    // held before goes on a later event-loop pass, after the undo stack has
    // let go of it.
    void TakeProject(Project* newProject);
    void ConnectProjectSignals(Project* target);
    // Runs a deferred clear once nothing holds it back.
    void ClearIfPending();

    AvManager* engine = nullptr; // child; lives as long as the manager
    Project* project = nullptr;  // child; null until the first project
    // The client-API server (CmdServer, idle until StartCmdServer) and the
    // dispatcher OnExecuteCmd join the manager with the client API.
    QUndoStack* undoStack = nullptr; // child
    bool clientApiModified = false;
    int openMacroCount = 0;    // macros begun through BeginUndoMacro, not yet ended
    int runningPushCount = 0;  // PushUndoCommand calls still inside push
    bool clearPending = false; // a clear waits for the macros and steps to end
};
