// lmv-test-needs: audio media
// The client-API dispatcher through a real socket: the gates in their order,
// exact reply texts, the export gate, and which commands leave the undo
// history and the clean state alone.
#include "ApiFixture.h"

#include "engine/ExportState.h"

#include <QSignalSpy>
#include <QUndoStack>

using namespace fixture;

// Each test function starts and tears down a fixture of its own, since initialisation, undo
// history and clean state would otherwise carry over. The export flag is the one piece of state
// they share.
class TestApiDispatcher : public QObject
{
    Q_OBJECT

private slots:
    // Runs after a failed test too. A failing comparison returns early from the function, and a
    // flag left set would silence the server for the tests that follow.
    void cleanup() { exportInProgress = false; }

    // One connection, requests in order: each exact reply.
    void gatesAndConnectionCommands()
    {
        ApiFixture f;
        QVERIFY(f.Start(false, false));
        QSignalSpy activate(f.manager.get(), &ProjectManager::ActivateRequested);

        // Also the answer to an empty object. An object with some key but no usable command gets
        // "Invalid command ()" instead, as the script shows once the server is initialised.
        const QByteArray invalidJson =
            R"({"cmd":"???","msg":"Invalid JSON formatting","success":false})";
        // The refused version is repeated in the message, so a request without one yields empty
        // brackets. The keys stand in alphabetical order because QJsonObject keeps them sorted.
        const auto badVersion = [](const char* version) {
            return QByteArray("{\"cmd\":\"initialize\",\"msg\":\"Invalid API Version (") + version
                   + ")\",\"success\":false}";
        };
        // The order matters, as each request meets the state left by those before it. Echo works
        // before initialisation and get_frame does not; the refused versions leave the server
        // uninitialised, so "1.0.0" still succeeds afterwards, and a second time it is refused.
        const QList<QPair<QByteArray, QByteArray>> script = {
            {"not json", invalidJson},
            {"[1,2]", invalidJson},
            {"{}", invalidJson},
            {R"({"cmd":"echo","text":"hi"})", R"({"msg":"","result":"hi","success":true})"},
            {R"({"cmd":"get_frame"})",
             "{\"cmd\":\"get_frame\",\"msg\":\"Server not initialized. Run the \\\"initialize\\\" "
             "command first.\",\"success\":false}"},
            {R"({"cmd":"initialize","api_version":"1.0"})", badVersion("1.0")},
            {R"({"cmd":"initialize","api_version":"1..0"})", badVersion("1..0")},
            {R"({"cmd":"initialize","api_version":"0.1.0"})", badVersion("0.1.0")},
            {R"({"cmd":"initialize","api_version":"1.x.0"})", badVersion("1.x.0")},
            {R"({"cmd":"initialize","api_version":"1.0.-1"})", badVersion("1.0.-1")},
            {R"({"cmd":"initialize"})", badVersion("")},
            {R"({"cmd":"initialize","api_version":"1.0.0"})", R"({"msg":"","success":true})"},
            {R"({"cmd":"initialize","api_version":"1.0.0"})",
             R"({"cmd":"initialize","msg":"Server is already initialized.","success":false})"},
            {R"({"x":1})", "{\"cmd\":\"???\",\"msg\":\"Invalid command ()\",\"success\":false}"},
            {R"({"cmd":5})", "{\"cmd\":\"???\",\"msg\":\"Invalid command ()\",\"success\":false}"},
            {R"({"cmd":"Echo"})", "{\"cmd\":\"Echo\",\"msg\":\"Invalid command (Echo)\",\"success\":false}"},
            {R"({"cmd":"echo","text":"café 日"})",
             R"({"msg":"","result":"café 日","success":true})"},
            {R"({"cmd":"activate_window"})", R"({"msg":"","success":true})"},
        };
        for (const auto& [request, expected] : script)
            QCOMPARE(f.Raw(request), expected);
        // The script asks for the window once, and the request reaches the manager as a signal.
        QCOMPARE(activate.size(), 1);
        QVERIFY(f.manager->GetCmdServer()->IsInitialized());

        // A new client keeps the initialised state.
        FramedClient second;
        QVERIFY(second.Connect(f.manager->GetCmdServer()->serverPort()));
        f.client.socket.abort();
        // Sent without an initialize of its own: the state belongs to the server, not to the
        // connection, so this is answered rather than refused.
        second.Send(QByteArray(R"({"cmd":"get_range"})"));
        const auto reply = second.Receive();
        QVERIFY(reply);
        QCOMPARE(*reply, QByteArray(R"({"end_frame":-1,"msg":"","start_frame":-1,"success":true})"));
        f.TearDown();
    }

