// The project-file writer: Project::Save writes the document that
// Project::ToJson builds from the tree, through the program's one writer
// (UserFileWriter), so the file on disk is either the old one or the whole
// new one.

#include "project/Project.h"

#include "app/FileHelpers.h"
#include "app/Logger.h"
#include "app/ProjectValues.h"
#include "app/UserFile.h"
#include "app/UserFileWriter.h"
#include "media/Source.h"
#include "project/FolderItem.h"
#include "project/ProjectFileFormat.h"
#include "project/TimelineItem.h"
#include "timeline/Clip.h"
#include "timeline/FrameBookmark.h"
#include "timeline/RangeBookmark.h"
#include "timeline/Timeline.h"
#include "timeline/Track.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <utility>

using namespace projectfile;

namespace {

// The view state both source and timeline entries carry: frame-offset
// override, pan and zoom, hold. (Keys are sorted by the JSON writer.)
void WriteViewState(QJsonObject& entry, const Timeline* timeline)
{
    entry.insert(QStringLiteral("tc_offset_override"), timeline->GetTimeControlFrameOffsetOverride());
    entry.insert(QStringLiteral("tc_offset_override_enabled"),
                 timeline->IsTimeControlFrameOffsetOverrideEnabled());
    entry.insert(QStringLiteral("pan_interp_x"), timeline->GetPanInterpolation().x());
    entry.insert(QStringLiteral("pan_interp_y"), timeline->GetPanInterpolation().y());
    entry.insert(QStringLiteral("zoom"), double(timeline->GetZoomFactor()));
    entry.insert(QStringLiteral("pan_zoom_enabled"), timeline->IsPanZoomEnabled());
    entry.insert(QStringLiteral("hold_annotations"), timeline->IsHoldAnnotationsEnabled());
}

bool failNextSaveWrite = false; // test seam; GUI thread

// The source's frame count, 0 while it is unknown (media missing or
// unreadable, or not probed yet). Only the count itself is read, never the
// parse or error flags: those change after the count is known (a parse
// announces itself before its flag is stored, a decoder may fail later), and
// the document written must not change with them.
int KnownFrameCount(const Source* source)
{
    return source ? std::max(0, source->GetFrameCount()) : 0;
}

} // namespace

// The folders of the tree by id, and each folder's child positions, counted
// once per folder that holds written items.
struct Project::WriteContext
{
    QUuid projectFolderId;
    QUuid sourcesFolderId;
    QUuid timelinesFolderId;
    QHash<QUuid, const FolderItem*> folders;
    struct Positions {
        QHash<const ProjectItem*, int> all;             // FolderItem::IndexOf
        QHash<const ProjectItem*, int> withoutTimelines; // IndexOfExcludingTimelines
    };
    mutable QHash<QUuid, Positions> positions;

    const Positions* PositionsIn(const QUuid& folderId) const
    {
        const FolderItem* folder = folders.value(folderId);
        if (!folder)
            return nullptr;
        auto it = positions.find(folderId);
        if (it == positions.end()) {
            Positions counted;
            int all = 0;
            int withoutTimelines = 0;
            for (const ProjectItem* child : folder->GetChildren()) {
                counted.all.insert(child, all++);
                counted.withoutTimelines.insert(child, withoutTimelines);
                if (child->GetType() != ProjectItemType::Timeline)
                    ++withoutTimelines;
            }
            it = positions.insert(folderId, counted);
        }
        return &it.value();
    }
};

void Project::FailNextSaveWriteForTest()
{
    failNextSaveWrite = true;
}

// ---- saving ---------------------------------------------------------------------------

bool Project::Save()
{
    const QString path = FileHelpers::GetProjectFilePath();
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // Only a regular file (or a new name) is replaced: the save renames its
    // temporary file over the path, which would put a file in place of a
    // pipe or a device.
    if (const QString why = UserFile::CheckReplaceable(info.absoluteFilePath()); !why.isEmpty()) {
        Logger::Error(QStringLiteral("Failed to open project file for write: %1 (%2)").arg(path, why));
        return false;
    }

    const QString dirPath = info.absoluteDir().absolutePath();
    if (!QDir(dirPath).exists() && !QDir().mkpath(dirPath)) {
        Logger::Error(QStringLiteral("Failed to create project directory: %1").arg(dirPath));
        return false;
    }

    QJsonObject root;
    ToJson(root);
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);

    // The new text goes to a draft beside the old file and replaces it only
    // when every byte is on the disk (UserFileWriter).
    UserFileWriter file(info.absoluteFilePath());
    if (!file.Open()) {
        Logger::Error(QStringLiteral("Failed to open project file for write: %1 (%2)").arg(path, file.Why()));
        return false;
    }
    bool written = file.Write(bytes);
    if (std::exchange(failNextSaveWrite, false)) {
        file.Cancel(); // the draft goes, the old file stays
        written = false;
    }
    if (!written || !file.Commit()) {
        Logger::Error(QStringLiteral("Failed to write project file: %1 (%2)")
                          .arg(path, file.Why().isEmpty() ? QStringLiteral("write failed") : file.Why()));
        return false;
    }
    return true;
}

