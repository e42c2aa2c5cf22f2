// lmv-test-needs: audio media
// Hostile requests on the real engine: project paths that name no project
// file (each refused in bounded time, the project kept), saves over what is
// not a file, a huge unknown command, and a source in use removed while it
// plays, followed at once by a change of project.
#include "ApiFixture.h"

#include "BlockWatchdog.h"

#include "app/FileHelpers.h"
#include "app/UserFile.h"

#include <QDir>
#include <QJsonArray>
#include <QPointer>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace fixture;

namespace {

bool IsFifo(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

QJsonObject Request(const char* cmd, QJsonObject args = {})
{
    args["cmd"] = cmd;
    return args;
}

} // namespace

class TestApiHostile : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    QString Path(const QString& name) const { return dir.filePath(name); }

    bool MakeFifo(const QString& name) const
    {
        return ::mkfifo(QFile::encodeName(Path(name)).constData(), 0600) == 0;
    }

    // The rounds of the removal: a movie imported, cut into a timeline shown
    // in viewer 0 (playing or not), then removed with force and the project
    // changed at once, before the deferred deletion of the removal has run
    // (or, nested, while it waits for the engine to let go).
    enum class Change { NewProject, OpenProject, Close };
    // When the change comes: with the deletion still to run, inside it, or
    // sent right behind the removal over the connection.
    enum class When { Pending, Inside, Socket };

