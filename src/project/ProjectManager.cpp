// The project manager's core: construction, the project it holds and the
// wiring of that project, the mirrored signals, the settings forwards, the
// lookups, the clean state and the undo macros.

#include "project/ProjectManager.h"

#include "api/CmdServer.h"
#include "app/Settings.h"
#include "engine/AvManager.h"
#include "project/EditNoteCmd.h"
#include "project/FolderItem.h"
#include "project/InsertFrameBookmarkCmd.h"
#include "project/InsertRangeBookmarksCmd.h"
#include "project/Project.h"
#include "project/RemoveFrameBookmarkCmd.h"
#include "project/TimelineItem.h"
#include "project/ToggleRangeBookmarkCmd.h"
#include "project/UndoCommandSupport.h"
#include "timeline/Timeline.h"

#include <QMetaObject>
#include <QPointer>
#include <QUndoStack>

#include <functional>
#include <utility>

const QString ProjectManager::defaultTimelineName = QStringLiteral("Default Timeline");

ProjectManager::ProjectManager(QObject* parent)
    : QObject(parent)
{
    engine = new AvManager(this);
    connect(engine, &AvManager::UpdateAudioOverrideRequested, this,
            &ProjectManager::UpdateAudioOverride, Qt::DirectConnection);

    cmdServer = new CmdServer(this); // idle until StartCmdServer

    undoStack = new QUndoStack(this);
    undoStack->setUndoLimit(settings::projectUndoEnabled ? 0 : 1);
    connect(undoStack, &QUndoStack::cleanChanged, this, &ProjectManager::OnUndoCleanChanged);
    // A clear that waited for a command step runs once the stack has
    // finished that step (it moves its index last).
    connect(undoStack, &QUndoStack::indexChanged, this, [this] {
        if (clearPending)
            QMetaObject::invokeMethod(this, &ProjectManager::ClearIfPending, Qt::QueuedConnection);
    });
}

// The commands hand what they hold to the project, and the project lets the
// engine retire its timelines while the engine still runs; then the engine's
// workers end before the children go.
ProjectManager::~ProjectManager()
{
    undoStack->clear();
    delete project;
    project = nullptr;
    // Replaced projects not yet deleted; each retires its timelines while
    // the engine still runs.
    while (!replacedProjects.isEmpty())
        delete replacedProjects.takeFirst();
    engine->ShutdownAll();
}

// ---- the project ------------------------------------------------------------------

void ProjectManager::TakeProject(Project* newProject)
{
    if (newProject == project)
        return;
    Project* old = project;
    if (old) {
        // The commands name items of the old project: they go first (at once,
        // or once an open macro closes).
        ClearUndoStack();
        disconnect(old, nullptr, this, nullptr);
        DeleteWhenIdle(old);
    }
    project = newProject;
    modified = false; // unsaved values belonged to the project let go
    if (!project)
        return;
    project->setParent(this);
    ConnectProjectSignals(project);
}

void ProjectManager::DeleteWhenIdle(Project* old)
{
    // Deleted from a queued call, on the next pass of whichever event loop
    // runs: nested loops (parse waits, the engine's waits) deliver it too.
    // (deleteLater would wait until the GUI thread is back below every
    // nested loop, which under steady client requests may never happen,
    // and replaced projects with all they hold would pile up.) A project
    // replaced from inside one of its own calls that run events (a client's
    // new_project arriving while a deferred deletion waits for the engine)
    // goes only once the outermost such call has returned (BusyEnded).
    replacedProjects.append(old);
    connect(old, &Project::BusyEnded, this, &ProjectManager::ScheduleReplacedProjectsDeletion);
    ScheduleReplacedProjectsDeletion();
}

void ProjectManager::ScheduleReplacedProjectsDeletion()
{
    if (replacedDeletionScheduled)
        return;
    replacedDeletionScheduled = true;
    QMetaObject::invokeMethod(this, &ProjectManager::DeleteReplacedProjects, Qt::QueuedConnection);
}