void Project::ToJson(QJsonObject& root) const
{
    WriteMeta(root);
    WriteProjectSettings(root);
    WriteViewerSettings(root);
    WriteFolders(root);

    WriteContext context;
    context.projectFolderId = GetProjectFolder()->GetId();
    context.sourcesFolderId = GetSourcesFolder()->GetId();
    context.timelinesFolderId = GetTimelinesFolder()->GetId();
    for (FolderItem* base : baseFolders) {
        context.folders.insert(base->GetId(), base);
        QList<FolderItem*> below;
        CollectSubFolders(base, below);
        for (const FolderItem* folder : std::as_const(below))
            context.folders.insert(folder->GetId(), folder);
    }

    QJsonArray groups;
    WriteSources(root, groups, context);
    WriteTimelines(root, groups, context);
    root.insert(QStringLiteral("z_bookmarks"), groups);
}

// ---- small sections ---------------------------------------------------------------------

void Project::WriteMeta(QJsonObject& root) const
{
    QJsonObject meta;
    meta.insert(QStringLiteral("format"), currentFormatName);
    meta.insert(QStringLiteral("version"), currentFormatVersion);
    root.insert(QStringLiteral("_meta"), meta);
}

void Project::WriteProjectSettings(QJsonObject& root) const
{
    QJsonObject project;
    project.insert(QStringLiteral("source_root_dir"), FileHelpers::GetSourceRootDirPath());
    project.insert(QStringLiteral("image_seq_frame_rate"),
                   projectvalues::projectImageSequenceFrameRate.load());
    project.insert(QStringLiteral("time_control_frame_offset"),
                   projectvalues::projectTimeControlFrameOffset);
    project.insert(QStringLiteral("notes"), notes);
    root.insert(QStringLiteral("_project"), project);
}

void Project::WriteViewerSettings(QJsonObject& root) const
{
    QJsonObject viewer;
    viewer.insert(QStringLiteral("layout"), projectvalues::storedViewerLayoutType);
    root.insert(QStringLiteral("viewer"), viewer);
}

// ---- folders ------------------------------------------------------------------------------

void Project::WriteFolders(QJsonObject& root) const
{
    const FolderItem* projectFolder = GetProjectFolder();
    if (!projectFolder)
        return;
    QJsonArray states;
    for (const FolderItem* base : {GetProjectFolder(), GetSourcesFolder(), GetTimelinesFolder()})
        states.append(base && base->IsExpanded());
    QJsonArray folders;
    folders.append(states);
    WriteFolderTree(folders, projectFolder, projectFolder->GetId());
    root.insert(QStringLiteral("folders"), folders);
}

// Each folder before its subfolders, subfolders in their order: the pre-order
// walk, a loop rather than a recursion per level.
void Project::WriteFolderTree(QJsonArray& folders, const FolderItem* folder,
                              const QUuid& projectFolderId) const
{
    WriteFolder(folders, folder, projectFolderId);
    folder->VisitBelow([&](const ProjectItem* item) {
        if (item->GetType() == ProjectItemType::Folder)
            WriteFolder(folders, static_cast<const FolderItem*>(item), projectFolderId);
        return true;
    });
}

void Project::WriteFolder(QJsonArray& folders, const FolderItem* folder,
                          const QUuid& projectFolderId) const
{
    if (folder->GetId() == projectFolderId)
        return;
    QJsonObject entry;
    entry.insert(QStringLiteral("_id"), IdText(folder->GetId()));
    if (folder->GetParentId() != projectFolderId)
        entry.insert(QStringLiteral("parent_id"), IdText(folder->GetParentId()));
    entry.insert(QStringLiteral("name"), folder->GetName());
    if (folder->IsExpanded())
        entry.insert(QStringLiteral("expanded"), true);
    folders.append(entry);
}

// ---- ordering -----------------------------------------------------------------------------

