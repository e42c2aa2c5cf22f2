// The project-file reader: opens a file of the current format and rebuilds
// folders, sources (through one parse batch), timelines, clips and bookmarks
// into the open project, through the model's own operations.

#include "project/Project.h"

#include "app/Logger.h"
#include "app/ProjectValues.h"
#include "app/Settings.h"
#include "app/UserFile.h"
#include "project/FolderItem.h"
#include "project/ProjectFileFormat.h"
#include "project/ProjectJsonReader.h"
#include "project/TimelineItem.h"
#include "timeline/Clip.h"
#include "timeline/FrameBookmark.h"
#include "timeline/Timeline.h"
#include "timeline/Track.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonParseError>

#include <utility>

using namespace projectfile;

namespace {

const QString kDuplicateIdWarning = QStringLiteral("ID already exists in project... Skipping.");

// The document of the last check before an open, until the open takes it.
// GUI thread only, like every read of a project file.
struct KeptDocument
{
    QString path;
    qint64 size = -1;
    QDateTime modified;
    QJsonDocument document;
};
KeptDocument keptDocument;

} // namespace

// ---- the file -----------------------------------------------------------------------------

QJsonDocument Project::ReadJsonFile(const QString& path, bool& ok, bool keep)
{
    ok = false;
    {
        KeptDocument kept = std::exchange(keptDocument, {});
        const QFileInfo info(path);
        if (!keep && kept.path == path && info.isFile() && info.size() == kept.size
            && info.lastModified() == kept.modified) {
            ok = true;
            return kept.document;
        }
    }
    if (!QFileInfo::exists(path)) {
        Logger::Error(QStringLiteral("Failed to open project. File does not exist: %1").arg(path));
        return QJsonDocument();
    }
    // Only a regular file within the size limit is read: a pipe would block,
    // a device or a huge file would fill the memory.
    QByteArray bytes;
    QString why;
    if (!UserFile::Read(path, UserFile::Kind::Project, bytes, &why)) {
        Logger::Error(QStringLiteral("Failed to open project file: %1 (%2)").arg(path, why));
        return QJsonDocument();
    }
    ok = true;
    // Only the members the readers look at become values: a long member of
    // another name costs its bytes, not a value per element.
    QJsonParseError error;
    const QJsonDocument document = ProjectJsonReader::Parse(bytes, documentKeys, &error);
    // A damaged file reads as an empty document, which the format check
    // refuses; say why it did not parse.
    if (error.error != QJsonParseError::NoError)
        Logger::Error(QStringLiteral("Failed to parse project file: %1 (%2 at offset %3)")
                          .arg(path, error.errorString())
                          .arg(error.offset));
    else if (keep)
        keptDocument = {path, QFileInfo(path).size(), QFileInfo(path).lastModified(), document};
    return document;
}

bool Project::OpenProjectFile(const QString& path, bool open)
{
    bool ok = false;
    const QJsonDocument document = ReadJsonFile(path, ok);
    if (!ok)
        return false;
    return ReadProjectDocument(document, path, open);
}

bool Project::ReadProjectDocument(const QJsonDocument& document, const QString& path, bool open)
{
    QString format;
    int version = -1;
    // A tree nested past the limit is refused before anything is read.
    if (!ReadMeta(document, path, format, version) || !CheckFolderNesting(document, path, true))
        return false;
    // Only a file that passed the check becomes the project's file, and
    // before the sections: sources resolve relative paths against its folder.
    if (open && path != projectvalues::projectFilePath)
        SetProjectPath(path);
    if (open) {
        ReadProjectSettings(document);
        ReadViewerSettings(document);
    }
    IdSet ids = CollectTreeIds();
    ReadFolders(document, ids);
    ReadFrameBookmarkGroups(document);
    ReadSources(document, ids);
    ReadTimelines(document, ids);
    DeletePendingFrameBookmarks();
    return true;
}

Project::IdSet Project::CollectTreeIds() const
{
    const QList<QUuid> order = GetTreeOrderIds();
    return IdSet(order.cbegin(), order.cend());
}

bool Project::ReadMeta(const QJsonDocument& document, const QString& path, QString& format,
                       int& version) const
{
    return CheckMeta(document, path, acceptedFormatNames, format, version);
}