void ProjectManager::DeleteReplacedProjects()
{
    replacedDeletionScheduled = false;
    // A project's destructor runs events while the engine lets go; a call
    // delivered meanwhile finds only the projects still listed.
    for (qsizetype i = 0; i < replacedProjects.size();) {
        Project* old = replacedProjects[i];
        if (old->IsBusy()) {
            ++i; // BusyEnded schedules the next attempt
            continue;
        }
        replacedProjects.removeAt(i);
        disconnect(old, &Project::BusyEnded, this, nullptr);
        delete old;
        i = 0;
    }
}

void ProjectManager::ConnectProjectSignals(Project* target)
{
    if (!target)
        return;
    // The engine lets go of a timeline before the model deletes it.
    connect(target, &Project::RetireTimelinesRequested, engine, &AvManager::RetireTimelines,
            Qt::DirectConnection);
    connect(target, &Project::SettleDecodeTracksRequested, engine,
            &AvManager::SettleDecodeTracks, Qt::DirectConnection);
    connect(target, &Project::ParseSourceRequested, this, &ProjectManager::OnParseSourceRequested);
    connect(target, &Project::ParseSourceActiveStateChanged, this,
            &ProjectManager::OnParseSourceActiveStateChanged);
    connect(target, &Project::ProjectUpdated, this, &ProjectManager::OnProjectUpdated);
    connect(target, &Project::FolderUpdated, this, &ProjectManager::OnFolderUpdated);
    connect(target, &Project::FolderAdded, this, [this](const QUuid& folderId) {
        if (noticeHoldDepth == 0)
            emit FolderAdded(folderId);
    });
    connect(target, &Project::TimelineUpdated, this, &ProjectManager::OnTimelineUpdated);
    connect(target, &Project::ProjectPathChanged, this, &ProjectManager::OnProjectPathChanged);
    connect(target, &Project::SourceRootDirPathChanged, this,
            &ProjectManager::OnSourceRootDirPathChanged);
    connect(target, &Project::DefaultTimelineChanged, this,
            &ProjectManager::OnDefaultTimelineChanged);
    connect(target, &Project::PausePlaybackRequested, this, &ProjectManager::PausePlayback);
    connect(target, &Project::ImageSequenceFrameRateChanged, engine, &AvManager::ReloadTimelines);
    // The request's auto-play flag is not used.
    connect(target, &Project::OpenInViewerRequested, this,
            [this](const QUuid& timelineId, int viewportIndex, bool) {
                OpenInViewer(timelineId, viewportIndex);
            });
    connect(target, &Project::OpenInViewerReplaceRequested, this,
            &ProjectManager::OpenInViewerReplace);
}

// ---- undo ---------------------------------------------------------------------------

void ProjectManager::BeginUndoMacro(const QString& text)
{
    ++openMacroCount;
    undoStack->beginMacro(text);
}

void ProjectManager::EndUndoMacro()
{
    if (openMacroCount <= 0)
        return; // no macro of ours is open: endMacro would only warn
    undoStack->endMacro();
    --openMacroCount;
    ClearIfPending();
}

namespace {

// A step made only of bookmark and note commands (at any macro depth): it
// never waits or delivers events inside, so its notices may wait for its end.
bool IsBookmarkStep(const QUndoCommand* command)
{
    if (!command)
        return false;
    if (command->childCount() == 0)
        return dynamic_cast<const EditNoteCmd*>(command) || dynamic_cast<const InsertFrameBookmarkCmd*>(command) ||
               dynamic_cast<const InsertRangeBookmarksCmd*>(command) ||
               dynamic_cast<const RemoveFrameBookmarkCmd*>(command) ||
               dynamic_cast<const ToggleRangeBookmarkCmd*>(command);
    for (int i = 0; i < command->childCount(); ++i) {
        if (!IsBookmarkStep(command->child(i)))
            return false;
    }
    return true;
}

} // namespace

