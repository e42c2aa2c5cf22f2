// The project manager's project files and media import: a new project, open,
// load and save, and the one road by which media files become source items,
// clips of a timeline and pictures in viewer outputs.

#include "project/ProjectManager.h"

#include "app/AppPaths.h"
#include "app/FileHelpers.h"
#include "app/Logger.h"
#include "app/ProjectValues.h"
#include "app/Settings.h"
#include "engine/AvManager.h"
#include "media/Source.h"
#include "media/StreamInfo.h"
#include "project/AddSourceTimelinesCmd.h"
#include "project/FolderItem.h"
#include "project/InsertClipCmd.h"
#include "project/Project.h"
#include "project/TimelineItem.h"
#include "project/UndoCommandSupport.h"
#include "timeline/Clip.h"
#include "timeline/Timeline.h"

#include <QGuiApplication>
#include <QUndoStack>

#include <algorithm>

namespace {

constexpr int64_t kShutdownTimeoutMs = 1000;

const QString kLegacySuffix = QStringLiteral(".lmvs");
const QString kBookmarkSuffix = QStringLiteral(".bmk");

// A source item of the project with the id (parsed or not).
TimelineItem* FindSource(const Project* project, const QUuid& id)
{
    TimelineItem* item = id.isNull() ? nullptr : project->FindTimelineItem(id, true);
    return item && item->IsSource() ? item : nullptr;
}

// Counts a running project change (they pump events) for CanChangeProject.
class DepthGuard
{
public:
    explicit DepthGuard(int& depth) : depth(depth) { ++depth; }
    ~DepthGuard() { --depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& depth;
};

} // namespace

// ---- replacing the project ------------------------------------------------------------

bool ProjectManager::CanChangeProject() const
{
    // An import's parse wait, an open macro, an undo or redo, or a command
    // step that pumps events all run inside the project; a project change
    // arriving there (a client-API command) would delete it under them.
    return projectChangeDepth == 0 && openMacroCount == 0 && runningPushCount == 0
           && runningUndoCount == 0 && undosupport::StepGuard::ActiveCount() == 0
           && !(project && (project->IsParseActive() || project->HasParseWork()));
}

bool ProjectManager::IsBurstChangeRunning() const
{
    return projectLoadDepth > 0 || (project && project->IsParseActive());
}

namespace {

bool RefuseProjectChange(const QString& what)
{
    Logger::Error(QStringLiteral("Cannot %1 while sources are being imported or an edit is "
                                 "in progress.")
                      .arg(what));
    return false;
}

} // namespace

void ProjectManager::RetireProjectTimelines(Project* old)
{
    if (!old)
        return;
    old->DeletePendingItems();
    engine->RetireTimelines(old->AllTimelines());
}

bool ProjectManager::NewProject(bool createDefaultTimeline)
{
    if (!CanChangeProject())
        return RefuseProjectChange(QStringLiteral("start a new project"));
    DepthGuard guard(projectChangeDepth);

    if (project) {
        engine->Shutdown(false, kShutdownTimeoutMs);
        // The commands let go of what they hold, the engine of every timeline
        // of the old project (a worker still running after the shutdown wait
        // ends here), and only then is the project deleted (TakeProject).
        ClearUndoStack();
        RetireProjectTimelines(project);
    }
    TakeProject(new Project(this));

    if (settings::addDefaultTimeline && createDefaultTimeline) {
        const QUuid id = AddTimeline(defaultTimelineName, QUuid(), {}, -1);
        if (!id.isNull()) {
            project->SetDefaultTimeline(id);
            if (settings::activateDefaultTimeline)
                OpenTimelineInViewer(id, 0);
        }
    } else {
        emit ProjectUpdated();
    }
    // Creating the default timeline is not an undo step.
    ClearUndoStack();
    return true;
}

bool ProjectManager::OpenProject(const QString& path)
{
    if (!CanChangeProject())
        return RefuseProjectChange(QStringLiteral("open a project"));
    // A file that cannot become the project leaves the current one as it
    // is, unsaved edits included.
    if (project && !project->CheckProjectFile(path))
        return false;
    if (!NewProject(false) || !LoadProject(path, true))
        return false;
    // Older layouts and bookmark files never enter the recent projects.
    if (!path.endsWith(kLegacySuffix) && !path.endsWith(kBookmarkSuffix))
        AddRecentProject(path);
    return true;
}

bool ProjectManager::LoadProject(const QString& path, bool open)
{
    if (!project)
        return false;
    if (!CanChangeProject())
        return RefuseProjectChange(QStringLiteral("load a project"));
    bool ok = false;
    {
        DepthGuard guard(projectChangeDepth);
        DepthGuard loading(projectLoadDepth);
        if (path.endsWith(kLegacySuffix))
            ok = project->OpenLegacyProjectFile(path, open);
        else if (path.endsWith(kBookmarkSuffix))
            ok = project->ImportBookmarkFile(path);
        else
            ok = project->OpenProjectFile(path, open);
        if (ok)
            emit ProjectLoadCompleted();
    }
    ClearUndoStack();
    emit ProjectUpdated();
    return ok;
}

bool ProjectManager::SaveProject()
{
    if (!project || !project->Save())
        return false;
    undoStack->setClean();
    clientApiModified = false;
    modified = false;
    project->MarkSaved();
    emit UndoCleanChanged();
    if (!projectvalues::projectFilePath.isEmpty())
        AddRecentProject(projectvalues::projectFilePath);
    return true;
}

// ---- import -------------------------------------------------------------------------

void ProjectManager::ImportFiles(const QStringList& paths, const QUuid& parentId, int index,
                                 int firstOutputId, int outputCount, bool autoPlay,
                                 const QUuid& insertTimelineId, int insertIndex,
                                 bool groupSequences)
{
    // A trailing "@" marks a finished source path, taken without a test.
    QStringList list;
    for (const QString& path : paths) {
        if (path.endsWith(QLatin1Char('@')))
            list << path.chopped(1);
        else if (FileHelpers::IsMediaFile(path))
            list << path;
    }

    if (groupSequences) {
        Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
        if (modifiers == Qt::NoModifier)
            modifiers = QGuiApplication::queryKeyboardModifiers();
        if (modifiers.testFlag(Qt::ControlModifier) && modifiers.testFlag(Qt::AltModifier)) {
            // Every file its own source, and only the first one shown unless
            // Shift asks for all.
            if (!modifiers.testFlag(Qt::ShiftModifier))
                outputCount = 1;
        } else {
            list = FileHelpers::BuildSourcePaths(list);
            std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
                return a.compare(b, Qt::CaseInsensitive) < 0;
            });
            // Each path goes to the same clip index: reversed, they keep the
            // sorted order in the timeline.
            if (insertIndex >= 0)
                std::reverse(list.begin(), list.end());
        }
    }

    const int lastOutputId = firstOutputId < 0 ? -1 : firstOutputId + outputCount - 1;
    int outputId = firstOutputId;
    int folderIndex = index;
    QList<SourceDescription> descriptions;
    for (const QString& path : std::as_const(list)) {
        SourceDescription description;
        description.path = path;
        description.parentId = parentId;
        description.index = folderIndex;
        if (folderIndex >= 0)
            ++folderIndex;
        if (outputId >= 0 && outputId <= lastOutputId) {
            description.outputId = outputId++;
            description.autoPlay = autoPlay;
        }
        description.targetTimelineId = insertTimelineId;
        description.targetClipIndex = insertIndex;
        description.addToDefaultTimeline = insertTimelineId.isNull();
        description.addToRecentFiles = true;
        descriptions.append(description);
    }
    if (descriptions.isEmpty())
        return;
    AddSources(descriptions);
    if (autoPlay && engine->IsAutoPlayEnabled())
        engine->Play(true, false);
}

