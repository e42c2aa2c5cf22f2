/*
 * Hosts the project and timeline views in a vertical splitter and connects them with each other
 * and with the main window. Requests from the timeline properties either go straight to the
 * project panel or leave through this widget's own signals. Changes of a view's expanded state
 * come back to one slot, which keeps a view open and then decides whether the filler is shown. The
 * splitter's order and sizes travel to the settings in SaveState and come back on each show event.
 */
#include "ui/sidebar/SideBarWidget.h"

#include "app/KeyBindingManager.h"
#include "app/Settings.h"
#include "engine/AvManager.h"
#include "project/ProjectManager.h"
#include "ui/sidebar/ProjectPanel.h"
#include "ui/sidebar/ProjectViewWidget.h"
#include "ui/sidebar/TimelineOverviewPanel.h"
#include "ui/sidebar/TimelinePropertiesPanel.h"
#include "ui/sidebar/TimelineViewWidget.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSplitter>
#include <QVBoxLayout>

const QString SideBarWidget::viewMimeType = QStringLiteral("lumivane/sidebarview");

namespace {

// Key bindings whose shortcuts the header menu shows.
constexpr int toggleSideBarBinding = 147;
constexpr int moveSideBarBinding = 148;

// These strings are what the stored order consists of, so changing one makes RestoreState skip
// entries saved before.
const char* const projectViewOrderKey = "0";
const char* const timelineViewOrderKey = "1";

} // namespace

SideBarWidget::SideBarWidget(ProjectManager* projectManager, KeyBindingManager* keyBindings, QWidget* parent)
    : QWidget(parent)
    , keyBindings(keyBindings)
{
    setAutoFillBackground(true);
    setAcceptDrops(true);

    splitter = new QSplitter(Qt::Vertical, this);
    // Dragging the handle can't squeeze a view to nothing; closing a view goes through SetExpanded
    // alone.
    splitter->setChildrenCollapsible(false);
    splitter->setStyleSheet(QStringLiteral("QSplitter::handle:vertical   {height: 1px; image: none;}"
                                           "QSplitter::handle:horizontal {width:  1px; image: none;}"));
    // Both views start without a parent; adding them to the splitter below makes it their parent
    // and owner.
    projectView = new ProjectViewWidget(projectManager, keyBindings, nullptr);
    timelineView = new TimelineViewWidget(projectManager, keyBindings, nullptr);
    timelineView->SetTitle(tr("TIMELINE"));
    filler = new QWidget(this);
    // Takes the leftover height when the open views don't, so that closed headers stay at the top.
    filler->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);

    splitter->addWidget(projectView);
    splitter->addWidget(timelineView);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(splitter);
    layout->addWidget(filler);

    using S = SideBarWidget;
    connect(projectManager->GetAvManager(), &AvManager::PrimaryTimelineChanged, this, &S::OnPrimaryTimelineChanged);
    connect(projectView, &SideBarViewWidget::ExpandedStateChanged, this, &S::OnExpandedStateChanged);
    connect(timelineView, &SideBarViewWidget::ExpandedStateChanged, this, &S::OnExpandedStateChanged);
    connect(timelineView->GetTimelineOverviewPanel(), &TimelineOverviewPanel::InsertFilesAtIndexRequested,
            GetProjectPanel(), &ProjectPanel::InsertFilesAtIndex);
    TimelinePropertiesPanel* properties = timelineView->GetTimelinePropertiesPanel();
    connect(properties, &TimelinePropertiesPanel::TimelineNameChanged, this, &S::OnTimelineNameChanged);
    connect(properties, &TimelinePropertiesPanel::PlaybackRangeChangeRequested, this,
            &S::OnPlaybackRangeChangeRequested);
    connect(properties, &TimelinePropertiesPanel::TimeControlFrameOffsetOverrideChangeRequested, this,
            &S::OnTimeControlFrameOffsetOverrideChangeRequested);
    connect(properties, &TimelinePropertiesPanel::PanZoomChangeRequested, this, &S::OnPanZoomChangeRequested);
    connect(properties, &TimelinePropertiesPanel::ReplaceSourceRequested, GetProjectPanel(),
            &ProjectPanel::ReplaceSource);

    // Stays hidden until the engine reports a primary timeline. UpdateFiller counts a hidden
    // timeline view as closed.
    timelineView->hide();
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &S::ShowContextMenu);
}

ProjectPanel* SideBarWidget::GetProjectPanel() const
{
    return projectView->GetProjectPanel();
}

void SideBarWidget::SaveState()
{
    settings::sideBarViewState = splitter->saveState();
    // Rebuilt from the splitter from top to bottom: with the timeline view above the project view
    // the list becomes "1", "0".
    settings::sideBarOrder.clear();
    for (int i = 0; i < splitter->count(); ++i) {
        if (splitter->widget(i) == projectView)
            settings::sideBarOrder << QString::fromLatin1(projectViewOrderKey);
        else if (splitter->widget(i) == timelineView)
            settings::sideBarOrder << QString::fromLatin1(timelineViewOrderKey);
    }
}

