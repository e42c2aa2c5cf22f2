// lmv-test-needs: audio media
// Client-API playback, range, offset-override, viewer and layout commands
// on the real engine: each request's exact reply and the state it leaves.
#include "ApiFixture.h"

#include "app/AppPaths.h"
#include "engine/AvManager.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <limits>

using namespace fixture;

// Sends playback, range, offset, viewer and layout commands over the client connection, compares
// the replies and then reads the engine or the emitted signals to see that the reply told the
// truth. Most tests walk a table of steps in which a row starts from the state the rows before it
// left, so their order matters. The fixture is shared too: initTestCase sets an offset of 1000,
// and a frame in a request or reply is the timeline frame plus that offset unless an override is
// enabled. The case without a primary timeline uses a fixture of its own.
class TestApiPlayback : public QObject
{
    Q_OBJECT

    ApiFixture f;
    // Borrowed from the AvManager and never deleted here. The tests rely on it staying the primary
    // timeline throughout.
    Timeline* primary = nullptr;

    // Adds the two keys common to successful replies. Replies are compared whole, so a missing or
    // additional key fails the test; Ok({}) stands for a reply with nothing else in it.
    static QJsonObject Ok(QJsonObject keys)
    {
        keys["msg"] = "";
        keys["success"] = true;
        return keys;
    }
    // Unlike a successful reply, a refusal repeats the command name.
    static QJsonObject Failed(const char* cmd, const QString& msg)
    {
        return QJsonObject{{"cmd", cmd}, {"msg", msg}, {"success", false}};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(f.Start(true));
        // From here on frame 1000 of the client is frame 0 of the timeline. playheadAndRange
        // counts on this, and so does the last step of offsetOverride.
        f.manager->SetTimeControlFrameOffset(1000);
        primary = f.manager->GetAvManager()->GetPrimaryTimeline();
        QVERIFY(primary);
        // viewers later expects this same source in viewer 0.
        QCOMPARE(primary, f.TimelineOf(f.sourceB));
    }
    void cleanupTestCase() { f.TearDown(); }

    void playheadAndRange()
    {
        QSignalSpy frameChange(f.manager.get(), &ProjectManager::ClientApiFrameChangeRequested);
        // The end in timeline frames; the client sees it as last + 1000.
        const int last = primary->GetEndFrame();
        const int intMax = std::numeric_limits<int>::max();
        const int intMin = std::numeric_limits<int>::min();
        struct Step
        {
            QJsonObject request;
            // An empty object means that only success is checked, for steps whose resulting frame
            // is not pinned down.
            QJsonObject reply;
            int frame; // timeline frame afterwards; -1: not checked
        };
        // The range 1005 to 1020 is 5 to 20 on the timeline and leaves the playhead at 10. Frame
        // 1000 from the range start is then 1000 - 1000 + 5 = 5, answered as 1005. With
        // ignore_loop_state, 900000 goes past the range end of 20 and stops at the last frame. The
        // lowest int is the hard case, as taking 1000 from it does not fit in an int.
        const QList<Step> steps = {
            {{{"cmd", "set_frame"}, {"frame", 1000}}, Ok({{"frame", 1000}}), 0},
            {{{"cmd", "get_frame"}}, Ok({{"frame", 1000}}), 0},
            {{{"cmd", "set_frame"}, {"frame", 1010}}, Ok({{"frame", 1010}}), 10},
            {{{"cmd", "set_range"}, {"start_frame", 1005}, {"end_frame", 1020}},
             Ok({{"start_frame", 1005}, {"end_frame", 1020}}), 10},
            {{{"cmd", "get_range"}}, Ok({{"start_frame", 1005}, {"end_frame", 1020}}), 10},
            // The frame counts from the range start.
            {{{"cmd", "set_frame"}, {"frame", 1000}, {"from_range_start", true}},
             Ok({{"frame", 1005}}), 5},
            {{{"cmd", "set_frame"}, {"frame", 3}, {"from_range_start", true}}, QJsonObject(), -1},
            // Far past the end: limited to the end frame when asked.
            {{{"cmd", "set_frame"}, {"frame", 900000}, {"ignore_loop_state", true}},
             Ok({{"frame", last + 1000}}), last},
            // Extreme frames neither overflow nor fail.
            {{{"cmd", "set_frame"}, {"frame", intMin}, {"from_range_start", true}}, QJsonObject(), -1},
            {{{"cmd", "set_frame"}, {"frame", intMax}, {"ignore_loop_state", true}},
             Ok({{"frame", last + 1000}}), last},
            // No arguments: -1 minus the offset for both ends; the timeline
            // opens the range.
            {{{"cmd", "set_range"}},
             Ok({{"start_frame", 1000}, {"end_frame", primary->GetFrameCount() - 1 + 1000}}), -1},
            {{{"cmd", "set_range"}, {"start_frame", intMin}, {"end_frame", intMax}}, QJsonObject(), -1},
        };
        for (const Step& step : steps) {
            const QJsonObject reply = f.Call(step.request);
            const QByteArray what = QJsonDocument(step.request).toJson(QJsonDocument::Compact);
            if (!step.reply.isEmpty())
                QVERIFY2(reply == step.reply,
                         what + " -> " + QJsonDocument(reply).toJson(QJsonDocument::Compact));
            else
                QVERIFY2(reply.value("success").toBool(), what.constData());
            // Asks the engine for its playback time instead of trusting the reply. The steps that
            // only read or set the range show in this way that the playhead stayed at 10.
            if (step.frame >= 0)
                QCOMPARE(primary->TimeToFrame(f.manager->GetAvManager()->GetPlaybackTime()),
                         step.frame);
        }
        // Equals the number of set_frame steps in the table, including those with extreme values.
        QCOMPARE(frameChange.size(), 7);
    }

