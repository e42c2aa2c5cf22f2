// Client-API commands on the project tree and the timelines: lists, new
// folders and timelines, removal, updates (move, rename, playhead, range),
// clips in and out of a timeline, and the default timeline.

#include "project/ProjectManager.h"

#include "api/ApiJson.h"
#include "engine/AvManager.h"
#include "media/Source.h"
#include "project/FolderItem.h"
#include "project/Project.h"
#include "project/TimelineItem.h"
#include "timeline/Clip.h"
#include "timeline/Timeline.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// Lets a client read and edit the project tree by id: ids arrive as text, are parsed and looked up
// in the open project, and the change is then handed to the manager's own editing methods or to
// the project and timeline directly. The commands check their arguments before the edit they
// guard, and failures that carry a message go through one helper. Replies that describe an item
// are built after the change, so they show its new state. Listing commands treat a missing project
// as an empty one, while edits mostly fail without it.
const QString kMsg = QStringLiteral("msg");

// The constant false result lets callers write the message and leave in a single return statement.
bool Fail(QJsonObject& reply, const QString& message)
{
    reply[kMsg] = message;
    return false;
}

// The edited timeline (not a source's) named by "timeline_id"; null with
// the failure message set otherwise.
Timeline* TimelineIdArg(const Project* project, const QJsonObject& args, QJsonObject& reply)
{
    // An empty text and an unknown id get different messages, so a client can tell a missing
    // argument from a stale one.
    const QString text = args.value(QStringLiteral("timeline_id")).toString();
    if (text.isEmpty()) {
        Fail(reply, QStringLiteral("\"id\" invalid"));
        return nullptr;
    }
    const QUuid id = QUuid::fromString(text);
    const TimelineItem* item = project && !id.isNull() ? project->FindTimelineItem(id, false)
                                                       : nullptr;
    // One message covers an unparsable id, an id not in the project and an item that has no
    // timeline. The return below gives null in all three cases, so callers need to test only the
    // pointer and must not overwrite the message.
    if (!item || !item->GetTimeline())
        Fail(reply, QStringLiteral("Timeline not found (%1)").arg(text));
    return item ? item->GetTimeline() : nullptr;
}

} // namespace

bool ProjectManager::ApiGetFolders(const QJsonObject&, QJsonObject& reply)
{
    // Without a project the client gets an empty list and success, so it needs no special case.
    reply[QStringLiteral("folders")] = project ? project->FoldersToJson() : QJsonArray();
    return true;
}

bool ProjectManager::ApiGetTimelines(const QJsonObject&, QJsonObject& reply)
{
    // The two flags choose edited timelines and sources, in that order; the sources command below
    // passes them the other way round.
    reply[QStringLiteral("timelines")] = project ? project->ItemsToJson(true, false) : QJsonArray();
    return true;
}

bool ProjectManager::ApiGetSources(const QJsonObject&, QJsonObject& reply)
{
    reply[QStringLiteral("sources")] = project ? project->ItemsToJson(false, true) : QJsonArray();
    return true;
}

bool ProjectManager::ApiAddFolder(const QJsonObject& args, QJsonObject& reply)
{
    const QUuid parentId = QUuid::fromString(args.value(QStringLiteral("parent_id")).toString());
    // Checked ahead of AddFolder(), whose null id could not say that the depth limit was the
    // reason.
    if (project && !project->CanAddFolderTo(parentId))
        return Fail(reply, QStringLiteral("Failed to create folder: folders nest at most %1 levels "
                                          "deep")
                               .arg(kMaxFolderDepth));
    const QUuid id = AddFolder(args.value(QStringLiteral("name")).toString(), parentId, {});
    // A null id is the sign of failure. The line after the check uses the project without testing
    // it, so AddFolder() must keep returning a null id when no project is open.
    if (id.isNull())
        return Fail(reply, QStringLiteral("Failed to create folder"));
    reply[QStringLiteral("folder")] = project->FolderToJson(id);
    return true;
}

bool ProjectManager::ApiAddTimeline(const QJsonObject& args, QJsonObject& reply)
{
    const QUuid id = AddTimeline(args.value(QStringLiteral("name")).toString(),
                                 QUuid::fromString(args.value(QStringLiteral("parent_id")).toString()),
                                 {}, -1);
    // The same contract as for folders: a valid id implies an open project that holds the new
    // timeline.
    if (id.isNull())
        return Fail(reply, QStringLiteral("Failed to create timeline"));
    reply[QStringLiteral("timeline")] = project->ItemToJson(id);
    return true;
}

