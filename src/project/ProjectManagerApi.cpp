// The client-API dispatcher: the command table, the gates every request
// passes, the reply, and the commands of the connection itself ("echo",
// "initialize", "activate_window"). The other handlers sit in the
// ProjectManagerApi*.cpp files beside this one.

#include "project/ProjectManager.h"

#include "api/ApiJson.h"
#include "api/CmdServer.h"
#include "engine/ExportState.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

// One row of the command table. changesProject: a successful run changes
// the project outside the undo stack, so the stack is cleared (its commands
// could no longer be undone soundly) and the project counts as modified.
// Reads, the connection's own commands, playback and layout leave both alone.
// usesProject: the command reads or changes the project (its tree, its
// timelines, its file); while the project is in the middle of a change that
// runs events (an undo or redo reading its sources back, an open, an
// import's parse wait) it is answered "Project is busy." instead, as a save
// or a read then would see half of the change.
struct ProjectManager::ApiCommand
{
    const char* name;
    bool (ProjectManager::*handler)(const QJsonObject& args, QJsonObject& reply);
    bool changesProject;
    bool usesProject;
    bool exportRecord = false; // the handler fills a new export record
};

const ProjectManager::ApiCommand* ProjectManager::FindApiCommand(const QString& name)
{
    using P = ProjectManager;
    static const ApiCommand rows[] = {
        // the connection's own commands
        {"echo", &P::ApiEcho, false, false},
        {"initialize", &P::ApiInitialize, false, false},
        {"activate_window", &P::ApiActivateWindow, false, false},
        // playhead, range, offset override, viewers, layout
        {"get_config", &P::ApiGetConfig, false, false},
        {"set_playing", &P::ApiSetPlaying, false, true},
        {"is_autoplay", &P::ApiIsAutoplay, false, false},
        {"get_frame", &P::ApiGetFrame, false, true},
        {"set_frame", &P::ApiSetFrame, false, true},
        {"get_range", &P::ApiGetRange, false, true},
        {"set_range", &P::ApiSetRange, true, true},
        {"get_tc_frame_offset_override", &P::ApiGetTcFrameOffsetOverride, false, true},
        {"set_tc_frame_offset_override", &P::ApiSetTcFrameOffsetOverride, true, true},
        {"get_active_in_viewer", &P::ApiGetActiveInViewer, false, true},
        {"set_active_in_viewer", &P::ApiSetActiveInViewer, true, true},
        {"set_viewer_layout", &P::ApiSetViewerLayout, false, false},
        // project files and sources; a new or opened project is clean
        {"new_project", &P::ApiNewProject, false, true},
        {"open_project", &P::ApiOpenProject, false, true},
        {"import_project", &P::ApiImportProject, true, true},
        {"save_project", &P::ApiSaveProject, false, true},
        {"get_project_path", &P::ApiGetProjectPath, false, true},
        {"import_file", &P::ApiImportFile, true, true},
        {"replace_source", &P::ApiReplaceSource, true, true},
        // project tree and timelines
        {"get_folders", &P::ApiGetFolders, false, true},
        {"get_timelines", &P::ApiGetTimelines, false, true},
        {"get_sources", &P::ApiGetSources, false, true},
        {"add_folder", &P::ApiAddFolder, true, true},
        {"add_timeline", &P::ApiAddTimeline, true, true},
        {"remove", &P::ApiRemove, true, true},
        {"update", &P::ApiUpdate, true, true},
        {"insert_element_in_timeline", &P::ApiInsertElementInTimeline, true, true},
        {"remove_element_from_timeline", &P::ApiRemoveElementFromTimeline, true, true},
        {"get_timeline_elements", &P::ApiGetTimelineElements, false, true},
        {"get_default_timeline", &P::ApiGetDefaultTimeline, false, true},
        {"set_default_timeline", &P::ApiSetDefaultTimeline, true, true},
        // bookmarks and notes
        {"get_bookmarks", &P::ApiGetBookmarks, false, true},
        {"create_bookmarks", &P::ApiCreateBookmarks, true, true},
        {"clear_bookmarks", &P::ApiClearBookmarks, true, true},
        {"add_notes", &P::ApiAddNotes, true, true},
        // exports: the queue reads the timeline it exports
        {"queue_export", &P::ApiQueueExport, false, true, true},
        {"query_export", &P::ApiQueryExport, false, false},
    };
    static const QHash<QString, const ApiCommand*> table = [] {
        QHash<QString, const ApiCommand*> byName;
        for (const ApiCommand& row : rows)
            byName.insert(QString::fromLatin1(row.name), &row);
        return byName;
    }();
    return table.value(name, nullptr);
}

