/*
 * Checks the export settings as plain data and the index-to-option lookups as static calls, so no
 * engine, media file or ffmpeg process takes part. Each test builds its own records, so the tests
 * share no state and can run in any order.
 */
#include "engine/ExportManager.h"
#include "engine/ExportProperties.h"

#include <QtTest>

// The export settings record: its defaults, copies that keep the shared
// words' values while sharing nothing mutable with the source, and how its
// quality and preset indices become encoder options.
class TestExportProperties : public QObject
{
    Q_OBJECT

private slots:
    void defaults()
    {
        const ExportProperties p;
        QVERIFY(p.timeline == nullptr);
        QCOMPARE(p.width, 960);
        QCOMPARE(p.height, 540);
        QCOMPARE(p.frameRateNum, 25);
        QCOMPARE(p.frameRateDen, 1);
        QCOMPARE(p.startFrame, -1);
        QCOMPARE(p.quality, 1);
        QCOMPARE(p.preset, 3);
        QCOMPARE(p.padding, 4);
        QCOMPARE(p.framesToCapture, 0);
        QVERIFY(!p.excludeAudio && !p.noVideo && !p.ignoreRange && !p.viewerCapture);
        QVERIFY(!p.audioTaskRunning && !p.videoTaskRunning && !p.failed && !p.cancelled);
        // load() takes a plain float out of the shared word, giving QCOMPARE the same type on both
        // sides.
        QCOMPARE(p.audioProgress.load(), 0.0f);
        QCOMPARE(p.finishProgress.load(), 0.0f);
        QVERIFY(p.outputFilePath.isEmpty() && p.segmentFiles.isEmpty());
    }

    void copyIsMemberwise()
    {
        // Held on the heap so that it can be destroyed before the copy is read for the last time.
        auto source = std::make_unique<ExportProperties>();
        source->outputFilePath = "/tmp/out.mp4";
        source->segmentFiles = {"a.m4v", "b.m4v"};
        source->failed = true;
        source->captureProgress = 42.5f;
        ExportProperties copy = *source;
        // Equal text would not prove a memberwise copy; a shared buffer does. Check this before
        // writing to either string, since a write detaches it.
        QVERIFY(copy.outputFilePath.isSharedWith(source->outputFilePath));
        QVERIFY(copy.failed);
        QCOMPARE(copy.captureProgress.load(), 42.5f);
        copy.cancelled = true; // the copy's words are its own
        QVERIFY(!source->cancelled);
        // With the source gone, the list must live on through the copy's own reference.
        source.reset();
        QCOMPARE(copy.segmentFiles, (QStringList{"a.m4v", "b.m4v"}));
    }

    void encoderOptions_data()
    {
        QTest::addColumn<int>("quality");
        QTest::addColumn<int>("crf");
        QTest::addColumn<int>("preset");
        QTest::addColumn<QString>("presetName");
        QTest::newRow("lowest indices") << 0 << 18 << 0 << "veryslow";
        // The indices that defaults() expects, 1 and 3.
        QTest::newRow("defaults") << 1 << 20 << 3 << "fast";
        QTest::newRow("highest indices") << 3 << 26 << 5 << "ultrafast";
        // Quality 7 gives 20, the same as default index 1, but preset 9 gives "medium", not the
        // "fast" of default index 3.
        QTest::newRow("quality 7, preset 9") << 7 << 20 << 9 << "medium";
        QTest::newRow("negative") << -1 << 20 << -1 << "medium";
    }

    // Unknown indices fall back to the middle settings rather than failing.
    void encoderOptions()
    {
        QFETCH(int, quality);
        QFETCH(int, crf);
        QFETCH(int, preset);
        QFETCH(QString, presetName);
        QCOMPARE(ExportManager::GetCrf(quality), crf);
        QCOMPARE(ExportManager::GetPresetName(preset), presetName);
    }
};

QTEST_GUILESS_MAIN(TestExportProperties)
#include "tst_exportproperties.moc"
