// lmv-test-needs: media
// The monitor panel on a real engine (software renderer, offscreen): the
// strips' layout and visibility rules, the by-sender slots, the rules its
// slots add to the strips they forward to.
#include "app/KeyBindingManager.h"
#include "app/Settings.h"
#include "engine/AvManager.h"
#include "project/ProjectManager.h"
#include "timeline/Timeline.h"
#include "ui/controls/GlobalTimeControlWidget.h"
#include "ui/controls/RangeTimeControlWidget.h"
#include "ui/viewer/AnnotationToolsWidget.h"
#include "ui/viewer/ViewerWidget.h"
#include "ui/mainwindow/MonitorPanel.h"

#include "TestSupport.h"

#include <QAction>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// A panel on its own project manager, in a window of its own.
struct Panel
{
    // Declared first because the panel's initialiser below takes manager, keys and window, and
    // members are built in the order they are declared.
    std::unique_ptr<ProjectManager> manager = std::make_unique<ProjectManager>();
    KeyBindingManager keys;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // A raw pointer, since the window owns the panel as its child and deletes it. Don't delete it
    // here as well.
    MonitorPanel* panel = new MonitorPanel(manager.get(), &keys, window.get());

    Panel()
    {
        // The panel already exists at this point, built by the member initialisers, so it sees the
        // new project arrive instead of starting on one.
        manager->NewProject(false);
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(panel);
        window->resize(900, 600);
    }
    ~Panel()
    {
        // The window goes first and takes the panel with it, while the manager and the key
        // bindings the panel was given are still alive.
        window.reset();
        manager.reset();
    }
    // Imports the movie into output 0 and waits for its first picture.
    void Open(const QString& name)
    {
        manager->ImportFiles({testsupport::MediaPath(name) + QStringLiteral("@")}, QUuid(), -1, 0, 1, false,
                             QUuid(), -1, false);
        // A failed check in here returns from Open only. The test is then marked failed, but its
        // body carries on after the call.
        QTRY_VERIFY(manager->GetAvManager()->HasPrimaryTimelineClips());
        // Having clips does not yet mean that a frame is decoded, so the picture in slot 0 is
        // waited for separately.
        QTRY_VERIFY(panel->Viewer()->CachedFrame(0, ViewerWidget::CurrentSlot));
    }
    AvManager* Engine() const { return manager->GetAvManager(); }
};

// Triggers a new action with the data, connected to the slot.
template <class Slot> void TriggerWith(MonitorPanel* panel, Slot slot, const QVariant& data)
{
    // A local action is enough: the slot runs directly inside trigger(), with this action as its
    // sender, and is done before the action is destroyed. The connection ends with the action.
    QAction action;
    action.setData(data);
    QObject::connect(&action, &QAction::triggered, panel, slot);
    action.trigger();
}

} // namespace

