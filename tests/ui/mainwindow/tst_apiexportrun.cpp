// lmv-test-needs: display media ffmpeg
// A client's "queue_export" carried through to the file: the request reaches
// the monitor panel of a real window, which runs the export on the real
// engine and ffmpeg; requests sent meanwhile go unanswered, the ones after
// it are answered again, and "query_export" reports the run as completed.
#include "api/CmdServer.h"
#include "app/KeyBindingManager.h"
#include "engine/AvManager.h"
#include "engine/ExportState.h"
#include "project/ProjectManager.h"
#include "ui/mainwindow/MonitorPanel.h"
#include "ui/viewer/ViewerWidget.h"

#include "../../api/FramedClient.h"
#include "../../engine/ExportFixture.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

class TestApiExportRun : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProjectManager> manager;
    KeyBindingManager keys;
    std::unique_ptr<QWidget> window;
    MonitorPanel* panel = nullptr;
    fixture::FramedClient client;

    QJsonObject Call(const QJsonObject& request, int timeoutMs = 30000)
    {
        return client.Request(request, timeoutMs);
    }

private slots:
    void initTestCase()
    {
        manager = std::make_unique<ProjectManager>();
        manager->NewProject(false);
        window = std::make_unique<QWidget>();
        panel = new MonitorPanel(manager.get(), &keys, window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(panel);
        window->resize(800, 600);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        QVERIFY(manager->StartCmdServer(0));
        QVERIFY(client.Connect(manager->GetCmdServer()->serverPort()));
        QCOMPARE(Call({{"cmd", "initialize"}, {"api_version", "1.0.0"}}).value("success").toBool(), true);
        // The movie opens in viewer A as a user's import does ("@": open it).
        manager->ImportFiles({testsupport::MediaPath("av_h264_aac.mp4") + QStringLiteral("@")}, QUuid(), -1, 0, 1,
                             false, QUuid(), -1, false);
        QTRY_VERIFY_WITH_TIMEOUT(manager->GetAvManager()->HasPrimaryTimelineClips(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(panel->Viewer()->CachedFrame(0, ViewerWidget::CurrentSlot), 20000);
    }

    void cleanupTestCase()
    {
        window.reset();
        manager->ShutdownWorkers();
        manager.reset();
    }

    void movieThroughThePanel()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QSignalSpy requested(manager.get(), &ProjectManager::ExportRequested);
        QSignalSpy ended(manager->GetAvManager(), &AvManager::ExportTasksEnded);
        const QJsonObject reply = Call({{"cmd", "queue_export"},
                                        {"output_dir_path", dir.path()},
                                        {"base_file_name", "shot"},
                                        {"ext", "mp4"},
                                        {"width", 320},
                                        {"height", 240}});
        QCOMPARE(reply, (QJsonObject{{"msg", ""}, {"success", true}}));
        QTRY_COMPARE(requested.size(), 1);

        // While the export runs the server reads requests and answers none.
        // Each request is noted with whether a run was on when it was read,
        // so a machine fast enough to finish first still gets a fair count.
        QTRY_VERIFY_WITH_TIMEOUT(exportInProgress, 10000);
        int readDuringRun = 0;
        int readAfterRun = 0;
        const auto noting = connect(manager->GetCmdServer(), &CmdServer::ExecuteCmd, this,
                                    [&] { ++(exportInProgress ? readDuringRun : readAfterRun); });
        for (int i = 0; i < 3; ++i)
            client.Send(QJsonObject{{"cmd", i == 1 ? "query_export" : "get_frame"}});
        QTRY_COMPARE_WITH_TIMEOUT(readDuringRun + readAfterRun, 3, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!exportInProgress, 120000);
        disconnect(noting);
        QCOMPARE(ended.size(), 1);
        QVERIFY2(readDuringRun > 0, "the export ended before a request was read");
        for (int i = 0; i < readAfterRun; ++i)
            QVERIFY(client.Receive(5000).has_value());
        // Nothing read during the run is answered late.
        QVERIFY(!client.Receive(200).has_value());

        const QJsonObject query = Call({{"cmd", "query_export"}});
        QCOMPARE(query.value("success").toBool(), true);
        QCOMPARE(query.value("completed").toBool(), true);
        QCOMPARE(query.value("error_msg").toString(), QString());

        const QString path = dir.filePath("shot.mp4");
        QVERIFY2(QFileInfo(path).size() > 0, qPrintable(path));
        QCOMPARE(exportfixture::ProbeStream(path, "video").value("codec_name").toString(), QStringLiteral("h264"));
        QCOMPARE(exportfixture::ProbeStream(path, "audio").value("codec_name").toString(), QStringLiteral("aac"));
        QCOMPARE(exportfixture::ProbeStream(path, "video").value("nb_read_frames").toString().toInt(), 72);
    }
};

QTEST_MAIN(TestApiExportRun)
#include "tst_apiexportrun.moc"
