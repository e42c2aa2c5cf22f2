#include "ui/mainwindow/LumivaneBase.h"

#include "app/AppPaths.h"
#include "app/KeyBindingManager.h"
#include "app/Logger.h"
#include "app/OpenGlCheck.h"
#include "app/Settings.h"
#include "app/SettingsFile.h"
#include "app/StartupStages.h"
#include "engine/AvManager.h"
#include "project/ProjectManager.h"
#include "ui/mainwindow/BaseTables.h"
#include "ui/mainwindow/CompositionSurface.h"
#include "ui/controls/ApplicationStyle.h"
#include "ui/controls/GlobalTimeControlWidget.h"
#include "ui/controls/IconImage.h"
#include "ui/dialogs/ConsoleWindow.h"
#include "ui/mainwindow/MonitorPanel.h"
#include "ui/controls/WindowGeometry.h"
#include "ui/sidebar/NotesSideBarWidget.h"
#include "ui/sidebar/ProjectPanel.h"
#include "ui/sidebar/SideBarWidget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QIcon>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMoveEvent>
#include <QPalette>
#include <QShowEvent>
#include <QTemporaryFile>
#include <QThread>
#include <QVBoxLayout>

#include <utility>

namespace {

// A side-bar dock: no title bar, no features, left or right only.
QDockWidget* MakeDock(const QString& title, const QString& name, QWidget* content, QMainWindow* window)
{
    auto* dock = new QDockWidget(title, window);
    dock->setMinimumWidth(260);
    dock->setObjectName(name);
    dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    dock->setTitleBarWidget(new QWidget(dock));
    dock->setWidget(content);
    return dock;
}

} // namespace

LumivaneBase::LumivaneBase(const QStringList& paths, QWidget* parent)
    : QMainWindow(parent), keyBindings(std::make_unique<KeyBindingManager>()),
      registry(this, keyBindings.get()), startupPaths(paths)
{
    projectManager = new ProjectManager(this);
    setWindowIcon(ApplicationIcon());
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
    installEventFilter(this);

    pendingMessageTimer.setInterval(50);
    connect(&pendingMessageTimer, &QTimer::timeout, this, &LumivaneBase::RunPendingMessages);
}

// An unclosed window (a hand-over launch, a test, a crash of the close
// sequence) still stops the workers. The panels go before the manager whose
// model and engine they watch; the manager goes before the other widgets.
LumivaneBase::~LumivaneBase()
{
    pendingMessageTimer.stop();
    if (!shutdownDone) {
        // The wait pumps events: a first show or a message still queued must
        // not start an import under it.
        shutdownDone = true;
        projectManager->ShutdownWorkers();
    }
    consoleWindow.reset();
    delete sideBarDock; // with the side bar
    sideBarDock = nullptr;
    sideBar = nullptr;
    delete notesDock; // with the notes side bar
    notesDock = nullptr;
    notesSideBar = nullptr;
    delete monitorPanel;
    monitorPanel = nullptr;
    delete projectManager;
    projectManager = nullptr;
}

void LumivaneBase::Initialize()
{
    ApplyStyle();
    InitFonts();
    CreateActions();
    keyBindings->ApplyBindings();
    CreateMenus();
    CreateDocks();
    PrepareStartupPaths();
    CreateCentralWidget();
    CreateConnections();
    keyBindings->LoadUserBindings();
    for (const ActionId id : {ActionId::OpenProject, ActionId::OpenRecentProject}) {
        connect(registry.Get(id), &QAction::triggered, GetProjectPanel(), &ProjectPanel::OpenProject);
        registry.MarkConnected(id);
    }
    CreateExtraConnections();

    SetAlwaysOnTopEnabled(settings::alwaysOnTopEnabled);
    const bool showMenuBar = settings::menuBarVisible || settings::showMenuBarOnLaunch;
    if (!isFullScreen()) {
        settings::menuBarVisible = showMenuBar;
        menuBar()->setVisible(showMenuBar);
    }
    SetSideBarVisible(settings::sideBarVisible);
    SetNotesSideBarVisible(settings::notesVisible);
    monitorPanel->SetViewerLayoutByType(ViewerLayoutType::AB);
    monitorPanel->SetViewerOverlayDrawable(ViewerOverlayDrawable::None);
    SyncActionStates();
    projectManager->NewProject(true);
    UpdateWindowTitle();
    // Everything above was built while the start-up's OpenGL check ran on its
    // own thread; the composition surface below is the first OpenGL use.
    if (settings::hardwareRenderingEnabled && OpenGlCheck::Running()
        && !OpenGlCheck::Running()->ContextAvailable()) {
        needsSoftwareRenderer = true;
        return;
    }
    Logger::Output(QStringLiteral("%1 v%2\n").arg(settings::appDisplayName, settings::appVersion));
    // The native window (and with the viewer, its OpenGL composition) is
    // made while the command line's probes may still run.
    CreateCompositionSurface(this);
    startupstages::Mark("surface-created");
    OpenStartupFilesEarly();
    QTimer::singleShot(0, this, &QWidget::show);
}

