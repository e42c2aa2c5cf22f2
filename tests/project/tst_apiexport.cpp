// lmv-test-needs: audio media
// Client-API export commands: the checks of "queue_export" in their order,
// the record handed on after the reply, and "query_export".
#include "ApiFixture.h"

#include "engine/ExportState.h"

#include <QJsonArray>
#include <QSignalSpy>

using namespace fixture;

// Sends queue_export and query_export requests through one ApiFixture, started once for the class,
// and compares whole replies with what ProjectManager emits in ExportRequested. Request builds the
// message, Call returns the reply, and a signal spy or a slot picks up the ExportProperties record
// of an accepted request. The globals exportInProgress and exportErrorLog outlive a test function,
// so cleanup resets them. The case without a timeline starts a second fixture, because the shared
// one has a timeline to export.
Q_DECLARE_METATYPE(ExportProperties)

namespace {

// Fills in folder and name only where the key is absent, so a row can pass an empty string and
// have it arrive empty. {"ext": "mp4"} alone becomes a request for shot in /out, still without a
// size.
QJsonObject Request(QJsonObject keys)
{
    keys["cmd"] = "queue_export";
    if (!keys.contains("output_dir_path"))
        keys["output_dir_path"] = "/out";
    if (!keys.contains("base_file_name"))
        keys["base_file_name"] = "shot";
    return keys;
}

} // namespace

class TestApiExport : public QObject
{
    Q_OBJECT

    ApiFixture f;

private slots:
    void initTestCase() { QVERIFY(f.Start(true)); }
    void cleanupTestCase() { f.TearDown(); }
    void cleanup()
    {
        // Qt Test calls this after each test function and each data row, so the log text set by
        // queryExport cannot reach a later test.
        exportInProgress = false;
        exportErrorLog.clear();
    }

    void checks_data()
    {
        QTest::addColumn<QJsonObject>("request");
        QTest::addColumn<QString>("msg"); // empty: accepted
        // A size that passes the limit and the even-number rule, so rows built on it are refused
        // for their other keys.
        const QJsonObject hd{{"width", 1920}, {"height", 1080}};
        // Keys of b win over those of a. The first argument is a copy, so hd stays the same for
        // all rows.
        auto with = [](QJsonObject a, const QJsonObject& b) {
            for (auto it = b.begin(); it != b.end(); ++it)
                a[it.key()] = it.value();
            return a;
        };
        // Format names are case-sensitive: the same request with "mp4" passes this check.
        QTest::newRow("capitals") << Request(with(hd, {{"ext", "MP4"}}))
                                  << QString("Unsupported export file format: MP4");
        // A missing width or height counts as 0.
        QTest::newRow("no size") << Request({{"ext", "mp4"}}) << QString("Invalid width/height: 0x0");
        // 9000 is even, so it is the size limit that refuses this row and not the odd-value rule.
        QTest::newRow("too large") << Request({{"ext", "mp4"}, {"width", 9000}, {"height", 1080}})
                                   << QString("Invalid width/height: 9000x1080");
        // The odd-value rule holds for movies; the next row sends the same 1921x1080 as png and is
        // accepted.
        QTest::newRow("odd movie") << Request({{"ext", "mp4"}, {"width", 1921}, {"height", 1080}})
                                   << QString("Invalid resolution (cannot contain an odd value): 1921x1080");
        QTest::newRow("odd frames") << Request({{"ext", "png"}, {"width", 1921}, {"height", 1080}})
                                    << QString("");
        QTest::newRow("wav without size") << Request({{"ext", "wav"}}) << QString("");
        // 0 and 7 lie just outside the accepted paddings; recordAfterReply sends 6 and gets it
        // back in the record.
        QTest::newRow("padding 0") << Request(with(hd, {{"ext", "png"}, {"padding", 0}}))
                                   << QString("Invalid padding: 0");
        QTest::newRow("padding 7") << Request(with(hd, {{"ext", "jpg"}, {"padding", 7}}))
                                   << QString("Invalid padding: 7");
        QTest::newRow("numbering") << Request(with(hd, {{"ext", "png"}, {"frame_numbering", "first"}}))
                                   << QString("Invalid frame_numbering value: first. Expected one of "
                                      "'zero_based', 'one_based' or 'match_frame'");
        // The joined path /shot.mp4 begins with a slash, yet the empty folder is still refused.
        QTest::newRow("empty folder") << Request(with(hd, {{"ext", "mp4"}, {"output_dir_path", ""}}))
                                      << QString("Invalid output path: /shot.mp4");
        QTest::newRow("relative folder")
            << Request(with(hd, {{"ext", "mp4"}, {"output_dir_path", "out"}}))
            << QString("Invalid output path: out/shot.mp4");
        // An empty name is reported as a bad output path, not with the base name message of the
        // rows below.
        QTest::newRow("no name") << Request(with(hd, {{"ext", "mov"}, {"base_file_name", ""}}))
                                 << QString("Invalid output path: /out/.mov");
        // Four names times two formats give eight rows, so both the movie and the image sequence
        // case meet the name check.
        for (const char* name : {"../escaped", "sub/shot", "..", "."})
            for (const char* ext : {"mp4", "png"})
                QTest::addRow("base name %s %s", name, ext)
                    << Request(with(hd, {{"ext", ext}, {"base_file_name", name}}))
                    << QString("Invalid base file name (a file name without folders is expected): %1")
                           .arg(name);
        // Two dots within a name are no step to a parent folder, so only the whole name ".." is
        // refused.
        QTest::newRow("dots inside a name") << Request(with(hd, {{"ext", "png"}, {"base_file_name", "a..b"}}))
                                            << QString("");
        QTest::newRow("capture frames")
            << Request(with(hd, {{"ext", "mp4"}, {"viewer_capture", true}, {"frames_to_capture", "odd"}}))
            << QString("Invalid frames_to_capture value: odd. Expected one of 'all', 'stepped' or 'bookmarks'");
        // Without viewer_capture the value is not even checked: the "odd" refused in the row above
        // passes here.
        QTest::newRow("capture frames unused")
            << Request(with(hd, {{"ext", "mp4"}, {"frames_to_capture", "odd"}})) << QString("");
        // The list has the right length, so the text element alone causes the refusal. A list of
        // three numbers is treated differently, see the end of captureKeysIgnoredWithoutCapture.
        QTest::newRow("colour text")
            << Request(with(hd, {{"ext", "mp4"}, {"viewer_capture", true},
                                 {"annotation_bg_color", QJsonArray{"red", 1, 2, 3}}}))
            << QString("Invalid annotation_bg_color format. Expected list of 4 integers [R, G, B, A].");
    }

