// The main window's action states, brought in step with what they show at
// start-up and each time their menu opens, and the window title.
#include "ui/mainwindow/LumivaneBase.h"

#include "app/AppPaths.h"
#include "app/Settings.h"
#include "engine/AvManager.h"
#include "project/ProjectManager.h"
#include "ui/mainwindow/MonitorPanel.h"
#include "ui/sidebar/ProjectPanel.h"
#include "ui/sidebar/SideBarWidget.h"

#include <QMenu>

namespace {

// Reads the settings, the project manager and the monitor panel, and writes what it finds into the
// registry's actions as check marks, enabled states and texts. Running an update again simply
// overwrites the last result; the recent and audio track menus are instead emptied and refilled.
// The window title takes another path: it is built from the project name and the stored
// timelineName, kept in titleText and then applied. Ids passed to SetChecked may have no action,
// while those fetched directly through registry.Get must be registered first.
void SetChecked(const ActionRegistry& registry, ActionId id, bool checked)
{
    // setChecked emits toggled on a change but not triggered, so bringing a mark in step does not
    // run a command connected to triggered.
    if (QAction* action = registry.Get(id))
        action->setChecked(checked);
}

// The newest `count` paths, each an entry whose data is the path and which
// opens it through the project panel, then "Clear All".
template <class Open, class Clear>
void RebuildRecentMenu(QMenu* menu, const QStringList& paths, int count, ProjectPanel* panel, Open open,
                       LumivaneBase* window, Clear clear)
{
    if (!menu)
        return;
    // Clearing deletes the entries the menu owns, and their connections with them. Without it each
    // rebuild would append the whole list again.
    menu->clear();
    // The smaller of the limit and the list size wins: a limit of 10 with 3 stored paths adds 3
    // entries, and an empty list adds none.
    for (int i = 0; i < std::min<int>(count, int(paths.size())); ++i) {
        QAction* entry = menu->addAction(paths[i]);
        entry->setData(paths[i]);
        QObject::connect(entry, &QAction::triggered, panel, open);
    }
    // With no paths this separator comes first in the menu, where QMenu hides it by default,
    // leaving just "Clear All".
    menu->addSeparator();
    QObject::connect(menu->addAction(QStringLiteral("Clear All")), &QAction::triggered, window, clear);
}

} // namespace

void LumivaneBase::UpdateFileActions()
{
    for (const ActionId id : {ActionId::OpenProject, ActionId::SaveProject, ActionId::SaveProjectAs})
        registry.Get(id)->setEnabled(true);
}

void LumivaneBase::UpdateEditActions()
{
    SetChecked(registry, ActionId::AlwaysOnTop, settings::alwaysOnTopEnabled);
}

void LumivaneBase::UpdateTcFrameOffsetOverrideActions()
{
    const bool enabled = monitorPanel->TimeControlFrameOffsetOverrideEnabled();
    QAction* action = registry.Get(ActionId::TcOffsetEnabled);
    // An override of 12 reads "Enabled (12)". Switching it off goes back to the bare word, so no
    // old number stays in the menu.
    action->setText(enabled ? QStringLiteral("Enabled (%1)").arg(monitorPanel->TimeControlFrameOffsetOverride())
                            : QStringLiteral("Enabled"));
    action->setChecked(enabled);
}

void LumivaneBase::UpdatePlaybackActions()
{
    SetChecked(registry, ActionId::Autoplay, GetProjectManager()->GetAvManager()->IsAutoPlayEnabled());
}

void LumivaneBase::UpdateLoopActions()
{
    // The state is read once and compared three times, so at most one comparison is true: PingPong
    // gives false, false, true.
    const LoopState state = GetProjectManager()->GetAvManager()->GetLoopState();
    SetChecked(registry, ActionId::PlayOnce, state == LoopState::PlayOnce);
    SetChecked(registry, ActionId::Loop, state == LoopState::Loop);
    SetChecked(registry, ActionId::PingPong, state == LoopState::PingPong);
    // The text names what a click will do, not the present state: a delay that is on reads "Turn
    // Off Delay".
    const QString text = settings::loopDelayEnabled ? QStringLiteral("Turn Off Delay")
                                                    : QStringLiteral("Turn On Delay");
    QAction* delay = registry.Get(ActionId::LoopDelay);
    delay->setText(text);
    delay->setStatusTip(text);
}

void LumivaneBase::UpdateStepScrubActions()
{
    SetChecked(registry, ActionId::LoopOnStepScrub, settings::loopOnStepScrub);
    SetChecked(registry, ActionId::LoopStepScrubToRange, settings::loopStepScrubToRange);
    SetChecked(registry, ActionId::LockStepScrubToRange, settings::lockStepScrubToRange);
}

