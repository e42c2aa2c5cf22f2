/*
 * Wraps one Timeline as a project item and answers questions about type, source, errors and output
 * by asking it. Whether it is a source timeline decides what GetType, GetSource and GetSourceClip
 * return. The timeline's signals pass through two slots that add the item's id.
 */
#include "project/TimelineItem.h"

#include "media/Source.h"
#include "timeline/Timeline.h"

#include <QFileInfo>

const QString TimelineItem::defaultName = QStringLiteral("New Timeline");

TimelineItem::TimelineItem(Timeline* ownedTimeline, const QString& name, QObject* parent)
    : ProjectItem(parent)
    , timeline(ownedTimeline)
{
    // After this choice the timeline is set, which the methods below need because they call it
    // unchecked.
    if (timeline)
        timeline->setParent(this);
    else
        timeline = new Timeline(this, true);
    connect(timeline, &Timeline::TimelineUpdated, this, &TimelineItem::OnTimelineUpdated);
    connect(timeline, &Timeline::SourceParsed, this, &TimelineItem::OnSourceParsed);

    // Must follow the timeline setup, since GetSource reads it for the fallback name.
    if (!name.isEmpty())
        SetName(name);
    else if (const Source* source = GetSource())
        SetName(source->GetFileName());
    else
        SetName(defaultName);
}

TimelineItem::~TimelineItem() = default;

int TimelineItem::GetType() const
{
    return IsSource() ? ProjectItemType::Source : ProjectItemType::Timeline;
}

bool TimelineItem::IsSource() const
{
    return timeline->IsSourceTimeline();
}

Source* TimelineItem::GetSource() const
{
    return IsSource() ? timeline->GetSource() : nullptr;
}

Clip* TimelineItem::GetSourceClip() const
{
    return IsSource() ? timeline->GetSourceClip() : nullptr;
}

QString TimelineItem::GetDisplayName() const
{
    if (const Source* source = GetSource())
        return QFileInfo(source->GetPath()).absoluteFilePath();
    return GetName();
}

bool TimelineItem::HasError() const
{
    // Covers the whole timeline, while GetErrorText reads only a source item's own Source, so an
    // edited timeline can have an error but no text.
    return timeline->HasSourceErrors();
}

QString TimelineItem::GetErrorText() const
{
    const Source* source = GetSource();
    return source ? source->GetErrorText() : QString();
}

int TimelineItem::GetOutputId() const
{
    return timeline->GetOutputId();
}

void TimelineItem::OnTimelineUpdated()
{
    emit TimelineUpdated(GetId());
}

void TimelineItem::OnSourceParsed()
{
    emit SourceParsed(GetId());
}