    void offsetOverride()
    {
        // An enabled override takes the place of the 1000. With 20, client frame 22 is timeline
        // frame 2; once the override is off, the same position reads 2 + 1000 = 1002. Values are
        // limited to 999999 either way, so 20 has to be set again before the frame steps. A
        // request without arguments turns the override off and stores -1, not the initial 0.
        const QList<QPair<QJsonObject, QJsonObject>> steps = {
            {{{"cmd", "get_tc_frame_offset_override"}},
             Ok({{"offset_value", 0}, {"offset_enabled", false}})},
            {{{"cmd", "set_tc_frame_offset_override"}, {"offset_value", 20}, {"offset_enabled", true}},
             Ok({{"offset_value", 20}, {"offset_enabled", true}})},
            {{{"cmd", "set_tc_frame_offset_override"}, {"offset_value", 5000000}, {"offset_enabled", true}},
             Ok({{"offset_value", 999999}, {"offset_enabled", true}})},
            {{{"cmd", "set_tc_frame_offset_override"}, {"offset_value", -5000000}, {"offset_enabled", true}},
             Ok({{"offset_value", -999999}, {"offset_enabled", true}})},
            {{{"cmd", "set_tc_frame_offset_override"}, {"offset_value", 20}, {"offset_enabled", true}},
             Ok({{"offset_value", 20}, {"offset_enabled", true}})},
            {{{"cmd", "set_frame"}, {"frame", 22}}, Ok({{"frame", 22}})},
            {{{"cmd", "set_tc_frame_offset_override"}},
             Ok({{"offset_value", -1}, {"offset_enabled", false}})},
            {{{"cmd", "get_frame"}}, Ok({{"frame", 1002}})},
        };
        for (const auto& [request, expected] : steps)
            QCOMPARE(f.Call(request), expected);
    }

    void viewers()
    {
        const QString sourceA = ApiFixture::Id(f.sourceA);
        const QString folder = ApiFixture::Id(f.folderA);
        const QString invalid = "Invalid viewer index: %1";
        // A missing index counts as -1 and is refused, while viewer 2 is valid but empty and
        // answers with an empty object. The two bad ids are sent to viewer 1, which the last step
        // shows to be valid, so the id alone causes those refusals.
        const QList<QPair<QJsonObject, QJsonObject>> steps = {
            {{{"cmd", "get_active_in_viewer"}, {"index", 0}},
             Ok({{"timeline", f.project->ItemToJson(f.sourceB)}})},
            {{{"cmd", "get_active_in_viewer"}, {"index", 2}}, Ok({{"timeline", QJsonObject()}})},
            {{{"cmd", "get_active_in_viewer"}}, Failed("get_active_in_viewer", invalid.arg(-1))},
            {{{"cmd", "get_active_in_viewer"}, {"index", 4}}, Failed("get_active_in_viewer", invalid.arg(4))},
            {{{"cmd", "set_active_in_viewer"}, {"id", sourceA}, {"index", 1000}},
             Failed("set_active_in_viewer", invalid.arg(1000))},
            {{{"cmd", "set_active_in_viewer"}, {"id", sourceA}, {"index", -1}},
             Failed("set_active_in_viewer", invalid.arg(-1))},
            {{{"cmd", "set_active_in_viewer"}, {"id", "nonsense"}, {"index", 1}},
             Failed("set_active_in_viewer", "Invalid id (nonsense)")},
            {{{"cmd", "set_active_in_viewer"}, {"id", folder}, {"index", 1}},
             Failed("set_active_in_viewer", "Id is not a vaild timeline or source: " + folder)},
            {{{"cmd", "set_active_in_viewer"}, {"id", sourceA}, {"index", 1}}, Ok({})},
        };
        for (const auto& [request, expected] : steps)
            QCOMPARE(f.Call(request), expected);
        // The refused steps left nothing behind, and source A is now found under viewer 1.
        QCOMPARE(f.project->FindItemByOutputId(1)->GetId(), f.sourceA);
        // Filling viewer 1 does not change which timeline is primary.
        QCOMPARE(f.manager->GetAvManager()->GetPrimaryTimeline(), primary);
    }

