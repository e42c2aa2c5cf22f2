// The main window's own commands: window flags, full screen, viewer sizing,
// the docks, the dialogs it owns, later launches, the console's commands and
// the few actions that start something outside.
#include "ui/mainwindow/LumivaneBase.h"

#include "app/AppPaths.h"
#include "app/FileHelpers.h"
#include "app/Logger.h"
#include "app/Settings.h"
#include "app/StartupStages.h"
#include "engine/AvManager.h"
#include "engine/PreParse.h"
#include "project/ProjectManager.h"
#include "ui/dialogs/AboutDialog.h"
#include "ui/dialogs/ConsoleWindow.h"
#include "ui/dialogs/PreferencesDialog.h"
#include "ui/mainwindow/LaunchPaths.h"
#include "ui/mainwindow/MonitorPanel.h"
#include "ui/controls/WindowGeometry.h"
#include "ui/sidebar/NotesSideBarWidget.h"
#include "ui/sidebar/ProjectPanel.h"
#include "ui/sidebar/SideBarWidget.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDockWidget>
#include <QLayout>
#include <QMenuBar>
#include <QProcess>
#include <QThread>
#include <QUrl>
#include <QUuid>

void LumivaneBase::Activate()
{
    if (isHidden())
        show();
    else if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

// Changing a window flag hides the window: a visible one keeps its geometry
// and dock state through the change and is shown again.
void LumivaneBase::SetAlwaysOnTopEnabled(bool enabled)
{
    if (isVisible()) {
        settings::windowGeometry = saveGeometry();
        settings::windowState = saveState(0);
        setWindowFlag(Qt::WindowStaysOnTopHint, enabled);
        RestoreWindowGeometry(*this, settings::windowGeometry);
        restoreState(settings::windowState, 0);
        show();
    } else {
        setWindowFlag(Qt::WindowStaysOnTopHint, enabled);
    }
    settings::alwaysOnTopEnabled = enabled;
}

void LumivaneBase::SetMenuBarVisible(bool visible)
{
    if (isFullScreen())
        return;
    settings::menuBarVisible = visible;
    menuBar()->setVisible(visible);
}

// The project manager blocks input while an import batch is parsed.
void LumivaneBase::SetBlockUserInputEnabled(bool blocked)
{
    inputBlocked = blocked;
    setEnabled(!blocked);
    if (!blocked && !pendingMessages.isEmpty())
        pendingMessageTimer.start();
}

void LumivaneBase::SetLoopOnStepEnabled(bool enable) { settings::loopOnStepScrub = enable; }
void LumivaneBase::SetLoopStepToRangeEnabled(bool enable) { settings::loopStepScrubToRange = enable; }
void LumivaneBase::SetLockStepToRangeEnabled(bool enable) { settings::lockStepScrubToRange = enable; }

// The window grows or shrinks from its top-left corner so the viewer gets
// width x height device pixels.
void LumivaneBase::ResizeViewer(int width, int height)
{
    const qreal ratio = devicePixelRatioF();
    const QSize target(static_cast<int>(width / ratio), static_cast<int>(height / ratio));
    const QSize delta = target - monitorPanel->ViewerSize();
    QRect rect = geometry();
    rect.setBottomRight(rect.bottomRight() + QPoint(delta.width(), delta.height()));
    setGeometry(rect);
}

void LumivaneBase::ResizeViewerFromSender()
{
    const auto* action = qobject_cast<const QAction*>(sender());
    if (!action)
        return;
    int width = 0;
    int height = 0;
    monitorPanel->PrimaryImageSize(&width, &height);
    const float scale = action->data().toFloat();
    ResizeViewer(static_cast<int>(width * scale), static_cast<int>(height * scale));
}

// Entering full screen stores the window and hides the menu bar, the side
// bar and the viewer controls; leaving it brings back what was shown.
void LumivaneBase::SetFullscreenEnabled(bool enable)
{
    monitorPanel->SetEyedropperEnabled(false);
    if (enable && !isFullScreen()) {
        settings::windowGeometry = saveGeometry();
        settings::windowState = saveState(0);
        sideBar->SaveState();
        GetProjectPanel()->SetFileDialogsEnabled(false);
        menuBarWasVisible = menuBar()->isVisible();
        if (menuBarWasVisible) {
            settings::menuBarVisible = false;
            menuBar()->hide();
        }
        sideBarWasVisible = settings::sideBarVisible;
        if (sideBarWasVisible)
            SetSideBarVisible(false);
        viewerControlsWereVisible = monitorPanel->ViewerControlsVisible();
        if (viewerControlsWereVisible)
            monitorPanel->SetViewerControlsVisible(false);
        showFullScreen();
    } else if (!enable && isFullScreen()) {
        restoreState(settings::windowState, 0);
        showNormal();
        sideBar->RestoreState();
        GetProjectPanel()->SetFileDialogsEnabled(true);
        if (!isFullScreen()) {
            settings::menuBarVisible = menuBarWasVisible;
            menuBar()->setVisible(menuBarWasVisible);
        }
        SetSideBarVisible(sideBarWasVisible);
        monitorPanel->SetViewerControlsVisible(viewerControlsWereVisible);
    }
    QTimer::singleShot(1000, this, &LumivaneBase::ForceRepaint);
    registry.Get(ActionId::Fullscreen)->setChecked(enable);
}

void LumivaneBase::ToggleFullscreen() { SetFullscreenEnabled(!isFullScreen()); }
void LumivaneBase::ForceRepaint() { update(); }

void LumivaneBase::ApplicationEscape()
{
    if (isFullScreen())
        SetFullscreenEnabled(false);
}

void LumivaneBase::ToggleSideBarVisibility() { SetSideBarVisible(!settings::sideBarVisible); }
void LumivaneBase::ToggleNotesSideBarVisibility() { SetNotesSideBarVisible(!settings::notesVisible); }

void LumivaneBase::SetSideBarLeft(bool left)
{
    settings::sideBarLeft = left;
    PlaceDocks();
}

void LumivaneBase::ToggleSideBarPosition() { SetSideBarLeft(!settings::sideBarLeft); }

void LumivaneBase::ApplicationDelete()
{
    sideBar->DeleteSelectedIfFocused();
    notesSideBar->DeleteSelectedNoteIfFocused();
}

// ---- dialogs and the console (none while in full screen) ----

// Made once, modeless; an OK re-applies the bindings the dialog changed to
// the strips' tool tips.
void LumivaneBase::ShowPreferencesDialog()
{
    if (isFullScreen())
        return;
    if (!preferencesDialog) {
        preferencesDialog = new PreferencesDialog(GetMostRecentProjectDirPath(), keyBindings.get(), this);
        connect(preferencesDialog, &QDialog::accepted, this, &LumivaneBase::OnPreferencesAccepted);
        connect(preferencesDialog, &PreferencesDialog::CacheSizeChanged, projectManager, &ProjectManager::RefreshCache);
        // Its least width and the height of its tallest page, within the
        // window (the pages scroll in a lower dialog).
        const int titleBar = frameGeometry().height() - height();
        preferencesDialog->FitWithin(size() - QSize(0, titleBar));
    }
    preferencesDialog->show();
}

void LumivaneBase::OnPreferencesAccepted()
{
    monitorPanel->UpdateKeyBindings();
    sideBar->RefreshTimelineHighlight();
    notesSideBar->UpdateKeyBindings();
    UpdateWindowTitle();
}

void LumivaneBase::OpenDocumentation()
{
    QDesktopServices::openUrl(QUrl(settings::documentationUrl));
}

void LumivaneBase::ShowAboutDialog()
{
    if (isFullScreen())
        return;
    if (!aboutDialog)
        aboutDialog = new AboutDialog(this);
    aboutDialog->open();
}

void LumivaneBase::ShowConsoleWindow()
{
    if (isFullScreen() || !consoleWindow)
        return;
    if (consoleWindow->isHidden())
        consoleWindow->show();
    else if (consoleWindow->isMinimized())
        consoleWindow->showNormal();
    consoleWindow->raise();
    consoleWindow->activateWindow();
}

void LumivaneBase::ShowMayaToolsDialog()
{
    if (!isFullScreen())
        monitorPanel->ShowMayaToolsDialog();
}

void LumivaneBase::ExecuteConsoleCommand(const QString& command)
{
    if (!consoleWindow)
        return;
    AvManager* engine = projectManager->GetAvManager();
    if (command == QLatin1String("clear")) {
        consoleWindow->ClearOutput();
    } else if (command == QLatin1String("about")) {
        consoleWindow->ClearOutput();
        projectManager->LogSystemInfo();
    } else if (command == QLatin1String("cache")) {
        engine->LogCacheStats();
    } else if (command == QLatin1String("reset audio")) {
        engine->ResetAudioOutputDevice();
    }
}

void LumivaneBase::OpenNewInstance()
{
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), {settings::newInstanceFlag}))
        Logger::Error("Failed to launch new instance.");
}

