#include "ui/mainwindow/LumivaneBase.h"

#include "app/AppPaths.h"
#include "app/FileHelpers.h"
#include "app/InstanceMessage.h"
#include "app/Logger.h"
#include "app/Settings.h"
#include "project/ProjectManager.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QShowEvent>
#include <QTimer>

namespace {

// "comp.####.exr 1001-1100": an image-sequence source path, whose file
// pattern (the text up to the blank after the last dot) names media.
bool IsSequenceSourcePath(const QString& path)
{
    const qsizetype lastDot = path.lastIndexOf(QLatin1Char('.'));
    if (lastDot < 0)
        return false;
    qsizetype end = lastDot;
    while (end < path.size() && !path.at(end).isSpace())
        ++end;
    return end < path.size() && FileHelpers::IsMediaFile(path.left(end));
}

} // namespace

LumivaneBase::LumivaneBase(const QStringList& paths, QWidget* parent)
    : QMainWindow(parent), paths(paths)
{
    projectManager = new ProjectManager(this);
    connect(this, &LumivaneBase::ProjectOpenRequested, projectManager,
            &ProjectManager::OpenProject);
    // Into viewer output 0, one output, playing when auto-play allows, no
    // target folder or timeline.
    connect(this, &LumivaneBase::MediaImportRequested, projectManager,
            [this](const QStringList& entries, bool groupSequences) {
                projectManager->ImportFiles(entries, QUuid(), -1, 0, 1, true, QUuid(), -1,
                                            groupSequences);
            });
}

// The manager goes first, while the window is still whole: its engine's
// workers end and its project lets go of the engine before the widgets go.
LumivaneBase::~LumivaneBase()
{
    delete projectManager;
}

void LumivaneBase::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        projectManager->ShutdownWorkers();
}

void LumivaneBase::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (shown || event->spontaneous())
        return;
    shown = true;
    restoreGeometry(settings::windowGeometry);
    restoreState(settings::windowState);
    QTimer::singleShot(0, this, &LumivaneBase::OnFirstShow);
}

void LumivaneBase::OnFirstShow()
{
    const QString configDir = GetConfigDirPath();
    if (!MakeDirPath(configDir) || !QFileInfo(configDir).isWritable())
        Logger::Error(QStringLiteral("Failed to make the configuration folder writable: %1")
                          .arg(configDir));
    OpenPaths(paths, false);
}

void LumivaneBase::ProcessMessageFromOtherInstance(const QStringList& msg)
{
    QStringList entries;
    for (const QString& entry : msg)
        if (!entry.isEmpty())
            entries << entry;

    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();

    if (entries.size() == 1 && entries.constFirst() == instanceMessageNoArgs)
        return;
    OpenPaths(entries, true);
}

void LumivaneBase::OpenPaths(const QStringList& paths, bool fromOtherInstance)
{
    QStringList entries = paths;
    bool groupSequences = true;
    if (entries.size() == 1) {
        const QString& path = entries.constFirst();
        if (FileHelpers::IsProjectFile(path)) {
            emit ProjectOpenRequested(path);
            return;
        }
        if (QFileInfo(path).suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0) {
            entries = FileHelpers::ReadTextFileLines(path);
            groupSequences = false;
        }
    }
    QStringList media;
    for (const QString& entry : std::as_const(entries)) {
        if (FileHelpers::IsMediaFile(entry)) {
            const QString resolved = FileHelpers::ResolveSourcePathPattern(entry);
            // One file handed over again only brings the window up.
            if (fromOtherInstance && entries.size() == 1
                && projectManager->HasSourceWithPath(resolved))
                continue;
            media << resolved + QLatin1Char('@');
        } else if (IsSequenceSourcePath(entry)) {
            media << entry + QLatin1Char('@');
        }
    }
    if (!media.isEmpty())
        emit MediaImportRequested(media, groupSequences);
}
