// The older project layout: read, never written. Frames count from 1 there,
// stroke widths have another unit and strokes keep only their points, so the
// readers convert as they go; every item is created in its base folder and
// placed in its folder at the end. Reading never sets the project path.

#include "project/Project.h"

#include "app/Logger.h"
#include "app/ProjectValues.h"
#include "app/Settings.h"
#include "media/Source.h"
#include "project/FolderItem.h"
#include "project/ProjectFileFormat.h"
#include "project/TimelineItem.h"
#include "timeline/Clip.h"
#include "timeline/FrameBookmark.h"
#include "timeline/Timeline.h"
#include "timeline/Track.h"

#include <QRectF>

#include <cmath>
#include <functional>

using namespace projectfile;

namespace {

// Loads a project stored in the older JSON layout into a Project, either opening it or adding its
// items to what the project already holds. The meta check comes first, so a refused document
// changes nothing; settings and viewer layout are taken over only when opening. The folder, source
// and timeline readers then run in that order, sharing a set of known ids and a pending list of
// stored entries. ApplyLegacyParents uses that list last, when every possible parent exists.
// Unusable entries are mostly skipped one by one rather than failing the load.
const QString kProjectDirPlaceholder = QStringLiteral("[PROJECT_DIR]");
constexpr int kPlacementPasses = 250; // stored indexes 0..249 are placed

// The older stroke numbering, by older type; -1 drops the stroke.
constexpr int kLegacyStrokeTypes[] = {
    int(AnnotationStrokeType::Freehand),  // 0
    int(AnnotationStrokeType::Eraser),    // 1
    int(AnnotationStrokeType::Text),      // 2
    int(AnnotationStrokeType::Line),      // 3
    int(AnnotationStrokeType::Ellipse),   // 4
    int(AnnotationStrokeType::Arrow),     // 5
    8,                                    // 6: kept as points only
    int(AnnotationStrokeType::Rectangle), // 7
};

// Looks the stored number up by position: 3 gives Line and 7 gives Rectangle, while 8 or a missing
// type (read as -1) gives -1 and the stroke is dropped.
int MapLegacyStrokeType(int type)
{
    // The range test must come before the lookup, since the number comes straight from the file
    // and would otherwise index outside the table.
    if (type < 0 || type >= int(std::size(kLegacyStrokeTypes)))
        return -1;
    return kLegacyStrokeTypes[type];
}

// The arrow from p0 to p1 with its two head strokes at p1.
QPainterPath ArrowPath(const QPointF& p0, const QPointF& p1)
{
    // Cosine and sine of 36 degrees: the vector from the tip p1 back to p0 is turned by that angle
    // both ways to give the two head directions. For p0 (0,0) and p1 (1,0) they are (-0.809,
    // -0.588) and (-0.809, 0.588), and the head ends lie near (0.982, -0.013) and (0.982, 0.013).
    constexpr float c = 0.80901700258255f;
    constexpr float s = 0.5877852439880371f;
    // In the same units as the points. The directions are brought to length 1 first, so the head
    // keeps this size however long the arrow is.
    constexpr float headLength = 0.022f;
    const float dx = float(p0.x()) - float(p1.x());
    const float dy = float(p0.y()) - float(p1.y());
    float d1x = dx * c - dy * s;
    float d1y = dx * s + dy * c;
    float d2x = dx * c + dy * s;
    float d2y = -dx * s + dy * c;
    const auto normalise = [](float& x, float& y) {
        const float length = std::hypotf(x, y);
        // A vector of nearly zero length is left alone to avoid dividing by zero. When p0 equals
        // p1, both head ends therefore fall on p1 itself.
        if (std::fabs(length - 1.0f) <= 1e-5f || std::fabs(length) <= 1e-5f)
            return;
        x /= length;
        y /= length;
    };
    normalise(d1x, d1y);
    normalise(d2x, d2y);
    const QPointF h1(double(float(p1.x()) + headLength * d1x),
                     double(float(p1.y()) + headLength * d1y));
    const QPointF h2(double(float(p1.x()) + headLength * d2x),
                     double(float(p1.y()) + headLength * d2y));
    QPainterPath path;
    path.moveTo(p0);
    path.lineTo(p1);
    path.lineTo(h1);
    // Back to the tip, so the second head stroke starts at p1 and not at the end of the first.
    path.moveTo(p1);
    path.lineTo(h2);
    return path;
}

// One older stroke; false drops it.
bool ReadLegacyStroke(const QJsonObject& object, AnnotationStroke& stroke)
{
    // Starts from defaults, so nothing from an earlier use remains. After a false return the
    // stroke may be half filled and must not be used.
    stroke = AnnotationStroke();
    // A stored width of 0.005 becomes a size of 5. A missing width reads as 0 and is accepted;
    // only a negative one drops the stroke.
    stroke.size = float(ReadDouble(object, QStringLiteral("width"), 0.0)) * 1000.0f;
    if (stroke.size < 0.0f)
        return false;
    stroke.color = QColor::fromString(ReadString(object, QStringLiteral("color")));
    if (!stroke.color.isValid())
        return false;
    stroke.type = MapLegacyStrokeType(ReadInt(object, QStringLiteral("type"), -1));
    if (stroke.type < 0)
        return false;
    if (stroke.type == int(AnnotationStrokeType::Text)) {
        // Text sizes get a second conversion: a width of 0.026 becomes 26 above and 10 here. Text
        // without characters is dropped.
        stroke.size /= 2.6f;
        stroke.text = ReadString(object, QStringLiteral("text"));
        if (stroke.text.isEmpty())
            return false;
    }
    QList<QPointF> points;
    if (!ParsePoints(ReadString(object, QStringLiteral("points")), points))
        return false;

    const auto type = AnnotationStrokeType(stroke.type);
    // Freehand and eraser strokes live in the path alone, and their points list stays empty. A
    // single point yields a path with just a starting position.
    if (type == AnnotationStrokeType::Freehand || type == AnnotationStrokeType::Eraser) {
        for (qsizetype i = 0; i < points.size(); ++i) {
            if (i == 0)
                stroke.path.moveTo(points[i]);
            else
                stroke.path.lineTo(points[i]);
        }
        return true;
    }
    // The other kinds keep their points, and the first two also define the shape. With fewer than
    // two the stroke is still kept, but its path stays empty.
    stroke.points = points;
    if (points.size() < 2)
        return true;
    const QPointF p0 = points[0];
    const QPointF p1 = points[1];
    // Width and height are signed: from (0.6, 0.5) to (0.2, 0.1) they are both -0.4, so the
    // rectangle still spans the two points.
    const QRectF rect(p0, QSizeF(p1.x() - p0.x(), p1.y() - p0.y()));
    switch (type) {
    case AnnotationStrokeType::Line:
        stroke.path.moveTo(p0);
        stroke.path.lineTo(p1);
        break;
    case AnnotationStrokeType::Rectangle:
        stroke.path.addRect(rect);
        break;
    case AnnotationStrokeType::Ellipse:
        stroke.path.addEllipse(rect);
        break;
    case AnnotationStrokeType::Arrow:
        stroke.path = ArrowPath(p0, p1);
        break;
    default: // text and points-only strokes have no path
        break;
    }
    return true;
}

QJsonArray Section(const QJsonDocument& document, const char* key)
{
    // A missing key, or a value that is not an array, gives an empty array, so the callers' loops
    // simply do not run.
    return document.object().value(QLatin1String(key)).toArray();
}

} // namespace