    void checks()
    {
        QFETCH(QJsonObject, request);
        QFETCH(QString, msg);
        // The spy must exist before the request is sent, or the signal could be missed.
        QSignalSpy spy(f.manager.get(), &ProjectManager::ExportRequested);
        const QJsonObject reply = f.Call(request);
        if (msg.isEmpty()) {
            // An accepted reply does not name the command, a refused one does. The extra
            // parentheses keep the macro from splitting its arguments at the commas inside the
            // braces.
            QCOMPARE(reply, (QJsonObject{{"msg", ""}, {"success", true}}));
            QCOMPARE(spy.size(), 1);
        } else {
            QCOMPARE(reply, (QJsonObject{{"cmd", "queue_export"}, {"msg", msg}, {"success", false}}));
            QCOMPARE(spy.size(), 0);
        }
    }

    // The record leaves after the reply: the client holds the reply when
    // the signal arrives.
    void recordAfterReply()
    {
        std::optional<QByteArray> replyAtSignal;
        ExportProperties record;
        // The slot reads the reply while the signal is still being emitted. A reply sent only
        // after the emission could not be received here, and replyAtSignal would stay empty.
        const auto connection = connect(f.manager.get(), &ProjectManager::ExportRequested, this,
                                        [&](const ExportProperties& properties) {
                                            replyAtSignal = f.client.Receive(3000);
                                            record = properties;
                                        });
        // Sent without Call, which would take the reply before the slot could read it.
        f.client.Send(Request({{"ext", "png"}, {"padding", 6}, {"width", 640}, {"height", 360},
                               {"frame_numbering", "match_frame"}, {"ignore_range", true},
                               {"viewer_capture", true}, {"frames_to_capture", "bookmarks"},
                               {"exclude_annotations", true},
                               {"annotation_bg_color", QJsonArray{300, -5, 10, 255}}}));
        QTRY_VERIFY(replyAtSignal.has_value());
        // The slot refers to local variables, so it must not outlive this function.
        disconnect(connection);
        // Comparing bytes also pins the key order and the compact form of the reply.
        QCOMPARE(*replyAtSignal, QByteArray(R"({"msg":"","success":true})"));
        // The padding of 6 becomes six # signs between name and extension.
        QCOMPARE(record.outputFilePath, QStringLiteral("/out/shot.######.png"));
        QCOMPARE(record.outputDirPath, QStringLiteral("/out"));
        QCOMPARE(record.baseFileName, QStringLiteral("shot"));
        QCOMPARE(record.ext, QStringLiteral("png"));
        QCOMPARE(record.padding, 6);
        QVERIFY(record.isImageSequence);
        // match_frame is 2, counted from 0 in the order zero_based, one_based, match_frame.
        QCOMPARE(record.frameNumbering, 2);
        QCOMPARE(record.width, 640);
        QCOMPARE(record.height, 360);
        QVERIFY(record.ignoreRange && record.viewerCapture && record.excludeAnnotations);
        // bookmarks is 1, although the error message for this key lists it third; the number does
        // not follow that list.
        QCOMPARE(record.framesToCapture, 1);
        // Each component is limited to 0 to 255: 300 becomes 255 and -5 becomes 0, while 10 and
        // 255 stay.
        QCOMPARE(record.annotationBgColor, (QList<int>{255, 0, 10, 255}));
        // The request named neither quality nor preset, so these are the values a record carries
        // by default.
        QCOMPARE(record.quality, 1);
        QCOMPARE(record.preset, 3);
        QVERIFY(!record.timeline);
    }

