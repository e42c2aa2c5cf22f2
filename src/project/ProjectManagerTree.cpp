// The project manager's tree operations: folders, timelines and sources
// added, moved, renamed and deleted, each user action one undo step, and the
// per-source services of the project panel (paths, reveal, copy, replace,
// reload, duplicate, audio tracks).

#include "project/ProjectManager.h"

#include "app/FileHelpers.h"
#include "engine/AvManager.h"
#include "media/Source.h"
#include "media/StreamInfo.h"
#include "app/Logger.h"
#include "project/AddFolderCmd.h"
#include "project/AddTimelineCmd.h"
#include "project/DeleteClipCmd.h"
#include "project/DeleteClipsCmd.h"
#include "project/DeleteFolderCmd.h"
#include "project/DeleteSourceTimelineCmd.h"
#include "project/DeleteTimelineCmd.h"
#include "project/DuplicateSourceTimelineCmd.h"
#include "project/FolderItem.h"
#include "project/MoveProjectItemCmd.h"
#include "project/Project.h"
#include "project/RenameProjectItemCmd.h"
#include "project/TimelineItem.h"
#include "timeline/Clip.h"
#include "timeline/Timeline.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>

#include <algorithm>
#include <functional>

namespace {

// Names handed to BeginUndoMacro for the tree's undo steps.
const QString kAddTimeline = QStringLiteral("AddTimeline");
const QString kAddFolder = QStringLiteral("AddFolder");
const QString kMoveProjectItems = QStringLiteral("MoveProjectItems");
const QString kDeleteTimeline = QStringLiteral("DeleteTimeline");
const QString kDeleteSources = QStringLiteral("DeleteSources");
const QString kDeleteProjectItems = QStringLiteral("DeleteProjectItems");

} // namespace

// ---- helpers ------------------------------------------------------------------------

void ProjectManager::ClearOutputShowing(const TimelineItem* item)
{
    // The output number is read from the item's live timeline, so this has to run before the item
    // is deleted. Opening a null id in an output empties it; a negative number means that no
    // output shows the timeline and nothing is done.
    if (!item || !item->GetTimeline())
        return;
    const int outputId = item->GetTimeline()->GetOutputId();
    if (outputId >= 0)
        OpenTimelineInViewer(QUuid(), outputId);
}

// ---- adding ---------------------------------------------------------------------------

QUuid ProjectManager::AddTimeline(const QString& name, const QUuid& parentId,
                                  const QList<QUuid>& sourceIds, int outputId)
{
    if (!project)
        return QUuid();
    // Creation, clips and viewer output share one macro. Without it, undo would first take the
    // clips out one step at a time and leave an empty timeline behind.
    BeginUndoMacro(kAddTimeline);
    auto* command = new AddTimelineCmd(project, name, parentId);
    PushUndoCommand(command);
    // Inside the open macro the stack keeps the command: it is still there.
    const QUuid id = command->GetTimelineItemId();
    // The new item is looked up by the id the command made, and the clips are inserted only when
    // it is found. Index -1 makes InsertClips keep the order of sourceIds.
    if (!sourceIds.isEmpty())
        if (const TimelineItem* item = project->FindTimelineItem(id, false))
            InsertClips(item->GetTimeline(), sourceIds, -1);
    // Opened last, so the viewer gets the timeline with its clips already in it. A negative output
    // number means that it is not shown.
    if (outputId >= 0 && !id.isNull())
        OpenTimelineInViewer(id, outputId);
    EndUndoMacro();
    return id;
}

QUuid ProjectManager::AddFolder(const QString& name, const QUuid& parentId,
                                const QList<QUuid>& itemIds)
{
    if (!project)
        return QUuid();
    // Past the nesting limit nothing is added (no empty undo step either).
    if (!project->CanAddFolderTo(parentId)) {
        Logger::Error(QStringLiteral("Failed to create folder. Folders nest at most %1 levels deep.")
                          .arg(kMaxFolderDepth));
        return QUuid();
    }
    BeginUndoMacro(kAddFolder);
    auto* command = new AddFolderCmd(project, name, parentId);
    PushUndoCommand(command);
    const QUuid id = command->GetFolderId();
    // The folder has to exist before items can move into it. If MoveProjectItems refuses the
    // items, the new folder still stays, only empty.
    if (!itemIds.isEmpty() && !id.isNull())
        MoveProjectItems(itemIds, id, -1);
    EndUndoMacro();
    return id;
}

// ---- moving and naming ----------------------------------------------------------------

