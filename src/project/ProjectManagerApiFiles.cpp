// Client-API commands on project files and sources: new, open, import and
// save a project, its path, importing a file as a source and pointing a
// source at other files. Project changes are refused while the project is
// in use (an import's parse wait, an open undo macro).

#include "project/ProjectManager.h"

#include "app/FileHelpers.h"
#include "app/UserFile.h"
#include "project/Project.h"
#include "project/TimelineItem.h"

#include <QFileInfo>
#include <QJsonObject>

namespace {

const QString kMsg = QStringLiteral("msg");

bool Busy(QJsonObject& reply)
{
    reply[kMsg] = QStringLiteral("Project is busy.");
    return false;
}

// The files a source path names that exist: a single file, or the frames of
// an image sequence (the first existing frame is enough).
bool AnyFileExists(const QStringList& files)
{
    for (const QString& file : files)
        if (QFileInfo(file).isFile())
            return true;
    return false;
}

// "open_project" (open) and "import_project": the file must exist and the
// project be free; a file that cannot be read leaves the current project.
bool LoadProjectFile(ProjectManager& manager, const QJsonObject& args, QJsonObject& reply,
                     bool open)
{
    const QFileInfo file(args.value(QStringLiteral("file_path")).toString());
    const QString path = file.absoluteFilePath();
    if (!file.exists()) {
        // A link that leads nowhere, or loops, is there: say what it is.
        reply[kMsg] = file.isSymLink()
                          ? QStringLiteral("Project file cannot be opened (%1): %2")
                                .arg(path, UserFile::CheckReadable(path, UserFile::Kind::Project))
                          : QStringLiteral("Project file does not exist (%1)").arg(path);
        return false;
    }
    if (!manager.CanChangeProject())
        return Busy(reply);
    if (!(open ? manager.OpenProject(path) : manager.LoadProject(path, false))) {
        reply[kMsg] = QStringLiteral("Failed to open project (%1). See log for details.").arg(path);
        return false;
    }
    return true;
}

} // namespace

bool ProjectManager::ApiNewProject(const QJsonObject& args, QJsonObject& reply)
{
    if (!CanChangeProject())
        return Busy(reply);
    NewProject(!args.value(QStringLiteral("empty")).toBool(false));
    return true;
}

bool ProjectManager::ApiOpenProject(const QJsonObject& args, QJsonObject& reply)
{
    return LoadProjectFile(*this, args, reply, true);
}

bool ProjectManager::ApiImportProject(const QJsonObject& args, QJsonObject& reply)
{
    return LoadProjectFile(*this, args, reply, false);
}

bool ProjectManager::ApiSaveProject(const QJsonObject& args, QJsonObject& reply)
{
    const QString path = args.value(QStringLiteral("file_path")).toString();
    const QString previousPath = FileHelpers::GetProjectFilePath();
    if (!project)
        return false;
    // A relative path counts from the working folder, as for opening.
    project->SetProjectPath(path.isEmpty() ? path : QFileInfo(path).absoluteFilePath());
    if (!SaveProject()) {
        project->SetProjectPath(previousPath);
        reply[kMsg] = QStringLiteral("Save project failed (%1). See log for details.").arg(path);
        return false;
    }
    return true;
}

bool ProjectManager::ApiGetProjectPath(const QJsonObject&, QJsonObject& reply)
{
    reply[QStringLiteral("project_path")] = FileHelpers::GetProjectFilePath();
    return true;
}

bool ProjectManager::ApiImportFile(const QJsonObject& args, QJsonObject& reply)
{
    const QString filePath = args.value(QStringLiteral("file_path")).toString();
    const QString path = FileHelpers::ResolveSourcePathPattern(filePath);
    QStringList files;
    if (!project || path.isEmpty() || !FileHelpers::ParseSourcePath(path, files)
        || !AnyFileExists(files)) {
        reply[kMsg] = QStringLiteral("Failed to create source for file (%1)").arg(filePath);
        return false;
    }
    SourceDescription description;
    description.id = QUuid::createUuid();
    description.parentId = QUuid::fromString(args.value(QStringLiteral("parent_id")).toString());
    description.path = path;
    description.name = args.value(QStringLiteral("name")).toString();
    description.playbackFrame = 0;
    description.cutInFrame = qMax(0, args.value(QStringLiteral("range_start")).toInt(-1));
    description.cutOutFrame = qMax(-1, args.value(QStringLiteral("range_end")).toInt(-1));
    // The client places the source itself; no default timeline gets a clip.
    description.addToDefaultTimeline = false;
    AddSources({description});

    if (!project->FindSourceItem(description.id)) {
        reply[kMsg] = QStringLiteral("Failed to create source for file (%1)").arg(filePath);
        return false;
    }
    reply[QStringLiteral("source")] = project->ItemToJson(description.id);
    return true;
}

bool ProjectManager::ApiReplaceSource(const QJsonObject& args, QJsonObject& reply)
{
    const QString idText = args.value(QStringLiteral("source_id")).toString();
    const QUuid id = QUuid::fromString(idText);
    const TimelineItem* item = project && !id.isNull() ? project->FindSourceItem(id) : nullptr;
    if (!item || !item->GetSource()) {
        reply[kMsg] = QStringLiteral("Source not found (%1)").arg(idText);
        return false;
    }
    const QString filePath = args.value(QStringLiteral("file_path")).toString();
    const QString path = FileHelpers::ResolveSourcePathPattern(filePath);
    QStringList files;
    if (path.isEmpty() || !FileHelpers::ParseSourcePath(path, files) || !AnyFileExists(files)) {
        reply[kMsg] = QStringLiteral("Invalid file path (%1)").arg(filePath);
        return false;
    }
    ReplaceSource(id, files);
    return true;
}