    void captureKeysIgnoredWithoutCapture()
    {
        // The capture values sent here are valid, yet without viewer_capture the record keeps 0,
        // false and an empty list in their place.
        QSignalSpy spy(f.manager.get(), &ProjectManager::ExportRequested);
        QCOMPARE(f.Call(Request({{"ext", "mp4"}, {"width", 640}, {"height", 360}, {"frames_to_capture", "stepped"},
                                 {"exclude_annotations", true}, {"annotation_bg_color", QJsonArray{1, 2, 3, 4}}}))
                     .value("success"),
                 true);
        QCOMPARE(spy.size(), 1);
        const auto record = spy.first().first().value<ExportProperties>();
        QCOMPARE(record.outputFilePath, QStringLiteral("/out/shot.mp4"));
        QCOMPARE(record.framesToCapture, 0);
        QVERIFY(!record.excludeAnnotations);
        QVERIFY(record.annotationBgColor.isEmpty());
        QVERIFY(!record.isImageSequence);
        // A movie record still carries the padding of 4, though its path has no # signs.
        QCOMPARE(record.padding, 4);
        // For a movie ext stays empty, unlike the png record above; the extension is found in
        // outputFilePath.
        QVERIFY(record.ext.isEmpty());

        // Three components are no colour.
        QVERIFY(f.Call(Request({{"ext", "mp4"}, {"width", 640}, {"height", 360}, {"viewer_capture", true},
                                {"annotation_bg_color", QJsonArray{1, 2, 3}}}))
                    .value("success").toBool());
        QVERIFY(spy.last().first().value<ExportProperties>().annotationBgColor.isEmpty());
    }

    void queryExport()
    {
        // Set directly, without an export. The text comes back unchanged with its line break, and
        // success stays true, since it speaks of the query and not of the export.
        exportErrorLog = "[ERROR] one\n";
        QCOMPARE(f.Call({{"cmd", "query_export"}}),
                 (QJsonObject{{"completed", true}, {"error_msg", "[ERROR] one\n"}, {"msg", ""}, {"success", true}}));
    }

    void noTimeline()
    {
        ApiFixture empty;
        QVERIFY(empty.Start(false));
        // Format and size are valid, so only the lack of a timeline can refuse this request.
        QCOMPARE(empty.Call(Request({{"ext", "mp4"}, {"width", 640}, {"height", 360}})),
                 (QJsonObject{{"cmd", "queue_export"}, {"msg", "No timeline to export."}, {"success", false}}));
        empty.TearDown();
    }
};

QTEST_MAIN(TestApiExport)
#include "tst_apiexport.moc"