// Fusion (with our menu boxes and separators) and the dark palette, then our
// style sheet when it is there.
void LumivaneBase::ApplyStyle()
{
    QApplication::setStyle(new ApplicationStyle);
    QApplication::setPalette(ApplicationStyle::DarkPalette());
    QFile styleSheet(QStringLiteral(":/stylesheets/fusiondark.qss"));
    if (styleSheet.open(QIODevice::ReadOnly | QIODevice::Text))
        qApp->setStyleSheet(QString::fromUtf8(styleSheet.readAll()));
}

void LumivaneBase::InitFonts()
{
    if (QFontDatabase::families().contains(QStringLiteral("Menlo"), Qt::CaseSensitive))
        settings::fixedFont = QFont(QStringLiteral("Menlo"));
    settings::noteFont = settings::generalFont;
    settings::noteFont.setPointSize(12);
}

// String data stays outside the rows: the two "most recent" actions carry
// the project panel's tag for the newest entry.
void LumivaneBase::CreateActions()
{
    registry.Create(BaseActionRows());
    registry.Get(ActionId::OpenRecentProject)->setData(ProjectPanel::GetMostRecentTag());
    registry.Get(ActionId::ImportRecentFile)->setData(ProjectPanel::GetMostRecentTag());
}

void LumivaneBase::CreateMenus()
{
    menuBarClickGuard.setInterval(100);
    menuBarClickGuard.setSingleShot(true);
    menuBar()->installEventFilter(this);
    registry.Apply(BaseMenuRows());
}

// F2 while the project tree has the focus renames there instead of firing
// its shortcut. The menu bar swallows double-clicks and a press within
// 100 ms of the one before (a click that closes a menu must not reopen it).
bool LumivaneBase::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::ShortcutOverride
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2 && sideBar && GetProjectPanel()->HasTreeFocus()) {
        event->accept();
        return true;
    }
    if (watched == menuWidget()) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            event->accept();
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress) {
            if (menuBarClickGuard.isActive())
                return true;
            menuBarClickGuard.start();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// The docks carry distinct object names: restoreState matches docks by
// name, and two docks of one name would swap places at every start.
void LumivaneBase::CreateDocks()
{
    monitorPanel = new MonitorPanel(projectManager, keyBindings.get(), this);
    sideBar = new SideBarWidget(projectManager, keyBindings.get(), this);
    notesSideBar = new NotesSideBarWidget(projectManager, keyBindings.get(), monitorPanel->GlobalTimeControl(), this);
    sideBarDock = MakeDock(QStringLiteral("SideBar Dock Title"), QStringLiteral("sidebardock"), sideBar, this);
    addDockWidget(Qt::LeftDockWidgetArea, sideBarDock);
    notesDock = MakeDock(QStringLiteral("Notes Dock Title"), QStringLiteral("notesdock"), notesSideBar, this);
    addDockWidget(Qt::RightDockWidgetArea, notesDock);
    consoleWindow = std::make_unique<ConsoleWindow>();
    // The settings were read before anyone listened: a refused file is
    // reported again now that the console does.
    if (const QString refusal = SettingsLoadRefusal(); !refusal.isEmpty())
        Logger::Error(refusal);
}

ProjectPanel* LumivaneBase::GetProjectPanel() const { return sideBar->GetProjectPanel(); }

void LumivaneBase::CreateCentralWidget()
{
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(monitorPanel);
    auto* central = new QWidget;
    central->setLayout(layout);
    setCentralWidget(central);
    PlaceDocks();
}

// A stored state that disagrees with the settings (written by an older
// version, or edited) yields to them: the docks' sides and visibility are
// the settings' values, the sizes stay as restored.
void LumivaneBase::KeepDocksToSettings()
{
    const Qt::DockWidgetArea sideArea = settings::sideBarLeft ? Qt::LeftDockWidgetArea : Qt::RightDockWidgetArea;
    if (dockWidgetArea(sideBarDock) != sideArea || dockWidgetArea(notesDock) == sideArea)
        PlaceDocks();
    if (sideBarDock->isHidden() == settings::sideBarVisible)
        SetSideBarVisible(settings::sideBarVisible);
    if (notesDock->isHidden() == settings::notesVisible)
        SetNotesSideBarVisible(settings::notesVisible);
}

void LumivaneBase::PlaceDocks()
{
    const bool left = settings::sideBarLeft;
    addDockWidget(left ? Qt::LeftDockWidgetArea : Qt::RightDockWidgetArea, sideBarDock);
    addDockWidget(left ? Qt::RightDockWidgetArea : Qt::LeftDockWidgetArea, notesDock);
}

void LumivaneBase::SyncActionStates()
{
    UpdateFileActions();
    registry.Get(ActionId::AlwaysOnTop)->setChecked(settings::alwaysOnTopEnabled);
    UpdatePlaybackActions();
    UpdateLoopActions();
    UpdateStepScrubActions();
    UpdateAudioActions();
    UpdateVideoActions();
    UpdateBookmarkActions();
    UpdateToolsActions();
}

void LumivaneBase::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!firstShowDone) {
        firstShowDone = true;
        startupstages::Mark("shown");
        // The window is first shown from its own event loop (the show timer
        // of Initialize); a deeper loop later is a nested one.
        idleLoopLevel = QThread::currentThread()->loopLevel();
        RestoreWindowGeometry(*this, settings::windowGeometry);
        restoreState(settings::windowState, 0);
        KeepDocksToSettings();
        // The engine's calls queued so far (with the command line's files
        // opened early, often the first picture) reach the viewer now, so
        // the window's first frame already has the picture: the first frame
        // composes the whole window and costs several later ones.
        QCoreApplication::sendPostedEvents(projectManager->GetAvManager(), QEvent::MetaCall);
        QTimer::singleShot(0, this, &LumivaneBase::PostShow);
    }
    setFocus(Qt::ActiveWindowFocusReason);
}