// ---- settings -----------------------------------------------------------------------------

void Project::ReadProjectSettings(const QJsonDocument& document)
{
    const QJsonObject project = document.object().value(QStringLiteral("_project")).toObject();
    SetSourceRootDirPath(ReadString(project, QStringLiteral("source_root_dir")), false);
    SetImageSequenceFrameRate(ReadDouble(project, QStringLiteral("image_seq_frame_rate"),
                                         settings::defaultImageSequenceFrameRate));
    SetTimeControlFrameOffset(ReadInt(project, QStringLiteral("time_control_frame_offset"),
                                      settings::defaultTimeControlFrameOffset));
    SetNotes(ReadString(project, QStringLiteral("notes")));
}

void Project::ReadViewerSettings(const QJsonDocument& document)
{
    const QJsonObject viewer = document.object().value(QStringLiteral("viewer")).toObject();
    projectvalues::storedViewerLayoutType = ReadInt(viewer, QStringLiteral("layout"), 0);
}

// ---- folders ------------------------------------------------------------------------------

bool Project::CheckFolderNesting(const QJsonDocument& document, const QString& path,
                                 bool intoThisProject) const
{
    // A folder's parent is one read before it or one already in the tree
    // (ReadFolders finds nothing else), so one pass in file order knows every
    // parent's depth: linear in the folders, however deep they nest.
    const IdSet inTree = intoThisProject ? CollectTreeIds() : IdSet();
    QHash<QUuid, int> depths; // folders of the file -> depth
    const QJsonArray folders = document.object().value(QStringLiteral("folders")).toArray();
    for (const QJsonValue& value : folders) {
        if (!value.isObject())
            continue;
        const QJsonObject entry = value.toObject();
        const QUuid id = ReadId(entry, QStringLiteral("_id"));
        if (!id.isNull() && (inTree.contains(id) || depths.contains(id)))
            continue; // skipped as a duplicate
        const QUuid parentId = ReadId(entry, QStringLiteral("parent_id"));
        int depth = 1;
        if (const auto it = depths.constFind(parentId); it != depths.cend())
            depth = it.value() + 1;
        else if (const FolderItem* parent = intoThisProject ? FindFolder(parentId) : nullptr;
                 parent && parent->GetBaseKind() == FolderKind::Normal)
            depth = parent->GetDepth() + 1;
        if (depth > kMaxFolderDepth) {
            Logger::Error(QStringLiteral("Failed to open project file: %1 (folders nest deeper "
                                         "than %2 levels)")
                              .arg(path)
                              .arg(kMaxFolderDepth));
            return false;
        }
        if (!id.isNull())
            depths.insert(id, depth);
    }
    return true;
}

void Project::ReadFolders(const QJsonDocument& document, IdSet& ids)
{
    const QJsonArray folders = document.object().value(QStringLiteral("folders")).toArray();
    for (const QJsonValue& value : folders) {
        if (value.isArray()) {
            const QJsonArray states = value.toArray();
            for (qsizetype j = 0; j < baseFolders.size() && j < states.size(); ++j)
                if (states[j].isBool())
                    baseFolders[j]->SetExpanded(states[j].toBool());
            continue;
        }
        if (!value.isObject())
            continue;
        const QJsonObject entry = value.toObject();
        const QUuid id = ReadId(entry, QStringLiteral("_id"));
        if (!id.isNull() && ids.contains(id)) {
            Logger::Warning(kDuplicateIdWarning);
            continue;
        }
        FolderItem* folder = AddFolder(ReadString(entry, QStringLiteral("name")),
                                       ReadId(entry, QStringLiteral("parent_id")), false);
        if (!folder)
            continue; // too deep; CheckFolderNesting has refused such a file
        folder->SetId(id);
        itemIndex.insert(id, folder); // the next folder's parent, found at once
        folder->SetExpanded(ReadBool(entry, QStringLiteral("expanded"), false));
        ids.insert(folder->GetId());
    }
}

// ---- frame-bookmark groups --------------------------------------------------------------------

