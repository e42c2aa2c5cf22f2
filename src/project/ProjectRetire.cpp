// Deleting project items. A Timeline may be deleted only once the engine has
// let go of it: workers hold their task's timeline, the audio output holds
// the primary timeline, and decode copies (a timeline's own, and the audio
// override copy it decodes) share their clips' Sources. So before an item
// goes, every timeline reaching it is retired through RetireTimelineRequested
// (connected directly to the engine, which returns once it has let go).

#include "project/Project.h"

#include "media/Source.h"
#include "project/FolderItem.h"
#include "project/TimelineItem.h"
#include "timeline/Clip.h"
#include "timeline/Timeline.h"
#include "timeline/Track.h"

#include <QPointer>

#include <algorithm>

namespace {

// The items at or below the item.
QList<TimelineItem*> TimelineItemsOf(const ProjectItem* item)
{
    QList<TimelineItem*> items;
    if (auto* timelineItem = qobject_cast<TimelineItem*>(const_cast<ProjectItem*>(item)))
        items.append(timelineItem);
    else if (const auto* folder = qobject_cast<const FolderItem*>(item))
        folder->GetAllTimelineItems(items);
    return items;
}

bool TrackUsesSource(const Track* track, const Source* source)
{
    if (!track)
        return false;
    for (int i = 0, n = track->GetClipCount(); i < n; ++i)
        if (const Clip* clip = track->GetClip(i); clip && clip->GetSource() == source)
            return true;
    return false;
}

// Whether the timeline's model or the copies its decode threads were last
// given use this very Source (not another one under the same id, as a
// replacement has): its clips, its audio override's clips, its decode tracks
// and the override decode track.
bool ReachesSource(const Timeline* timeline, const Source* source)
{
    if (TrackUsesSource(timeline->GetMasterTrack(), source))
        return true;
    if (const Timeline* o = timeline->GetAudioOverrideTimeline();
        o && TrackUsesSource(o->GetMasterTrack(), source))
        return true;
    for (const std::shared_ptr<Track>& track :
         {timeline->GetAudioDecodeTrack(), timeline->GetVideoDecodeTrack(),
          timeline->GetAudioOverrideDecode().track})
        if (TrackUsesSource(track.get(), source))
            return true;
    return false;
}

void AppendOnce(QList<Timeline*>& list, Timeline* timeline)
{
    if (timeline && !list.contains(timeline))
        list.append(timeline);
}

} // namespace

QList<Timeline*> Project::TimelinesToRetire(const ProjectItem* item) const
{
    QList<Timeline*> timelines;
    if (!item)
        return timelines;
    const QList<TimelineItem*> own = TimelineItemsOf(item);
    for (const TimelineItem* t : own)
        AppendOnce(timelines, t->GetTimeline());

    QList<const Source*> sources;
    for (const TimelineItem* t : own)
        if (const Source* source = t->GetSource())
            sources.append(source);
    if (sources.isEmpty())
        return timelines;

    // Every timeline of the project (the tree, the maps) that reaches one of
    // the sources.
    QList<TimelineItem*> all;
    for (const FolderItem* base : baseFolders)
        base->GetAllTimelineItems(all);
    all += timelineItems.values() + sourceItems.values();
    for (const TimelineItem* t : std::as_const(all))
        for (const Source* source : std::as_const(sources))
            if (ReachesSource(t->GetTimeline(), source)) {
                AppendOnce(timelines, t->GetTimeline());
                break;
            }
    return timelines;
}

void Project::RetireTimelines(const QList<Timeline*>& timelines)
{
    const BusyScope busy(*this);
    for (Timeline* timeline : timelines)
        emit RetireTimelineRequested(timeline);
}

void Project::ForgetTimelineItem(TimelineItem* item)
{
    disconnect(item, nullptr, this, nullptr);
    const QUuid id = item->GetId();
    if (timelineItems.value(id) == item)
        timelineItems.remove(id);
    if (sourceItems.value(id) == item)
        UnregisterSourceItem(id);
}

void Project::DeleteItem(ProjectItem* item)
{
    if (!item)
        return;
    // Base folders are never deleted; they go with the project.
    if (std::find(baseFolders.cbegin(), baseFolders.cend(), item) != baseFolders.cend())
        return;
    // The engine pumps events while it lets go; what those events do to the
    // item is checked afterwards. The project itself stays (IsBusy).
    const BusyScope busy(*this);
    const QPointer<ProjectItem> guard(item);
    // A worker may still decode an older copy of an edited timeline's clips
    // (the copy the timeline itself no longer holds): it lets go first.
    emit SettleDecodeTracksRequested();
    if (!guard)
        return;
    RetireTimelines(TimelinesToRetire(item));
    if (!guard)
        return;

    if (FolderItem* parent = FindFolder(item->GetParentId()); parent && parent->IndexOf(item) >= 0)
        parent->RemoveItem(item);
    for (TimelineItem* t : TimelineItemsOf(item))
        ForgetTimelineItem(t);
    delete item;
}
