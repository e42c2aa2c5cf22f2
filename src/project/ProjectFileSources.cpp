// The source sections of the project files: the entries become source
// descriptions created as one parse batch, and the read waits until the
// batch has been parsed and finished.

#include "project/Project.h"

#include "app/Logger.h"
#include "app/Settings.h"
#include "project/FolderItem.h"
#include "project/ProjectFileFormat.h"
#include "project/TimelineItem.h"
#include "timeline/FrameBookmark.h"
#include "timeline/Timeline.h"

#include <QFileInfo>

using namespace projectfile;

// ---- the current format -------------------------------------------------------------------

void Project::ReadSources(const QJsonDocument& document, IdSet& ids)
{
    const QJsonArray sources = document.object().value(QStringLiteral("sources")).toArray();
    QList<SourceDescription> created; // file order
    for (const QJsonValue& value : sources) {
        if (!value.isObject())
            continue;
        const QJsonObject entry = value.toObject();
        const QUuid id = ReadId(entry, QStringLiteral("_id"));
        // Checked against the whole tree, and against the entries before it:
        // two items under one id would lose one of them at the next save.
        if (!id.isNull() && ids.contains(id)) {
            Logger::Warning(QStringLiteral("ID already exists in project... Skipping."));
            continue;
        }
        SourceDescription d;
        d.id = id;
        d.parentId = ReadBool(entry, QStringLiteral("parent_is_proj"), false)
                         ? GetProjectFolder()->GetId()
                         : ReadId(entry, QStringLiteral("parent_id"));
        d.index = ReadInt(entry, QStringLiteral("index"), -1);
        d.expandParent = false;
        d.path = ReadString(entry, QStringLiteral("path"));
        d.relativePath = ReadString(entry, QStringLiteral("relative_path"));
        d.name = ReadString(entry, QStringLiteral("name"));
        d.playbackFrame = ReadInt(entry, QStringLiteral("playback_frame"), 0);
        d.cutInFrame = ReadInt(entry, QStringLiteral("cut_in_frame"), 0);
        // A missing cut-out is no cut-out: 0 would cut the source down to
        // its first frame.
        d.cutOutFrame = ReadInt(entry, QStringLiteral("cut_out_frame"), -1);
        d.audioStreamIndex = ReadInt(entry, QStringLiteral("audio_index"), 0);
        d.audioDelay = ReadInt64(entry, QStringLiteral("audio_delay"), 0);
        d.outputId = ReadInt(entry, QStringLiteral("output_id"), 0);
        d.tcOffsetOverride = ReadInt(entry, QStringLiteral("tc_offset_override"), 0);
        d.tcOffsetOverrideEnabled =
            ReadBool(entry, QStringLiteral("tc_offset_override_enabled"), false);
        d.panX = ReadDouble(entry, QStringLiteral("pan_interp_x"), 0.0);
        d.panY = ReadDouble(entry, QStringLiteral("pan_interp_y"), 0.0);
        d.zoom = float(ReadDouble(entry, QStringLiteral("zoom"), 1.0));
        d.panZoomEnabled = settings::restorePanZoomOnProjectLoad
                           && ReadBool(entry, QStringLiteral("pan_zoom_enabled"), false);
        d.holdAnnotations = settings::restoreHoldAnnotationsOnProjectLoad
                            && ReadBool(entry, QStringLiteral("hold_annotations"), false);
        d.addToRecentFiles = false;
        ReadRangeBookmarks(entry, d.rangeBookmarks);
        CreateSourceItems(d); // nothing for an empty path
        if (d.path.isEmpty())
            continue;
        ids.insert(d.id);
        created.append(d);
    }
    // The main window's input (a close included) waits with the parse, as
    // for an import: the engine stopping under it would leave parses that
    // never report.
    ParseCreatedSources();
    for (const SourceDescription& d : std::as_const(created))
        if (d.outputId >= 0 && FindSourceItem(d.id))
            emit OpenInViewerRequested(d.id, d.outputId, false);
}

// ---- the older layout -------------------------------------------------------------------------

void Project::ReadLegacySources(const QJsonDocument& document, QList<QJsonObject>& pending,
                                bool open, IdSet& ids)
{
    const QJsonArray sources = document.object().value(QStringLiteral("sources")).toArray();
    QList<SourceDescription> descriptions; // file order
    for (const QJsonValue& value : sources) {
        if (!value.isObject())
            continue;
        const QJsonObject entry = value.toObject();
        const QUuid id = ReadId(entry, QStringLiteral("_id"));
        if (!id.isNull() && ids.contains(id)) {
            Logger::Warning(QStringLiteral("Source ID already exists in project... Skipping."));
            continue;
        }
        SourceDescription d;
        d.id = id;
        d.expandParent = false;
        d.path = ReadString(entry, QStringLiteral("path"));
        d.relativePath = ReadString(entry, QStringLiteral("relative_path"));
        d.name = ReadString(entry, QStringLiteral("name"));
        // Frames count from 1 in this layout.
        d.playbackFrame = ReadInt(entry, QStringLiteral("frame"), 0) - 1;
        d.cutInFrame = ReadInt(entry, QStringLiteral("range_start"), 0) - 1;
        d.cutOutFrame = ReadInt(entry, QStringLiteral("range_end"), 0) - 1;
        d.outputId = ReadInt(entry, QStringLiteral("viewer_index"), -1);
        d.panX = ReadDouble(entry, QStringLiteral("pan_interp_x"), 0.0);
        d.panY = ReadDouble(entry, QStringLiteral("pan_interp_y"), 0.0);
        d.zoom = float(ReadDouble(entry, QStringLiteral("zoom"), 1.0));
        d.panZoomEnabled = settings::restorePanZoomOnProjectLoad
                           && ReadBool(entry, QStringLiteral("pan_zoom_enabled"), false);
        d.holdAnnotations = false;
        ReadLegacyFrameBookmarks(entry, d.frameBookmarks);
        ReadLegacyRangeBookmarks(entry, d.rangeBookmarks);
        d.addToDefaultTimeline = false;
        d.addToRecentFiles = false;
        CreateSourceItems(d);
        if (!d.path.isEmpty())
            ids.insert(d.id);
        descriptions.append(d);
        pending.append(entry);
    }
    ParseCreatedSources();
    for (const SourceDescription& d : std::as_const(descriptions)) {
        const TimelineItem* item = d.path.isEmpty() ? nullptr : FindSourceItem(d.id);
        Timeline* timeline = item ? item->GetTimeline() : nullptr;
        // The records belong to the description until a timeline takes
        // them; those nobody takes are deleted. A source whose media is
        // missing keeps them all (its length is unknown), as a source read
        // from the current layout does.
        AttachLegacyFrameBookmarks(timeline, d.frameBookmarks);
        if (timeline && open && d.outputId >= 0)
            emit OpenInViewerRequested(d.id, d.outputId, false);
    }
}
