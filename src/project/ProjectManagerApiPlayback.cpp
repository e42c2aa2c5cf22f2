// Client-API commands on the playhead, the range, the time-control frame
// offset override, the viewer outputs and the layout. Frames are exchanged in
// time-control numbering (timeline frame plus the timeline's offset) and
// computed in 64 bits, then limited to int, so no client value overflows.

#include "project/ProjectManager.h"

#include "api/ApiJson.h"
#include "app/AppPaths.h"
#include "app/ProjectValues.h"
#include "app/Settings.h"
#include "engine/AvManager.h"
#include "project/Project.h"
#include "project/TimelineItem.h"
#include "timeline/Timeline.h"

#include <QCoreApplication>
#include <QJsonObject>

namespace {

// Reply value of "frame" without a primary timeline.
constexpr int kNoFrame = -9999999;

// Key of the failure text in a reply; commands that succeed leave it unset.
const QString kMsg = QStringLiteral("msg");

// The viewer outputs are 0..3; anything else is refused.
bool CheckViewerIndex(int index, QJsonObject& reply)
{
    // A request without an index arrives here as -1 and is refused by the same test.
    if (index >= 0 && index < AvManager::maxOutputs)
        return true;
    reply[kMsg] = QStringLiteral("Invalid viewer index: %1").arg(index);
    return false;
}

// Shared by the get and set commands, so both report the range in the same form. With offset 1001,
// a range of 0 to 49 is written as 1001 to 1050; without a timeline both ends are -1.
void WriteRange(const Timeline* timeline, QJsonObject& reply)
{
    int start = -1, end = -1;
    if (timeline) {
        // Held in 64 bits so that the sums below cannot wrap before ClampToInt() limits them.
        const qint64 offset = timeline->GetTimeControlFrameOffset();
        start = ClampToInt(timeline->GetPlaybackRangeStartFrame() + offset);
        end = ClampToInt(timeline->GetPlaybackRangeEndFrame() + offset);
    }
    reply[QStringLiteral("start_frame")] = start;
    reply[QStringLiteral("end_frame")] = end;
}

// The value is written even while the override is off, so a client must read both keys. Without a
// timeline they are 0 and false.
void WriteOffsetOverride(const Timeline* timeline, QJsonObject& reply)
{
    reply[QStringLiteral("offset_value")] = timeline ? timeline->GetTimeControlFrameOffsetOverride() : 0;
    reply[QStringLiteral("offset_enabled")] =
        timeline ? timeline->IsTimeControlFrameOffsetOverrideEnabled() : false;
}

} // namespace

// Needs neither a project nor a timeline, so it can answer at any time.
bool ProjectManager::ApiGetConfig(const QJsonObject&, QJsonObject& reply)
{
    reply[QStringLiteral("app_dir")] = QCoreApplication::applicationDirPath();
    reply[QStringLiteral("app_name")] = QCoreApplication::applicationName();
    reply[QStringLiteral("user_dir")] = GetAppDataDirPath();
    reply[QStringLiteral("temp_dir")] = GetTempDirPath();
    return true;
}

bool ProjectManager::ApiSetPlaying(const QJsonObject& args, QJsonObject&)
{
    // A missing "playing" counts as false and pauses; a missing "play_forwards" plays forwards.
    if (args.value(QStringLiteral("playing")).toBool(false))
        engine->Play(args.value(QStringLiteral("play_forwards")).toBool(true), false);
    else
        engine->Pause();
    return true;
}

bool ProjectManager::ApiIsAutoplay(const QJsonObject&, QJsonObject& reply)
{
    reply[QStringLiteral("autoplay")] = settings::autoPlayEnabled;
    return true;
}

bool ProjectManager::ApiGetFrame(const QJsonObject&, QJsonObject& reply)
{
    const Timeline* timeline = engine->GetPrimaryTimeline();
    // The cast comes before the addition, so that the sum itself is made in 64 bits.
    reply[QStringLiteral("frame")] =
        timeline ? ClampToInt(qint64(timeline->GetPlaybackFrame())
                              + timeline->GetTimeControlFrameOffset())
                 : kNoFrame;
    return true;
}

// Moves the playhead of the primary timeline: the client's number is turned into a timeline frame,
// then into a time for the engine, and the result is read back for the reply.
bool ProjectManager::ApiSetFrame(const QJsonObject& args, QJsonObject& reply)
{
    Timeline* timeline = engine->GetPrimaryTimeline();
    // A missing timeline is no failure here: the command succeeds and the special frame value
    // tells the client.
    if (!timeline) {
        reply[QStringLiteral("frame")] = kNoFrame;
        return true;
    }
    // Sent before the playhead moves, and only when there is a timeline to move in.
    emit ClientApiFrameChangeRequested();
    const qint64 offset = timeline->GetTimeControlFrameOffset();
    // With offset 1001, a client's frame 1011 becomes timeline frame 10.
    qint64 target = qint64(args.value(QStringLiteral("frame")).toInt(0)) - offset;
    if (args.value(QStringLiteral("from_range_start")).toBool(false))
        target += timeline->GetPlaybackRangeStartFrame();
    // This caps the upper side only; a target before the start is passed on as it is.
    if (args.value(QStringLiteral("ignore_loop_state")).toBool(false))
        target = qMin<qint64>(target, timeline->GetEndFrame());
    engine->SetPlaybackTime(timeline->FrameToTime(ClampToInt(target), false),
                            args.value(QStringLiteral("audio")).toBool(false), false, false, true);
    // Read back from the engine rather than echoed, so the client sees the frame playback really
    // stands on, which can differ from the one asked for.
    reply[QStringLiteral("frame")] =
        ClampToInt(qint64(timeline->TimeToFrame(engine->GetPlaybackTime())) + offset);
    return true;
}