    // While an export runs nothing is answered; the request is lost.
    void exportGate()
    {
        ApiFixture f;
        QVERIFY(f.Start(false));
        exportInProgress = true;
        // Echo is answered even before initialisation, so its silence here shows that the export
        // gate comes ahead of the other checks.
        QCOMPARE(f.Raw(R"({"cmd":"echo","text":"a"})", 300), QByteArray("<none>"));
        QCOMPARE(f.Raw(R"({"cmd":"query_export"})", 300), QByteArray("<none>"));
        exportInProgress = false;
        // The first reply after the export belongs to "b". Had the earlier requests been queued,
        // the answer to "a" would arrive here instead.
        QCOMPARE(f.Raw(R"({"cmd":"echo","text":"b"})"), QByteArray(R"({"msg":"","result":"b","success":true})"));
        f.TearDown();
    }

    // Reads, playback, layout and refused requests keep the user's undo
    // history and the clean state; a command that changes the project
    // clears the history and marks the project modified.
    void undoAndCleanState()
    {
        ApiFixture f;
        QVERIFY(f.Start(true));
        // Puts one command on the stack, so there is a history to lose; marking it clean then
        // gives both states a known start.
        f.manager->RenameProjectItem(f.timeline1, QStringLiteral("Renamed"));
        f.Stack()->setClean();
        QCOMPARE(f.Stack()->count(), 1);
        QVERIFY(f.manager->IsClean());
        QSignalSpy cleanChanged(f.manager.get(), &ProjectManager::UndoCleanChanged);

        for (const char* request :
             {R"({"cmd":"echo"})", R"({"cmd":"get_frame"})", R"({"cmd":"get_range"})",
              R"({"cmd":"set_frame","frame":3})", R"({"cmd":"set_playing","playing":false})",
              R"({"cmd":"set_viewer_layout","layout":"single"})",
              R"({"cmd":"set_active_in_viewer","index":9})", R"({"cmd":"nothing"})", "garbage"}) {
            QVERIFY(!f.Raw(request).isEmpty());
            QCOMPARE(f.Stack()->count(), 1);
            // The request is passed as the failure message, so a failing run names the command
            // that touched the clean state.
            QVERIFY2(f.manager->IsClean(), request);
        }
        // Checking the signal as well catches a state that changed and was set back between two
        // requests.
        QCOMPARE(cleanChanged.size(), 0);

        QCOMPARE(f.Call(QJsonObject{{"cmd", "set_range"}, {"start_frame", 2}, {"end_frame", 6}})
                     .value("success"),
                 true);
        // Retried while events run, so the history may also be cleared a little after the reply.
        QTRY_COMPARE(f.Stack()->count(), 0);
        // Clearing a QUndoStack makes the stack itself clean, so the manager must keep a mark of
        // its own for changes made by a client. Without it the project would look saved here.
        QVERIFY(!f.manager->IsClean());
        QVERIFY(f.manager->IsClientApiModified());
        QCOMPARE(cleanChanged.size(), 1);
        f.TearDown();
    }
};

QTEST_MAIN(TestApiDispatcher)
#include "tst_apidispatcher.moc"
