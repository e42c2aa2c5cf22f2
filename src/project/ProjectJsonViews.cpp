// The project as the client API shows it: folders, timeline and source
// items, and frame bookmarks as JSON objects.

#include "project/Project.h"

#include "media/Source.h"
#include "project/FolderItem.h"
#include "project/TimelineItem.h"
#include "timeline/FrameBookmark.h"
#include "timeline/NotePlainText.h"
#include "timeline/Timeline.h"

namespace {

// The text keeps QUuid's braces. A null id would come out as braced zeros rather than as empty
// text, so callers pass an empty string themselves where there is no parent.
QString IdText(const QUuid& id)
{
    return id.toString();
}

} // namespace

// An unknown id gives an empty object, which FoldersToJson takes as the sign to leave the entry
// out.
QJsonObject Project::FolderToJson(const QUuid& id) const
{
    const FolderItem* folder = FindFolder(id);
    if (!folder)
        return {};
    const FolderItem* parent = folder->HasParent() ? FindFolder(folder->GetParentId()) : nullptr;
    // A folder directly inside a base folder gets an empty parent_id, just like one with no
    // parent, so a client sees it as top level.
    const bool parentShown = parent && !parent->IsBaseFolder();
    return QJsonObject{
        {QStringLiteral("id"), IdText(folder->GetId())},
        {QStringLiteral("parent_id"), parentShown ? IdText(parent->GetId()) : QString()},
        {QStringLiteral("name"), folder->GetName()},
    };
}

// The base folders are part of the list, each put in before its subfolders are collected.
QList<FolderItem*> Project::GetAllFolders() const
{
    QList<FolderItem*> folders;
    for (FolderItem* base : baseFolders) {
        folders.append(base);
        CollectSubFolders(base, folders);
    }
    return folders;
}

QJsonArray Project::FoldersToJson() const
{
    QJsonArray array;
    for (const FolderItem* folder : GetAllFolders()) {
        const QJsonObject object = FolderToJson(folder->GetId());
        if (!object.isEmpty())
            array.append(object);
    }
    return array;
}

// A null or unknown id gives an empty object; ItemsToJson skips those.
QJsonObject Project::ItemToJson(const QUuid& id) const
{
    if (id.isNull())
        return {};
    const TimelineItem* item = FindTimelineItem(id, true);
    if (!item)
        return {};
    // Unlike FolderToJson, parent_id here is the stored id even when it names a base folder or a
    // folder that is not found; in the latter case parent_index is -1.
    const FolderItem* parent = item->HasParent() ? FindFolder(item->GetParentId()) : nullptr;
    QJsonObject object{
        {QStringLiteral("id"), IdText(item->GetId())},
        {QStringLiteral("name"), item->GetName()},
        {QStringLiteral("parent_id"), item->HasParent() ? IdText(item->GetParentId()) : QString()},
        {QStringLiteral("parent_index"), parent ? parent->IndexOf(item) : -1},
    };
    // An item without a timeline is still reported, with just the four members set so far.
    const Timeline* timeline = item->GetTimeline();
    if (!timeline)
        return object;
    // Frames go out shifted by the offset: playback frame 10 with offset 100 is sent as 110. The
    // offset is sent too, so a client can subtract it to get back to the timeline's own numbering.
    const qint64 offset = timeline->GetTimeControlFrameOffset();
    object[QStringLiteral("playback_frame")] = timeline->GetPlaybackFrame() + offset;
    object[QStringLiteral("range_start_frame")] = timeline->GetPlaybackRangeStartFrame() + offset;
    object[QStringLiteral("range_end_frame")] = timeline->GetPlaybackRangeEndFrame() + offset;
    object[QStringLiteral("tc_frame_offset")] = offset;
    object[QStringLiteral("output_id")] = timeline->GetOutputId();
    object[QStringLiteral("is_source")] = item->IsSource();
    if (item->IsSource()) {
        const Source* source = item->GetSource();
        // Without a source the path is present but empty, and the two audio members are absent.
        object[QStringLiteral("path")] = source ? source->GetAbsolutePath() : QString();
        if (source) {
            object[QStringLiteral("audio_index")] = source->GetAudioStreamIndex();
            object[QStringLiteral("audio_delay")] = qint64(source->GetAudioDelay());
        }
    } else {
        object[QStringLiteral("use_source_in_outs")] = timeline->IsUseSourceInOutEnabled();
        object[QStringLiteral("use_source_audio_delay")] =
            timeline->IsUseSourceAudioDelayEnabled();
    }
    return object;
}

