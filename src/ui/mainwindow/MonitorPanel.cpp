/*
 * Builds the panel's child widgets, nests them in layouts, applies the saved visibility and bar
 * positions, and answers questions about the current state. The constructor runs these steps in a
 * fixed order, since later ones use the children and layouts the earlier ones make. The settings
 * hold most strip flags, while the viewer and the global time bar hold the rest, so the accessors
 * read from whichever owns the value. The visibility and position helpers also serve later
 * changes, so a strip follows the same path at launch and afterwards.
 */
#include "ui/mainwindow/MonitorPanel.h"

#include "app/Settings.h"
#include "engine/AvManager.h"
#include "project/ProjectManager.h"
#include "ui/controls/GlobalTimeControlWidget.h"
#include "ui/controls/PlaybackControlWidget.h"
#include "ui/controls/PlaybackOptionsWidget.h"
#include "ui/controls/RangeTimeControlWidget.h"
#include "ui/controls/ToolsDisplayWidget.h"
#include "ui/controls/ViewerControlsWidget.h"
#include "ui/dialogs/MayaToolsDialog.h"
#include "ui/viewer/AnnotationOptionsWidget.h"
#include "ui/viewer/AnnotationToolsWidget.h"
#include "ui/viewer/ViewerWidget.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

// The engine pointer comes from the project manager in the initializer list, so projectManager
// must not be null. The parent is also kept as window.
MonitorPanel::MonitorPanel(ProjectManager* projectManager, KeyBindingManager* keyBindings,
                           QWidget* parent)
    : QWidget(parent), projectManager(projectManager),
      avManager(projectManager->GetAvManager()), window(parent)
{
    // The children must exist first, because the steps after this dereference them without a null
    // check.
    CreateWidgets(keyBindings);
    // This emits AnnotationToolbarVisibilityChanged while the constructor still runs, before a
    // caller can connect to the panel. A listener that needs the starting state has to ask
    // AnnotationDrawingEnabled.
    ApplyInitialVisibility();
    CreateLayout();
    // Needs the time-bar column that CreateLayout has just made.
    ApplyTimeControlPositions();
    CreateConnections();
    CreateOverlayOptions();
    viewer->SyncUiToSettings();
    annotationTools->SyncUiToSettings();
}

// The Maya tools window is not left to the children's deletion: its
// connection to Maya closes now and the window goes once control returns to
// the event loop, after whatever signal or wait is under way on it.
MonitorPanel::~MonitorPanel()
{
    if (mayaToolsDialog) {
        mayaToolsDialog->OnDisconnected();
        // Takes the dialog out of the panel's child list. Otherwise the QWidget destructor would
        // delete it at once, ahead of the deferred deletion.
        mayaToolsDialog->setParent(nullptr);
        mayaToolsDialog->deleteLater();
        mayaToolsDialog = nullptr;
    }
}

void MonitorPanel::CreateWidgets(KeyBindingManager* keyBindings)
{
    // The transport comes first because both time bars take its pointer, and the viewer comes last
    // because it takes all three. Moving one of them up would pass a null pointer. Each child has
    // the panel as parent, so Qt deletes it with the panel.
    playbackControls = new PlaybackControlWidget(avManager, keyBindings, this);
    globalTimeControl = new GlobalTimeControlWidget(projectManager, playbackControls, this);
    rangeTimeControl = new RangeTimeControlWidget(projectManager, playbackControls, this);
    playbackOptions = new PlaybackOptionsWidget(avManager, keyBindings, this);
    toolsDisplay = new ToolsDisplayWidget(keyBindings, this);
    viewerControls = new ViewerControlsWidget(keyBindings, this);
    annotationTools = new AnnotationToolsWidget(keyBindings, this);
    annotationOptions = new AnnotationOptionsWidget(keyBindings, this);
    viewer = new ViewerWidget(projectManager, globalTimeControl, rangeTimeControl, playbackControls,
                              this);
}

void MonitorPanel::ApplyInitialVisibility()
{
    ApplyTimeControlVisibility(globalTimeControl, settings::globalTimeControlVisible);
    ApplyTimeControlVisibility(rangeTimeControl, settings::rangeTimeControlVisible);
    ApplyPlaybackControlsVisible();
    viewerControls->setVisible(settings::viewerControlsVisible);

    // Hiding on launch also overwrites the saved flag: with annotationToolsVisible true and
    // hideAnnotationToolbarOnLaunch true, the result is false and false is stored, so later
    // readers of the setting agree with the screen.
    const bool annotationBars =
        settings::annotationToolsVisible && !settings::hideAnnotationToolbarOnLaunch;
    // The eyedropper must not stay active without its bars; SetAnnotationToolbarVisible keeps the
    // same rule when they are hidden later.
    if (!annotationBars && viewer->EyedropperEnabled())
        viewer->SetEyedropperEnabled(false);
    settings::annotationToolsVisible = annotationBars;
    ShowAnnotationBars(annotationBars);
}