bool ProjectManager::ApiRemove(const QJsonObject& args, QJsonObject& reply)
{
    const QString idText = args.value(QStringLiteral("id")).toString();
    if (idText.isEmpty())
        return Fail(reply, QStringLiteral("\"id\" invalid"));
    const QUuid id = QUuid::fromString(idText);
    // The lookup covers items of every type, as the client sends only an id; the type then decides
    // which delete method runs.
    const ProjectItem* item = project && !id.isNull() ? project->FindItem(id) : nullptr;
    if (!item)
        return Fail(reply, QStringLiteral("Invalid id (%1)").arg(idText));

    switch (item->GetType()) {
    case ProjectItemType::Source: {
        const auto* source = qobject_cast<const TimelineItem*>(item);
        if (!source)
            break;
        // A source still used by clips is kept unless the client sets "force", so that clips are
        // not lost by surprise. An item whose source object is null skips this test and is deleted
        // directly.
        if (source->GetSource() && project->IsSourceUsedInTimelines(id)
            && !args.value(QStringLiteral("force")).toBool(false))
            return Fail(reply,
                        QStringLiteral("Source exists in timelines. Use \"force\" flag to remove."));
        DeleteSources(id);
        return true;
    }
    case ProjectItemType::Timeline:
        DeleteTimeline(id);
        return true;
    case ProjectItemType::Folder:
        // A folder without a parent is a base folder, the root of its part of the tree.
        if (!item->HasParent())
            return Fail(reply, QStringLiteral("Base folders cannot be removed."));
        DeleteFolder(id);
        return true;
    default:
        break;
    }
    // Reached by other item types, and by an item marked as a source that is not a TimelineItem.
    return Fail(reply, QStringLiteral("Unsupport object type."));
}

