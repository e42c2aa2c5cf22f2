#pragma once

// A project manager with a real engine and an empty project, filled through
// the undo commands: sources of generated (or any) media imported and
// parsed, and edited timelines of their clips. The base of the time-bar and
// timeline-panel fixtures.

#include "engine/AvManager.h"
#include "project/AddSourceTimelinesCmd.h"
#include "project/AddTimelineCmd.h"
#include "project/InsertClipCmd.h"
#include "project/Project.h"
#include "project/ProjectManager.h"
#include "project/SourceDescription.h"
#include "project/TimelineItem.h"
#include "timeline/Clip.h"
#include "timeline/Timeline.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <memory>

namespace fixture {

// Fails the run when a wait inside a nested loop (parsing, retiring) does
// not come back.
class EngineWatchdog
{
public:
    explicit EngineWatchdog(int ms = 60000)
    {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [] { qFatal("A wait did not finish in time"); });
        timer.start(ms);
    }

private:
    QTimer timer;
};

struct EngineProject
{
    std::unique_ptr<ProjectManager> manager;
    Project* project = nullptr; // owned by the manager

    void BuildProject()
    {
        manager = std::make_unique<ProjectManager>();
        project = new Project;
        manager->AdoptProjectForTesting(project);
    }

    void TearDownProject()
    {
        if (manager)
            manager->GetAvManager()->ShutdownAll();
        manager.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    AvManager* Av() const { return manager->GetAvManager(); }

    // Imports the file (or image-sequence path) as a parsed source; returns
    // its item id.
    QUuid ImportPath(const QString& path)
    {
        const EngineWatchdog watchdog;
        SourceDescription description;
        description.path = path;
        description.addToDefaultTimeline = false;
        auto* command = new AddSourceTimelinesCmd(project, {description});
        manager->PushUndoCommand(command);
        return command->GetSourceDescriptions().first().id;
    }

    // A new edited timeline of one clip of each source, in order.
    QUuid AddTimeline(const QString& name, const QList<QUuid>& sources)
    {
        auto* command = new AddTimelineCmd(project, name, manager->GetTimelinesFolderId());
        manager->PushUndoCommand(command);
        const QUuid id = command->GetTimelineItemId();
        for (const QUuid& source : sources) {
            const TimelineItem* item = project->FindSourceItem(source);
            manager->PushUndoCommand(
                new InsertClipCmd(project, id, Clip::CreateCopy(item->GetSourceClip(), nullptr, false), -1));
        }
        return id;
    }

    TimelineItem* ItemOf(const QUuid& id) const { return project->FindTimelineItem(id, true); }
    Timeline* TimelineOf(const QUuid& id) const
    {
        const TimelineItem* item = ItemOf(id);
        return item ? item->GetTimeline() : nullptr;
    }
};

} // namespace fixture
