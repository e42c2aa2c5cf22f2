// Client-API commands on frame bookmarks and notes. They change the
// timeline's records directly (no undo commands) and announce each change
// once with the timeline's BookmarksChanged. Client frames are converted in
// 64 bits; values outside int are skipped.

#include "project/ProjectManager.h"

#include "api/ApiJson.h"
#include "project/Project.h"
#include "project/TimelineItem.h"
#include "timeline/Clip.h"
#include "timeline/FrameBookmark.h"
#include "timeline/Timeline.h"

#include <QJsonArray>
#include <QJsonObject>

#include <limits>
#include <utility>

namespace {

// Frame value that marks an unusable element of "frames".
constexpr int kNoFrame = -9999999;

// The timeline frame of a client value; false when it falls outside int.
bool ToTimelineFrame(qint64 value, qint64 offset, int& frame)
{
    const qint64 result = value - offset;
    if (result < std::numeric_limits<int>::min() || result > std::numeric_limits<int>::max())
        return false;
    frame = int(result);
    return true;
}

// The offset between the frame numbers a client writes and the timeline's:
// the time-code offset unless the client numbers frames plainly.
qint64 ClientFrameOffset(const QJsonObject& args, const Timeline* timeline)
{
    return args.value(QStringLiteral("tc_frame_numbering")).toBool(true) ? timeline->GetTimeControlFrameOffset() : 0;
}

} // namespace

Timeline* ProjectManager::ApiTimelineArg(const QJsonObject& args, QJsonObject& reply) const
{
    const QUuid id = QUuid::fromString(args.value(QStringLiteral("id")).toString());
    const TimelineItem* item = project && !id.isNull() ? project->FindTimelineItem(id, true)
                                                       : nullptr;
    Timeline* timeline = item ? item->GetTimeline() : nullptr;
    if (!timeline)
        reply[QStringLiteral("msg")] = QStringLiteral("Invalid Timeline");
    return timeline;
}

bool ProjectManager::ApiGetBookmarks(const QJsonObject& args, QJsonObject& reply)
{
    const QUuid filter = QUuid::fromString(args.value(QStringLiteral("id")).toString());
    reply[QStringLiteral("bookmarks")] =
        project ? project->BookmarksToJson(
                      filter, args.value(QStringLiteral("include_empty_timelines")).toBool(true),
                      args.value(QStringLiteral("tc_frame_numbering")).toBool(true),
                      args.value(QStringLiteral("plain_text")).toBool(true))
                : QJsonArray();
    return true;
}

bool ProjectManager::ApiCreateBookmarks(const QJsonObject& args, QJsonObject& reply)
{
    Timeline* timeline = ApiTimelineArg(args, reply);
    if (!timeline)
        return false;
    const qint64 offset = ClientFrameOffset(args, timeline);
    QList<int> frames;
    for (const QJsonValue value : args.value(QStringLiteral("frames")).toArray()) {
        const int number = value.toInt(kNoFrame);
        int frame = 0;
        if (number != kNoFrame && ToTimelineFrame(number, offset, frame))
            frames.append(frame);
    }
    reply[QStringLiteral("created_count")] = frames.isEmpty() ? 0 : timeline->AddFrameBookmarks(frames);
    return true;
}

bool ProjectManager::ApiClearBookmarks(const QJsonObject& args, QJsonObject& reply)
{
    Timeline* timeline = ApiTimelineArg(args, reply);
    if (!timeline)
        return false;
    const bool clearEmpty = args.value(QStringLiteral("empty_bookmarks")).toBool(true);
    const bool clearAnnotations = args.value(QStringLiteral("annotations")).toBool(true);
    const bool clearNotes = args.value(QStringLiteral("notes")).toBool(true);

    // Records are taken from their clips by identity, so records outside
    // their clip's shown range (timeline frame -1) are handled like the rest.
    for (int i = 0; i < timeline->GetClipCount(); ++i) {
        Clip* clip = timeline->GetClip(i);
        if (!clip)
            continue;
        QList<FrameBookmark*> records;
        clip->TakeFrameBookmarks(records);
        QList<FrameBookmark*> kept;
        for (FrameBookmark* bookmark : std::as_const(records)) {
            const bool strokes = !bookmark->strokes.isEmpty();
            const bool note = !bookmark->note.isEmpty();
            bool remove = false;
            if (clearEmpty && !strokes && !note) {
                remove = true;
            } else if (clearAnnotations && strokes && (clearNotes || !note)) {
                remove = true;
            } else if (clearAnnotations && strokes && note) {
                // The note stays; the strokes and the undo steps that refer
                // to them go.
                bookmark->undoStack.clear();
                bookmark->strokes.clear();
            } else if (clearNotes && note && !strokes) {
                remove = true;
            } else if (clearNotes && note && strokes) {
                bookmark->note.clear();
                bookmark->noteLabel = -1;
            }
            if (remove)
                delete bookmark;
            else
                kept.append(bookmark);
        }
        clip->SetFrameBookmarks(kept);
    }
    timeline->EmitBookmarksChanged();
    return true;
}

bool ProjectManager::ApiAddNotes(const QJsonObject& args, QJsonObject& reply)
{
    Timeline* timeline = ApiTimelineArg(args, reply);
    if (!timeline)
        return false;
    const qint64 offset = ClientFrameOffset(args, timeline);
    const bool overwrite = args.value(QStringLiteral("overwrite")).toBool(true);
    const QJsonObject notes = args.value(QStringLiteral("notes")).toObject();
    // The usable entries in key order; the frames lacking a bookmark get
    // theirs in one merge, then the notes are written in that order.
    QList<std::pair<int, QString>> entries;
    QList<int> frames;
    entries.reserve(notes.size());
    frames.reserve(notes.size());
    for (auto it = notes.begin(); it != notes.end(); ++it) {
        bool ok = false;
        const int number = it.key().toInt(&ok, 10);
        QString text = it.value().toString();
        int frame = 0;
        if (!ok || text.isEmpty() || !ToTimelineFrame(number, offset, frame))
            continue;
        entries.emplace_back(frame, std::move(text));
        frames.append(frame);
    }
    int added = 0;
    {
        // One announcement for the whole batch.
        const QSignalBlocker blocker(timeline);
        timeline->AddFrameBookmarks(frames);
        for (const auto& [frame, text] : std::as_const(entries)) {
            FrameBookmark* bookmark = timeline->GetFrameBookmark(frame);
            if (!bookmark)
                continue; // no clip covers the frame
            if (bookmark->note.isEmpty() || overwrite) {
                bookmark->note = text;
                ++added;
            }
        }
    }
    reply[QStringLiteral("notes_added")] = added;
    timeline->EmitBookmarksChanged();
    return true;
}