// Applies the keys of "object" to one item in a fixed order: move, rename, then, for timelines and
// sources, the source in/out switch, playhead and range. The name and parent checks all come
// before the first change, so a refused move or rename leaves the item as it was.
bool ProjectManager::ApiUpdate(const QJsonObject& args, QJsonObject& reply)
{
    const QJsonObject object = args.value(QStringLiteral("object")).toObject();
    if (object.isEmpty())
        return Fail(reply, QStringLiteral("\"object\" invalid"));
    const QString idText = object.value(QStringLiteral("id")).toString();
    if (idText.isEmpty())
        return Fail(reply, QStringLiteral("Invalid id"));
    const QUuid id = QUuid::fromString(idText);
    ProjectItem* item = project && !id.isNull() ? project->FindItem(id) : nullptr;
    if (!item)
        return Fail(reply, QStringLiteral("Object not found (%1)").arg(idText));

    // The file keeps only the base folders' expanded states, never their
    // names (and the names tell them apart): a rename would be lost on the
    // next save and reopen.
    const QString name = object.value(QStringLiteral("name")).toString();
    // A base folder's unchanged name passes, so a client may send a folder back with its current
    // name along with other keys.
    if (!name.isEmpty() && item->GetType() == ProjectItemType::Folder && !item->HasParent()
        && name != item->GetName())
        return Fail(reply, QStringLiteral("Base folders cannot be renamed."));

    // Only the keys given are applied: a rename keeps the playhead and range.
    const QString parentText = object.value(QStringLiteral("parent_id")).toString();
    // Null when no parent is given and also when the id names no folder; in both cases the move is
    // skipped and the other keys still apply.
    const FolderItem* target =
        parentText.isEmpty() ? nullptr : project->FindFolder(QUuid::fromString(parentText));
    if (target) {
        if (target->IsTimelinesFolder() && item->GetType() != ProjectItemType::Timeline)
            return Fail(reply, QStringLiteral(
                                   "The TIMELINES folder cannot be the parent of a source or folder."));
        if (target->IsSourcesFolder() && item->GetType() != ProjectItemType::Source)
            return Fail(reply, QStringLiteral(
                                   "The SOURCES folder cannot be the parent of a timeline or folder."));
        // Base folders stay; a folder never goes into itself or below itself.
        const bool baseFolder = item->GetType() == ProjectItemType::Folder && !item->HasParent();
        const auto* folder = qobject_cast<const FolderItem*>(item);
        // Tested before the general check so that a folder nested too deep gets a message naming
        // the limit.
        if (folder && !baseFolder && !Project::FitsBelow(folder, target))
            return Fail(reply, QStringLiteral("Invalid parent (%1): folders nest at most %2 levels "
                                              "deep")
                                   .arg(parentText)
                                   .arg(kMaxFolderDepth));
        if (baseFolder || !project->CanMoveItems({id}, target->GetId()))
            return Fail(reply, QStringLiteral("Invalid parent (%1)").arg(parentText));
        // Positions outside the list are limited, not refused: with 5 children, 99 becomes 5 and
        // -7 becomes -1. The count is taken before the move, so it includes the item itself if it
        // is already in that folder.
        const int index = qBound(-1, object.value(QStringLiteral("parent_index")).toInt(-1),
                                 int(target->GetChildren().size()));
        project->MoveItem(item, target->GetId(), index, false, true);
    }
    // An empty name means "leave it", so this command cannot clear a name.
    if (!name.isEmpty())
        RenameProjectItem(id, name);

    // Folders have no timeline, so they are answered here and any playhead or range keys are
    // ignored.
    if (item->GetType() == ProjectItemType::Folder) {
        reply[QStringLiteral("updated")] = project->FolderToJson(id);
        emit ProjectUpdated();
        return true;
    }
    // The true argument includes sources, whose own timelines also have a playhead and a range.
    const TimelineItem* timelineItem = project->FindTimelineItem(id, true);
    Timeline* timeline = timelineItem ? timelineItem->GetTimeline() : nullptr;
    if (!timeline)
        return false;
    const qint64 offset = timeline->GetTimeControlFrameOffset();
    const QJsonValue useInOuts = object.value(QStringLiteral("use_source_in_outs"));
    // Only edited timelines have this switch, and the setter is called only for a real change.
    // isBool() keeps a missing key from being read as false.
    if (!timelineItem->IsSource() && useInOuts.isBool()
        && useInOuts.toBool() != timeline->IsUseSourceInOutEnabled())
        timeline->SetUseSourceInOutEnabled(useInOuts.toBool());

    const QJsonValue playbackFrame = object.value(QStringLiteral("playback_frame"));
    // JSON numbers are doubles in Qt, so this is the test for "a number was given"; a missing key
    // fails it.
    if (playbackFrame.isDouble()) {
        const int frame = ClampToInt(playbackFrame.toInt(-1) - offset);
        // The engine keeps the playback time of the primary timeline, so its playhead has to be
        // moved through the engine. Other timelines just store the frame.
        if (timeline == engine->GetPrimaryTimeline())
            engine->SetPlaybackTime(timeline->FrameToTime(frame, false), false, false, false, true);
        else
            timeline->SetPlaybackFrame(frame);
    }
    const QJsonValue rangeStart = object.value(QStringLiteral("range_start_frame"));
    const QJsonValue rangeEnd = object.value(QStringLiteral("range_end_frame"));
    if (rangeStart.isDouble() || rangeEnd.isDouble()) {
        const int start = rangeStart.isDouble()
                              ? ClampToInt(rangeStart.toInt(-1) - offset)
                              : timeline->GetPlaybackRangeStartFrame();
        // A missing end is filled from the setting, not from the range end that the get command
        // reports, so changing the start alone hands the stored end back unchanged. With offset
        // 1001, a lone range_start_frame of 1011 sets the start to 10.
        const int end = rangeEnd.isDouble() ? ClampToInt(rangeEnd.toInt(-1) - offset)
                                            : timeline->GetPlaybackRangeEndFrameSetting();
        timeline->SetPlaybackRange(start, end);
    }
    // Built after all changes, so the client gets the values as limited and stored, not as sent.
    reply[QStringLiteral("updated")] = project->ItemToJson(id);
    emit ProjectUpdated();
    return true;
}