void ProjectManager::MoveProjectItems(const QList<QUuid>& ids, const QUuid& targetFolderId,
                                      int index)
{
    // The selection is accepted or refused as a whole: when CanMoveItems says no, not even the
    // items that could move are moved, and no undo step is made.
    if (!project || !project->CanMoveItems(ids, targetFolderId))
        return;
    // Ids arrive in the order of the selection. Sorting them by their place in the tree makes the
    // moves independent of the order in which the user clicked.
    const QList<QUuid> ordered = project->SortByTreeOrder(ids);
    BeginUndoMacro(kMoveProjectItems);
    for (const QUuid& id : ordered)
        MoveProjectItem(id, targetFolderId, index);
    EndUndoMacro();
}

// Pushes a single move. The wider test for the whole selection is made in MoveProjectItems; a
// direct call gets only the checks below.
void ProjectManager::MoveProjectItem(const QUuid& id, const QUuid& targetFolderId, int index)
{
    // A folder never moves into itself.
    if (!project || id == targetFolderId || !project->FindItem(id))
        return;
    PushUndoCommand(new MoveProjectItemCmd(project, id, targetFolderId, index));
}

// Renames through an undo command, but only when the name really changes, so confirming an
// unchanged name leaves no step behind.
void ProjectManager::RenameProjectItem(const QUuid& id, const QString& name)
{
    const ProjectItem* item = project ? project->FindItem(id) : nullptr;
    if (!item || name == item->GetName())
        return;
    // Base folders keep their names: the file does not store them.
    if (item->GetType() == ProjectItemType::Folder && !item->HasParent()) {
        Logger::Warning(QStringLiteral("Base folders cannot be renamed."));
        return;
    }
    if (!name.isEmpty()) {
        PushUndoCommand(new RenameProjectItemCmd(project, id, name));
        return;
    }
    // An empty name gives a source its file name back; folders and
    // timelines keep theirs.
    const auto* timelineItem = qobject_cast<const TimelineItem*>(item);
    // The cast gives null for a folder, and a timeline without a source gives null as well, so
    // both leave at the next test with their names unchanged.
    const Source* source = timelineItem ? timelineItem->GetSource() : nullptr;
    if (!source)
        return;
    // A source at /media/a.mov renamed to "Shot" goes back to "a.mov" when the user clears the
    // name. If it is already called that, nothing is pushed.
    const QString fileName = QFileInfo(source->GetPath()).fileName();
    if (!fileName.isEmpty() && fileName != item->GetName())
        PushUndoCommand(new RenameProjectItemCmd(project, id, fileName));
}

// Renames at once, without an undo command; user edits go through RenameProjectItem instead.
void ProjectManager::SetItemName(const QUuid& id, const QString& name)
{
    if (project)
        project->RenameItem(id, name);
}

// ---- deleting -------------------------------------------------------------------------

void ProjectManager::ClearAudioOverridesUsing(const QUuid& id)
{
    if (!project || id.isNull())
        return;
    // Each timeline that plays the given one as its audio override gets its own command with a
    // null id, so undo restores the override. The caller holds the macro that makes these part of
    // its deletion.
    for (const TimelineItem* item : project->FindTimelinesUsingAudioOverride(id))
        SetAudioOverride(item->GetTimeline(), QUuid());
}

void ProjectManager::DeleteTimeline(const QUuid& id)
{
    const TimelineItem* item = project ? project->FindTimelineItem(id, false) : nullptr;
    if (!item || !item->GetTimeline())
        return;
    // Inside a macro, undo runs the commands backwards: the timeline returns first, and only then
    // do the audio overrides point to it again. That is why the overrides are cleared before the
    // delete command is pushed.
    BeginUndoMacro(kDeleteTimeline);
    ClearOutputShowing(item);
    ClearAudioOverridesUsing(id);
    PushUndoCommand(new DeleteTimelineCmd(project, id));
    EndUndoMacro();
}

void ProjectManager::DeleteSources(const QUuid& id)
{
    const TimelineItem* item = project ? project->FindSourceItem(id) : nullptr;
    if (!item || !item->GetTimeline())
        return;
    const Source* source = item->GetSource();
    // Two ids are in play. Clips are matched by the id of the Source object, while the overrides
    // and the delete command use the id of the project item. An item without a Source falls back
    // to its own id.
    const QUuid sourceId = source ? source->GetId() : id;
    BeginUndoMacro(kDeleteSources);
    ClearOutputShowing(item);
    ClearAudioOverridesUsing(id);
    // The clips using the source go first, highest index first, so the
    // indices still to delete stay valid.
    for (const TimelineItem* user : project->FindTimelinesUsingSource(sourceId)) {
        if (!user->GetTimeline())
            continue;
        QList<int> indices = user->GetTimeline()->GetClipIndicesForSource(sourceId);
        // Clips at 0, 2 and 5 are deleted as 5, 2, 0. In rising order, removing 0 would move the
        // others to 1 and 4, and the next delete would hit the wrong clip.
        std::sort(indices.begin(), indices.end(), std::greater<int>());
        for (int index : std::as_const(indices))
            PushUndoCommand(new DeleteClipCmd(project, user->GetId(), index));
    }
    PushUndoCommand(new DeleteSourceTimelineCmd(project, id));
    EndUndoMacro();
}