// Each test sets the flags it needs, then builds its own Panel, because the constructor reads the
// settings. Tests that need a timeline also call Open; the others run on an empty project.
class TestMonitorPanel : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before every test function and every data row. The settings are globals
    // that the panel itself rewrites, so without the reset one test's toggles would decide how the
    // next panel starts.
    void init()
    {
        settings::hardwareRenderingEnabled = false;
        settings::globalTimeControlVisible = true;
        settings::rangeTimeControlVisible = true;
        settings::globalTimeControlPositionTop = false;
        settings::rangeTimeControlPositionTop = true;
        settings::hideAnnotationToolbarOnLaunch = true;
        settings::annotationToolsVisible = false;
        settings::playbackControlsVisible = true;
        settings::viewerControlsVisible = true;
    }

    void timeBarOrder_data()
    {
        QTest::addColumn<bool>("globalTop");
        QTest::addColumn<bool>("rangeTop");
        // Positions from top to bottom, each number an index into the widget list that
        // timeBarOrder() builds.
        QTest::addColumn<QList<int>>("order"); // 0 viewer, 1 range bar, 2 global bar
        QTest::newRow("both below") << false << false << QList<int>{0, 1, 2};
        QTest::newRow("defaults") << false << true << QList<int>{1, 0, 2};
        QTest::newRow("global on top") << true << false << QList<int>{2, 0, 1};
        // Compared with "both below", this is the mirror image: the global bar takes the outer
        // edge and the range bar stays next to the viewer.
        QTest::newRow("both on top") << true << true << QList<int>{2, 1, 0};
    }

    void timeBarOrder()
    {
        QFETCH(bool, globalTop);
        QFETCH(bool, rangeTop);
        QFETCH(QList<int>, order);
        settings::globalTimeControlPositionTop = globalTop;
        settings::rangeTimeControlPositionTop = rangeTop;
        Panel p;
        // This order gives the numbers in the order column their meaning, so change the two
        // together.
        const QList<QWidget*> widgets{p.panel->Viewer(), p.panel->RangeTimeControl(), p.panel->GlobalTimeControl()};
        QVBoxLayout* column = p.panel->TimeBarColumn();
        // Checked first, so that itemAt() below cannot return null.
        QCOMPARE(column->count(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(column->itemAt(i)->widget(), widgets[order[i]]);
    }

    // A bar asks to move: only the two bars are heard; the global bar ends
    // above the range bar.
    void togglePosition()
    {
        Panel p;
        QWidget other;
        auto* column = p.panel->TimeBarColumn();
        // A null sender matches neither bar, so the flag must keep the false that init() gave it.
        emit p.panel->GlobalTimeControl()->TogglePositionRequested(nullptr);
        QVERIFY(!settings::globalTimeControlPositionTop);
        // The bar names itself, and the column goes from range, viewer, global to global, range,
        // viewer.
        emit p.panel->GlobalTimeControl()->TogglePositionRequested(p.panel->GlobalTimeControl());
        QVERIFY(settings::globalTimeControlPositionTop);
        QCOMPARE(column->itemAt(0)->widget(), p.panel->GlobalTimeControl());
        QCOMPARE(column->itemAt(1)->widget(), p.panel->RangeTimeControl());
        QCOMPARE(column->itemAt(2)->widget(), p.panel->Viewer());
    }

    // With hardware rendering both bar widgets stay hidden whatever the
    // flags; a flag then only runs the bar's cache timer.
    void hardwareRenderingHidesBars()
    {
        settings::hardwareRenderingEnabled = true;
        settings::rangeTimeControlVisible = false;
        Panel p;
        p.window->show();
        QVERIFY(p.panel->GlobalTimeControl()->isHidden());
        QVERIFY(p.panel->RangeTimeControl()->isHidden());
        // The timers follow the flags although both widgets are hidden: the global flag is true
        // from init(), the range flag was cleared above.
        QVERIFY(p.panel->GlobalTimeControl()->IsCacheTimerActive());
        QVERIFY(!p.panel->RangeTimeControl()->IsCacheTimerActive());
        // The second argument waives the check for a timeline with clips; this panel has none, and
        // the call would otherwise change nothing.
        p.panel->SetRangeTimeControlVisible(true, true);
        QVERIFY(p.panel->RangeTimeControl()->isHidden());
        QVERIFY(p.panel->RangeTimeControl()->IsCacheTimerActive());
        QVERIFY(settings::rangeTimeControlVisible);
    }

    void annotationBarsAtLaunch_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("hideOnLaunch");
        QTest::addColumn<bool>("shown");
        // Bars are shown only when stored as visible and not hidden at launch: true and true gives
        // false here, true and false gives true below.
        QTest::newRow("hidden at launch") << true << true << false;
        QTest::newRow("kept") << true << false << true;
        QTest::newRow("off") << false << false << false;
    }

    // Hidden at launch rewrites the setting, so the next save stores it.
    void annotationBarsAtLaunch()
    {
        QFETCH(bool, stored);
        QFETCH(bool, hideOnLaunch);
        QFETCH(bool, shown);
        settings::annotationToolsVisible = stored;
        settings::hideAnnotationToolbarOnLaunch = hideOnLaunch;
        Panel p;
        QCOMPARE(settings::annotationToolsVisible, shown);
        // isHidden() is the widget's own state. isVisible() would be false in any case, because
        // this window is never shown.
        QCOMPARE(!p.panel->AnnotationTools()->isHidden(), shown);
        QCOMPARE(p.panel->AnnotationDrawingEnabled(), shown);
    }

    // The drawing flag, not the setting, is the state a toggle flips.
    void toggleAnnotationBars()
    {
        Panel p;
        QSignalSpy changed(p.panel, &MonitorPanel::AnnotationToolbarVisibilityChanged);
        // Set after construction, so the setting says shown while drawing is off. A toggle that
        // flipped the setting would hide the bars and report false; the signal must carry true.
        settings::annotationToolsVisible = true; // stale
        p.panel->ToggleAnnotationToolbarVisibility();
        QCOMPARE(changed.count(), 1);
        QVERIFY(changed.at(0).at(0).toBool());
        QVERIFY(p.panel->AnnotationDrawingEnabled());
        p.panel->ToggleEyedropper();
        QVERIFY(p.panel->Viewer()->EyedropperEnabled());
        // Hiding the bars must also switch off the eyedropper that was enabled while they were
        // shown.
        p.panel->ToggleAnnotationToolbarVisibility();
        QVERIFY(!p.panel->Viewer()->EyedropperEnabled());
        QVERIFY(!settings::annotationToolsVisible);
        p.panel->ToggleEyedropper(); // bars hidden: nothing
        QVERIFY(!p.panel->Viewer()->EyedropperEnabled());
    }

    void overlayReportsTheFirstEnabled()
    {
        Panel p;
        QCOMPARE(p.panel->CurrentOverlayDrawable(), ViewerOverlayDrawable::None);
        // Overlays are not cleared between rounds, so each call has to replace the one before. If
        // 1 stayed on, the first enabled would still be 1 when d is 2.
        for (int d = 1; d <= 7; ++d) {
            p.panel->SetViewerOverlayDrawable(static_cast<ViewerOverlayDrawable>(d));
            QCOMPARE(int(p.panel->CurrentOverlayDrawable()), d);
        }
    }

    // By-sender slots read the action's data; out-of-range data, a missing
    // sender and data of the wrong kind change nothing.
    void bySenderBadData()
    {
        Panel p;
        ViewerWidget* viewer = p.panel->Viewer();
        p.panel->SetViewerLayoutByType(ViewerLayoutType::Single);
        const ViewerLayoutType layout = viewer->CurrentLayoutType();
        // Text that is no number converts to 0 in a QVariant, which a range check alone would
        // accept.
        const QVariant text(QStringLiteral("x"));
        // Each list holds one value above the slot's range, one below zero and the text.
        for (const QVariant& data : {QVariant(5), QVariant(-1), text})
            TriggerWith(p.panel, &MonitorPanel::ToggleViewerLayoutBySender, data);
        for (const QVariant& data : {QVariant(8), QVariant(-1), text})
            TriggerWith(p.panel, &MonitorPanel::SetViewerOverlayDrawableStateBySender, data);
        for (const QVariant& data : {QVariant(4), QVariant(-1), text})
            TriggerWith(p.panel, &MonitorPanel::SetViewerBackgroundBySender, data);
        const AnnotationVisibility visibility = viewer->CurrentAnnotationVisibility();
        for (const QVariant& data : {QVariant(3), QVariant(-1), text})
            TriggerWith(p.panel, &MonitorPanel::SetAnnotationVisibilityBySender, data);
        QCOMPARE(viewer->CurrentAnnotationVisibility(), visibility);
        // Called directly, outside any signal, so sender() is null.
        p.panel->SetViewerOverlayDrawableStateBySender(); // no sender
        p.panel->SetViewerTransparencyBySender();
        p.panel->ToggleViewerLayoutBySender();
        QCOMPARE(viewer->CurrentLayoutType(), layout);
        QCOMPARE(p.panel->CurrentOverlayDrawable(), ViewerOverlayDrawable::None);
        QCOMPARE(p.panel->ViewerTransparency(), 0.0f);

        // Valid data through the same route, which shows that the slots do act and that the
        // unchanged values above come from the checks.
        TriggerWith(p.panel, &MonitorPanel::SetViewerOverlayDrawableStateBySender, QVariant(3));
        QCOMPARE(p.panel->CurrentOverlayDrawable(), ViewerOverlayDrawable::Grid);
        TriggerWith(p.panel, &MonitorPanel::SetViewerTransparencyBySender, QVariant(0.25f));
        // Transparency is the complement of the image's alpha: 1 - 0.25 = 0.75.
        QCOMPARE(viewer->ImageAlpha(0), 0.75f);
        QCOMPARE(p.panel->ViewerTransparency(), 0.25f);
    }

    void cycleBookmarkFilters()
    {
        Panel p;
        // A known start; three steps then lead through the other two filters and back to this one.
        p.panel->SetBookmarkFilter(BookmarkFilterType::AllBookmarks);
        const QList<BookmarkFilterType> expected{BookmarkFilterType::Annotations, BookmarkFilterType::Notes,
                                                 BookmarkFilterType::AllBookmarks};
        for (const BookmarkFilterType filter : expected) {
            p.panel->CycleBookmarkFilters();
            QCOMPARE(p.panel->BookmarkFilter(), filter);
        }
    }

    // Without a timeline that has clips the bar toggles change nothing,
    // unless the timeline check is waived.
    void togglesWithoutClips()
    {
        Panel p;
        // The precondition of the whole test: the three calls that follow are ignored only because
        // there are no clips.
        QVERIFY(!p.Engine()->HasPrimaryTimelineClips());
        p.panel->ToggleGlobalTimeControlVisible();
        p.panel->SetRangeTimeControlVisible(false);
        p.panel->SwapTimeControls();
        QVERIFY(settings::globalTimeControlVisible);
        QVERIFY(settings::rangeTimeControlVisible);
        QVERIFY(!p.panel->GlobalTimeControl()->isHidden());
        // The same kind of call with the check waived takes effect, on the setting and on the
        // widget.
        p.panel->SetGlobalTimeControlVisible(false, true);
        QVERIFY(!settings::globalTimeControlVisible);
        QVERIFY(p.panel->GlobalTimeControl()->isHidden());
    }

    void swapTimeControls_data()
    {
        QTest::addColumn<bool>("hardware");
        QTest::newRow("software") << false;
        QTest::newRow("hardware") << true;
    }

    // "Shown" is the flag: global shown -> range shown -> global shown;
    // neither -> range. With hardware rendering the widgets stay hidden.
    void swapTimeControls()
    {
        QFETCH(bool, hardware);
        settings::hardwareRenderingEnabled = hardware;
        Panel p;
        // Needed because a swap without clips is ignored, as togglesWithoutClips() shows.
        p.Open(QStringLiteral("h264_gop24.mp4"));
        // Both flags start true from init(). The global bar counts as shown, so the swap leaves
        // only the range bar.
        p.panel->SwapTimeControls();
        QVERIFY(!settings::globalTimeControlVisible);
        QVERIFY(settings::rangeTimeControlVisible);
        p.panel->SwapTimeControls();
        QVERIFY(settings::globalTimeControlVisible);
        QVERIFY(!settings::rangeTimeControlVisible);
        // The range flag is already false here, so this produces the case where neither is shown.
        p.panel->SetGlobalTimeControlVisible(false);
        p.panel->SwapTimeControls();
        QVERIFY(!settings::globalTimeControlVisible);
        QVERIFY(settings::rangeTimeControlVisible);
        // The flag is true in both rows, but the widget appears only with the software renderer.
        QCOMPARE(p.panel->RangeTimeControl()->isHidden(), hardware);
        QVERIFY(p.panel->GlobalTimeControl()->isHidden());
    }

    void resizeViewer_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<float>("scale");
        QTest::addColumn<QSize>("asked");
        // Without a timeline the base size is 960x540, and half of that is 480x270.
        QTest::newRow("no timeline: 960x540") << QString() << 0.5f << QSize(480, 270);
        // Half of an odd size such as 321x241 is 160.5x120.5; the fraction is dropped, not rounded
        // up to 161x121.
        QTest::newRow("odd size truncated") << QStringLiteral("ffv1_odd_420.mkv") << 0.5f << QSize(160, 120);
        QTest::newRow("double") << QStringLiteral("h264_gop24.mp4") << 2.0f << QSize(640, 480);
    }

    void resizeViewer()
    {
        QFETCH(QString, file);
        QFETCH(float, scale);
        QFETCH(QSize, asked);
        Panel p;
        if (!file.isEmpty())
            p.Open(file);
        QSignalSpy resize(p.panel, &MonitorPanel::ViewerResizeRequested);
        p.panel->ResizeViewer(scale);
        QCOMPARE(resize.count(), 1);
        // The panel only asks for a size by signal, width first. Nothing here is connected to
        // resize the window.
        QCOMPARE(QSize(resize.at(0).at(0).toInt(), resize.at(0).at(1).toInt()), asked);
    }

    // A new filter restarts stepped playback in the same direction, so its
    // steps follow the filter; plain playback runs on untouched.
    void filterRestartsSteppedPlaybackOnly()
    {
        Panel p;
        p.Open(QStringLiteral("h264_gop24.mp4"));
        AvManager* engine = p.Engine();
        QSignalSpy states(engine, &AvManager::PlaybackStateChanged);

        engine->Play(true, false);
        QTRY_VERIFY(engine->IsPlaying());
        // Drops the changes from starting playback, so that the count below covers the filter call
        // alone.
        states.clear();
        p.panel->SetBookmarkFilter(BookmarkFilterType::Notes);
        QVERIFY(engine->IsPlaying());
        QCOMPARE(states.count(), 0);
        engine->Pause();

        p.manager->InsertFrameBookmarks(engine->GetPrimaryTimeline(), {10, 40, 70});
        p.panel->SetBookmarkFilter(BookmarkFilterType::AllBookmarks);
        // From the start all three bookmarks lie ahead, so stepped playback has somewhere to go.
        p.panel->SeekTimelineStart();
        engine->Play(true, true);
        QTRY_VERIFY(engine->IsPlaying() && engine->IsSteppedPlaybackActive());
        states.clear();
        // The filter is the one already set: setting it again is enough to cause the restart.
        p.panel->SetBookmarkFilter(BookmarkFilterType::AllBookmarks);
        // Counted without waiting, so both changes must be signalled before SetBookmarkFilter
        // returns.
        QVERIFY(states.count() >= 2); // paused, then played again
        QVERIFY(engine->IsPlaying());
        QVERIFY(engine->IsSteppedPlaybackActive());
        QVERIFY(engine->IsPlayingForward());
        engine->Pause();
    }

    // The displayed frame carries the frame offset; no frame stays negative.
    void displayedFrames()
    {
        Panel p;
        QVERIFY(p.panel->CurrentDisplayedFrame() < 0);
        p.Open(QStringLiteral("h264_gop24.mp4"));
        p.panel->SeekTimelineEnd();
        // Read from the bar instead of assumed. With an offset of 1, for example, the last frame
        // 95 is displayed as 96 and the range starts at 1.
        const int offset = p.panel->GlobalTimeControl()->GetFrameOffset();
        // Waited for, as the seek may land only after events have been processed; the range values
        // below are then read directly.
        QTRY_COMPARE(p.panel->CurrentDisplayedFrame(), 95 + offset);
        QCOMPARE(p.panel->DisplayedRangeStartFrame(), offset);
        QCOMPARE(p.panel->DisplayedRangeEndFrame(), 95 + offset);
    }
};

QTEST_MAIN(TestMonitorPanel)
#include "tst_monitorpanel.moc"