void Project::ReadFrameBookmarkGroups(const QJsonDocument& document)
{
    DeletePendingFrameBookmarks();
    QList<QPair<QUuid, PendingFrameBookmarks>> read; // file order
    const QJsonArray groups = document.object().value(QStringLiteral("z_bookmarks")).toArray();
    for (const QJsonValue& groupValue : groups) {
        const QJsonObject group = groupValue.toObject();
        const QUuid parentId = ReadId(group, QStringLiteral("parent"));
        if (parentId.isNull())
            continue;
        PendingFrameBookmarks pending;
        pending.clipIndex = ReadInt(group, QStringLiteral("clip_index"), 0);
        const QJsonArray frames = group.value(QStringLiteral("frame_data")).toArray();
        for (const QJsonValue& frameValue : frames) {
            const QJsonObject frameEntry = frameValue.toObject();
            const int frame = ReadInt(frameEntry, QStringLiteral("frame"), -1);
            if (frame < 0)
                continue;
            auto* bookmark = new FrameBookmark(frame);
            bookmark->note = ReadString(frameEntry, QStringLiteral("note"));
            if (!bookmark->note.isEmpty())
                bookmark->noteLabel = ReadInt(frameEntry, QStringLiteral("note_label"), -1);
            const QJsonArray strokes = frameEntry.value(QStringLiteral("strokes")).toArray();
            for (const QJsonValue& strokeValue : strokes) {
                AnnotationStroke stroke;
                if (StrokeFromJson(strokeValue.toObject(), stroke))
                    bookmark->strokes.append(stroke);
            }
            pending.bookmarks.append(bookmark);
            // A background annotation takes one entry.
            if (pending.clipIndex < 0)
                break;
        }
        read.append({parentId, pending});
    }
    // The multi-map hands out the latest insertion of a key first; inserting
    // backwards makes the takers meet the groups in file order, so a later
    // group for the same clip replaces an earlier one.
    for (auto it = read.crbegin(); it != read.crend(); ++it)
        AddPendingFrameBookmarks(it->first, it->second);
}

QList<PendingFrameBookmarks> Project::TakeFrameBookmarkGroups(const QUuid& itemId)
{
    QList<PendingFrameBookmarks> groups;
    for (auto it = pendingFrameBookmarks.find(itemId); it != pendingFrameBookmarks.end();
         it = pendingFrameBookmarks.find(itemId)) {
        groups.append(it.value());
        pendingFrameBookmarks.erase(it);
    }
    return groups;
}

void Project::ApplyFrameBookmarkGroups(Timeline* timeline,
                                       const QList<PendingFrameBookmarks>& groups)
{
    for (const PendingFrameBookmarks& group : groups) {
        if (group.clipIndex < 0) {
            if (group.bookmarks.isEmpty())
                continue;
            timeline->SetBackgroundAnnotation(group.bookmarks.first());
            qDeleteAll(group.bookmarks.cbegin() + 1, group.bookmarks.cend());
        } else if (Clip* clip = timeline->GetClip(group.clipIndex)) {
            clip->SetFrameBookmarks(group.bookmarks);
        } else {
            qDeleteAll(group.bookmarks);
        }
    }
}

void Project::DeletePendingFrameBookmarks()
{
    for (const PendingFrameBookmarks& group : std::as_const(pendingFrameBookmarks))
        qDeleteAll(group.bookmarks);
    pendingFrameBookmarks.clear();
}

// ---- timelines ----------------------------------------------------------------------------

