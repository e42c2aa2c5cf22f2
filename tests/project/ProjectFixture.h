#pragma once

// Projects for the project-model tests: source items made directly from
// source timelines (hand-probed empty files, or generated media), and a
// small tree builder.

#include "media/Source.h"
#include "project/FolderItem.h"
#include "project/Project.h"
#include "project/TimelineItem.h"
#include "timeline/Timeline.h"

#include "../timeline/MediaModelFixture.h"

#include <QList>
#include <QPointer>
#include <QString>

namespace fixture {

// A source item over an empty file probed by hand (not yet in a project).
inline TimelineItem* MakeSourceItem(MediaFiles& files, const QString& fileName,
                                    const QString& itemName = QString(), int frames = 24)
{
    auto* timeline = new Timeline(files.Make(fileName), QString(), QUuid::createUuid());
    ProbeByHand(timeline->GetSource(), 24.0, frames);
    auto* item = new TimelineItem(timeline, itemName);
    item->SetId(timeline->GetSource()->GetId()); // a source item's id is its source's
    return item;
}

// A source item over the given path, not probed.
inline TimelineItem* MakeSourceItemAt(const QString& path)
{
    auto* item = new TimelineItem(new Timeline(path, QString(), QUuid::createUuid()), QString());
    item->SetId(item->GetSource()->GetId());
    return item;
}

// Stands in for the engine's parser: answers each parse request of the
// project by probing the item's source by hand (24 fps, `frames` frames),
// either at once or when the test calls Report.
class HandParser : public QObject
{
public:
    explicit HandParser(Project* project, bool immediate = true)
        : immediate(immediate)
    {
        connect(project, &Project::ParseSourceRequested, this, [this](TimelineItem* item) {
            requested.append(item);
            if (this->immediate)
                Report(item);
        });
    }
    void Report(TimelineItem* item)
    {
        if (item)
            ProbeByHand(item->GetSource(), 24.0, frames);
    }
    bool immediate;
    int frames = 24;
    QList<QPointer<TimelineItem>> requested;
};

// Adds one source through a parse batch; the finished item (null when none).
inline TimelineItem* AddSource(Project& project, const QString& path,
                               const QUuid& parentId = QUuid(), const QString& name = QString())
{
    QList<SourceDescription> descriptions(1);
    descriptions[0].path = path;
    descriptions[0].parentId = parentId;
    descriptions[0].name = name;
    project.AddSources(descriptions);
    return project.FindSourceItem(descriptions[0].id);
}

} // namespace fixture