    void RemoveThenChange(Change change, bool playing, When when, int rounds)
    {
        const QString saved = Path(QStringLiteral("round.lmvs2"));
        auto f = std::make_unique<ApiFixture>();
        QVERIFY(f->Start(false));
        QVERIFY(f->Call(Request("save_project", {{"file_path", saved}})).value("success").toBool());
        const QString changeRequest =
            change == Change::OpenProject
                ? QString::fromUtf8(QJsonDocument(Request("open_project", {{"file_path", saved}}))
                                        .toJson(QJsonDocument::Compact))
                : QStringLiteral(R"({"cmd":"new_project","empty":true})");

        for (int round = 0; round < rounds; ++round) {
            const Watchdog watchdog(120000);
            const QJsonObject source =
                f->Call(Request("import_file", {{"file_path", testsupport::MediaPath("av_h264_aac.mp4")}}))
                    .value("source")
                    .toObject();
            const QString sourceId = source.value("id").toString();
            QVERIFY2(!sourceId.isEmpty(), "import_file failed");
            const QString timelineId = f->Call(Request("add_timeline", {{"name", "Cut"}}))
                                           .value("timeline")
                                           .toObject()
                                           .value("id")
                                           .toString();
            QVERIFY(f->Call(Request("insert_element_in_timeline",
                                    {{"source_id", sourceId}, {"timeline_id", timelineId}}))
                        .value("success")
                        .toBool());
            QVERIFY(f->Call(Request("set_active_in_viewer", {{"index", 0}, {"id", timelineId}}))
                        .value("success")
                        .toBool());
            if (playing)
                QVERIFY(f->Call(Request("set_playing", {{"playing", true}})).value("success").toBool());

            QPointer<Project> old = f->manager->GetProject();
            const QString removeRequest = QString::fromUtf8(
                QJsonDocument(Request("remove", {{"id", sourceId}, {"force", true}})).toJson(QJsonDocument::Compact));
            if (when == When::Inside) {
                // The change arrives while the deletion runs events (as the
                // engine's wait does): an event of its own, handled there.
                QObject::connect(
                    old, &Project::SettleDecodeTracksRequested, f->manager.get(),
                    [&f, changeRequest] {
                        bool handled = false;
                        QMetaObject::invokeMethod(
                            f->manager.get(),
                            [&f, &handled, changeRequest] {
                                f->manager->OnExecuteCmd(changeRequest);
                                handled = true;
                            },
                            Qt::QueuedConnection);
                        while (!handled)
                            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                    },
                    Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
                f->manager->OnExecuteCmd(removeRequest);
            } else if (when == When::Pending) {
                // Handled one after the other, before the deletion's queued
                // call has run.
                f->manager->OnExecuteCmd(removeRequest);
                QVERIFY(old->HasPendingDeletes());
                if (change == Change::Close) {
                    f.reset(); // the player closing
                    QVERIFY(!old);
                    f = std::make_unique<ApiFixture>();
                    QVERIFY(f->Start(false));
                    continue;
                }
                f->manager->OnExecuteCmd(changeRequest);
            } else {
                // Both requests in one go over the connection.
                f->client.Send(removeRequest.toUtf8());
                f->client.Send(changeRequest.toUtf8());
            }
            for (int reply = 0; reply < 2; ++reply) {
                const std::optional<QByteArray> answer = f->client.Receive(60000);
                QVERIFY(answer);
                QVERIFY2(QJsonDocument::fromJson(*answer).object().value("success").toBool(),
                         answer->constData());
            }
            QTRY_VERIFY_WITH_TIMEOUT(!old, 60000);
            QVERIFY(f->manager->GetProject() != nullptr);
            QVERIFY(f->manager->GetProject()->GetSourceItems().isEmpty());
            QVERIFY(f->Call(Request("echo", {{"text", "alive"}})).value("success").toBool());
        }
        f->project = f->manager->GetProject();
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }
    void cleanup() { UserFile::SetSizeLimitForTest(UserFile::Kind::Project, -1); }

    // Every reader of project files, from the manager and from a client,
    // refuses each path in bounded time and keeps the open project.
    void hostileProjectPaths()
    {
        ApiFixture f;
        QVERIFY(f.Start(false));
        const QUuid kept = f.AddFolder(QStringLiteral("Kept"), f.manager->GetProjectFolderId());
        const QString keptPath = Path(QStringLiteral("kept.lmvs2"));
        QVERIFY(f.Call(Request("save_project", {{"file_path", keptPath}})).value("success").toBool());
        Project* const project = f.manager->GetProject();

        // A valid project, too large for the limit a test sets.
        QFile valid(keptPath);
        QVERIFY(valid.open(QIODevice::ReadOnly));
        const QByteArray validBytes = valid.readAll();
        QFile large(Path(QStringLiteral("large.lmvs2")));
        QVERIFY(large.open(QIODevice::WriteOnly));
        large.write(validBytes + QByteArray(4096, ' '));
        large.close();
        UserFile::SetSizeLimitForTest(UserFile::Kind::Project, validBytes.size() + 1024);

        QFile zeros(Path(QStringLiteral("zeros.lmvs2")));
        QVERIFY(zeros.open(QIODevice::WriteOnly));
        zeros.write(QByteArray(1024 * 1024, '\0'));
        zeros.close();
        QFile bomb(Path(QStringLiteral("bomb.lmvs2")));
        QVERIFY(bomb.open(QIODevice::WriteOnly));
        bomb.write(QByteArray(200000, '[') + QByteArray(200000, ']'));
        bomb.close();
        QVERIFY(MakeFifo(QStringLiteral("pipe.lmvs2")));
        QVERIFY(MakeFifo(QStringLiteral("pipe.lmvs")));
        QVERIFY(MakeFifo(QStringLiteral("pipe.bmk")));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.lmvs2")));
        QVERIFY(QFile::link(Path(QStringLiteral("missing.lmvs2")), Path(QStringLiteral("dangling.lmvs2"))));

        const QStringList paths{Path("pipe.lmvs2"), Path("pipe.lmvs"),    Path("pipe.bmk"),
                                "/dev/zero",        Path("folder.lmvs2"), Path("dangling.lmvs2"),
                                Path("large.lmvs2"), Path("zeros.lmvs2"), Path("bomb.lmvs2")};
        for (const QString& path : paths) {
            const testsupport::BlockWatchdog watchdog(qPrintable(path), 60);
            testsupport::LogCapture log;
            QVERIFY2(!f.manager->OpenProject(path), qPrintable(path));
            // A dangling link is no file at all: refused as missing, by name.
            QVERIFY2(log.HasErrorContaining(path), qPrintable(path));
            QVERIFY2(!f.manager->LoadProject(path, false), qPrintable(path));
            if (!path.endsWith(".bmk")) {
                QVERIFY2(!project->OpenProjectFile(path, false), qPrintable(path));
            }
            for (const char* cmd : {"open_project", "import_project"}) {
                const QJsonObject reply = f.Call(Request(cmd, {{"file_path", path}}));
                QVERIFY2(reply.value("success") == false, qPrintable(path + u' ' + cmd));
            }
            QCOMPARE(f.manager->GetProject(), project);
            QVERIFY(project->FindFolder(kept));
            QCOMPARE(FileHelpers::GetProjectFilePath(), keptPath);
        }
        // The pipes were never replaced or written.
        QVERIFY(IsFifo(Path("pipe.lmvs2")));
        // The same file within the limit opens.
        UserFile::SetSizeLimitForTest(UserFile::Kind::Project, -1);
        QVERIFY(f.manager->OpenProject(Path("large.lmvs2")));
    }

    // A save never puts a file in place of a pipe (nor of a device); a link
    // to a regular file is written through.
    void saveOverANodeIsRefused()
    {
        ApiFixture f;
        QVERIFY(f.Start(false));
        const QString keptPath = Path(QStringLiteral("save-kept.lmvs2"));
        QVERIFY(f.Call(Request("save_project", {{"file_path", keptPath}})).value("success").toBool());
        QVERIFY(MakeFifo(QStringLiteral("save-pipe.lmvs2")));
        QVERIFY(QFile::link(Path("save-pipe.lmvs2"), Path("save-pipe-link.lmvs2")));

        for (const QString& node : {Path("save-pipe.lmvs2"), Path("save-pipe-link.lmvs2")}) {
            const testsupport::BlockWatchdog watchdog(qPrintable(node), 60);
            testsupport::LogCapture log;
            const QJsonObject reply = f.Call(Request("save_project", {{"file_path", node}}));
            QCOMPARE(reply.value("success").toBool(true), false);
            QVERIFY(log.HasErrorContaining(QStringLiteral("named pipe")));
            QVERIFY(IsFifo(Path("save-pipe.lmvs2")));
            QVERIFY(QFileInfo(Path("save-pipe-link.lmvs2")).isSymLink());
            QCOMPARE(FileHelpers::GetProjectFilePath(), keptPath);
        }

        const QString target = Path(QStringLiteral("target.lmvs2"));
        QVERIFY(QFile::copy(keptPath, target));
        QVERIFY(QFile::link(target, Path("target-link.lmvs2")));
        f.AddFolder(QStringLiteral("Through the link"), f.manager->GetProjectFolderId());
        QVERIFY(f.Call(Request("save_project", {{"file_path", Path("target-link.lmvs2")}}))
                    .value("success")
                    .toBool());
        QVERIFY(QFileInfo(Path("target-link.lmvs2")).isSymLink());
        QFile written(target);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll().contains("Through the link"));
    }

