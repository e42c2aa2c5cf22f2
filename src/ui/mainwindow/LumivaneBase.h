#pragma once

#include <QMainWindow>
#include <QStringList>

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
// for the project side to serve.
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

public slots:
    // Arguments of a later launch (SingleApplication::MessageAvailable):
    // brings the window up (out of minimised), raises and activates it, then
    // opens the non-empty entries like the command line's paths; a single
    // "noargs" opens nothing.
    void ProcessMessageFromOtherInstance(const QStringList& msg);

signals:
    void ProjectOpenRequested(const QString& path);
    void MediaImportRequested(const QStringList& paths);

protected:
    void showEvent(QShowEvent* event) override;
    // Work after the window is first on screen: the configuration folder,
    // then the kept paths.
    virtual void OnFirstShow();
    // A single project file opens as the project; a single ".txt" file is
    // read as a list of paths to import; otherwise the media files among the
    // paths are imported.
    void OpenPaths(const QStringList& paths);

private:
    QStringList paths;
    bool shown = false;
};
