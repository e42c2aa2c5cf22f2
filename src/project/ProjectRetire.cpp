// Deleting project items. A Timeline may be deleted only once the engine has
// let go of it: workers hold their task's timeline, the audio output holds
// the primary timeline, and decode copies (a timeline's own, and the audio
// override copy it decodes) share their clips' Sources. So before an item
// goes, every timeline reaching it is retired through RetireTimelineRequested
// (connected directly to the engine, which returns once it has let go).
//
// The walks here keep their own stacks: a deep tree costs time linear in its
// items and no stack depth, and deleting a subtree deletes folders bottom up
// so that no destructor deletes a folder that still holds one.

#include "project/Project.h"

#include "media/Source.h"
#include "project/FolderItem.h"
#include "project/TimelineItem.h"
#include "timeline/Clip.h"
#include "timeline/Timeline.h"
#include "timeline/Track.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

namespace {

// Appends the timeline and source items at or below the item: a folder's
// own ones first, then those of each child folder in turn, depth first.
void CollectTimelineItems(const ProjectItem* item, QList<TimelineItem*>& items)
{
    if (auto* timelineItem = qobject_cast<TimelineItem*>(const_cast<ProjectItem*>(item))) {
        items.append(timelineItem);
        return;
    }
    const auto* top = qobject_cast<const FolderItem*>(item);
    if (!top)
        return;
    QList<const FolderItem*> stack{top};
    while (!stack.isEmpty()) {
        const FolderItem* folder = stack.takeLast();
        const QList<ProjectItem*> children = folder->GetChildren();
        for (ProjectItem* child : children)
            if (auto* timelineItem = qobject_cast<TimelineItem*>(child))
                items.append(timelineItem);
        for (auto it = children.crbegin(); it != children.crend(); ++it)
            if (const auto* sub = qobject_cast<const FolderItem*>(*it))
                stack.append(sub);
    }
}

QList<TimelineItem*> TimelineItemsOf(const ProjectItem* item)
{
    QList<TimelineItem*> items;
    if (item)
        CollectTimelineItems(item, items);
    return items;
}

// The folders at or below the folder, each one after every folder below it
// and siblings in list order (a post-order by an explicit stack).
QList<FolderItem*> FoldersBottomUp(FolderItem* top)
{
    QList<FolderItem*> order;
    QList<FolderItem*> stack{top};
    while (!stack.isEmpty()) {
        FolderItem* folder = stack.takeLast();
        order.append(folder);
        for (ProjectItem* child : folder->GetChildren())
            if (auto* sub = qobject_cast<FolderItem*>(child))
                stack.append(sub);
    }
    std::reverse(order.begin(), order.end());
    return order;
}

bool TrackUsesAny(const Track* track, const QSet<const Source*>& sources)
{
    if (!track)
        return false;
    for (int i = 0, n = track->GetClipCount(); i < n; ++i)
        if (const Clip* clip = track->GetClip(i); clip && sources.contains(clip->GetSource()))
            return true;
    return false;
}

// Whether the timeline's model or the copies its decode threads were last
// given use one of these very Sources (not another one under the same id,
// as a replacement has): its clips, its audio override's clips, its decode
// tracks and the override decode track. One pass over its clips.
bool ReachesAnySource(const Timeline* timeline, const QSet<const Source*>& sources)
{
    if (TrackUsesAny(timeline->GetMasterTrack(), sources))
        return true;
    if (const Timeline* o = timeline->GetAudioOverrideTimeline();
        o && TrackUsesAny(o->GetMasterTrack(), sources))
        return true;
    for (const std::shared_ptr<Track>& track :
         {timeline->GetAudioDecodeTrack(), timeline->GetVideoDecodeTrack(),
          timeline->GetAudioOverrideDecode().track})
        if (TrackUsesAny(track.get(), sources))
            return true;
    return false;
}

// Keeps the first appearance of each timeline.
class TimelineList
{
public:
    void Append(Timeline* timeline)
    {
        if (timeline && !seen.contains(timeline)) {
            seen.insert(timeline);
            list.append(timeline);
        }
    }
    bool Contains(const Timeline* timeline) const { return seen.contains(timeline); }
    QList<Timeline*> Take() { return std::move(list); }

private:
    QSet<const Timeline*> seen;
    QList<Timeline*> list;
};

} // namespace

void Project::DeleteSubtree(ProjectItem* item)
{
    auto* folder = qobject_cast<FolderItem*>(item);
    if (!folder) {
        delete item;
        return;
    }
    // Each folder goes once the folders below it have gone: its destructor
    // then deletes only timeline and source items, and no call nests.
    for (FolderItem* f : FoldersBottomUp(folder))
        delete f;
}

QList<TimelineItem*> Project::AllTimelineItems() const
{
    QList<TimelineItem*> items;
    for (const FolderItem* base : baseFolders)
        CollectTimelineItems(base, items);
    items += timelineItems.values() + sourceItems.values();
    return items;
}

QList<Timeline*> Project::AllTimelines() const
{
    TimelineList timelines;
    for (const TimelineItem* item : AllTimelineItems())
        timelines.Append(item->GetTimeline());
    return timelines.Take();
}

QList<Timeline*> Project::TimelinesToRetire(const ProjectItem* item) const
{
    TimelineList timelines;
    if (!item)
        return {};
    const QList<TimelineItem*> own = TimelineItemsOf(item);
    for (const TimelineItem* t : own)
        timelines.Append(t->GetTimeline());

    QSet<const Source*> sources;
    for (const TimelineItem* t : own)
        if (const Source* source = t->GetSource())
            sources.insert(source);
    if (sources.isEmpty())
        return timelines.Take();

    // Every other timeline of the project that reaches one of the sources:
    // one pass over each one's clips. Only edited timelines can: a source
    // timeline's track is a source track holding its own Source (it refuses
    // edits), its decode copies are copies of that track, and it takes no
    // audio override. The edited timelines of the tree are the ones filed in
    // timelineItems; leaving out the project's source timelines keeps the
    // look linear in the edited clips, not in the whole project (a batch of
    // N replaced sources asks once per source).
    for (const TimelineItem* t : timelineItems)
        if (Timeline* timeline = t->GetTimeline();
            timeline && !timelines.Contains(timeline) && ReachesAnySource(timeline, sources))
            timelines.Append(timeline);
    return timelines.Take();
}

void Project::RetireTimelines(const QList<Timeline*>& timelines)
{
    if (timelines.isEmpty())
        return;
    const BusyScope busy(*this);
    emit RetireTimelinesRequested(timelines);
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
    DeleteSubtree(item);
}
