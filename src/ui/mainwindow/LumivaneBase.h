#pragma once

#include "app/KeyBindingManager.h"
#include "ui/mainwindow/ActionRegistry.h"
#include "ui/mainwindow/LaunchPaths.h"

#include <QList>
#include <QMainWindow>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

class AboutDialog;
class ConsoleWindow;
class MonitorPanel;
class NotesSideBarWidget;
class PreferencesDialog;
class ProjectManager;
class ProjectPanel;
class QCloseEvent;
class QDockWidget;
class QMoveEvent;
class QShowEvent;
class SideBarWidget;

// The main window's base: it owns the project manager and the key bindings,
// builds the look, the actions, the monitor panel, the side-bar and notes
// docks, the console window and their connections in a fixed order
// (Initialize, which an edition's constructor calls last and which runs the
// edition's overrides of the virtual steps), restores the window when it is
// first shown and then opens what the command line named, takes the
// arguments of later launches, and on close asks to save the project, stores
// the window, the bindings, the console and side-bar state and the settings
// file and stops the engine's workers.
//
// Start-up and shutdown: LumivaneBase.cpp; action states and the title:
// LumivaneBaseState.cpp; window commands and instance messages:
// LumivaneBaseCommands.cpp; connection rows: BaseWiring.cpp.
//
// GUI thread only.
class LumivaneBase : public QMainWindow
{
    Q_OBJECT

public:
    ~LumivaneBase() override;

    const QStringList& GetPaths() const { return startupPaths; }
    // The longest wait for the command line's probes before the first show.
    static void SetStartupProbeWait(int milliseconds) { earlyOpenWaitMs = milliseconds; }
    ProjectManager* GetProjectManager() const { return projectManager; }
    KeyBindingManager* GetKeyBindings() const { return keyBindings.get(); }
    MonitorPanel* GetMonitorPanel() const { return monitorPanel; }
    SideBarWidget* GetSideBar() const { return sideBar; }
    NotesSideBarWidget* GetNotesSideBar() const { return notesSideBar; }
    QDockWidget* GetSideBarDock() const { return sideBarDock; }
    QDockWidget* GetNotesDock() const { return notesDock; }
    // Null once the window has shut down.
    ConsoleWindow* GetConsoleWindow() const { return consoleWindow.get(); }
    // Null until first shown.
    PreferencesDialog* GetPreferencesDialog() const { return preferencesDialog; }
    AboutDialog* GetAboutDialog() const { return aboutDialog; }
    QAction* GetAction(ActionId id) const { return registry.Get(id); }
    const ActionRegistry& GetActionRegistry() const { return registry; }
    // Instance messages waiting for the window to be idle.
    int PendingMessageCount() const { return int(pendingMessages.size()); }
    // Set when the start-up's OpenGL check found no context: the window
    // stopped building before its first OpenGL use, will not show, and is to
    // be built again with the software renderer.
    bool NeedsSoftwareRenderer() const { return needsSoftwareRenderer; }

public slots:
    // ---- action states (LumivaneBaseState.cpp) ----
    virtual void UpdateFileActions();
    void UpdateEditActions();
    void UpdateTcFrameOffsetOverrideActions();
    void UpdatePlaybackActions();
    void UpdateLoopActions();
    void UpdateStepScrubActions();
    void UpdateAudioActions();
    virtual void UpdateVideoActions();
    void UpdateBookmarkActions();
    virtual void UpdateToolsActions();
    void UpdateRecentFilesSubMenu();
    void UpdateRecentProjectsSubMenu();
    void ClearRecentFiles();
    void ClearRecentProjects();
    void SetTimelineName(const QString& timelineName);
    void UpdateDisplayFrame() {}