void Project::ReadTimelines(const QJsonDocument& document, IdSet& ids)
{
    const QJsonArray timelines = document.object().value(QStringLiteral("timelines")).toArray();
    QMap<int, QUuid> outputs; // viewer output -> the last timeline read for it
    for (const QJsonValue& value : timelines) {
        if (!value.isObject())
            continue;
        const QJsonObject entry = value.toObject();
        const QUuid id = ReadId(entry, QStringLiteral("_id"));
        // An id already in the tree (importing the open file again) would give
        // two items one id, and the next save would drop one of them.
        if (!id.isNull() && ids.contains(id)) {
            Logger::Warning(kDuplicateIdWarning);
            continue;
        }
        QUuid parentId = ReadId(entry, QStringLiteral("parent_id"));
        if (ReadBool(entry, QStringLiteral("parent_is_proj"), false))
            parentId = GetProjectFolder()->GetId();
        TimelineItem* item = AddTimeline(ReadString(entry, QStringLiteral("name")), parentId,
                                         false, id, ReadInt(entry, QStringLiteral("index"), -1));
        ids.insert(item->GetId());
        Timeline* timeline = item->GetTimeline();
        if (!timeline)
            continue;

        ReadTracks(entry.value(QStringLiteral("tracks")).toArray(), timeline);
        const int playbackFrame = ReadInt(entry, QStringLiteral("playback_frame"), 0);
        const int rangeStart = ReadInt(entry, QStringLiteral("range_start_frame"), 0);
        // A missing end leaves the range open: 0 would shrink it to frame 0.
        const int rangeEnd = ReadInt(entry, QStringLiteral("range_end_frame"), -1);
        timeline->SetAudioOverrideTimelineId(ReadId(entry, QStringLiteral("audio_override")));
        const int outputId = ReadInt(entry, QStringLiteral("output_id"), 0);
        if (outputId >= 0)
            outputs.insert(outputId, item->GetId());
        if (ReadBool(entry, QStringLiteral("is_default"), false))
            SetDefaultTimeline(item->GetId());
        timeline->SetPlaybackFrame(playbackFrame);
        timeline->SetPlaybackRange(rangeStart, rangeEnd);
        timeline->SetTimeControlFrameOffsetOverride(
            ReadInt(entry, QStringLiteral("tc_offset_override"), 0),
            ReadBool(entry, QStringLiteral("tc_offset_override_enabled"), false));
        const bool panZoom = settings::restorePanZoomOnProjectLoad
                             && ReadBool(entry, QStringLiteral("pan_zoom_enabled"), false);
        timeline->SetPanZoom(panZoom, ReadDouble(entry, QStringLiteral("pan_interp_x"), 0.0),
                             ReadDouble(entry, QStringLiteral("pan_interp_y"), 0.0),
                             float(ReadDouble(entry, QStringLiteral("zoom"), 1.0)));
        timeline->SetUseSourceInOutEnabled(
            ReadBool(entry, QStringLiteral("use_source_in_outs"), true));
        timeline->SetUseSourceAudioDelayEnabled(
            ReadBool(entry, QStringLiteral("use_source_audio_delay"), true));
        timeline->SetHoldAnnotationsEnabled(
            settings::restoreHoldAnnotationsOnProjectLoad
            && ReadBool(entry, QStringLiteral("hold_annotations"), false));
        ApplyFrameBookmarkGroups(timeline, TakeFrameBookmarkGroups(item->GetId()));
        QList<QPair<int, int>> ranges;
        ReadRangeBookmarks(entry, ranges);
        timeline->AddRangeBookmarks(ranges);
    }
    for (auto it = outputs.cbegin(); it != outputs.cend(); ++it)
        emit OpenInViewerRequested(it.value(), it.key(), false);
}

void Project::ReadTracks(const QJsonArray& tracks, Timeline* timeline) const
{
    Track* master = timeline->GetMasterTrack();
    if (!master || tracks.isEmpty() || !tracks.first().isObject())
        return;
    ReadClips(tracks.first().toObject().value(QStringLiteral("clips")).toArray(), master);
}

void Project::ReadClips(const QJsonArray& clips, Track* track) const
{
    // Appended at once: one layout of the track, not one per clip.
    QList<Clip*> read;
    read.reserve(clips.size());
    for (const QJsonValue& value : clips) {
        if (!value.isObject())
            continue;
        const TimelineItem* sourceItem =
            sourceItems.value(ReadId(value.toObject(), QStringLiteral("source_id")));
        const Clip* sourceClip = sourceItem ? sourceItem->GetSourceClip() : nullptr;
        if (!sourceClip)
            continue;
        read.append(Clip::CreateCopy(sourceClip, track, false));
    }
    track->AppendClips(read);
}

void Project::ReadRangeBookmarks(const QJsonObject& entry, QList<QPair<int, int>>& ranges)
{
    ranges = ParseRangeBookmarks(ReadString(entry, QStringLiteral("range_bookmarks")));
}