    // An unknown command of a megabyte is answered with a short reply.
    void hugeUnknownCommandIsNotEchoed()
    {
        ApiFixture f;
        QVERIFY(f.Start(false));
        const QString name(1024 * 1024, u'x');
        const QByteArray raw = f.Raw(QJsonDocument(QJsonObject{{"cmd", name}}).toJson(QJsonDocument::Compact));
        QVERIFY2(raw.size() < 2048, QByteArray::number(raw.size()));
        const QJsonObject reply = QJsonDocument::fromJson(raw).object();
        QCOMPARE(reply.value("success").toBool(true), false);
        QCOMPARE(reply.value("cmd").toString(), QString(256, u'x') + QStringLiteral("..."));
        QCOMPARE(reply.value("msg").toString(),
                 QStringLiteral("Invalid command (%1...)").arg(QString(256, u'x')));
        // A short one is echoed whole.
        QCOMPARE(f.Call(Request("no_such_command")).value("msg").toString(),
                 QStringLiteral("Invalid command (no_such_command)"));
    }

    void removeInUseSourceThenChangeProject_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<int>("when");

        QTest::newRow("new project, deletion pending, playing")
            << int(Change::NewProject) << true << int(When::Pending);
        QTest::newRow("new project, deletion pending, paused")
            << int(Change::NewProject) << false << int(When::Pending);
        QTest::newRow("new project inside the deletion, playing")
            << int(Change::NewProject) << true << int(When::Inside);
        QTest::newRow("new project inside the deletion, paused")
            << int(Change::NewProject) << false << int(When::Inside);
        QTest::newRow("new project right behind, playing")
            << int(Change::NewProject) << true << int(When::Socket);
        QTest::newRow("open project, deletion pending, playing")
            << int(Change::OpenProject) << true << int(When::Pending);
        QTest::newRow("open project inside the deletion, playing")
            << int(Change::OpenProject) << true << int(When::Inside);
        QTest::newRow("close, deletion pending, playing")
            << int(Change::Close) << true << int(When::Pending);
    }

    void removeInUseSourceThenChangeProject()
    {
        QFETCH(int, change);
        QFETCH(bool, playing);
        QFETCH(int, when);
        RemoveThenChange(Change(change), playing, When(when), 20);
    }
};

QTEST_MAIN(TestApiHostile)
#include "tst_apihostile.moc"