QList<TimelineItem*> Project::OrderForWriting(const QMap<QUuid, TimelineItem*>& items,
                                              const WriteContext& context) const
{
    // Groups by parent: the base folders first in their fixed order (their
    // ids are new in every project, so sorting them by id would reorder the
    // file at every save), then the other parents by id. Inside a group,
    // by position in the parent; equal positions keep the map's id order.
    QMap<QUuid, QList<TimelineItem*>> byParent;
    for (TimelineItem* item : items)
        byParent[item->GetParentId()].append(item);

    QList<QUuid> parentOrder;
    for (const QUuid& base :
         {context.projectFolderId, context.sourcesFolderId, context.timelinesFolderId})
        if (byParent.contains(base))
            parentOrder.append(base);
    for (auto it = byParent.cbegin(); it != byParent.cend(); ++it)
        if (!parentOrder.contains(it.key()))
            parentOrder.append(it.key());

    QList<TimelineItem*> ordered;
    ordered.reserve(items.size());
    for (const QUuid& parentId : std::as_const(parentOrder)) {
        QList<TimelineItem*> group = byParent.value(parentId);
        if (const WriteContext::Positions* positions = context.PositionsIn(parentId)) {
            std::stable_sort(group.begin(), group.end(),
                             [positions](const TimelineItem* a, const TimelineItem* b) {
                                 return positions->all.value(a, -1) < positions->all.value(b, -1);
                             });
        }
        ordered += group;
    }
    return ordered;
}

// ---- sources ------------------------------------------------------------------------------

void Project::WriteSources(QJsonObject& root, QJsonArray& groups,
                           const WriteContext& context) const
{
    QJsonArray entries;
    for (const TimelineItem* item : OrderForWriting(sourceItems, context)) {
        const Timeline* timeline = item->GetTimeline();
        const Source* source = item->GetSource();
        if (!timeline || !source)
            continue;
        const QString idText = IdText(source->GetId());
        QJsonObject entry;
        entry.insert(QStringLiteral("_id"), idText);
        const QUuid parentId = item->GetParentId();
        if (parentId == context.projectFolderId)
            entry.insert(QStringLiteral("parent_is_proj"), true);
        else if (parentId != context.sourcesFolderId)
            entry.insert(QStringLiteral("parent_id"), IdText(parentId));
        const WriteContext::Positions* positions = context.PositionsIn(parentId);
        entry.insert(QStringLiteral("index"),
                     positions ? positions->withoutTimelines.value(item, -1) : -1);
        entry.insert(QStringLiteral("name"), item->GetName());
        entry.insert(QStringLiteral("path"), source->GetAbsolutePath());
        entry.insert(QStringLiteral("relative_path"), source->GetRelativePath());
        // A source of unknown length shows no frame (-1), and the reader
        // skips the settings of an entry at -1: its range bookmarks, audio
        // choice and view would be lost for good with this save.
        entry.insert(QStringLiteral("playback_frame"), std::max(0, timeline->GetPlaybackFrame()));
        entry.insert(QStringLiteral("cut_in_frame"), source->GetCutInFrame());
        // The cut-out as set, not as the length makes it: "to the end" stays
        // -1 whether or not the media has been probed yet.
        const int cutOut = source->GetCutOutFrameSetting();
        const int frameCount = KnownFrameCount(source);
        entry.insert(QStringLiteral("cut_out_frame"),
                     cutOut >= 0 && (frameCount == 0 || cutOut < frameCount - 1) ? cutOut : -1);
        entry.insert(QStringLiteral("audio_index"), timeline->GetSourceAudioStreamIndex());
        entry.insert(QStringLiteral("audio_delay"), qint64(timeline->GetSourceAudioDelay()));
        entry.insert(QStringLiteral("output_id"), timeline->GetOutputId());
        WriteViewState(entry, timeline);
        WriteRangeBookmarks(entry, timeline->GetRangeBookmarks());
        entries.append(entry);

        WriteBackgroundAnnotation(timeline, groups, idText);
        WriteClipFrameBookmarks(timeline->GetSourceClip(), groups, idText, 0);
    }
    root.insert(QStringLiteral("sources"), entries);
}

// ---- timelines ----------------------------------------------------------------------------

void Project::WriteTimelines(QJsonObject& root, QJsonArray& groups,
                             const WriteContext& context) const
{
    QJsonArray entries;
    for (const TimelineItem* item : OrderForWriting(timelineItems, context)) {
        const QString idText = IdText(item->GetId());
        QJsonObject entry;
        entry.insert(QStringLiteral("_id"), idText);
        const QUuid parentId = item->GetParentId();
        if (parentId == context.projectFolderId)
            entry.insert(QStringLiteral("parent_is_proj"), true);
        else if (parentId != context.timelinesFolderId)
            entry.insert(QStringLiteral("parent_id"), IdText(parentId));
        const WriteContext::Positions* positions = context.PositionsIn(parentId);
        entry.insert(QStringLiteral("index"), positions ? positions->all.value(item, -1) : -1);
        // The key marks the default timeline only; other entries leave it out.
        if (item->GetId() == defaultTimelineId)
            entry.insert(QStringLiteral("is_default"), true);
        entry.insert(QStringLiteral("name"), item->GetName());

        if (const Timeline* timeline = item->GetTimeline()) {
            entry.insert(QStringLiteral("playback_frame"), timeline->GetPlaybackFrame());
            entry.insert(QStringLiteral("range_start_frame"),
                         timeline->GetPlaybackRangeStartFrame());
            entry.insert(QStringLiteral("range_end_frame"), timeline->GetPlaybackRangeEndFrame());
            entry.insert(QStringLiteral("audio_override"),
                         IdText(timeline->GetAudioOverrideTimelineId()));
            entry.insert(QStringLiteral("output_id"), timeline->GetOutputId());
            WriteViewState(entry, timeline);
            entry.insert(QStringLiteral("use_source_in_outs"), timeline->IsUseSourceInOutEnabled());
            entry.insert(QStringLiteral("use_source_audio_delay"),
                         timeline->IsUseSourceAudioDelayEnabled());
            WriteBackgroundAnnotation(timeline, groups, idText);
            QJsonArray tracks;
            WriteTrack(tracks, timeline->GetMasterTrack(), groups, idText);
            entry.insert(QStringLiteral("tracks"), tracks);
            WriteRangeBookmarks(entry, timeline->GetRangeBookmarks());
        }
        entries.append(entry);
    }
    root.insert(QStringLiteral("timelines"), entries);
}