    // ---- window commands (LumivaneBaseCommands.cpp) ----
    virtual void SetSideBarVisible(bool visible) = 0;
    virtual void SetNotesSideBarVisible(bool visible) = 0;
    virtual void ApplicationEscape();
    void Activate();
    void SetAlwaysOnTopEnabled(bool enabled);
    void SetMenuBarVisible(bool visible);
    void SetBlockUserInputEnabled(bool blocked);
    void SetLoopOnStepEnabled(bool enable);
    void SetLoopStepToRangeEnabled(bool enable);
    void SetLockStepToRangeEnabled(bool enable);
    void ResizeViewer(int width, int height);
    void ResizeViewerFromSender();
    void SetFullscreenEnabled(bool enable);
    void ToggleFullscreen();
    void ForceRepaint();
    void ToggleSideBarVisibility();
    void ToggleNotesSideBarVisibility();
    void SetSideBarLeft(bool left);
    void ToggleSideBarPosition();
    void ShowPreferencesDialog();
    void OnPreferencesAccepted();
    void OpenDocumentation();
    void ShowAboutDialog();
    void ShowConsoleWindow();
    void ShowMayaToolsDialog();
    void OpenNewInstance();
    // Delete in the focused project tree, clip list or notes view.
    void ApplicationDelete();
    // The console's command line: "clear", "about", "cache", "reset audio"
    // (exact, case-sensitive); any other text does nothing.
    void ExecuteConsoleCommand(const QString& command);
    // Arguments of a later launch (SingleApplication::MessageAvailable):
    // brings the window forward and opens what they name (see
    // LaunchPaths.h). While the window is busy (input blocked for a parse, a
    // nested event loop such as a modal dialog, a viewer capture, or another
    // message being handled) the message waits and runs, in arrival order,
    // once the window is idle again.
    void ProcessMessageFromOtherInstance(const QStringList& msg);

protected:
    // paths: from the command line (the entry point has removed "--new").
    explicit LumivaneBase(const QStringList& paths, QWidget* parent = nullptr);

    // Runs the fixed start-up steps and the virtual ones; an edition's
    // constructor calls it last.
    void Initialize();
    virtual void CreateActions();
    virtual void CreateMenus();
    virtual void CreateConnections();
    virtual void CreateExtraConnections() {}

    void UpdateWindowTitle();
    void ApplyWindowTitle();
    bool IsInputBlocked() const { return inputBlocked; }

    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

    std::unique_ptr<KeyBindingManager> keyBindings; // before the registry, which uses it
    ActionRegistry registry;
    MonitorPanel* monitorPanel = nullptr; // child, the central widget's content
    SideBarWidget* sideBar = nullptr;     // the side-bar dock's content
    NotesSideBarWidget* notesSideBar = nullptr; // the notes dock's content
    QDockWidget* sideBarDock = nullptr;   // child, object name "sidebardock"
    QDockWidget* notesDock = nullptr;     // child, object name "notesdock"

private slots:
    void PostShow();
    void RunPendingMessages();

private:
    void ApplyStyle();
    void InitFonts();
    void CreateDocks();
    void CreateCentralWidget();
    void SyncActionStates();
    // The side-bar dock on the side sideBarLeft names, the notes dock on the
    // other.
    void PlaceDocks();
    void KeepDocksToSettings();
    ProjectPanel* GetProjectPanel() const;
    void SaveAndShutdown();
    bool IsBusy() const;
    void OpenLaunchPaths(const QStringList& paths, bool fromOtherInstance);
    // autoPlay false: playback is not started even when auto-play is on.
    void OpenLaunchRequest(const LaunchRequest& request, bool fromOtherInstance,
                           bool autoPlay = true);
    // Decides what the command line's paths open, once the console listens,
    // and starts probing the media among them while the window is still
    // being built and shown; PostShow opens them.
    void PrepareStartupPaths();
    void OpenStartupFilesEarly();
    // How long the window waits, before its first show, for the command
    // line's probes to end so that it can open the files at once (GUI
    // thread; tests set it).
    static inline int earlyOpenWaitMs = 1000;

    ProjectManager* projectManager = nullptr; // child; deleted first by the destructor
    QStringList startupPaths;
    std::optional<LaunchRequest> startupRequest; // made by PrepareStartupPaths, taken by PostShow
    // The command line's files opened before the first show; PostShow
    // starts playback when auto-play asks for it.
    bool startupPlayPending = false;
    // A top-level window without parent, made at start-up and deleted at
    // shutdown (or with the window).
    std::unique_ptr<ConsoleWindow> consoleWindow;
    PreferencesDialog* preferencesDialog = nullptr; // child, first use
    AboutDialog* aboutDialog = nullptr;             // child, first use
    QTimer menuBarClickGuard; // swallows a press within 100 ms of the last one
    bool firstShowDone = false;
    bool needsSoftwareRenderer = false;
    bool shutdownDone = false; // set when shutting down begins
    // The save prompt was answered for this close: a close repeated after an
    // export has stopped does not ask again.
    bool closeAgreed = false;
    bool inputBlocked = false;
    // Full screen: the strips visible before entering it, restored on leaving
    // it and stored instead of the hidden ones when the window closes in it.
    bool menuBarWasVisible = false;
    bool sideBarWasVisible = false;
    bool viewerControlsWereVisible = false;
    QString timelineName;
    QString titleText;
    // Instance messages that arrived while the window was busy.
    QList<QStringList> pendingMessages;
    QTimer pendingMessageTimer;
    bool handlingMessage = false;
    // The event-loop level of the window's own loop, taken when PostShow
    // runs from it; a deeper level means a nested loop is running.
    int idleLoopLevel = 0;
};