NoticeHold::NoticeHold(ProjectManager& manager)
    : manager(manager)
{
    ++manager.noticeHoldDepth;
}

NoticeHold::~NoticeHold()
{
    if (--manager.noticeHoldDepth == 0 && std::exchange(manager.projectUpdateHeld, false))
        emit manager.ProjectUpdated();
}

void ProjectManager::Undo()
{
    const NoticeHold hold(*this);
    // A step of bookmark edits (a whole macro) notifies once.
    const bool batch = IsBookmarkStep(undoStack->command(undoStack->index() - 1));
    if (batch)
        Timeline::BeginBookmarkBatch();
    RunRestoring([this] { undoStack->undo(); });
    if (batch)
        Timeline::EndBookmarkBatch();
}

void ProjectManager::RunRestoring(const std::function<void()>& step)
{
    // Source items a step puts back are re-read together once it is done:
    // one parse batch for all, not one parse wait per item. The whole step
    // counts as running (CanChangeProject, ClearUndoStack): its waits run
    // events while the project is half restored.
    const QPointer<Project> restoring(project);
    ++runningUndoCount;
    if (restoring)
        restoring->BeginRestore();
    step();
    if (restoring)
        restoring->EndRestore();
    --runningUndoCount;
    if (clearPending)
        QMetaObject::invokeMethod(this, &ProjectManager::ClearIfPending, Qt::QueuedConnection);
}

void ProjectManager::Redo()
{
    const NoticeHold hold(*this);
    const bool batch = IsBookmarkStep(undoStack->command(undoStack->index()));
    if (batch)
        Timeline::BeginBookmarkBatch();
    RunRestoring([this] { undoStack->redo(); });
    if (batch)
        Timeline::EndBookmarkBatch();
}

void ProjectManager::PushUndoCommand(QUndoCommand* command)
{
    if (!command)
        return;
    ++runningPushCount;
    undoStack->push(command);
    --runningPushCount;
    // The caller reads the command's results right after the push: a clear
    // that waited for it runs on a later pass, not under the caller.
    if (clearPending)
        QMetaObject::invokeMethod(this, &ProjectManager::ClearIfPending, Qt::QueuedConnection);
}

void ProjectManager::ClearUndoStack()
{
    if (openMacroCount > 0 || runningPushCount > 0 || runningUndoCount > 0
        || undosupport::StepGuard::ActiveCount() > 0) {
        clearPending = true;
        return;
    }
    clearPending = false;
    undoStack->clear();
}

void ProjectManager::ClearIfPending()
{
    if (clearPending)
        ClearUndoStack();
}

void ProjectManager::ShutdownWorkers()
{
    engine->ShutdownAll();
}

// ---- slots --------------------------------------------------------------------------

void ProjectManager::PausePlayback()
{
    if (engine->IsPlaying())
        engine->Pause(DecodeBias::None);
}

void ProjectManager::UpdateAudioOverride(Timeline* timeline)
{
    if (!timeline)
        return;
    const TimelineItem* item =
        project ? project->FindTimelineItem(timeline->GetAudioOverrideTimelineId(), true) : nullptr;
    timeline->SetAudioOverrideTimeline(item ? item->GetTimeline() : nullptr);
}

void ProjectManager::OnParseSourceRequested(TimelineItem* timelineItem)
{
    if (timelineItem && timelineItem->GetTimeline())
        engine->ParseSource(timelineItem->GetTimeline());
}

void ProjectManager::OnParseSourceActiveStateChanged(bool isActive)
{
    emit BlockUserInputChanged(isActive);
}

void ProjectManager::OnProjectUpdated()
{
    if (noticeHoldDepth > 0) {
        projectUpdateHeld = true;
        return;
    }
    emit ProjectUpdated();
}

