#pragma once

// A project manager with a real engine over generated media, for the
// timeline panels: sources imported through the undo commands, edited
// timelines of their clips, and a way to make one primary and wait until a
// widget follows it.

#include "app/Settings.h"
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
#include "timeline/Track.h"

#include "TestSupport.h"

#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace fixture {

// Fails the run when a wait inside a nested loop does not come back.
class PanelWatchdog
{
public:
    explicit PanelWatchdog(int ms = 60000)
    {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [] { qFatal("A wait did not finish in time"); });
        timer.start(ms);
    }

private:
    QTimer timer;
};

struct TimelineProject
{
    std::unique_ptr<ProjectManager> manager;
    Project* project = nullptr; // owned by the manager

    void Build()
    {
        manager = std::make_unique<ProjectManager>();
        project = new Project;
        manager->AdoptProjectForTesting(project);
    }

    void TearDown()
    {
        if (manager)
            manager->GetAvManager()->ShutdownAll();
        manager.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    AvManager* Av() const { return manager->GetAvManager(); }

    // Imports a generated file as a source; returns its item id.
    QUuid Import(const QString& mediaName)
    {
        const PanelWatchdog watchdog;
        SourceDescription description;
        description.path = testsupport::MediaPath(mediaName);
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

    // Shows the item in output 0 and waits until `follows` returns it.
    Timeline* Show(const QUuid& id, const std::function<Timeline*()>& follows)
    {
        const PanelWatchdog watchdog;
        Timeline* timeline = TimelineOf(id);
        if (Av()->GetPrimaryTimeline() != timeline)
            Av()->DecodeTimeline(timeline, 0);
        [&] { QTRY_COMPARE(follows(), timeline); }();
        manager->ClearUndoStack();
        return timeline;
    }
};

} // namespace fixture