// outer column: options row, viewer row (annotation tools, time-bar column),
// transport row; the time-bar column is ordered by the bar positions.
void MonitorPanel::CreateLayout()
{
    auto* optionsRow = new QHBoxLayout;
    optionsRow->setContentsMargins(0, 0, 10, 0);
    optionsRow->setSpacing(0);
    optionsRow->addWidget(annotationOptions);
    optionsRow->addWidget(viewerControls);

    // This is only a starting order. What matters is that the viewer is in the column, since
    // ApplyTimeControlPositions takes out and reinserts the bars alone.
    timeBarColumn = new QVBoxLayout;
    timeBarColumn->setContentsMargins(0, 0, 0, 0);
    timeBarColumn->setSpacing(0);
    timeBarColumn->addWidget(rangeTimeControl);
    timeBarColumn->addWidget(viewer);
    timeBarColumn->addWidget(globalTimeControl);

    auto* viewerRow = new QHBoxLayout;
    viewerRow->setContentsMargins(0, 0, 0, 0);
    viewerRow->setSpacing(0);
    viewerRow->addWidget(annotationTools);
    viewerRow->addLayout(timeBarColumn);

    transportRow = new QHBoxLayout;
    transportRow->setContentsMargins(10, 0, 10, 0);
    transportRow->setSpacing(0);
    transportRow->addWidget(toolsDisplay);
    transportRow->addWidget(playbackControls);
    transportRow->addWidget(playbackOptions);

    // Passing the panel installs this as its layout; the rows added below then belong to it.
    outerLayout = new QVBoxLayout(this);
    outerLayout->setContentsMargins(0, 0, 0, 0);
    outerLayout->setSpacing(0);
    outerLayout->addLayout(optionsRow);
    outerLayout->addLayout(viewerRow);
    outerLayout->addLayout(transportRow);
}

void MonitorPanel::ApplyTimeControlVisibility(TimeControlBaseWidget* bar, bool visible)
{
    // The flag reaches either the widget or the cache timer, not both. With hardware rendering and
    // visible true, the widget is hidden and its timer runs.
    if (settings::hardwareRenderingEnabled) {
        bar->setVisible(false);
        bar->SetCacheTimerEnabled(visible);
    } else {
        bar->setVisible(visible);
    }
    viewer->UpdateViewportLayout();
}

// The viewer stays in the column; the bars go back above or below it.
void MonitorPanel::ApplyTimeControlPositions()
{
    // Taking both bars out leaves the viewer alone at index 0, which the fixed indexes below rely
    // on. removeWidget neither hides nor deletes a bar.
    timeBarColumn->removeWidget(globalTimeControl);
    timeBarColumn->removeWidget(rangeTimeControl);
    // The insertion order keeps the range bar next to the viewer. With both bars below, global
    // goes in at 1 and range then pushes it down: viewer, range, global. With both on top, range
    // goes in at 0 and global then at 0: global, range, viewer.
    if (!settings::globalTimeControlPositionTop)
        timeBarColumn->insertWidget(1, globalTimeControl);
    timeBarColumn->insertWidget(settings::rangeTimeControlPositionTop ? 0 : 1, rangeTimeControl);
    if (settings::globalTimeControlPositionTop)
        timeBarColumn->insertWidget(0, globalTimeControl);
    update();
    viewer->UpdateViewportLayout();
}

void MonitorPanel::ToggleTimeControlPosition(TimeControlBaseWidget* timeControlWidget)
{
    // The bar is recognised by its pointer; one that is neither of the panel's two changes no
    // setting and causes no new layout.
    if (timeControlWidget == globalTimeControl)
        settings::globalTimeControlPositionTop = !settings::globalTimeControlPositionTop;
    else if (timeControlWidget == rangeTimeControl)
        settings::rangeTimeControlPositionTop = !settings::rangeTimeControlPositionTop;
    else
        return;
    ApplyTimeControlPositions();
}

void MonitorPanel::ShowAnnotationBars(bool visible)
{
    // Leaves the setting alone, so callers store it themselves. The signal goes out last, once the
    // viewer has been told, and also when the state has not changed.
    annotationTools->setVisible(visible);
    annotationOptions->setVisible(visible);
    viewer->SetAnnotationDrawingEnabled(visible);
    emit AnnotationToolbarVisibilityChanged(visible);
}

void MonitorPanel::ApplyPlaybackControlsVisible()
{
    // Reads the setting rather than taking an argument, so a caller must store the new value
    // first. One flag governs all three strips of the transport row.
    const bool visible = settings::playbackControlsVisible;
    playbackControls->setVisible(visible);
    playbackOptions->setVisible(visible);
    toolsDisplay->setVisible(visible);
}