void ProjectManager::OnFolderUpdated(const QUuid& folderId)
{
    emit FolderUpdated(folderId);
}

void ProjectManager::OnTimelineUpdated(const QUuid& timelineId)
{
    emit TimelineUpdated(timelineId);
}

void ProjectManager::OnDefaultTimelineChanged(const QUuid& timelineId)
{
    emit DefaultTimelineChanged(timelineId);
}

void ProjectManager::OnProjectPathChanged(const QString& projectPath)
{
    emit ProjectPathChanged(projectPath);
}

void ProjectManager::OnSourceRootDirPathChanged(const QString& rootDirPath)
{
    emit SourceRootDirPathChanged(rootDirPath);
}

void ProjectManager::OnUndoCleanChanged()
{
    emit UndoCleanChanged();
}

void ProjectManager::RefreshCache()
{
    engine->RefreshCache();
}

// ---- project settings ---------------------------------------------------------------

void ProjectManager::SetProjectPath(const QString& path)
{
    if (project)
        project->SetProjectPath(path);
}

void ProjectManager::SetSourceRootDirPath(const QString& path, bool relink)
{
    if (project)
        project->SetSourceRootDirPath(path, relink);
}

QString ProjectManager::GetProjectName() const
{
    return project ? project->GetDisplayName() : Project::untitledName;
}

void ProjectManager::SetImageSequenceFrameRate(double fps)
{
    if (project)
        project->SetImageSequenceFrameRate(fps);
}

double ProjectManager::GetImageSequenceFrameRate() const
{
    return project ? project->GetImageSequenceFrameRate() : settings::defaultImageSequenceFrameRate;
}

void ProjectManager::SetTimeControlFrameOffset(int offset)
{
    if (project)
        project->SetTimeControlFrameOffset(offset);
}

int ProjectManager::GetTimeControlFrameOffset() const
{
    return project ? project->GetTimeControlFrameOffset() : settings::defaultTimeControlFrameOffset;
}

void ProjectManager::SetProjectNotes(const QString& notes)
{
    if (project)
        project->SetNotes(notes);
}

QString ProjectManager::GetProjectNotes() const
{
    return project ? project->GetNotes() : QString();
}

// ---- lookups ------------------------------------------------------------------------

void ProjectManager::GetBaseFolderIds(QList<QUuid>& ids) const
{
    ids.clear();
    if (project)
        project->GetBaseFolderIds(ids);
}

QUuid ProjectManager::GetProjectFolderId() const
{
    const FolderItem* folder = project ? project->GetProjectFolder() : nullptr;
    return folder ? folder->GetId() : QUuid();
}

QUuid ProjectManager::GetSourcesFolderId() const
{
    const FolderItem* folder = project ? project->GetSourcesFolder() : nullptr;
    return folder ? folder->GetId() : QUuid();
}

QUuid ProjectManager::GetTimelinesFolderId() const
{
    const FolderItem* folder = project ? project->GetTimelinesFolder() : nullptr;
    return folder ? folder->GetId() : QUuid();
}

FolderItem* ProjectManager::FindFolder(const QUuid& id) const
{
    return project ? project->FindFolder(id) : nullptr;
}

TimelineItem* ProjectManager::FindTimelineItem(const QUuid& id) const
{
    return project ? project->FindTimelineItem(id, true) : nullptr;
}

bool ProjectManager::CanMoveProjectItems(const QList<QUuid>& ids, const QUuid& targetFolderId) const
{
    return project && project->CanMoveItems(ids, targetFolderId);
}

// ---- clean state --------------------------------------------------------------------

void ProjectManager::MarkModified()
{
    if (modified)
        return;
    const bool wasClean = IsClean();
    modified = true;
    if (wasClean)
        emit UndoCleanChanged();
}

bool ProjectManager::IsClean() const
{
    return undoStack->isClean() && !clientApiModified && !modified && (!project || project->IsClean());
}
