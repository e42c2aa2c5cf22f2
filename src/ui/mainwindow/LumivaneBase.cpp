#include "ui/mainwindow/LumivaneBase.h"

#include "app/AppPaths.h"
#include "app/KeyBindingManager.h"
#include "app/Logger.h"
#include "app/Settings.h"
#include "app/SettingsFile.h"
#include "engine/AvManager.h"
#include "project/ProjectManager.h"
#include "ui/mainwindow/BaseTables.h"
#include "ui/mainwindow/MonitorPanel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QIcon>
#include <QMenuBar>
#include <QPalette>
#include <QShowEvent>
#include <QStyleFactory>
#include <QTemporaryFile>
#include <QThread>
#include <QVBoxLayout>

#include <utility>

namespace {

// The dark palette on the Fusion style.
QPalette DarkPalette()
{
    const QColor panel(45, 45, 48);
    const QColor text(208, 208, 208);
    const QColor highlight(42, 130, 218);
    QPalette palette;
    const struct
    {
        QPalette::ColorRole role;
        QColor color;
    } kRoles[] = {
        {QPalette::Window, panel},        {QPalette::Button, panel},
        {QPalette::AlternateBase, panel}, {QPalette::WindowText, text},
        {QPalette::Text, text},           {QPalette::ButtonText, text},
        {QPalette::ToolTipBase, text},    {QPalette::ToolTipText, text},
        {QPalette::Base, QColor(25, 25, 25)}, {QPalette::BrightText, Qt::red},
        {QPalette::Link, highlight},      {QPalette::Highlight, highlight},
        {QPalette::HighlightedText, Qt::black},
    };
    for (const auto& row : kRoles)
        palette.setBrush(QPalette::All, row.role, row.color);
    return palette;
}

} // namespace

LumivaneBase::LumivaneBase(const QStringList& paths, QWidget* parent)
    : QMainWindow(parent), keyBindings(std::make_unique<KeyBindingManager>()),
      registry(this, keyBindings.get()), startupPaths(paths)
{
    projectManager = new ProjectManager(this);
    setWindowIcon(QIcon(QStringLiteral(":/icons/application_lmvs2.png")));
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
    installEventFilter(this);

    pendingMessageTimer.setInterval(50);
    connect(&pendingMessageTimer, &QTimer::timeout, this, &LumivaneBase::RunPendingMessages);
}

// An unclosed window (a hand-over launch, a test, a crash of the close
// sequence) still stops the workers. The panel goes before the manager
// whose engine it watches; the manager goes before the other widgets.
LumivaneBase::~LumivaneBase()
{
    pendingMessageTimer.stop();
    if (!shutdownDone) {
        // The wait pumps events: a first show or a message still queued must
        // not start an import under it.
        shutdownDone = true;
        projectManager->ShutdownWorkers();
    }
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
    CreateCentralWidget();
    CreateConnections();
    keyBindings->LoadUserBindings();
    // "Open Project..." and "Open Recent Project" join the project panel
    // here, with the side bar.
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
    Logger::Output(QStringLiteral("%1 v%2\n").arg(settings::appDisplayName, settings::appVersion));
    QTimer::singleShot(0, this, &QWidget::show);
}

// Fusion with the dark palette, then our style sheet when it is there.
void LumivaneBase::ApplyStyle()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(DarkPalette());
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

void LumivaneBase::CreateActions()
{
    registry.Create(BaseActionRows());
}

void LumivaneBase::CreateMenus()
{
    menuBarClickGuard.setInterval(100);
    menuBarClickGuard.setSingleShot(true);
    menuBar()->installEventFilter(this);
    registry.Apply(BaseMenuRows());
}

// The menu bar swallows double-clicks and a press within 100 ms of the one
// before (a click that closes a menu must not reopen it). F2 for the
// project tree joins here with the project panel.
bool LumivaneBase::eventFilter(QObject* watched, QEvent* event)
{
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

// The side-bar and notes docks and the console window join here with the
// side bar, the notes panel and the console.
void LumivaneBase::CreateDocks()
{
    monitorPanel = new MonitorPanel(projectManager, keyBindings.get(), this);
}

void LumivaneBase::CreateCentralWidget()
{
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(monitorPanel);
    auto* central = new QWidget;
    central->setLayout(layout);
    setCentralWidget(central);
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
        // The window is first shown from its own event loop (the show timer
        // of Initialize); a deeper loop later is a nested one.
        idleLoopLevel = QThread::currentThread()->loopLevel();
        restoreGeometry(settings::windowGeometry);
        restoreState(settings::windowState, 0);
        QTimer::singleShot(0, this, &LumivaneBase::PostShow);
    }
    setFocus(Qt::ActiveWindowFocusReason);
}

void LumivaneBase::PostShow()
{
    if (shutdownDone)
        return;
    const QString configDir = GetConfigDirPath();
    const bool usable = QFileInfo(configDir).isDir() || MakeDirPath(configDir);
    // "Save Project" and "Save Project As..." join the project panel here,
    // with the side bar.
    if (usable) {
        QTemporaryFile probe(QDir(configDir).absolutePath() + QStringLiteral("/tempFile"));
        if (!probe.open())
            Logger::Error(QStringLiteral("Failed to write to config directory: %1")
                              .arg(QDir(configDir).absolutePath()));
    }
    const QStringList paths = std::exchange(startupPaths, {});
    if (!paths.isEmpty())
        OpenLaunchPaths(paths, false);
    if (settings::clientApiPortEnabled)
        projectManager->StartCmdServer(settings::clientApiPort);
}

void LumivaneBase::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange && monitorPanel)
        monitorPanel->SetFullscreenState(isFullScreen());
    QMainWindow::changeEvent(event);
}

// A close while an import parses is ignored: the parse wait runs below this
// handler and the project it fills is in use. The save prompt joins here
// with the project panel.
void LumivaneBase::closeEvent(QCloseEvent* event)
{
    if (inputBlocked || shutdownDone || monitorPanel->HoldCloseForExport()) {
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
    keyBindings->SaveUserBindings();
    if (isFullScreen()) {
        settings::menuBarVisible = menuBarWasVisible;
        settings::sideBarVisible = sideBarWasVisible;
        settings::viewerControlsVisible = viewerControlsWereVisible;
    } else {
        settings::windowGeometry = saveGeometry();
        settings::windowState = saveState(0);
    }
    SaveAppSettings();
    projectManager->ShutdownWorkers();
}