void ProjectManager::AddSources(const QList<SourceDescription>& descriptions)
{
    if (!project || descriptions.isEmpty())
        return;
    BeginUndoMacro(QStringLiteral("AddSources"));
    const QUuid defaultId = project->GetDefaultTimelineId();

    // The push returns once the whole batch is parsed; the command's list
    // then carries the new items' ids.
    auto* command = new AddSourceTimelinesCmd(project, descriptions);
    PushUndoCommand(command);
    const QList<SourceDescription> added = command->GetSourceDescriptions();
    // Looked up after the parse wait, which delivers events (the item may
    // have gone meanwhile).
    const TimelineItem* defaultItem =
        defaultId.isNull() ? nullptr : project->FindTimelineItem(defaultId, false);
    const Timeline* defaultTimeline = defaultItem ? defaultItem->GetTimeline() : nullptr;

    for (const SourceDescription& description : added) {
        const TimelineItem* item = FindSource(project, description.id);
        const Clip* sourceClip = item ? item->GetSourceClip() : nullptr;
        const Source* source = item ? item->GetSource() : nullptr;
        const bool hasVideo = source && source->GetVideoStreamCount() > 0;

        if (sourceClip && !description.targetTimelineId.isNull())
            if (const TimelineItem* target =
                    project->FindTimelineItem(description.targetTimelineId, false);
                target && target->GetTimeline())
                PushUndoCommand(new InsertClipCmd(project, target->GetId(),
                                                  Clip::CreateCopy(sourceClip, nullptr, false),
                                                  description.targetClipIndex));
        // Sources without video (audio files) never join the default timeline.
        if (sourceClip && defaultTimeline && description.addToDefaultTimeline && hasVideo)
            PushUndoCommand(new InsertClipCmd(
                project, defaultId, Clip::CreateCopy(sourceClip, nullptr, false), -1));

        if (settings::resizeToFit) {
            bool resize = false;
            if (description.outputId == 0) {
                if (!item) {
                    OpenTimelineInViewer(description.id, 0); // clears the output
                    continue;
                }
                resize = true;
            } else {
                resize = defaultTimeline && description.addToDefaultTimeline
                         && defaultTimeline->GetClipCount() == 1 && item;
            }
            if (resize && hasVideo)
                if (const VideoStreamInfo* video = source->GetVideoStreamInfo(0, 0))
                    emit ResizeViewerRequested(video->width, video->height);
        }
        if (description.outputId >= 0)
            OpenTimelineInViewer(description.id, description.outputId);
    }
    EndUndoMacro();
}