bool ProjectManager::ApiGetRange(const QJsonObject&, QJsonObject& reply)
{
    WriteRange(engine->GetPrimaryTimeline(), reply);
    return true;
}

bool ProjectManager::ApiSetRange(const QJsonObject& args, QJsonObject& reply)
{
    Timeline* timeline = engine->GetPrimaryTimeline();
    if (timeline) {
        const qint64 offset = timeline->GetTimeControlFrameOffset();
        // With offset 1001, a request for 1001 to 1050 sets frames 0 to 49.
        timeline->SetPlaybackRange(
            ClampToInt(args.value(QStringLiteral("start_frame")).toInt(-1) - offset),
            ClampToInt(args.value(QStringLiteral("end_frame")).toInt(-1) - offset));
    }
    // Read from the timeline after the change, so the reply shows the range it now holds, or -1
    // and -1 without one.
    WriteRange(timeline, reply);
    return true;
}

bool ProjectManager::ApiGetTcFrameOffsetOverride(const QJsonObject&, QJsonObject& reply)
{
    WriteOffsetOverride(engine->GetPrimaryTimeline(), reply);
    return true;
}

bool ProjectManager::ApiSetTcFrameOffsetOverride(const QJsonObject& args, QJsonObject& reply)
{
    Timeline* timeline = engine->GetPrimaryTimeline();
    if (timeline) {
        // The limits of the frame-offset fields of the user interface.
        const int value = qBound(projectvalues::minTimeControlFrameOffset,
                                 args.value(QStringLiteral("offset_value")).toInt(-1),
                                 projectvalues::maxTimeControlFrameOffset);
        // Both settings are written on each call: leaving out "offset_enabled" switches the
        // override off, and a missing value counts as -1 before the limits apply.
        timeline->SetTimeControlFrameOffsetOverride(
            value, args.value(QStringLiteral("offset_enabled")).toBool(false));
    }
    WriteOffsetOverride(timeline, reply);
    return true;
}

bool ProjectManager::ApiGetActiveInViewer(const QJsonObject& args, QJsonObject& reply)
{
    const int index = args.value(QStringLiteral("index")).toInt(-1);
    if (!CheckViewerIndex(index, reply))
        return false;
    const Timeline* timeline = engine->GetDecodingTimeline(index);
    // A viewer with nothing to show is a valid answer: an empty object and success.
    if (!timeline) {
        reply[QStringLiteral("timeline")] = QJsonObject();
        return true;
    }
    const TimelineItem* item = project ? project->FindItemByTimeline(timeline) : nullptr;
    // The engine can hold a timeline that no project item owns; there is then no item to describe,
    // so the command fails.
    if (!item) {
        reply[kMsg] = QStringLiteral("Timeline not found.");
        return false;
    }
    reply[QStringLiteral("timeline")] = project->ItemToJson(item->GetId());
    return true;
}

bool ProjectManager::ApiSetActiveInViewer(const QJsonObject& args, QJsonObject& reply)
{
    const int index = args.value(QStringLiteral("index")).toInt(-1);
    if (!CheckViewerIndex(index, reply))
        return false;
    const QString idText = args.value(QStringLiteral("id")).toString();
    const QUuid id = QUuid::fromString(idText);
    // fromString() gives a null id for text it cannot parse, so a malformed id is caught before
    // the lookup.
    if (id.isNull()) {
        reply[kMsg] = QStringLiteral("Invalid id (%1)").arg(idText);
        return false;
    }
    // The true argument lets the lookup accept a source's own timeline as well as an edited one.
    if (!project || !project->FindTimelineItem(id, true)) {
        reply[kMsg] = QStringLiteral("Id is not a vaild timeline or source: %1").arg(idText);
        return false;
    }
    OpenTimelineInViewer(id, index);
    return true;
}

bool ProjectManager::ApiSetViewerLayout(const QJsonObject& args, QJsonObject& reply)
{
    struct Layout
    {
        const char* name;
        int rows, columns, stackHeight;
    };
    // Each row is name, rows, columns, stack height, so "horizontal" puts two viewers side by side
    // in one row and "vertical" puts them in two rows.
    static constexpr Layout layouts[] = {
        {"single", 1, 1, 1},
        {"horizontal", 1, 2, 1},
        {"vertical", 2, 1, 1},
    };
    const QString name = args.value(QStringLiteral("layout")).toString();
    for (const Layout& layout : layouts) {
        if (name == QLatin1String(layout.name)) {
            // Success means that the request was sent out as a signal; no result comes back from
            // the receivers.
            emit ViewerLayoutChangeRequested(layout.rows, layout.columns, layout.stackHeight);
            return true;
        }
    }
    reply[kMsg] = QStringLiteral(
        "Invalid layout type. Expected \"single\", \"horizontal\" or \"vertical\".");
    return false;
}
