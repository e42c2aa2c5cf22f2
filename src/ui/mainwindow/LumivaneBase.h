#pragma once

#include <QMainWindow>
#include <QStringList>

class ProjectManager;
class QCloseEvent;
class QShowEvent;

// The main window's base: what the program entry and the single-instance
// channel need of the window. It keeps the path list of the command line,
// restores the window's geometry and state when it is first shown, then
// (from a zero-delay timer, once the window is on screen) checks the
// configuration folder and opens the kept paths, and it takes the arguments
// of later launches (ProcessMessageFromOtherInstance).
//
// Opening is handed on as requests: a project file as ProjectOpenRequested,
// media files (or the paths a ".txt" file lists) as MediaImportRequested,
// each entry a finished source path marked by a trailing "@". The window
// owns the project manager (created with it, a new project made by the
// edition's initialisation) and connects the two requests to it: a project
// opens as the project, media go into viewer output 0 and play. Closing the
// window shuts the engine's workers down.
//
// GUI thread only.
class LumivaneBase : public QMainWindow
{
    Q_OBJECT

public:
    // paths: from the command line, empty or one entry.
    explicit LumivaneBase(const QStringList& paths, QWidget* parent = nullptr);
    ~LumivaneBase() override;

    const QStringList& GetPaths() const { return paths; }
    ProjectManager* GetProjectManager() const { return projectManager; }

public slots:
    // Arguments of a later launch (SingleApplication::MessageAvailable):
    // brings the window up (out of minimised), raises and activates it, then
    // opens the non-empty entries like the command line's paths; a single
    // "noargs" opens nothing.
    void ProcessMessageFromOtherInstance(const QStringList& msg);

signals:
    void ProjectOpenRequested(const QString& path);
    // groupSequences is off for the paths a ".txt" file lists.
    void MediaImportRequested(const QStringList& paths, bool groupSequences);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Work after the window is first on screen: the configuration folder,
    // then the kept paths.
    virtual void OnFirstShow();
    // A single project file opens as the project; a single ".txt" file is
    // read as a list of paths to import; otherwise the media files among the
    // paths are imported. From another instance, other entries are dropped,
    // and a single media file already a source of the project is not
    // imported again.
    void OpenPaths(const QStringList& paths, bool fromOtherInstance);

private:
    QStringList paths;
    ProjectManager* projectManager = nullptr; // child
    bool shown = false;
};