void Project::WriteTrack(QJsonArray& tracks, const Track* track, QJsonArray& groups,
                         const QString& parentId)
{
    if (!track)
        return;
    QJsonArray clips;
    const int count = track->GetClipCount();
    for (int i = 0; i < count; ++i)
        WriteClip(clips, track->GetClip(i), groups, parentId, i);
    QJsonObject object;
    object.insert(QStringLiteral("clips"), clips);
    tracks.append(object);
}

void Project::WriteClip(QJsonArray& clips, const Clip* clip, QJsonArray& groups,
                        const QString& parentId, int clipIndex)
{
    QJsonObject object;
    if (clip && clip->GetType() == ClipType::Media && clip->GetSource())
        object.insert(QStringLiteral("source_id"), IdText(clip->GetSource()->GetId()));
    clips.append(object);
    WriteClipFrameBookmarks(clip, groups, parentId, clipIndex);
}

void Project::WriteRangeBookmarks(QJsonObject& entry, const QList<RangeBookmark*>& ranges)
{
    if (ranges.isEmpty())
        return;
    entry.insert(QStringLiteral("range_bookmarks"), FormatRangeBookmarks(ranges));
}

// ---- frame-bookmark groups ----------------------------------------------------------------

void Project::WriteBackgroundAnnotation(const Timeline* timeline, QJsonArray& groups,
                                        const QString& parentId)
{
    const FrameBookmark* background = timeline ? timeline->GetBackgroundAnnotation() : nullptr;
    if (!background || background->strokes.isEmpty())
        return;
    QJsonObject frameEntry;
    WriteFrameEntry(frameEntry, background);
    QJsonObject group;
    group.insert(QStringLiteral("parent"), parentId);
    group.insert(QStringLiteral("clip_index"), -1);
    group.insert(QStringLiteral("frame_data"), QJsonArray{frameEntry});
    groups.append(group);
}

void Project::WriteClipFrameBookmarks(const Clip* clip, QJsonArray& groups,
                                      const QString& parentId, int clipIndex)
{
    if (!clip)
        return;
    const QList<FrameBookmark*> bookmarks = clip->GetFrameBookmarks();
    if (bookmarks.isEmpty())
        return;
    // Bookmarks past the end of a source whose length is known are dropped.
    // While the length is unknown (the media is missing or unreadable, or
    // not probed yet) every bookmark is kept: the count then reads 0, and
    // the notes and strokes would be lost for good with the next save.
    const int frameCount = KnownFrameCount(clip->GetSource());
    const int limit = frameCount > 0 ? frameCount : std::numeric_limits<int>::max();
    QJsonArray frames;
    for (const FrameBookmark* bookmark : bookmarks) {
        if (bookmark->frame >= limit)
            continue;
        QJsonObject frameEntry;
        WriteFrameEntry(frameEntry, bookmark);
        frames.append(frameEntry);
    }
    QJsonObject group;
    group.insert(QStringLiteral("parent"), parentId);
    group.insert(QStringLiteral("clip_index"), clipIndex);
    group.insert(QStringLiteral("frame_data"), frames);
    groups.append(group);
}

void Project::WriteFrameEntry(QJsonObject& entry, const FrameBookmark* bookmark)
{
    entry.insert(QStringLiteral("frame"), bookmark->frame);
    if (!bookmark->note.isEmpty()) {
        entry.insert(QStringLiteral("note"), bookmark->note);
        entry.insert(QStringLiteral("note_label"), bookmark->noteLabel);
    }
    QJsonArray strokes;
    for (const AnnotationStroke& stroke : bookmark->strokes)
        strokes.append(StrokeToJson(stroke));
    entry.insert(QStringLiteral("strokes"), strokes);
}