    void layouts()
    {
        QSignalSpy layout(f.manager.get(), &ProjectManager::ViewerLayoutChangeRequested);
        for (const char* name : {"single", "horizontal", "vertical"})
            QCOMPARE(f.Call({{"cmd", "set_viewer_layout"}, {"layout", name}}), Ok({}));
        // Layout names are case-sensitive.
        QCOMPARE(f.Call({{"cmd", "set_viewer_layout"}, {"layout", "Single"}}),
                 Failed("set_viewer_layout",
                        "Invalid layout type. Expected \"single\", \"horizontal\" or \"vertical\"."));
        // One argument list for each accepted name, in the order sent. There is no fourth entry,
        // so the refused "Single" emitted nothing.
        const QList<QList<QVariant>> expected = {{1, 1, 1}, {1, 2, 1}, {2, 1, 1}};
        QCOMPARE(QList<QList<QVariant>>(layout.begin(), layout.end()), expected);
    }

    void configAndPlaying()
    {
        const QJsonObject config = f.Call({{"cmd", "get_config"}});
        // The folders depend on the machine, so they are compared with what the application's own
        // functions return.
        QCOMPARE(config.value("user_dir").toString(), GetAppDataDirPath());
        QCOMPARE(config.value("temp_dir").toString(), GetTempDirPath());
        QCOMPARE(config.value("app_dir").toString(), QCoreApplication::applicationDirPath());
        // Compared with the current setting, so the test holds whether autoplay is on or off.
        QCOMPARE(f.Call({{"cmd", "is_autoplay"}}), Ok({{"autoplay", settings::autoPlayEnabled}}));
        QCOMPARE(f.Call({{"cmd", "set_playing"}, {"playing", true}}), Ok({}));
        // The reply does not promise that playback has already begun, so the state is awaited.
        QTRY_VERIFY(f.manager->GetAvManager()->IsPlaying());
        // Without the argument, playing counts as false and playback stops.
        QCOMPARE(f.Call({{"cmd", "set_playing"}}), Ok({}));
        QTRY_VERIFY(!f.manager->GetAvManager()->IsPlaying());
    }

    // Without a primary timeline the placeholders answer, with success.
    void noPrimaryTimeline()
    {
        // The shared fixture has a primary timeline, so an empty one is started beside it.
        ApiFixture empty;
        QVERIFY(empty.Start(false));
        // Success is true in all these replies, so a client has to look at the values. -9999999
        // lies below the -999999 that frame 0 can show under the lowest override. The values sent
        // are dropped: a start of 1 comes back as -1, and an enabled override of 3 as a disabled
        // 0.
        const QList<QPair<QJsonObject, QJsonObject>> steps = {
            {{{"cmd", "get_frame"}}, Ok({{"frame", -9999999}})},
            {{{"cmd", "set_frame"}, {"frame", 12}}, Ok({{"frame", -9999999}})},
            {{{"cmd", "get_range"}}, Ok({{"start_frame", -1}, {"end_frame", -1}})},
            {{{"cmd", "set_range"}, {"start_frame", 1}}, Ok({{"start_frame", -1}, {"end_frame", -1}})},
            {{{"cmd", "set_tc_frame_offset_override"}, {"offset_value", 3}, {"offset_enabled", true}},
             Ok({{"offset_value", 0}, {"offset_enabled", false}})},
            {{{"cmd", "get_active_in_viewer"}, {"index", 0}}, Ok({{"timeline", QJsonObject()}})},
        };
        for (const auto& [request, expected] : steps)
            QCOMPARE(empty.Call(request), expected);
        empty.TearDown();
    }
};

QTEST_MAIN(TestApiPlayback)
#include "tst_apiplayback.moc"
