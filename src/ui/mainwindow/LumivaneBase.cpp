#include "ui/mainwindow/LumivaneBase.h"

#include "app/AppPaths.h"
#include "app/FileHelpers.h"
#include "app/InstanceMessage.h"
#include "app/Logger.h"
#include "app/Settings.h"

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
}

LumivaneBase::~LumivaneBase() = default;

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
    OpenPaths(paths);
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
    OpenPaths(entries);
}

void LumivaneBase::OpenPaths(const QStringList& paths)
{
    if (paths.size() == 1) {
        const QString& path = paths.constFirst();
        if (FileHelpers::IsProjectFile(path)) {
            emit ProjectOpenRequested(path);
            return;
        }
        if (QFileInfo(path).suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0) {
            const QStringList listed = FileHelpers::ReadTextFileLines(path);
            if (!listed.isEmpty())
                emit MediaImportRequested(listed);
            return;
        }
    }
    QStringList media;
    for (const QString& path : paths)
        if (FileHelpers::IsMediaFile(path) || IsSequenceSourcePath(path))
            media << path;
    if (!media.isEmpty())
        emit MediaImportRequested(media);
}