void MonitorPanel::UpdateKeyBindings()
{
    // These are the strips that were given the key bindings and show them in tooltips.
    playbackControls->UpdateToolTips();
    playbackOptions->UpdateToolTips();
    toolsDisplay->UpdateToolTips();
    viewerControls->UpdateToolTips();
    annotationTools->UpdateToolTips();
    annotationOptions->UpdateToolTips();
}

// ---- accessors ----

bool MonitorPanel::GlobalTimeControlVisible() const { return settings::globalTimeControlVisible; }
// Reports the saved flag, not the widget's isVisible: with hardware rendering the bar widget is
// hidden although this can be true.
bool MonitorPanel::RangeTimeControlVisible() const { return settings::rangeTimeControlVisible; }
bool MonitorPanel::PlaybackControlsVisible() const { return settings::playbackControlsVisible; }
bool MonitorPanel::ViewerControlsVisible() const { return settings::viewerControlsVisible; }
bool MonitorPanel::AnnotationDrawingEnabled() const { return viewer->AnnotationDrawingEnabled(); }
bool MonitorPanel::GhostingEnabled() const { return viewer->GhostingEnabled(); }
bool MonitorPanel::HoldAnnotationFramesEnabled() const { return viewer->HoldAnnotationFramesEnabled(); }
bool MonitorPanel::MediaInfoVisible() const { return viewer->MediaInfoVisible(); }

// A negative frame (none yet) is never shifted by the offset.
int MonitorPanel::CurrentDisplayedFrame() const
{
    // With an offset of 1000, frame 24 is reported as 1024, while -1 stays -1 and so still reads
    // as no frame.
    const int frame = globalTimeControl->GetCurrentFrame();
    return frame < 0 ? frame : frame + globalTimeControl->GetFrameOffset();
}

int MonitorPanel::DisplayedRangeStartFrame() const
{
    // A negative start passes through unshifted, as in CurrentDisplayedFrame.
    const int frame = globalTimeControl->GetRangeStartFrame();
    return frame < 0 ? frame : frame + globalTimeControl->GetFrameOffset();
}

int MonitorPanel::DisplayedRangeEndFrame() const
{
    const int frame = globalTimeControl->GetRangeEndFrame();
    return frame < 0 ? frame : frame + globalTimeControl->GetFrameOffset();
}

int MonitorPanel::TimeControlFrameOffsetOverride() const
{
    // The override value is reported apart from whether it is switched on, so a caller has to look
    // at both.
    return globalTimeControl->GetFrameOffsetOverride();
}

bool MonitorPanel::TimeControlFrameOffsetOverrideEnabled() const
{
    return globalTimeControl->IsFrameOffsetOverrideEnabled();
}

BookmarkFilterType MonitorPanel::BookmarkFilter() const
{
    // The filter is static, shared by both bars, so no instance is needed.
    return TimeControlBaseWidget::GetBookmarkFilter();
}

ViewerLayoutType MonitorPanel::CurrentViewerLayoutType() const { return viewer->CurrentLayoutType(); }

// The first enabled overlay in the order the menus list them.
ViewerOverlayDrawable MonitorPanel::CurrentOverlayDrawable() const
{
    using Query = bool (ViewerWidget::*)() const;
    // Row order is the priority: with the grid and the image overlay both on, Grid is returned. A
    // new overlay needs a row here or it is reported as None.
    static constexpr struct
    {
        Query enabled;
        ViewerOverlayDrawable drawable;
    } kOrder[] = {
        {&ViewerWidget::SafeAreaOverlayEnabled, ViewerOverlayDrawable::SafeArea},
        {&ViewerWidget::GridOverlayEnabled, ViewerOverlayDrawable::Grid},
        {&ViewerWidget::CenterOverlayEnabled, ViewerOverlayDrawable::Center},
        {&ViewerWidget::PhiGridOverlayEnabled, ViewerOverlayDrawable::PhiGrid},
        {&ViewerWidget::DynamicSymmetryOverlayEnabled, ViewerOverlayDrawable::DynamicSymmetry},
        {&ViewerWidget::ImageOverlayEnabled, ViewerOverlayDrawable::Image},
        {&ViewerWidget::CustomOverlayEnabled, ViewerOverlayDrawable::Custom},
    };
    for (const auto& row : kOrder)
        if ((viewer->*row.enabled)())
            return row.drawable;
    return ViewerOverlayDrawable::None;
}

QSize MonitorPanel::ViewerSize() const { return viewer->ViewerSize(); }

void MonitorPanel::PrimaryImageSize(int* width, int* height) const
{
    viewer->PrimaryImageSize(width, height);
}

// The inverse of SetViewerTransparencyBySender: an alpha of 0.75 in viewport 0 reads as a
// transparency of 0.25.
float MonitorPanel::ViewerTransparency() const { return 1.0f - viewer->ImageAlpha(0); }

void MonitorPanel::RefreshViewerOverlay() { viewer->RefreshOverlay(); }

void MonitorPanel::SetControlKeyPressed(bool pressed) { viewer->SetControlKeyPressed(pressed); }