// ---- the file -----------------------------------------------------------------------------

bool Project::OpenLegacyProjectFile(const QString& path, bool open)
{
    bool ok = false;
    const QJsonDocument document = ReadJsonFile(path, ok);
    if (!ok)
        return false;
    return ReadLegacyProjectDocument(document, path, open);
}

bool Project::ReadLegacyProjectDocument(const QJsonDocument& document, const QString& path,
                                        bool open)
{
    QString format;
    int version = -1;
    if (!ReadLegacyMeta(document, path, format, version))
        return false;
    // When items are only added to a project, its own settings and the viewer layout stay as they
    // are.
    if (open) {
        ReadLegacyProjectSection(document);
        ReadLegacyViewerSection(document);
    }
    // Taken before anything is read, so stored folder ids can be checked against items the project
    // already has.
    IdSet ids = CollectTreeIds();
    QList<QJsonObject> pending;
    // Sources must precede timelines, because timeline elements are resolved through the source
    // items. Placement must come after all three, since an entry may name a parent that is stored
    // later.
    ReadLegacyFolders(document, pending, ids);
    ReadLegacySources(document, pending, open, ids);
    ReadLegacyTimelines(document, pending, open, ids);
    ApplyLegacyParents(pending);
    return true;
}

bool Project::ReadLegacyMeta(const QJsonDocument& document, const QString& path, QString& format,
                             int& version) const
{
    return CheckMeta(document, path, QStringList{legacyFormatName}, format, version);
}

