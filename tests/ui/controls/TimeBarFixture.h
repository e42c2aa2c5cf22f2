#pragma once

// A project manager with a real engine for the time-bar tests: sources of
// the generated media imported through the undo commands, edited timelines
// of their clips, one of them shown in viewer output 0 (the primary timeline
// the bars follow), and a window holding the bars and the playback controls.

#include "../../project/EngineProjectFixture.h"

#include "app/Settings.h"
#include "engine/EngineTypes.h"
#include "ui/controls/GlobalTimeControlWidget.h"
#include "ui/controls/PlaybackControlWidget.h"
#include "ui/controls/RangeTimeControlWidget.h"

#include "TestSupport.h"

#include <QApplication>
#include <QUndoStack>
#include <QtTest>

namespace fixture {

using BarWatchdog = EngineWatchdog;

struct TimeBars : EngineProject
{
    std::unique_ptr<QWidget> window;
    PlaybackControlWidget* controls = nullptr;
    GlobalTimeControlWidget* global = nullptr;
    RangeTimeControlWidget* range = nullptr;
    QWidget* pad = nullptr; // something to click on that is no bar

    void Build()
    {
        // The bars lay themselves out as widgets, not inside the viewer.
        settings::hardwareRenderingEnabled = false;
        BuildProject();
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
        TearDownProject();
    }

    QUndoStack* Undo() const { return manager->GetUndoStack(); }

    // Imports a file (or image-sequence path) as a source; returns its id.
    QUuid Import(const QString& mediaPath) { return ImportPath(mediaPath); }

    // A new edited timeline named "Edit" of one clip of each source.
    QUuid AddTimeline(const QList<QUuid>& sources) { return EngineProject::AddTimeline(QStringLiteral("Edit"), sources); }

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