void ProjectManager::DeleteFolder(const QUuid& id)
{
    if (!project || !project->FindFolder(id))
        return;
    // DeleteProjectItems takes its sets by reference and adds to them, so it is given named local
    // sets, two of them empty at the start.
    QSet<QUuid> folderIds{id};
    QSet<QUuid> timelineIds;
    QSet<QUuid> sourceIds;
    DeleteProjectItems(folderIds, timelineIds, sourceIds);
}

// Deletes a mixed selection as one undo step. The caller's sets are working storage: folders are
// added and dropped, and the timelines and sources found below them are added, so afterwards the
// sets no longer hold the plain selection.
void ProjectManager::DeleteProjectItems(QSet<QUuid>& folderIds, QSet<QUuid>& timelineIds,
                                        QSet<QUuid>& sourceIds)
{
    if (!project || (folderIds.isEmpty() && timelineIds.isEmpty() && sourceIds.isEmpty()))
        return;

    // A selected base folder stands for its contents: its sub-folders go.
    for (const QUuid& id : QSet<QUuid>(folderIds)) {
        const FolderItem* folder = project->FindFolder(id);
        if (!folder || !folder->IsBaseFolder())
            continue;
        QList<FolderItem*> children;
        folder->GetChildFolders(children);
        for (const FolderItem* child : std::as_const(children))
            folderIds.insert(child->GetId());
    }
    // Deleting a folder deletes the folders below it.
    for (const QUuid& id : QSet<QUuid>(folderIds)) {
        const FolderItem* folder = project->FindFolder(id);
        if (!folder || folder->IsBaseFolder() || !folderIds.contains(id))
            continue;
        for (const QUuid& other : QSet<QUuid>(folderIds))
            if (other != id && project->FolderContains(other, folder))
                folderIds.remove(other);
    }
    // Every timeline and source below the folders goes with its own command.
    for (const QUuid& id : std::as_const(folderIds)) {
        const FolderItem* folder = project->FindFolder(id);
        if (!folder)
            continue;
        // Items are gathered from all levels below the folder. Being sets, the targets take an
        // item once even if it was also selected by itself.
        QList<TimelineItem*> items;
        folder->GetAllTimelineItems(items);
        for (const TimelineItem* item : std::as_const(items))
            (item->IsSource() ? sourceIds : timelineIds).insert(item->GetId());
    }

    BeginUndoMacro(kDeleteProjectItems);
    {
        // One rebuild of the project panel for the whole selection.
        const NoticeHold hold(*this);
        // All outputs are cleared before the first deletion, while the items and their timelines
        // can still be found. ClearOutputShowing accepts the null of an id that is not found.
        for (const QUuid& id : std::as_const(sourceIds))
            ClearOutputShowing(project->FindTimelineItem(id, true));
        for (const QUuid& id : std::as_const(timelineIds))
            ClearOutputShowing(project->FindTimelineItem(id, true));
        // The order runs from the inside out: sources with their clips, then timelines, then the
        // folders that held them. Undo runs it backwards, so a folder is back before the items
        // that belong in it return.
        DeleteSourcesTogether(sourceIds);
        for (const QUuid& id : std::as_const(timelineIds))
            DeleteTimeline(id);
        // The folder is looked up again right before its command, and base folders are passed over
        // here: they lose their contents but stay in the tree.
        for (const QUuid& id : std::as_const(folderIds))
            if (const FolderItem* folder = project->FindFolder(id); folder && !folder->IsBaseFolder())
                PushUndoCommand(new DeleteFolderCmd(project, id));
    }
    EndUndoMacro();
}