// ---- settings -----------------------------------------------------------------------------

void Project::ReadLegacyProjectSection(const QJsonDocument& document)
{
    const QJsonObject project = document.object().value(QStringLiteral("project")).toObject();
    QString root = ReadString(project, QStringLiteral("source_root_dir"));
    // The placeholder is not expanded; the root is stored as empty instead.
    if (root == kProjectDirPlaceholder)
        root.clear();
    SetSourceRootDirPath(root, false);
    SetImageSequenceFrameRate(ReadDouble(project, QStringLiteral("sequence_frame_rate"),
                                         settings::defaultImageSequenceFrameRate));
    // Not read from the section: the layout counts frames from 1, so the offset is fixed to match.
    SetTimeControlFrameOffset(1);
    SetNotes(ReadString(project, QStringLiteral("notes")));
}

void Project::ReadLegacyViewerSection(const QJsonDocument& document)
{
    const QJsonObject viewer = document.object().value(QStringLiteral("viewer")).toObject();
    // A missing layout reads as 0 and so ends up as A/B.
    const int layout = ReadInt(viewer, QStringLiteral("layout"), 0);
    // Older layouts: 1 side by side, 2 one above the other, anything else A/B.
    projectvalues::storedViewerLayoutType = layout == 1 ? 2 : layout == 2 ? 3 : 1;
}

// ---- folders ------------------------------------------------------------------------------

void Project::ReadLegacyFolders(const QJsonDocument& document, QList<QJsonObject>& pending,
                                IdSet& ids)
{
    for (const QJsonValue& value : Section(document, "folders")) {
        if (!value.isObject())
            continue;
        const QJsonObject entry = value.toObject();
        const QUuid id = ReadId(entry, QStringLiteral("_id"));
        // A folder whose id is taken is neither created nor queued for placement. Items naming
        // that id as their parent still find the folder already in the tree.
        if (!id.isNull() && ids.contains(id)) {
            Logger::Warning(QStringLiteral("Folder ID already exists in project... Skipping."));
            continue;
        }
        FolderItem* folder = AddFolder(ReadString(entry, QStringLiteral("name")), QUuid(), false);
        if (!folder)
            continue;
        // The stored id replaces the one given at creation; without it, no parent_id in the
        // document would lead to this folder.
        folder->SetId(id);
        folder->SetExpanded(ReadBool(entry, QStringLiteral("expanded"), false));
        ids.insert(folder->GetId());
        pending.append(entry);
    }
}

// ---- timelines ----------------------------------------------------------------------------