namespace {

// A failure reply echoes the request's command text, and messages name what
// the client sent; only this much of it goes back, so a request of megabytes
// is not answered with megabytes.
constexpr qsizetype kMaxEchoedChars = 256;
// Longest failure message: a handler's message naming a huge path or id.
constexpr qsizetype kMaxMessageChars = 4 * kMaxEchoedChars;

QString Clipped(const QString& text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype end = limit;
    if (text.at(end - 1).isHighSurrogate())
        --end; // never half a character
    return text.left(end) + QStringLiteral("...");
}

QString Echoed(const QString& text)
{
    return Clipped(text, kMaxEchoedChars);
}

// The request keys that name a file or folder, or a part of a file name.
// The file system ends a name at a NUL character, so a path holding one
// would open or write a different file than the one the client named.
constexpr const char* kPathKeys[] = {"file_path", "output_dir_path", "base_file_name", "ext"};

// The first path key whose text holds a NUL character; null when none does.
const char* PathKeyWithNul(const QJsonObject& request)
{
    for (const char* key : kPathKeys) {
        const QJsonValue value = request.value(QLatin1String(key));
        if (value.isString() && value.toString().contains(QChar::Null))
            return key;
    }
    return nullptr;
}

} // namespace

bool ProjectManager::StartCmdServer(int port)
{
    if (port < 0 || port > 65535)
        return false;
    // One connection however often the server is started.
    connect(cmdServer, &CmdServer::ExecuteCmd, this, &ProjectManager::OnExecuteCmd,
            Qt::UniqueConnection);
    return cmdServer->Start(static_cast<quint16>(port));
}

void ProjectManager::OnExecuteCmd(const QString& text)
{
    // While an export runs nothing is answered: the client learns that it
    // has ended when its requests are answered again.
    if (exportInProgress)
        return;

    const QJsonObject request = ParseJsonObject(text);
    const QString cmd = request.value(QStringLiteral("cmd")).toString();
    QJsonObject reply{{QStringLiteral("msg"), QString()}};
    bool success = false;
    const ApiCommand* row = nullptr;

    if (request.isEmpty()) {
        reply[QStringLiteral("msg")] = QStringLiteral("Invalid JSON formatting");
    } else if (cmd == QLatin1String("echo")) {
        success = ApiEcho(request, reply);
    } else if (!cmdServer->IsInitialized() && cmd != QLatin1String("initialize")) {
        reply[QStringLiteral("msg")] =
            QStringLiteral("Server not initialized. Run the \"initialize\" command first.");
    } else if (cmd == QLatin1String("initialize") && cmdServer->IsInitialized()) {
        reply[QStringLiteral("msg")] = QStringLiteral("Server is already initialized.");
    } else if (const char* key = FindApiCommand(cmd) ? PathKeyWithNul(request) : nullptr) {
        reply[QStringLiteral("msg")] =
            QStringLiteral("Invalid path: \"%1\" holds a NUL character").arg(QLatin1String(key));
    } else if ((row = FindApiCommand(cmd)) && row->usesProject && !CanChangeProject()) {
        reply[QStringLiteral("msg")] = QStringLiteral("Project is busy.");
    } else if (row) {
        if (row->exportRecord)
            apiExportRecord = std::make_unique<ExportProperties>();
        success = (this->*row->handler)(request, reply);
    } else {
        reply[QStringLiteral("msg")] = QStringLiteral("Invalid command (%1)").arg(Echoed(cmd));
    }

    if (success) {
        reply[QStringLiteral("success")] = true;
    } else {
        reply[QStringLiteral("cmd")] = cmd.isEmpty() ? QStringLiteral("???") : Echoed(cmd);
        const QString msg = reply.value(QStringLiteral("msg")).toString();
        if (msg.isEmpty())
            reply[QStringLiteral("msg")] = QStringLiteral("Undefined Error");
        else if (msg.size() > kMaxMessageChars)
            reply[QStringLiteral("msg")] = Clipped(msg, kMaxMessageChars);
        reply[QStringLiteral("success")] = false;
    }
    cmdServer->Write(QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)));

    // The export starts only once its reply has left.
    std::unique_ptr<ExportProperties> record = std::move(apiExportRecord);
    if (success && record)
        emit ExportRequested(*record);

    if (success && row && row->changesProject) {
        ClearUndoStack();
        if (!clientApiModified) {
            clientApiModified = true;
            emit UndoCleanChanged();
        }
    }
}

bool ProjectManager::ApiEcho(const QJsonObject& args, QJsonObject& reply)
{
    reply[QStringLiteral("result")] = args.value(QStringLiteral("text")).toString();
    return true;
}

bool ProjectManager::ApiInitialize(const QJsonObject& args, QJsonObject& reply)
{
    const QString version = args.value(QStringLiteral("api_version")).toString();
    const QStringList parts = version.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    bool valid = parts.size() == 3;
    for (int i = 0; valid && i < 3; ++i) {
        bool ok = false;
        const int number = parts[i].toInt(&ok, 10);
        valid = ok && (i == 0 ? number > 0 : number >= 0);
    }
    if (!valid) {
        reply[QStringLiteral("msg")] = QStringLiteral("Invalid API Version (%1)").arg(Echoed(version));
        return false;
    }
    cmdServer->SetInitialized(true);
    return true;
}

bool ProjectManager::ApiActivateWindow(const QJsonObject&, QJsonObject&)
{
    emit ActivateRequested();
    return true;
}