// Part of DeleteProjectItems, which has checked the project, opened the macro and cleared the
// outputs. Called without that, each command here would be an undo step of its own.
void ProjectManager::DeleteSourcesTogether(const QSet<QUuid>& ids)
{
    // The items' own sources: a clip uses one of them when its Source's id
    // is among these.
    QSet<QUuid> sourceIds;
    // Translates item ids to Source ids, as DeleteSources does for a single item. Ids without a
    // source item or a timeline are left out, and if none is left there is nothing to delete.
    for (const QUuid& id : ids)
        if (const TimelineItem* item = project->FindSourceItem(id); item && item->GetTimeline())
            sourceIds.insert(item->GetSource() ? item->GetSource()->GetId() : id);
    if (sourceIds.isEmpty())
        return;
    // Every clip of them leaves its timeline in one step per timeline: one
    // pass over each timeline's clips and one layout, where deleting clip by
    // clip and source by source cost the sources times the clips.
    for (const TimelineItem* user : project->GetTimelineItems()) {
        const Timeline* timeline = user->GetTimeline();
        if (!timeline)
            continue;
        // For clips from S1, S2, S3, S1 with S1 and S3 being deleted, the indices are 0, 2 and 3.
        // They all refer to the clip order before the deletion, which holds because one command
        // takes the whole list.
        QList<int> indices;
        for (int i = 0, n = timeline->GetClipCount(); i < n; ++i)
            if (const Clip* clip = timeline->GetClip(i);
                clip && clip->GetSource() && sourceIds.contains(clip->GetSource()->GetId()))
                indices.append(i);
        if (!indices.isEmpty())
            PushUndoCommand(new DeleteClipsCmd(project, user->GetId(), indices));
    }
    // The source items go only after the clips that use them. On undo they are therefore back
    // before those clips return to their timelines. Each item is looked up afresh by id.
    for (const QUuid& id : ids) {
        const TimelineItem* item = project->FindSourceItem(id);
        if (!item || !item->GetTimeline())
            continue;
        ClearAudioOverridesUsing(id);
        PushUndoCommand(new DeleteSourceTimelineCmd(project, id));
    }
}

// Sets the state directly, so opening or closing a folder is no undo step. A call that changes
// nothing does not reach the folder.
void ProjectManager::SetFolderExpanded(const QUuid& id, bool expanded)
{
    if (FolderItem* folder = project ? project->FindFolder(id) : nullptr;
        folder && folder->IsExpanded() != expanded)
        folder->SetExpanded(expanded);
}

// ---- source services --------------------------------------------------------------------

namespace {

// The shared lookup for the read-only queries below: it gives null without a project, for an id
// that names no source item, and for an item that has no Source.
const Source* SourceOf(const Project* project, const QUuid& id)
{
    const TimelineItem* item = project ? project->FindSourceItem(id) : nullptr;
    return item ? item->GetSource() : nullptr;
}

} // namespace

// An empty string stands for "no such source", and the reveal and copy services below test for it.
QString ProjectManager::GetSourcePath(const QUuid& id) const
{
    const Source* source = SourceOf(project, id);
    return source ? source->GetAbsolutePathAt(0) : QString();
}

bool ProjectManager::IsImageSequenceSource(const QUuid& id) const
{
    const Source* source = SourceOf(project, id);
    return source && source->IsImageSequence();
}

bool ProjectManager::HasSourceWithPath(const QString& path) const
{
    return project && project->HasSourceWithPath(path);
}

void ProjectManager::RevealSourceInFinder(const QUuid& id) const
{
    const QString path = GetSourcePath(id);
    if (!path.isEmpty())
        FileHelpers::ShowInFinder(path);
}

void ProjectManager::CopySourcePathToClipboard(const QUuid& id) const
{
    // The path is copied only if the file is there now; otherwise the clipboard keeps what it
    // held.
    const QString path = GetSourcePath(id);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(QFileInfo(path).absoluteFilePath());
}

// Hands the change to the project without pushing a command here, as does ReloadSource;
// DuplicateSource, in contrast, goes through the undo stack.
void ProjectManager::ReplaceSource(const QUuid& id, const QStringList& paths)
{
    if (TimelineItem* item = project ? project->FindSourceItem(id) : nullptr)
        project->ReplaceSource(item, paths);
}

void ProjectManager::ReloadSource(const QUuid& id)
{
    if (TimelineItem* item = project ? project->FindSourceItem(id) : nullptr)
        project->ReloadSource(item);
}

void ProjectManager::DuplicateSource(const QUuid& id)
{
    if (project && project->FindSourceItem(id))
        PushUndoCommand(new DuplicateSourceTimelineCmd(project, id));
}

// Lists the audio streams of the source shown in the primary timeline. The list is empty when
// there is no primary timeline or when it is not a source's own, which matches SetAudioTrack, as
// that acts on source timelines only.
QList<AudioTrackEntry> ProjectManager::GetAudioTrackEntries() const
{
    QList<AudioTrackEntry> entries;
    const Timeline* primary = engine->GetPrimaryTimeline();
    const Source* source = primary && primary->IsSourceTimeline() ? primary->GetSource() : nullptr;
    if (!source)
        return entries;
    const int current = source->GetAudioStreamIndex();
    for (int i = 0, n = source->GetAudioStreamCount(); i < n; ++i) {
        AudioTrackEntry entry;
        entry.index = i;
        // A stream without info still gets its entry, with label and detail left unset. Leaving it
        // out would break the match between the list position and the stream index.
        if (const AudioStreamInfo* info = source->GetAudioStreamInfo(0, i)) {
            entry.label = info->languageName;
            entry.detail = info->title;
        }
        // Compared with the source's chosen stream, so at most one entry is marked; none is if the
        // chosen index is outside the list.
        entry.current = i == current;
        entries.append(entry);
    }
    return entries;
}