void Project::ReadLegacyTimelines(const QJsonDocument& document, QList<QJsonObject>& pending,
                                  bool open, IdSet& ids)
{
    for (const QJsonValue& value : Section(document, "timelines")) {
        if (!value.isObject())
            continue;
        // A copy that can be changed, because its id is rewritten at the end of the loop.
        QJsonObject entry = value.toObject();
        TimelineItem* item =
            AddTimeline(ReadString(entry, QStringLiteral("name")), QUuid(), false, QUuid(), -1);
        Timeline* timeline = item ? item->GetTimeline() : nullptr;
        if (!timeline)
            continue;
        ids.insert(item->GetId());

        // The clips go in before the bookmarks are attached below, as attaching looks for the clip
        // that covers each frame. Elements naming an unknown source are left out.
        if (Track* master = timeline->GetMasterTrack()) {
            QList<Clip*> clips; // appended at once: one layout of the track
            for (const QJsonValue& element : entry.value(QStringLiteral("elements")).toArray()) {
                if (!element.isObject())
                    continue;
                const TimelineItem* sourceItem =
                    sourceItems.value(ReadId(element.toObject(), QStringLiteral("source_id")));
                const Clip* sourceClip = sourceItem ? sourceItem->GetSourceClip() : nullptr;
                if (sourceClip)
                    clips.append(Clip::CreateCopy(sourceClip, master, false));
            }
            master->AppendClips(clips);
        }
        // Frames count from 1; 0 or a missing frame stores no position.
        const int frame = ReadInt(entry, QStringLiteral("frame"), 0);
        // Stored frame 25 becomes playback frame 24.
        if (frame > 0)
            timeline->SetPlaybackFrame(frame - 1);
        const int rangeStart = ReadInt(entry, QStringLiteral("range_start"), 0);
        const int rangeEnd = ReadInt(entry, QStringLiteral("range_end"), 0);
        // Both ends are needed: 10 to 20 becomes 9 to 19, while a range with one end missing is
        // ignored as a whole.
        if (rangeStart > 0 && rangeEnd > 0)
            timeline->SetPlaybackRange(rangeStart - 1, rangeEnd - 1);
        // Needs both the user's setting and the stored flag. The offsets and the zoom are handed
        // over even when the result is off.
        const bool panZoom = settings::restorePanZoomOnProjectLoad
                             && ReadBool(entry, QStringLiteral("pan_zoom_enabled"), false);
        timeline->SetPanZoom(panZoom, ReadDouble(entry, QStringLiteral("pan_interp_x"), 0.0),
                             ReadDouble(entry, QStringLiteral("pan_interp_y"), 0.0),
                             float(ReadDouble(entry, QStringLiteral("zoom"), 1.0)));
        timeline->SetUseSourceInOutEnabled(
            ReadBool(entry, QStringLiteral("use_source_in_outs"), true));
        if (ReadBool(entry, QStringLiteral("default"), false))
            SetDefaultTimeline(item->GetId());

        QList<FrameBookmark*> bookmarks;
        ReadLegacyFrameBookmarks(entry, bookmarks);
        // Hands over ownership of every bookmark in the list; the pointers must not be used here
        // afterwards.
        AttachLegacyFrameBookmarks(timeline, bookmarks);
        QList<QPair<int, int>> ranges;
        ReadLegacyRangeBookmarks(entry, ranges);
        timeline->AddRangeBookmarks(ranges);

        if (open) {
            // A missing index reads as -1, meaning the timeline was in no viewer.
            const int outputId = ReadInt(entry, QStringLiteral("viewer_index"), -1);
            if (outputId >= 0)
                emit OpenInViewerRequested(item->GetId(), outputId, false);
        }
        // Unlike folders, a timeline keeps the id it was created with. The entry must carry that
        // id, or placement would not find the item.
        entry.insert(QStringLiteral("_id"), IdText(item->GetId()));
        pending.append(entry);
    }
}

// ---- bookmarks ----------------------------------------------------------------------------

void Project::ReadLegacyFrameBookmarks(const QJsonObject& entry, QList<FrameBookmark*>& bookmarks)
{
    // The bookmarks are allocated here and belong to the caller, who has to pass them on or delete
    // them. A value that is not an object reads as frame 0 and is skipped.
    for (const QJsonValue& value : entry.value(QStringLiteral("bookmarks")).toArray()) {
        const QJsonObject object = value.toObject();
        const int frame = ReadInt(object, QStringLiteral("frame"), 0);
        if (frame <= 0)
            continue;
        auto* bookmark = new FrameBookmark(frame - 1);
        for (const QJsonValue& strokeValue : object.value(QStringLiteral("strokes")).toArray()) {
            AnnotationStroke stroke;
            // A dropped stroke does not drop its bookmark, which is kept even if no stroke is
            // left.
            if (ReadLegacyStroke(strokeValue.toObject(), stroke))
                bookmark->strokes.append(stroke);
        }
        bookmarks.append(bookmark);
    }
}

void Project::AttachLegacyFrameBookmarks(Timeline* timeline,
                                         const QList<FrameBookmark*>& bookmarks)
{
    const Track* master = timeline ? timeline->GetMasterTrack() : nullptr;
    // The first clip whose source has no known length yet: it lies on the
    // track with no frames, after every clip of known length before it. The
    // current layout keeps its records by source frame whatever the length
    // (Clip::SetFrameBookmarks); here the frame is the timeline's, and past
    // the clips of known length it can only belong to this clip.
    Clip* unknown = nullptr;
    // Stops at the first clip of unknown length; later ones are never considered.
    for (int i = 0; master && i < master->GetClipCount() && !unknown; ++i) {
        Clip* clip = master->GetClip(i);
        const Source* source = clip ? clip->GetSource() : nullptr;
        if (source && source->GetFrameCount() <= 0)
            unknown = clip;
    }
    // Each bookmark ends up either owned by the timeline or clip that accepted it (a result of 0
    // or more) or deleted here.
    for (FrameBookmark* bookmark : bookmarks) {
        const int frame = bookmark->frame;
        if (master && timeline->AddFrameBookmark(frame, bookmark) >= 0)
            continue;
        // Refused: a second record for the frame, or no clip covers it.
        const bool uncovered = master && !master->GetClipAtFrame(frame);
        // If the unknown clip starts at frame 100, an uncovered frame 120 goes to it. A second
        // bookmark for frame 40, which a clip covers, is deleted. Without a master track, all are
        // deleted.
        if (!uncovered || !unknown || frame < unknown->GetStartFrame()
            || unknown->AddFrameBookmark(frame, bookmark) < 0)
            delete bookmark;
    }
}

