#pragma once

// Projects for the project-model tests: source items made directly from
// source timelines (hand-probed empty files, or generated media), and a
// small tree builder.

#include "project/FolderItem.h"
#include "project/Project.h"
#include "project/TimelineItem.h"
#include "timeline/Timeline.h"

#include "../timeline/MediaModelFixture.h"

#include <QString>

namespace fixture {

// A source item over an empty file probed by hand (not yet in a project).
inline TimelineItem* MakeSourceItem(MediaFiles& files, const QString& fileName,
                                    const QString& itemName = QString(), int frames = 24)
{
    auto* timeline = new Timeline(files.Make(fileName), QString(), QUuid::createUuid());
    ProbeByHand(timeline->GetSource(), 24.0, frames);
    return new TimelineItem(timeline, itemName);
}

// A source item over the given path, not probed.
inline TimelineItem* MakeSourceItemAt(const QString& path)
{
    return new TimelineItem(new Timeline(path, QString(), QUuid::createUuid()), QString());
}

} // namespace fixture