// ---- the command line ----

// The probes of the command line's media run while the rest of the window,
// its first show and the viewer's OpenGL context are built (the entry point
// started them; the engine takes them over here, or starts them when it did
// not). The source paths are the import's.
void LumivaneBase::PrepareStartupPaths()
{
    if (startupPaths.isEmpty())
        return;
    startupRequest = BuildLaunchRequest(startupPaths, false, {});
    if (!startupRequest->projectPath.isEmpty() || startupRequest->importPaths.isEmpty())
        return;
    GetProjectManager()->GetAvManager()->PreParseSources(LaunchSourcePaths(*startupRequest));
}

// The command line's media open before the first show when their probes end
// in time: the engine then decodes the first picture while the window and
// the viewer's OpenGL context come up, and the nested waits of the import
// paint nothing. A resize to fit needs the laid-out window, so it waits for
// PostShow, as does anything else (a project, probes not ended in time).
// Playback starts only once the window is shown (PostShow).
void LumivaneBase::OpenStartupFilesEarly()
{
    if (!startupRequest || startupRequest->importPaths.isEmpty()
        || !startupRequest->projectPath.isEmpty() || settings::resizeToFit)
        return;
    // Many files' probes do not end in time: the window would only show later.
    const QStringList sourcePaths = LaunchSourcePaths(*startupRequest);
    AvManager* engine = GetProjectManager()->GetAvManager();
    if (sourcePaths.size() > earlypreparses::kFewSources
        || !engine->WaitForPreParses(sourcePaths, earlyOpenWaitMs))
        return;
    const LaunchRequest request = *std::exchange(startupRequest, std::nullopt);
    startupPaths.clear();
    OpenLaunchRequest(request, false, false);
    engine->DropPreParses();
    startupstages::Mark("files-opened");
    startupPlayPending = true;
}