void LumivaneBase::PostShow()
{
    if (shutdownDone)
        return;
    startupstages::Mark("post-show");
    const QString configDir = GetConfigDirPath();
    const bool usable = QFileInfo(configDir).isDir() || MakeDirPath(configDir);
    connect(registry.Get(ActionId::SaveProject), &QAction::triggered, GetProjectPanel(), &ProjectPanel::SaveProject);
    connect(registry.Get(ActionId::SaveProjectAs), &QAction::triggered, GetProjectPanel(),
            &ProjectPanel::SaveProjectAs);
    registry.MarkConnected(ActionId::SaveProject);
    registry.MarkConnected(ActionId::SaveProjectAs);
    if (usable) {
        QTemporaryFile probe(QDir(configDir).absolutePath() + QStringLiteral("/tempFile"));
        if (!probe.open())
            Logger::Error(QStringLiteral("Failed to write to config directory: %1")
                              .arg(QDir(configDir).absolutePath()));
    }
    const QStringList paths = std::exchange(startupPaths, {});
    if (std::exchange(startupPlayPending, false)) {
        if (AvManager* engine = projectManager->GetAvManager(); engine->IsAutoPlayEnabled())
            engine->Play(true, false);
    } else if (std::optional<LaunchRequest> request = std::exchange(startupRequest, std::nullopt)) {
        OpenLaunchRequest(*request, false);
        projectManager->GetAvManager()->DropPreParses();
    } else if (!paths.isEmpty()) {
        OpenLaunchPaths(paths, false);
    }
    if (settings::clientApiPortEnabled)
        projectManager->StartCmdServer(settings::clientApiPort);
}

// A floating note editor follows the window.
void LumivaneBase::moveEvent(QMoveEvent* event)
{
    if (notesSideBar)
        notesSideBar->MoveEditorWindowBy(event->pos() - event->oldPos());
    QMainWindow::moveEvent(event);
}

void LumivaneBase::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange && monitorPanel)
        monitorPanel->SetFullscreenState(isFullScreen());
    QMainWindow::changeEvent(event);
}

// A close while an import parses is ignored: the parse wait runs below this
// handler and the project it fills is in use. Otherwise the save prompt
// (per confirmOnClose) decides; Cancel keeps everything running and saves
// nothing. An export still running is stopped only after the prompt agreed.
void LumivaneBase::closeEvent(QCloseEvent* event)
{
    if (inputBlocked || shutdownDone) {
        event->ignore();
        return;
    }
    if (!closeAgreed && !GetProjectPanel()->ConfirmSaveChanges()) {
        event->ignore();
        return;
    }
    closeAgreed = true;
    if (monitorPanel->HoldCloseForExport()) {
        event->ignore();
        return;
    }
    SaveAndShutdown();
    event->accept();
}

// Closed in full screen, the window stores the geometry, dock state and
// strips it had before entering it (stored then), not the full-screen ones.
void LumivaneBase::SaveAndShutdown()
{
    shutdownDone = true; // from here on nothing new starts (messages, first show)
    pendingMessageTimer.stop();
    if (consoleWindow) {
        if (consoleWindow->isVisible())
            settings::consoleWindowGeometry = consoleWindow->saveGeometry();
        consoleWindow->close();
        consoleWindow.reset();
    }
    keyBindings->SaveUserBindings();
    if (isFullScreen()) {
        settings::menuBarVisible = menuBarWasVisible;
        settings::sideBarVisible = sideBarWasVisible;
        settings::viewerControlsVisible = viewerControlsWereVisible;
    } else {
        settings::windowGeometry = saveGeometry();
        settings::windowState = saveState(0);
    }
    sideBar->SaveState();
    SaveAppSettings();
    projectManager->ShutdownWorkers();
}
