#pragma once

// A project manager with a real engine over generated media, for the
// timeline panels: sources imported through the undo commands, edited
// timelines of their clips, and a way to make one primary and wait until a
// widget follows it.

#include "../../project/EngineProjectFixture.h"

#include "app/Settings.h"
#include "timeline/Track.h"

#include "TestSupport.h"

#include <QtTest>

#include <functional>

namespace fixture {

using PanelWatchdog = EngineWatchdog;

struct TimelineProject : EngineProject
{
    void Build() { BuildProject(); }
    void TearDown() { TearDownProject(); }

    // Imports a generated file as a source; returns its item id.
    QUuid Import(const QString& mediaName) { return ImportPath(testsupport::MediaPath(mediaName)); }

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