// One checkable entry per audio stream of the primary source; the choice
// goes to the timeline properties through the side bar.
void LumivaneBase::UpdateAudioActions()
{
    QAction* scrub = registry.Get(ActionId::AudioScrub);
    scrub->setChecked(GetProjectManager()->GetAvManager()->IsAudioScrubEnabled());
    if (QMenu* tracks = registry.Menu(MenuId::AudioTrack)) {
        // The streams can differ from those of the last update, so old entries and their indices
        // are dropped before new ones are added.
        tracks->clear();
        for (const AudioTrackEntry& entry : GetProjectManager()->GetAudioTrackEntries()) {
            QAction* action = tracks->addAction(entry.MenuText());
            action->setCheckable(true);
            action->setChecked(entry.current);
            // All entries share one slot, so the stream index travels in the action's data.
            action->setData(entry.index);
            connect(action, &QAction::triggered, sideBar, &SideBarWidget::SetAudioTrackBySender);
        }
        // A source without audio streams leaves the menu empty, and it is then greyed out rather
        // than opening on nothing.
        tracks->setEnabled(!tracks->actions().isEmpty());
    }
    scrub->setEnabled(true);
}

void LumivaneBase::UpdateRecentFilesSubMenu()
{
    RebuildRecentMenu(registry.Menu(MenuId::RecentFiles), settings::recentFiles, settings::numRecentFiles,
                      GetProjectPanel(), &ProjectPanel::ImportFiles, this, &LumivaneBase::ClearRecentFiles);
}

void LumivaneBase::UpdateRecentProjectsSubMenu()
{
    RebuildRecentMenu(registry.Menu(MenuId::RecentProjects), settings::recentProjects, settings::numRecentProjects,
                      GetProjectPanel(), &ProjectPanel::OpenProject, this, &LumivaneBase::ClearRecentProjects);
}

void LumivaneBase::ClearRecentFiles() { ClearRecentFileList(); }
void LumivaneBase::ClearRecentProjects() { ClearRecentProjectList(); }

// Overlays apply to a single viewport and to A/B only.
void LumivaneBase::UpdateVideoActions()
{
    const ViewerLayoutType layout = monitorPanel->CurrentViewerLayoutType();
    const bool overlaysApply = layout == ViewerLayoutType::Single || layout == ViewerLayoutType::AB;
    const int overlay = static_cast<int>(monitorPanel->CurrentOverlayDrawable());
    // Walks the enum by number, so the ids from OverlayOff to OverlayCustom must stay contiguous,
    // each with a registered action whose data is its overlay value.
    for (int i = ToIndex(ActionId::OverlayOff); i <= ToIndex(ActionId::OverlayCustom); ++i) {
        QAction* action = registry.Get(static_cast<ActionId>(i));
        action->setEnabled(overlaysApply);
        // The mark is set even where the entries are disabled, so the current overlay can still be
        // read in the other layouts.
        action->setChecked(action->data().toInt() == overlay);
    }
}

void LumivaneBase::UpdateBookmarkActions()
{
    SetChecked(registry, ActionId::CycleBookmarksInRange, settings::cycleBookmarksInRange);
}

void LumivaneBase::UpdateToolsActions()
{
    SetChecked(registry, ActionId::GlobalTimeControl, monitorPanel->GlobalTimeControlVisible());
    SetChecked(registry, ActionId::RangeTimeControl, monitorPanel->RangeTimeControlVisible());
    SetChecked(registry, ActionId::PlaybackControls, monitorPanel->PlaybackControlsVisible());
    SetChecked(registry, ActionId::MediaInfo, monitorPanel->MediaInfoVisible());
    SetChecked(registry, ActionId::MenuBar, settings::menuBarVisible);
    registry.Get(ActionId::MayaTools)->setEnabled(true);
}

void LumivaneBase::SetTimelineName(const QString& name)
{
    timelineName = name;
    UpdateWindowTitle();
}

// "Project* - Timeline" as the settings ask, the star while the project has
// unsaved changes; the program's name when neither part is shown.
void LumivaneBase::UpdateWindowTitle()
{
    const bool clean = GetProjectManager()->IsClean();
    QString title;
    const QString projectName = GetProjectManager()->GetProjectName();
    // An unsaved project "Shot" with timeline "Cut" gives "Shot* - Cut". With the project part
    // hidden or unnamed it gives "Cut*".
    if (settings::displayProjectInTitleBar && !projectName.isEmpty()) {
        title = projectName;
        if (!clean)
            title += QLatin1Char('*');
    }
    if (settings::displayTimelineInTitleBar && !timelineName.isEmpty()) {
        // The project part already carries the star here, so it is not added a second time.
        if (!title.isEmpty()) {
            title += QStringLiteral(" - ") + timelineName;
        } else {
            title = timelineName;
            if (!clean)
                title += QLatin1Char('*');
        }
    }
    // This fallback carries no star, even with unsaved changes.
    if (title.isEmpty())
        title = settings::appDisplayName;
    // Kept in a member so that ApplyWindowTitle can set the same title again without rebuilding
    // it.
    titleText = title;
    ApplyWindowTitle();
}

void LumivaneBase::ApplyWindowTitle() { setWindowTitle(titleText); }
