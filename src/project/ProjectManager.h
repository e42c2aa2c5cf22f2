#pragma once

#include "engine/ExportProperties.h"
#include "engine/SnapshotProperties.h"
#include "project/AudioTrackEntry.h"
#include "project/SourceDescription.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>

class AvManager;
class CmdServer;
class QJsonObject;
class Clip;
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
// project's retirement hook directly to AvManager::RetireTimelines, so every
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
    // The undo stack's undo and redo, with the step's bookmark notices sent
    // once at its end (Timeline::BeginBookmarkBatch).
    void Undo();
    void Redo();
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
    // Records a change of the project outside the undo stack (values a
    // dialog or panel writes directly): IsClean stays false until the next
    // save. Emits UndoCleanChanged when the clean state changes.
    void MarkModified();

    // Ends every worker, the audio output's included (the main window, on close).
    void ShutdownWorkers();
    // Starts the client-API server on 127.0.0.1 at the port (0: a free one)
    // and connects it to OnExecuteCmd; false (logged) when the port cannot
    // be opened (ProjectManagerApi.cpp).
    bool StartCmdServer(int port);
    CmdServer* GetCmdServer() const { return cmdServer; }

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
    Project* GetProject() const { return project; }

    // ---- project tree and sources (ProjectManagerTree.cpp) ----
    // Each user action is one undo step; ids naming no item of the expected
    // kind do nothing.
    QUuid AddTimeline(const QString& name, const QUuid& parentId, const QList<QUuid>& sourceIds,
                      int outputId);
    QUuid AddFolder(const QString& name, const QUuid& parentId, const QList<QUuid>& itemIds);
    void MoveProjectItems(const QList<QUuid>& ids, const QUuid& targetFolderId, int index);
    void MoveProjectItem(const QUuid& id, const QUuid& targetFolderId, int index);
    void RenameProjectItem(const QUuid& id, const QString& name);
    void SetItemName(const QUuid& id, const QString& name); // no undo
    void DeleteTimeline(const QUuid& id);
    void DeleteSources(const QUuid& id);
    // The one road for removing folders: the folder's timelines and sources
    // go with their own commands (viewers cleared, clips elsewhere removed)
    // before the folder is taken out.
    void DeleteFolder(const QUuid& id);
    // The sets are extended in place (base folders give their contents).
    void DeleteProjectItems(QSet<QUuid>& folderIds, QSet<QUuid>& timelineIds,
                            QSet<QUuid>& sourceIds);
    void ClearAudioOverridesUsing(const QUuid& id);
    // Deletes the source items with their clips (DeleteProjectItems): the
    // clips leave each timeline in one step, then the items go one by one.
    void DeleteSourcesTogether(const QSet<QUuid>& ids);
    void SetFolderExpanded(const QUuid& id, bool expanded);
    QString GetSourcePath(const QUuid& id) const;
    bool IsImageSequenceSource(const QUuid& id) const;
    bool HasSourceWithPath(const QString& path) const;
    void RevealSourceInFinder(const QUuid& id) const;
    void CopySourcePathToClipboard(const QUuid& id) const;
    void ReplaceSource(const QUuid& id, const QStringList& paths); // no undo
    void ReloadSource(const QUuid& id);                            // no undo
    void DuplicateSource(const QUuid& id);
    // The audio streams of the source shown as the primary timeline.
    QList<AudioTrackEntry> GetAudioTrackEntries() const;

    // ---- timeline edits, bookmarks, notes, annotations
    // (ProjectManagerTimeline.cpp). Nothing happens for a null timeline or
    // one no project item owns. ----
    void InsertClips(Timeline* timeline, const QList<QUuid>& sourceIds, int index);
    void InsertClip(Timeline* timeline, const Clip* sourceClip, int index);
    void DeleteClip(Timeline* timeline, int index);
    void DeleteClips(Timeline* timeline, QList<int> indices);
    void SetClipOrder(Timeline* timeline, const QList<QUuid>& clipIds);
    void SetAudioOverride(Timeline* timeline, const QUuid& overrideTimelineId);
    void SetAudioTrack(Timeline* timeline, int audioStreamIndex);
    // Previous frames of -1 take the range the timeline has when the command
    // first runs. Each pair is taken in order (an end before its start swaps).
    void SetPlaybackRange(Timeline* timeline, int startFrame, int endFrame,
                          int previousStartFrame = -1, int previousEndFrame = -1);
    void SetTcFrameOffsetOverride(Timeline* timeline, int offset, bool enabled);
    void InsertFrameBookmark(Timeline* timeline, int frame);
    void InsertFrameBookmarks(Timeline* timeline, const QList<int>& frames);
    void RemoveFrameBookmark(Timeline* timeline, int frame);
    void ToggleFrameBookmark(Timeline* timeline, int frame);
    void InsertRangeBookmarks(Timeline* timeline, const QList<int>& startFrames,
                              const QList<int>& endFrames);
    void ToggleRangeBookmark(Timeline* timeline, int startFrame, int endFrame);
    void RemoveBookmarks(Timeline* timeline, bool frameBookmarks, bool rangeBookmarks, bool inRange,
                         const QString& undoCmdName);
    void RemoveEmptyBookmarks(Timeline* timeline);
    void EditNote(Timeline* timeline, int frame, const QString& note, int label);
    void ImportNotes(Timeline* timeline, const QMap<int, QString>& notes, bool overwrite);
    void DeleteNote(Timeline* timeline, int frame);
    void DeleteAllNotes(Timeline* timeline);
    void CutAnnotation(Timeline* timeline, int frame);
    void RemoveAnnotations(); // on the primary timeline

    // ---- viewer outputs, primary and default timeline, system information
    // (ProjectManagerViewers.cpp) ----
    void OpenTimelineInViewer(const QUuid& id, int outputId); // a null id clears
    // One undo step; nothing for a first output outside 0..3.
    void OpenItemsInViewers(const QList<QUuid>& ids, int firstOutputId,
                            bool keepViewerFrameOverride);
    void SwapViewers();
    void ClearAllViewers();
    TimelineItem* GetPrimaryTimelineItem() const;
    bool HasPrimaryTimelineItem() const;
    bool GetPrimaryDisplayResolution(int& width, int& height) const;
    QMap<int, QString> GetPrimaryTimelineNotes() const;
    QUuid GetDefaultTimelineId() const;
    void SetDefaultTimeline(const QUuid& id);
    int GetDefaultTimelineClipCount() const;
    void LogSystemInfo() const;

    // ---- project files and import (ProjectManagerFiles.cpp) ----
    // NewProject, OpenProject and LoadProject refuse (logged, false) while an
    // import waits for its parse, an undo macro is open or another of them
    // runs: the project they would replace is in use.
    bool NewProject(bool createDefaultTimeline);
    // True while a project file is read in or sources wait for their parse:
    // the model then changes in bursts (ProjectUpdated per finished parse
    // batch, per folder and per timeline read). Each burst ends with a
    // ProjectUpdated after loading, or BlockUserInputChanged(false) after a
    // parse wait, either with this false again.
    bool IsBurstChangeRunning() const;
    // True while a project file is read in (its last ProjectUpdated comes
    // once it is complete, with this false again).
    bool IsProjectLoading() const { return projectLoadDepth > 0; }
    // Checks the file first; a file that cannot become the project leaves
    // the current one untouched (unsaved edits included).
    bool OpenProject(const QString& path);
    bool LoadProject(const QString& path, bool open);
    bool SaveProject();
    void ImportFiles(const QStringList& paths, const QUuid& parentId, int index, int firstOutputId,
                     int outputCount, bool autoPlay, const QUuid& insertTimelineId,
                     int insertIndex, bool groupSequences);
    void AddSources(const QList<SourceDescription>& descriptions);
    // Whether a project may be replaced or loaded now (see NewProject).
    bool CanChangeProject() const;

