#pragma once

// A project manager with a real engine for the time-bar tests: sources of
// the generated media imported through the undo commands, edited timelines
// of their clips, one of them shown in viewer output 0 (the primary timeline
// the bars follow), and a window holding the bars and the playback controls.

#include "app/Settings.h"
#include "engine/AvManager.h"
#include "engine/EngineTypes.h"
#include "project/AddSourceTimelinesCmd.h"
#include "project/AddTimelineCmd.h"
#include "project/InsertClipCmd.h"
#include "project/Project.h"
#include "project/ProjectManager.h"
#include "project/SourceDescription.h"
#include "project/TimelineItem.h"
#include "timeline/Clip.h"
#include "timeline/Timeline.h"
#include "ui/controls/GlobalTimeControlWidget.h"
#include "ui/controls/PlaybackControlWidget.h"
#include "ui/controls/RangeTimeControlWidget.h"

#include "TestSupport.h"

#include <QApplication>
#include <QTimer>
#include <QUndoStack>
#include <QtTest>

#include <memory>

namespace fixture {

// Fails the run when a wait inside a nested loop does not come back.
class BarWatchdog
{
public:
    explicit BarWatchdog(int ms = 60000)
    {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [] { qFatal("A wait did not finish in time"); });
        timer.start(ms);
    }

private:
    QTimer timer;
};

struct TimeBars
{
    std::unique_ptr<ProjectManager> manager;
    Project* project = nullptr; // owned by the manager
    std::unique_ptr<QWidget> window;
    PlaybackControlWidget* controls = nullptr;
    GlobalTimeControlWidget* global = nullptr;
    RangeTimeControlWidget* range = nullptr;
    QWidget* pad = nullptr; // something to click on that is no bar

    void Build()
    {
        // The bars lay themselves out as widgets, not inside the viewer.
        settings::hardwareRenderingEnabled = false;
        manager = std::make_unique<ProjectManager>();
        project = new Project;
        manager->AdoptProjectForTesting(project);
        window = std::make_unique<QWidget>();
        window->resize(613, 160);
        controls = new PlaybackControlWidget(manager->GetAvManager(), nullptr, window.get());
        controls->setGeometry(0, 0, 400, 30);
        global = new GlobalTimeControlWidget(manager.get(), controls, window.get());
        global->setGeometry(0, 30, 613, 40);
        range = new RangeTimeControlWidget(manager.get(), controls, window.get());
        range->setGeometry(0, 70, 300, 46);
        pad = new QWidget(window.get());
        pad->setGeometry(0, 120, 613, 40);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown()
    {
        window.reset();
        if (manager)
            manager->GetAvManager()->ShutdownAll();
        manager.reset();
    }

    AvManager* Av() const { return manager->GetAvManager(); }
    QUndoStack* Undo() const { return manager->GetUndoStack(); }

    // Imports a generated file as a source; returns its item id.
    QUuid Import(const QString& mediaPath)
    {
        const BarWatchdog watchdog;
        SourceDescription description;
        description.path = mediaPath;
        description.addToDefaultTimeline = false;
        auto* command = new AddSourceTimelinesCmd(project, {description});
        manager->PushUndoCommand(command);
        return command->GetSourceDescriptions().first().id;
    }

    // A new edited timeline of one clip of each source, in order.
    QUuid AddTimeline(const QList<QUuid>& sources)
    {
        auto* command = new AddTimelineCmd(project, QStringLiteral("Edit"), manager->GetTimelinesFolderId());
        manager->PushUndoCommand(command);
        const QUuid id = command->GetTimelineItemId();
        for (const QUuid& source : sources) {
            const TimelineItem* item = project->FindSourceItem(source);
            manager->PushUndoCommand(
                new InsertClipCmd(project, id, Clip::CreateCopy(item->GetSourceClip(), nullptr, false), -1));
        }
        return id;
    }

    Timeline* TimelineOf(const QUuid& id) const
    {
        const TimelineItem* item = project->FindTimelineItem(id, true);
        return item ? item->GetTimeline() : nullptr;
    }

    // Shows the item in output 0 and waits until the bars follow it, its
    // first picture is up and (cacheAll) every frame is cached, so no step
    // waits for decoding.
    Timeline* Show(const QUuid& id, bool cacheAll = true)
    {
        const BarWatchdog watchdog;
        Timeline* timeline = TimelineOf(id);
        if (Av()->GetPrimaryTimeline() != timeline)
            Av()->DecodeTimeline(timeline, 0);
        [&] { QTRY_COMPARE(global->GetTimeline(), timeline); }();
        if (cacheAll)
            [&] {
                QTRY_VERIFY_WITH_TIMEOUT(
                    timeline->GetCachedVideoFrameStartTime() <= 0
                        && timeline->GetCachedVideoFrameEndTime() >= timeline->GetEndTime()
                        && timeline->IsAudioCachedAt(0)
                        && timeline->IsAudioCachedAt(timeline->GetEndTime()),
                    20000);
            }();
        manager->ClearUndoStack();
        return timeline;
    }

    // Seeks and waits for the bars to hear of the frame.
    void GoTo(int frame)
    {
        global->SeekToFrame(frame, false, false);
        [&] { QTRY_COMPARE(global->GetCurrentFrame(), frame); }();
    }

    // QTest keeps the modifiers of the last event: a plain click lets go.
    void ReleaseModifiers() { QTest::mouseClick(pad, Qt::LeftButton, {}, QPoint(5, 5)); }
};

} // namespace fixture