void SideBarWidget::RestoreState()
{
    // Inserting a widget the splitter already holds moves it. With the project view on top and a
    // stored "1", "0", the first step puts the timeline view at index 0 and the second the project
    // view at 1. Unknown entries are skipped, and an empty list keeps the present order.
    for (int j = 0; j < settings::sideBarOrder.size(); ++j) {
        const QString& entry = settings::sideBarOrder.at(j);
        if (entry == QLatin1String(projectViewOrderKey))
            splitter->insertWidget(j, projectView);
        else if (entry == QLatin1String(timelineViewOrderKey))
            splitter->insertWidget(j, timelineView);
    }
    // Has to follow the reordering, since the saved sizes belong to positions and not to
    // particular views.
    splitter->restoreState(settings::sideBarViewState);
}

void SideBarWidget::DeleteSelectedIfFocused()
{
    // Both panels get the call; no focus check is made here.
    GetProjectPanel()->DeleteSelectedIfFocused();
    timelineView->GetTimelineOverviewPanel()->DeleteSelectedIfFocused();
}

void SideBarWidget::RefreshTimelineHighlight()
{
    timelineView->GetTimelineOverviewPanel()->RefreshHighlightedSource();
}

void SideBarWidget::OnHideSideBarRequested()
{
    emit SideBarVisibilityChangeRequested(false);
}

void SideBarWidget::OnMoveSideBarRequested()
{
    // Asks for the side opposite to the current one; the setting itself is not changed here.
    emit MoveSideBarRequested(!settings::sideBarLeft);
}

void SideBarWidget::OnExpandedStateChanged()
{
    // The slot needs to know which view changed, so a direct call, which has no sender, does
    // nothing.
    auto* from = qobject_cast<SideBarViewWidget*>(sender());
    if (!from)
        return;
    // One view always stays open: collapsing the last one opens the other.
    if (!projectView->IsExpanded() && !timelineView->IsExpanded()) {
        SideBarViewWidget* other = from == projectView ? static_cast<SideBarViewWidget*>(timelineView)
                                                       : static_cast<SideBarViewWidget*>(projectView);
        // This emits ExpandedStateChanged again and re-enters the slot with the other view as
        // sender. By then one view is open, so the nesting ends there.
        other->SetExpanded(true);
    }
    UpdateFiller();
}

void SideBarWidget::UpdateFiller()
{
    // isHidden reports just an explicit hide, whereas isVisible would also be false while the
    // whole side bar is not shown. If the project view is collapsed and the timeline view hidden
    // but expanded, the filler is still needed.
    const bool timelineClosed = timelineView->isHidden() || !timelineView->IsExpanded();
    filler->setVisible(!projectView->IsExpanded() && timelineClosed);
}

void SideBarWidget::OnPrimaryTimelineChanged(Timeline*, bool primaryTimelineCleared)
{
    // The cleared flag alone decides; the timeline pointer is not looked at.
    timelineView->setVisible(!primaryTimelineCleared);
}

void SideBarWidget::OnTimelineNameChanged(const QString& name)
{
    // This and the next three slots pass their arguments on unchanged, leaving it to the receiver
    // to apply them to the timeline.
    emit TimelineNameChanged(name);
}

void SideBarWidget::OnPlaybackRangeChangeRequested(int startFrame, int endFrame)
{
    emit PlaybackRangeChangeRequested(startFrame, endFrame);
}

void SideBarWidget::OnTimeControlFrameOffsetOverrideChangeRequested(int offsetValue, bool offsetEnabled)
{
    emit TimeControlFrameOffsetOverrideChangeRequested(offsetValue, offsetEnabled);
}

void SideBarWidget::OnPanZoomChangeRequested(QPointF panInterp, float zoomFactor, bool enabled)
{
    emit PanZoomChangeRequested(panInterp, zoomFactor, enabled);
}

void SideBarWidget::SetAudioTrack(int audioStreamInfoIndex)
{
    timelineView->GetTimelinePropertiesPanel()->SetAudioTrack(audioStreamInfoIndex);
}

void SideBarWidget::SetAudioTrackBySender()
{
    // The stream index travels in the action's data, so one slot can serve a whole menu of tracks.
    // Without a QAction as sender nothing happens.
    if (const auto* action = qobject_cast<const QAction*>(sender()))
        timelineView->GetTimelinePropertiesPanel()->SetAudioTrack(action->data().toInt());
}

void SideBarWidget::ShowContextMenu(const QPoint& pos)
{
    // The position and the header rectangles share this widget's coordinates, because the splitter
    // sits at its origin without margins. Elsewhere no menu opens.
    if (!projectView->GetHeaderRect().contains(pos) && !timelineView->GetHeaderRect().contains(pos))
        return;
    QMenu menu(this);
    // The entry names the side the bar would move to: "Right" while it is on the left.
    const QString side = settings::sideBarLeft ? tr("Right") : tr("Left");
    QAction* move = menu.addAction(tr("Move Side Bar %1").arg(side), this, &SideBarWidget::OnMoveSideBarRequested);
    menu.addSeparator();
    QAction* hide = menu.addAction(tr("Hide Side Bar"), this, &SideBarWidget::OnHideSideBarRequested);
    // Without key bindings the entries still work and just show no shortcut.
    if (keyBindings) {
        move->setShortcut(keyBindings->GetShortcut(moveSideBarBinding));
        hide->setShortcut(keyBindings->GetShortcut(toggleSideBarBinding));
    }
    menu.exec(mapToGlobal(pos));
}

void SideBarWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each show takes the layout from the settings again, so a new order or size has to go through
    // SaveState before a hide if it is to last. The filler comes afterwards, from the expanded
    // states.
    RestoreState();
    UpdateFiller();
}