signals:
    void ProjectUpdated();
    // The project's FolderAdded, passed on (just before its ProjectUpdated).
    void FolderAdded(const QUuid& folderId);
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
    void AdvancedSnapshotRequested(SnapshotProperties properties);

public slots:
    void PausePlayback();
    void OpenInViewer(const QUuid& timelineId, int outputId);
    // Shows an item in an output without an undo step (a replaced or
    // reloaded source); an id naming no item ends the output.
    void OpenInViewerReplace(const QUuid& timelineId, int outputId);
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
    // The client-API dispatcher: one request text in, one reply out through
    // the server (none while an export runs).
    void OnExecuteCmd(const QString& cmd);

private:
    // Makes the project the current one (a Qt child) and wires it; a project
    // held before goes on a later event-loop pass, after the undo stack has
    // let go of it.
    void TakeProject(Project* newProject);
    // Deletes a replaced project on the next pass of any event loop, never
    // under one of its own calls that run events (Project::IsBusy).
    void DeleteWhenIdle(Project* old);
    void ScheduleReplacedProjectsDeletion();
    void DeleteReplacedProjects();
    void ConnectProjectSignals(Project* target);
    // Runs a deferred clear once nothing holds it back.
    void ClearIfPending();
    // The project item owning the timeline (timelines and sources searched).
    TimelineItem* ItemOwning(const Timeline* timeline) const;
    // The id of the item owning the timeline; null when none.
    QUuid ItemIdOf(const Timeline* timeline) const;
    // The item shown in an output; null id when none.
    QUuid ItemIdInOutput(int outputId) const;
    // Clears the output showing the item's timeline, if any.
    void ClearOutputShowing(const TimelineItem* item);
    // Lets the engine go of every timeline of the project, items waiting for
    // deletion first (they are deleted now).
    void RetireProjectTimelines(Project* old);

    AvManager* engine = nullptr; // child; lives as long as the manager
    Project* project = nullptr;  // child; null until the first project
    // Replaced projects waiting for DeleteReplacedProjects (children, owned
    // through this list); at most the ones still busy stay longer than one
    // event-loop pass.
    QList<Project*> replacedProjects;
    bool replacedDeletionScheduled = false;
    CmdServer* cmdServer = nullptr; // child; idle until StartCmdServer
    QUndoStack* undoStack = nullptr; // child
    bool clientApiModified = false;
    bool modified = false; // MarkModified since the last save
    int openMacroCount = 0;    // macros begun through BeginUndoMacro, not yet ended
    int runningPushCount = 0;  // PushUndoCommand calls still inside push
    int runningUndoCount = 0;  // Undo and Redo calls still inside the stack's step
    bool clearPending = false; // a clear waits for the macros and steps to end
    int projectChangeDepth = 0; // NewProject/LoadProject running (they pump events)
    int projectLoadDepth = 0;   // LoadProject reading the file in
    // Tree notices held back while one step edits many items (deleting a
    // selection, an undo or a redo): ProjectUpdated is passed on once when
    // the outermost such step ends instead of once per item, so the project
    // panel rebuilds its rows once. A FolderAdded meanwhile is dropped (the
    // rebuild shows the folder). GUI thread.
    int noticeHoldDepth = 0;
    // Runs an undo or redo inside a restore of the project (Project::BeginRestore).
    void RunRestoring(const std::function<void()>& step);
    bool projectUpdateHeld = false;
    friend class NoticeHold;

    // ---- client-API command handlers (ProjectManagerApi*.cpp): each reads
    // its arguments from the request, adds its keys to the reply and, on
    // failure, sets "msg" and returns false. ----
    struct ApiCommand; // one row of the command table
    static const ApiCommand* FindApiCommand(const QString& name);
    bool ApiEcho(const QJsonObject& args, QJsonObject& reply);
    bool ApiInitialize(const QJsonObject& args, QJsonObject& reply);
    bool ApiActivateWindow(const QJsonObject& args, QJsonObject& reply);
    bool ApiGetConfig(const QJsonObject& args, QJsonObject& reply);
    bool ApiSetPlaying(const QJsonObject& args, QJsonObject& reply);
    bool ApiIsAutoplay(const QJsonObject& args, QJsonObject& reply);
    bool ApiGetFrame(const QJsonObject& args, QJsonObject& reply);
    bool ApiSetFrame(const QJsonObject& args, QJsonObject& reply);
    bool ApiGetRange(const QJsonObject& args, QJsonObject& reply);
    bool ApiSetRange(const QJsonObject& args, QJsonObject& reply);
    bool ApiGetTcFrameOffsetOverride(const QJsonObject& args, QJsonObject& reply);
    bool ApiSetTcFrameOffsetOverride(const QJsonObject& args, QJsonObject& reply);
    bool ApiGetActiveInViewer(const QJsonObject& args, QJsonObject& reply);
    bool ApiSetActiveInViewer(const QJsonObject& args, QJsonObject& reply);
    bool ApiSetViewerLayout(const QJsonObject& args, QJsonObject& reply);
    bool ApiNewProject(const QJsonObject& args, QJsonObject& reply);
    bool ApiOpenProject(const QJsonObject& args, QJsonObject& reply);
    bool ApiImportProject(const QJsonObject& args, QJsonObject& reply);
    bool ApiSaveProject(const QJsonObject& args, QJsonObject& reply);
    bool ApiGetProjectPath(const QJsonObject& args, QJsonObject& reply);
    bool ApiImportFile(const QJsonObject& args, QJsonObject& reply);
    bool ApiReplaceSource(const QJsonObject& args, QJsonObject& reply);
    bool ApiGetFolders(const QJsonObject& args, QJsonObject& reply);
    bool ApiGetTimelines(const QJsonObject& args, QJsonObject& reply);
    bool ApiGetSources(const QJsonObject& args, QJsonObject& reply);
    bool ApiAddFolder(const QJsonObject& args, QJsonObject& reply);
    bool ApiAddTimeline(const QJsonObject& args, QJsonObject& reply);
    bool ApiRemove(const QJsonObject& args, QJsonObject& reply);
    bool ApiUpdate(const QJsonObject& args, QJsonObject& reply);
    bool ApiInsertElementInTimeline(const QJsonObject& args, QJsonObject& reply);
    bool ApiRemoveElementFromTimeline(const QJsonObject& args, QJsonObject& reply);
    bool ApiGetTimelineElements(const QJsonObject& args, QJsonObject& reply);
    bool ApiGetDefaultTimeline(const QJsonObject& args, QJsonObject& reply);
    bool ApiSetDefaultTimeline(const QJsonObject& args, QJsonObject& reply);
    bool ApiGetBookmarks(const QJsonObject& args, QJsonObject& reply);
    bool ApiCreateBookmarks(const QJsonObject& args, QJsonObject& reply);
    bool ApiClearBookmarks(const QJsonObject& args, QJsonObject& reply);
    bool ApiAddNotes(const QJsonObject& args, QJsonObject& reply);
    // Fills apiExportRecord, which the dispatcher creates for this command.
    bool ApiQueueExport(const QJsonObject& args, QJsonObject& reply);
    bool ApiQueryExport(const QJsonObject& args, QJsonObject& reply);
    // The timeline a bookmark command names by "id" (sources included).
    Timeline* ApiTimelineArg(const QJsonObject& args, QJsonObject& reply) const;

    // The record of a "queue_export" request while it is being handled.
    std::unique_ptr<ExportProperties> apiExportRecord;
};

// Holds the project manager's tree notices while it lives (one step editing
// many items); the outermost hold passes on one ProjectUpdated when one was
// held. GUI thread.
class NoticeHold
{
public:
    explicit NoticeHold(ProjectManager& manager);
    ~NoticeHold();
    NoticeHold(const NoticeHold&) = delete;
    NoticeHold& operator=(const NoticeHold&) = delete;

private:
    ProjectManager& manager;
};
