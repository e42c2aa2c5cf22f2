#pragma once

// A project wired to a real engine as the project manager will wire it:
// parse requests go to AvManager's parse workers and timelines are retired
// before the model deletes them.

#include "engine/AvManager.h"
#include "project/Project.h"
#include "project/TimelineItem.h"

#include <QObject>

inline void ConnectProjectToEngine(Project& project, AvManager& av)
{
    QObject::connect(&project, &Project::ParseSourceRequested, &av,
                     [&av](TimelineItem* item) { av.ParseSource(item->GetTimeline()); });
    QObject::connect(&project, &Project::RetireTimelineRequested, &av,
                     &AvManager::RetireTimeline, Qt::DirectConnection);
}
