#pragma once

#include "project/ProjectItem.h"

#include <QString>

class Clip;
class Source;
class Timeline;

// A leaf of the project tree owning one Timeline: an edited timeline, or a
// source (its timeline is a source timeline wrapping one Source). Which of
// the two never changes. The item re-emits its timeline's update and parse
// reports with its own id.
//
// The owned timeline is a Qt child and goes with the item; the engine must
// have retired it first (the project deletes items only through
// Project::DeleteItem). Lives on the GUI thread; GUI thread only.
class TimelineItem : public ProjectItem
{
    Q_OBJECT

public:
    // A given timeline becomes the item's child; null makes a new timeline
    // with an empty master track. An empty name gives a source's file name,
    // else "New Timeline".
    TimelineItem(Timeline* timeline, const QString& name, QObject* parent = nullptr);
    ~TimelineItem() override;

    static const QString defaultName; // "New Timeline"

    // ProjectItemType::Source for a source timeline, else Timeline.
    int GetType() const override;
    bool IsSource() const;
    Timeline* GetTimeline() const { return timeline; }
    // The Source and source clip of a source item; null for an edited timeline.
    Source* GetSource() const;
    Clip* GetSourceClip() const;
    // A source's absolute file path (the project tree's tool tip); otherwise
    // the item name.
    QString GetDisplayName() const;
    // Some clip of the timeline uses a source that reports an error.
    bool HasError() const;
    // A source's error text; empty for an edited timeline.
    QString GetErrorText() const;
    // The viewer output (0..3) decoding the timeline, -1 when none.
    int GetOutputId() const;

signals:
    void TimelineUpdated(const QUuid& id);
    void SourceParsed(const QUuid& id);

public slots:
    void OnTimelineUpdated();
    void OnSourceParsed();

private:
    Timeline* timeline = nullptr; // Qt child; never null
};