bool ProjectManager::ApiInsertElementInTimeline(const QJsonObject& args, QJsonObject& reply)
{
    const QString sourceText = args.value(QStringLiteral("source_id")).toString();
    const QString timelineText = args.value(QStringLiteral("timeline_id")).toString();
    if (sourceText.isEmpty())
        return Fail(reply, QStringLiteral("\"source_id\" invalid"));
    if (timelineText.isEmpty())
        return Fail(reply, QStringLiteral("\"timeline_id\" invalid"));
    const QUuid sourceId = QUuid::fromString(sourceText);
    const TimelineItem* source = project && !sourceId.isNull() ? project->FindSourceItem(sourceId)
                                                               : nullptr;
    // The clip to insert is modelled on the source's own clip, so an item lacking either the
    // source or that clip counts as not found.
    const Clip* sourceClip = source && source->GetSource() ? source->GetSourceClip() : nullptr;
    if (!sourceClip)
        return Fail(reply, QStringLiteral("Source not found (%1)").arg(sourceText));
    const QUuid timelineId = QUuid::fromString(timelineText);
    // The project needs no second test: a source clip was found above, which proves that one is
    // open.
    const TimelineItem* target =
        timelineId.isNull() ? nullptr : project->FindTimelineItem(timelineId, false);
    Timeline* timeline = target ? target->GetTimeline() : nullptr;
    if (!timeline)
        return Fail(reply, QStringLiteral("Timeline not found (%1)").arg(timelineText));
    const int index = args.value(QStringLiteral("index")).toInt(-1);
    // An index equal to the count is allowed, as it names the place after the last clip: with 3
    // clips, 0 to 3 pass and 4 is refused.
    if (index > timeline->GetClipCount())
        return Fail(reply, QStringLiteral("Index out of range (%1)").arg(index));
    // All negative indexes are passed on as -1, the same value a missing index gets.
    InsertClip(timeline, sourceClip, index < 0 ? -1 : index);
    return true;
}

bool ProjectManager::ApiRemoveElementFromTimeline(const QJsonObject& args, QJsonObject& reply)
{
    Timeline* timeline = TimelineIdArg(project, args, reply);
    if (!timeline)
        return false;
    const int index = args.value(QStringLiteral("index")).toInt(-1);
    // Stricter than for inserting, since a clip must exist at the index: with 3 clips only 0 to 2
    // pass, and a missing index is refused as -1.
    if (index < 0 || index >= timeline->GetClipCount())
        return Fail(reply, QStringLiteral("Index out of range (%1)").arg(index));
    DeleteClip(timeline, index);
    return true;
}

// Lists the sources behind a timeline's clips in clip order. A source used by two clips appears
// twice.
bool ProjectManager::ApiGetTimelineElements(const QJsonObject& args, QJsonObject& reply)
{
    const Timeline* timeline = TimelineIdArg(project, args, reply);
    if (!timeline)
        return false;
    QJsonArray sources;
    for (int i = 0; i < timeline->GetClipCount(); ++i) {
        const Clip* clip = timeline->GetClip(i);
        const Source* source = clip ? clip->GetSource() : nullptr;
        // Clips without a source are skipped, so a position in the reply need not match the clip's
        // index in the timeline.
        if (!source)
            continue;
        // A clip can refer to a source the project no longer lists; it gives an empty object,
        // which is left out below.
        const QJsonObject object = project->FindSourceItem(source->GetId())
                                       ? project->ItemToJson(source->GetId())
                                       : QJsonObject();
        if (!object.isEmpty())
            sources.append(object);
    }
    reply[QStringLiteral("sources")] = sources;
    return true;
}

bool ProjectManager::ApiGetDefaultTimeline(const QJsonObject&, QJsonObject& reply)
{
    // Without a project the reply holds an empty object and the command still succeeds.
    reply[QStringLiteral("timeline")] =
        project ? project->ItemToJson(project->GetDefaultTimelineId()) : QJsonObject();
    return true;
}

bool ProjectManager::ApiSetDefaultTimeline(const QJsonObject& args, QJsonObject& reply)
{
    const QString idText = args.value(QStringLiteral("id")).toString();
    const QUuid id = QUuid::fromString(idText);
    // Fails with no message, as there is no project to hold the setting.
    if (!project)
        return false;
    // Sources are found by id like timelines, so they are ruled out here. A null id, from empty or
    // unparsable text, is not refused but handed on as it is.
    if (!id.isNull() && project->FindSourceItem(id))
        return Fail(reply, QStringLiteral("Invalid timeline id (%1)").arg(idText));
    SetDefaultTimeline(id);
    return true;
}
