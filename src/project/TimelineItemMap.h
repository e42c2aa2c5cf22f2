#pragma once

#include "project/TimelineItem.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QUuid>

class Timeline;

// Timeline or source items by id: walked in ascending id order (the order
// every operation over the items keeps), looked up through a hash by id or
// by the timeline an item owns (which never changes), so that a lookup
// costs the same in a project of ten thousand items as in one of ten. All
// three change together, only through insert and remove; remove reads
// nothing of the item, which may be gone by then. Holds pointers; owns
// nothing. GUI thread only.
class TimelineItemMap
{
public:
    using Map = QMap<QUuid, TimelineItem*>;

    void insert(const QUuid& id, TimelineItem* item)
    {
        remove(id);
        const Timeline* timeline = item ? item->GetTimeline() : nullptr;
        ordered.insert(id, item);
        byId.insert(id, {item, timeline});
        if (timeline)
            byTimeline.insert(timeline, item);
    }
    void remove(const QUuid& id)
    {
        const auto it = byId.constFind(id);
        if (it == byId.cend())
            return;
        // Another id holding the same item (an id given away and filed
        // again) keeps its timeline entry.
        const auto owner = byTimeline.constFind(it->timeline);
        if (owner != byTimeline.cend() && owner.value() == it->item)
            byTimeline.erase(owner);
        byId.erase(it);
        ordered.remove(id);
    }
    TimelineItem* value(const QUuid& id) const { return byId.value(id).item; }
    TimelineItem* ByTimeline(const Timeline* timeline) const { return byTimeline.value(timeline, nullptr); }
    bool contains(const QUuid& id) const { return byId.contains(id); }
    qsizetype size() const { return ordered.size(); }
    bool isEmpty() const { return ordered.isEmpty(); }
    QList<TimelineItem*> values() const { return ordered.values(); }

    // In ascending id order.
    const Map& Ordered() const { return ordered; }
    operator const Map&() const { return ordered; }
    Map::const_iterator begin() const { return ordered.cbegin(); }
    Map::const_iterator end() const { return ordered.cend(); }
    Map::const_iterator cbegin() const { return ordered.cbegin(); }
    Map::const_iterator cend() const { return ordered.cend(); }
    auto keyBegin() const { return ordered.keyBegin(); }
    auto keyEnd() const { return ordered.keyEnd(); }
    auto keyValueBegin() const { return ordered.constKeyValueBegin(); }
    auto keyValueEnd() const { return ordered.constKeyValueEnd(); }

private:
    struct Entry
    {
        TimelineItem* item = nullptr;
        const Timeline* timeline = nullptr; // the item's, kept for remove
    };
    Map ordered;
    QHash<QUuid, Entry> byId;
    QHash<const Timeline*, TimelineItem*> byTimeline;
};
