#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QUuid>

class TimelineItem;

// Timeline or source items by id: walked in ascending id order (the order
// every operation over the items keeps), looked up through a hash, so that a
// lookup costs the same in a project of ten thousand items as in one of ten.
// Both halves change together, only through insert and remove. Holds
// pointers; owns nothing. GUI thread only.
class TimelineItemMap
{
public:
    using Map = QMap<QUuid, TimelineItem*>;

    void insert(const QUuid& id, TimelineItem* item)
    {
        ordered.insert(id, item);
        byId.insert(id, item);
    }
    void remove(const QUuid& id)
    {
        ordered.remove(id);
        byId.remove(id);
    }
    TimelineItem* value(const QUuid& id) const { return byId.value(id, nullptr); }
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
    Map ordered;
    QHash<QUuid, TimelineItem*> byId;
};