// ---- instance messages ----

// A nested event loop (a parse wait, a modal dialog), a viewer capture that
// pumps events, blocked input or a message already being handled: the
// window is not idle, and a launch's paths wait.
bool LumivaneBase::IsBusy() const
{
    return inputBlocked || handlingMessage || monitorPanel->IsCaptureRunning()
           || QThread::currentThread()->loopLevel() > idleLoopLevel;
}

void LumivaneBase::ProcessMessageFromOtherInstance(const QStringList& msg)
{
    if (shutdownDone)
        return;
    pendingMessages << msg;
    if (IsBusy() || pendingMessages.size() > 1) {
        pendingMessageTimer.start();
        return;
    }
    RunPendingMessages();
}

void LumivaneBase::RunPendingMessages()
{
    while (!pendingMessages.isEmpty() && !IsBusy() && !shutdownDone) {
        const QStringList msg = pendingMessages.takeFirst();
        handlingMessage = true;
        Activate();
        OpenLaunchPaths(msg, true);
        handlingMessage = false;
    }
    if (pendingMessages.isEmpty())
        pendingMessageTimer.stop();
    else
        pendingMessageTimer.start();
}

// One road for the command line's and a later launch's paths. A later
// launch's project goes through the save prompt like every other open
// (Cancel keeps the current project); the command line's opens at once, over
// the new project nobody has touched yet.
void LumivaneBase::OpenLaunchPaths(const QStringList& paths, bool fromOtherInstance)
{
    ProjectManager* manager = GetProjectManager();
    OpenLaunchRequest(BuildLaunchRequest(paths, fromOtherInstance,
                                         [manager](const QString& path) { return manager->HasSourceWithPath(path); }),
                      fromOtherInstance);
}

void LumivaneBase::OpenLaunchRequest(const LaunchRequest& request, bool fromOtherInstance,
                                     bool autoPlay)
{
    ProjectManager* manager = GetProjectManager();
    if (!request.projectPath.isEmpty()) {
        if (fromOtherInstance)
            GetProjectPanel()->OpenProjectFile(request.projectPath);
        else
            manager->OpenProject(request.projectPath);
        return;
    }
    if (!request.importPaths.isEmpty())
        manager->ImportFiles(request.importPaths, QUuid(), -1, 0, 1, autoPlay, QUuid(), -1,
                             request.groupSequences);
}