void Project::ReadLegacyRangeBookmarks(const QJsonObject& entry, QList<QPair<int, int>>& ranges)
{
    for (const QJsonValue& value : entry.value(QStringLiteral("bookmarks_range")).toArray()) {
        const QJsonObject object = value.toObject();
        const int start = ReadInt(object, QStringLiteral("frame_start"), 0);
        const int end = ReadInt(object, QStringLiteral("frame_end"), 0);
        // Both ends must be present: 5 and 10 become 4 and 9. The order of the two is not checked
        // here.
        if (start > 0 && end > 0)
            ranges.append({start - 1, end - 1});
    }
}

// ---- placing ------------------------------------------------------------------------------

void Project::ApplyLegacyParents(QList<QJsonObject>& pending)
{
    // The items by id, found once: placing only moves them.
    QHash<QUuid, ProjectItem*> items;
    // Held in a std::function because it calls itself for every subfolder. The map covers the
    // whole tree, so a parent may also be a folder that was there before the load.
    const std::function<void(FolderItem*)> collect = [&](FolderItem* folder) {
        items.insert(folder->GetId(), folder);
        for (ProjectItem* child : folder->GetChildren()) {
            if (auto* subFolder = qobject_cast<FolderItem*>(child))
                collect(subFolder);
            else
                items.insert(child->GetId(), child);
        }
    };
    for (FolderItem* base : std::as_const(baseFolders))
        collect(base);
    // The home for items stored without a parent, chosen by kind; whatever is neither folder nor
    // timeline goes to the sources folder.
    const auto baseFolderFor = [this](const ProjectItem* item) -> FolderItem* {
        switch (item->GetType()) {
        case ProjectItemType::Folder: return GetProjectFolder();
        case ProjectItemType::Timeline: return GetTimelinesFolder();
        default: return GetSourcesFolder();
        }
    };

    // Each pass takes the objects of its index from the last to the first.
    QList<QList<QJsonObject>> byIndex(kPlacementPasses);
    // Backwards because entries can share an index: A, B and C all at 0 are moved as C, B, A, and
    // inserting each at 0 leaves them as A, B, C.
    for (qsizetype i = pending.size() - 1; i >= 0; --i) {
        const int index = ReadInt(pending[i], QStringLiteral("index"), -1);
        // Items with a missing index, or one outside the range, are not moved and stay where they
        // were created.
        if (index >= 0 && index < kPlacementPasses)
            byIndex[index].append(pending[i]);
    }
    pending.clear();

    // Ascending, so lower positions in a folder are filled before higher ones are asked for.
    for (int index = 0; index < kPlacementPasses; ++index) {
        for (const QJsonObject& entry : std::as_const(byIndex[index])) {
            ProjectItem* item = items.value(ReadId(entry, QStringLiteral("_id")));
            if (!item)
                continue;
            // No parent id means the base folder for the item's kind. An id that matches nothing,
            // or something other than a folder, gives no target and leaves the item where it is.
            const QUuid parentId = ReadId(entry, QStringLiteral("parent_id"));
            FolderItem* target = parentId.isNull()
                                     ? baseFolderFor(item)
                                     : qobject_cast<FolderItem*>(items.value(parentId));
            if (!target)
                continue;
            // A folder placed in itself or below itself would leave the tree.
            if (const auto* folder = qobject_cast<const FolderItem*>(item);
                folder && (target == folder || FolderContains(target->GetId(), folder))) {
                // Checked against the tree as it stands after the moves so far: if A and B name
                // each other as parent, the first move succeeds and the second is refused here.
                Logger::Warning(
                    QStringLiteral("Failed to place folder. A folder cannot contain itself: %1")
                        .arg(folder->GetName()));
                continue;
            }
            MoveItem(item, target->GetId(), index, false, false);
        }
    }
}