// Timelines come before sources, and within each group the order is that of the map's keys, not of
// the folder tree.
QJsonArray Project::ItemsToJson(bool timelines, bool sources) const
{
    QJsonArray array;
    auto append = [&](const QMap<QUuid, TimelineItem*>& items) {
        for (const TimelineItem* item : items) {
            const QJsonObject object = ItemToJson(item->GetId());
            if (!object.isEmpty())
                array.append(object);
        }
    };
    if (timelines)
        append(timelineItems);
    if (sources)
        append(sourceItems);
    return array;
}

// Gives an empty object for a null item or one without a timeline, which BookmarksToJson then
// drops.
QJsonObject Project::TimelineBookmarksToJson(const TimelineItem* item, bool includeEmpty,
                                             bool tcNumbering, bool plainText) const
{
    const Timeline* timeline = item ? item->GetTimeline() : nullptr;
    if (!timeline)
        return {};
    const QList<FrameBookmark*> bookmarks = timeline->GetFrameBookmarks();
    // This looks at the stored list, before frames below zero are passed over, so a timeline with
    // just such bookmarks still gives an object with empty lists.
    if (bookmarks.isEmpty() && !includeEmpty)
        return {};
    const qint64 offset = tcNumbering ? timeline->GetTimeControlFrameOffset() : 0;
    QJsonArray all, empty, annotations;
    QJsonObject notes;
    for (const FrameBookmark* bookmark : bookmarks) {
        // A bookmark outside its clip's shown range has no frame to report.
        if (bookmark->timelineFrame < 0)
            continue;
        // The check above uses the unshifted frame; with tcNumbering and an offset of 100, frame 5
        // becomes 105 in every list and in the note's key.
        const qint64 value = bookmark->timelineFrame + offset;
        all.append(value);
        if (!bookmark->strokes.isEmpty())
            annotations.append(value);
        // A bookmark with both strokes and a note is in annotations and in notes; one with neither
        // is in empty_bookmarks. Notes are keyed by frame number as text, so of two notes on one
        // frame the later replaces the earlier.
        if (!bookmark->note.isEmpty())
            notes[QString::number(value)] =
                plainText ? NotePlainText::FromMarkdown(bookmark->note) : bookmark->note;
        else if (bookmark->strokes.isEmpty())
            empty.append(value);
    }
    return QJsonObject{
        {QStringLiteral("id"), IdText(item->GetId())},
        {QStringLiteral("name"), item->GetName()},
        {QStringLiteral("all_bookmarks"), all},
        {QStringLiteral("empty_bookmarks"), empty},
        {QStringLiteral("annotations"), annotations},
        {QStringLiteral("notes"), notes},
    };
}

// A null filter takes every item. Otherwise the result is still an array, empty when no item has
// that id.
QJsonArray Project::BookmarksToJson(const QUuid& filter, bool includeEmpty, bool tcNumbering,
                                    bool plainText) const
{
    QJsonArray array;
    auto append = [&](const QMap<QUuid, TimelineItem*>& items) {
        for (const TimelineItem* item : items) {
            if (!filter.isNull() && item->GetId() != filter)
                continue;
            const QJsonObject object =
                TimelineBookmarksToJson(item, includeEmpty, tcNumbering, plainText);
            if (!object.isEmpty())
                array.append(object);
        }
    };
    append(timelineItems);
    append(sourceItems);
    return array;
}
