// lmv-test-needs: display media
// The snapshot manager on a real engine with generated media, the global
// time bar and a software viewer: single pictures to files and the
// clipboard, frame runs written as numbered files (numbering, holding,
// re-runs, extensions), runs handed to an exporter, cancelling, and the
// failures it reports.
#include "app/AppPaths.h"
#include "app/Settings.h"
#include "engine/ExportProperties.h"
#include "timeline/FrameBookmark.h"
#include "ui/dialogs/SnapshotManager.h"
#include "ui/viewer/ViewerWidget.h"

#include "../controls/TimeBarFixture.h"

#include "FullDisk.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Sorted by name, which for the four-digit numbers is also frame order. Hidden files are not
// listed, and a folder that does not exist gives an empty list.
QStringList Files(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

// QImage's == also compares the pixel format, so a grabbed picture and one read from a file are
// brought to the same format without alpha before they are compared.
QImage Opaque(const QImage& image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

// The engine, the viewer and the timeline are built once and shared by all tests; init() resets
// folder, bookmarks, range and current frame before each one. A test that changes anything else,
// such as a setting or the viewer's size, has to put it back itself.
class TestSnapshotManager : public QObject
{
    Q_OBJECT

    fixture::TimeBars bars;
    ViewerWidget* viewer = nullptr; // child of the bars' window
    SnapshotManager* snapshots = nullptr;
    Timeline* timeline = nullptr;
    // Replaced before each test and each data row; the old object removes its folder with all
    // files in it.
    std::unique_ptr<QTemporaryDir> out;

    // Fields not set here keep their defaults. Tests that leave useFrameNumbers alone expect names
    // by timeline frame, such as shot.0007.png for frame 7.
    SnapshotProperties Run(int mode, const QString& ext = QStringLiteral("png"))
    {
        SnapshotProperties p;
        p.outputDirPath = out->path();
        p.baseFileName = QStringLiteral("shot");
        p.ext = ext;
        p.framesMode = mode;
        return p;
    }

    // The reference picture for a frame, taken from the same viewer the snapshots come from. It
    // leaves the time bar at that frame.
    QImage GrabAt(int frame)
    {
        bars.GoTo(frame);
        QTest::qWait(20);
        // QTRY_VERIFY returns without a value on failure, which a function returning QImage does
        // not allow, hence the lambda. A timeout leaves just the lambda: the test is marked
        // failed, but the grab below still runs.
        [&] { QTRY_VERIFY(bars.Av()->AreVideoFramesCurrent()); }();
        return Opaque(viewer->GrabViewerImage(false));
    }

    // Replaces all bookmarks of the shared timeline; an empty list just clears them.
    void SetBookmarks(const QList<int>& frames)
    {
        // A bookmark is taken out by its own timelineFrame and then belongs to the caller, which
        // deletes it. A test that alters that number must restore it before the next call.
        for (FrameBookmark* b : timeline->GetFrameBookmarks())
            delete timeline->TakeFrameBookmark(b->timelineFrame);
        for (int f : frames)
            timeline->AddFrameBookmark(f);
    }

private slots:
    // The viewer exists before the timeline is shown, and the last check makes sure it has picked
    // that timeline up. If a check fails here, Qt Test runs none of the test functions.
    void initTestCase()
    {
        bars.Build();
        viewer = new ViewerWidget(bars.manager.get(), bars.global, bars.range, bars.controls, bars.window.get());
        bars.window->resize(613, 400);
        viewer->setGeometry(0, 160, 320, 240);
        viewer->show();
        snapshots = new SnapshotManager(bars.global, viewer, viewer);
        const QUuid source = bars.Import(testsupport::MediaPath("h264_gop24.mp4"));
        timeline = bars.Show(bars.AddTimeline({source}));
        QVERIFY(timeline);
        QCOMPARE(viewer->GetPrimaryTimeline(), timeline);
    }

    // The viewer needs no delete of its own, being a child of the bars' window.
    void cleanupTestCase() { bars.TearDown(); }

    // Frame 3 is the resting place that the runs below must return the time bar to; it lies
    // outside the ranges starting at 10, so a run that stayed on its last frame would be noticed.
    void init()
    {
        out = std::make_unique<QTemporaryDir>();
        SetBookmarks({});
        bars.global->SetPlaybackRangeFrames(0, timeline->GetEndFrame());
        bars.GoTo(3);
    }

    // The range is 10 to 12 with both ends included, so three files are due: numbered 10, 11, 12
    // by frame or 0, 1, 2 by counter.
    void rangeRun_data()
    {
        QTest::addColumn<int>("useFrameNumbers");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("frame numbers") << 1 << "jpg"
                                       << QStringList{"shot.0010.jpg", "shot.0011.jpg", "shot.0012.jpg"};
        QTest::newRow("counter") << 0 << "jpg" << QStringList{"shot.0000.jpg", "shot.0001.jpg", "shot.0002.jpg"};
        QTest::newRow("no extension") << 1 << ""
                                      << QStringList{"shot.0010.png", "shot.0011.png", "shot.0012.png"};
    }

    // Writes the playback range, returns its first frame and puts the time
    // bar back where it was.
    void rangeRun()
    {
        QFETCH(int, useFrameNumbers);
        QFETCH(QString, ext);
        QFETCH(QStringList, files);
        bars.global->SetPlaybackRangeFrames(10, 12);
        SnapshotProperties p = Run(SnapshotProperties::RangeFrames, ext);
        p.useFrameNumbers = useFrameNumbers;
        // The result is the timeline frame 10 even in the counter row, where the first file is
        // numbered 0000.
        QCOMPARE(snapshots->ExportFrames(p, nullptr), 10);
        QCOMPARE(Files(out->path()), files);
        // Polled, because the time bar may get back to its frame only after the call has returned.
        QTRY_COMPARE(bars.global->GetCurrentFrame(), 3);
        // Names alone would also match empty or broken files, so one from the middle of the run is
        // decoded.
        QVERIFY(!QImage(out->path() + "/" + files[1]).isNull());
    }

    // Bookmarks at 5 and 8 in a span ending at 10, held: each written frame
    // is copied up to the next one, numbered by frame with the export's
    // offset; the progress reaches 100.
    void heldBookmarks()
    {
        SetBookmarks({5, 8});
        bars.global->SetPlaybackRangeFrames(0, 10);
        SnapshotProperties p = Run(SnapshotProperties::BookmarksInRange);
        p.holdFrames = true;
        ExportProperties record;
        record.frameNumberOffset = 100;
        // The first frame is returned without the offset: 5, not 105.
        QCOMPARE(snapshots->ExportFrames(p, &record), 5);
        // Frame 5 is held over 6 and 7, and frame 8 over 9 up to the range's end at 10. With the
        // offset of 100 that makes 105 to 107 and 108 to 110.
        QCOMPARE(Files(out->path()), (QStringList{"shot.0105.png", "shot.0106.png", "shot.0107.png",
                                                  "shot.0108.png", "shot.0109.png", "shot.0110.png"}));
        QCOMPARE(record.captureProgress.load(), 100.0f);
        QVERIFY(!record.failed);

        const QImage at5 = GrabAt(5);
        const QImage at8 = GrabAt(8);
        // Without this the comparisons below would prove nothing: if both frames looked alike, a
        // copy of the wrong one would pass.
        QVERIFY(at5 != at8);
        for (int n : {105, 106, 107})
            QCOMPARE(Opaque(QImage(out->path() + QStringLiteral("/shot.%1.png").arg(n, 4, 10, QLatin1Char('0')))), at5);
        for (int n : {108, 109, 110})
            QCOMPARE(Opaque(QImage(out->path() + QStringLiteral("/shot.%1.png").arg(n, 4, 10, QLatin1Char('0')))), at8);

        // A re-run into the same folder replaces the held copies.
        QFile stale(out->path() + "/shot.0106.png");
        // 0106 is one of the held copies, not a frame written directly. Copying needs its own
        // check, since QFile::copy, for one, refuses to overwrite an existing file.
        QVERIFY(stale.open(QIODevice::WriteOnly | QIODevice::Truncate));
        stale.write("stale");
        stale.close();
        QCOMPARE(snapshots->ExportFrames(p, &record), 5);
        QCOMPARE(Opaque(QImage(out->path() + "/shot.0106.png")), at5);
    }

    // Handed to the exporter: every frame, held ones included, goes out with
    // its number; no file is written.
    void toExporter()
    {
        SetBookmarks({5, 8});
        bars.global->SetPlaybackRangeFrames(0, 10);
        SnapshotProperties p = Run(SnapshotProperties::BookmarksInRange);
        p.holdFrames = true;
        p.toExporter = true;
        QList<int> frames;
        // The lambda refers to a local list while its context object, the test class, lives on.
        // The connection therefore has to be cut before this function ends, or a later run would
        // write to a dead list.
        connect(snapshots, &SnapshotManager::ExportFrameGenerated, this,
                [&](const QImage& image, int frame) {
                    QVERIFY(!image.isNull());
                    frames.append(frame);
                });
        QCOMPARE(snapshots->ExportFrames(p, nullptr), 5);
        disconnect(snapshots, &SnapshotManager::ExportFrameGenerated, this, nullptr);
        // Two bookmarks give six pictures: 5 is sent again as 6 and 7, and 8 as 9 and 10. The list
        // is complete as soon as ExportFrames returns.
        QCOMPARE(frames, (QList<int>{5, 6, 7, 8, 9, 10}));
        QVERIFY(Files(out->path()).isEmpty());
    }

    // A cancel takes effect at the next listed frame.
    void cancel()
    {
        bars.global->SetPlaybackRangeFrames(10, 14);
        SnapshotProperties p = Run(SnapshotProperties::RangeFrames);
        p.toExporter = true;
        QList<int> frames;
        // Cancels from inside the run, while frame 11 is being handed out. That frame still
        // counts; 12 to 14 are not sent.
        connect(snapshots, &SnapshotManager::ExportFrameGenerated, this, [&](const QImage&, int frame) {
            frames.append(frame);
            if (frame == 11)
                snapshots->CancelSnapshotOperation();
        });
        // A cancelled run still returns its first frame, not -1, so the result does not tell a
        // cancelled run from a full one.
        QCOMPARE(snapshots->ExportFrames(p, nullptr), 10);
        disconnect(snapshots, &SnapshotManager::ExportFrameGenerated, this, nullptr);
        QCOMPARE(frames, (QList<int>{10, 11}));
        QTRY_COMPARE(bars.global->GetCurrentFrame(), 3);
        // The next run starts afresh.
        p.toExporter = false;
        // The earlier cancel must not carry over: all five frames from 10 to 14 are written.
        QCOMPARE(snapshots->ExportFrames(p, nullptr), 10);
        QCOMPARE(Files(out->path()).size(), 5);
    }

    // Records whose clip does not show their frame are skipped; no frame at
    // all fails with a log line.
    void bookmarkLists()
    {
        SetBookmarks({4, 7});
        FrameBookmark* hidden = timeline->GetFrameBookmark(4);
        // Frame -1 stands for a bookmark whose clip does not show its frame. The run has to pass
        // over it and return 7, the first frame it really wrote.
        hidden->timelineFrame = -1;
        SnapshotProperties p = Run(SnapshotProperties::AllBookmarks);
        const int first = snapshots->ExportFrames(p, nullptr);
        // Restored before the checks, since a failing one leaves the function at once and
        // SetBookmarks finds bookmarks by this number.
        hidden->timelineFrame = 4;
        QCOMPARE(first, 7);
        QCOMPARE(Files(out->path()), QStringList{"shot.0007.png"});

        // The one bookmark lies behind the range's end at 10, so the list of frames is empty.
        SetBookmarks({20});
        bars.global->SetPlaybackRangeFrames(0, 10);
        QSignalSpy log(snapshots, &SnapshotManager::ExportLogMsgReceived);
        p.framesMode = SnapshotProperties::BookmarksInRange;
        QCOMPARE(snapshots->ExportFrames(p, nullptr), -1);
        QCOMPARE(log.count(), 1);
        QCOMPARE(log.first().at(0).toString(), QString("Export frame count is zero"));
        QCOMPARE(log.first().at(2).toBool(), true);
    }

    // The current frame alone: one file, named as given; an empty extension
    // means the snapshot format the chooser last set.
    void currentFrame()
    {
        // Grabbed before the runs, and it leaves the time bar at frame 3, the frame both snapshots
        // below take.
        const QImage expected = GrabAt(3);
        settings::snapshotFileFormat = QStringLiteral("jpg");
        SnapshotProperties p = Run(SnapshotProperties::CurrentFrame, QString());
        // Neither of the two folder levels exists yet; the run has to create both.
        p.outputDirPath = out->path() + "/new/folder";
        // A single current frame returns 0, although the time bar stands at 3; the file name gets
        // no number either.
        QCOMPARE(snapshots->ExportFrames(p, nullptr), 0);
        // Put back before the checks, because a failing one would return early and leave jpg set
        // for the tests that follow.
        settings::snapshotFileFormat = QStringLiteral("png");
        QCOMPARE(Files(p.outputDirPath), QStringList{"shot.jpg"});
        QCOMPARE(settings::lastImgCaptureDirPath, p.outputDirPath);

        snapshots->SaveSnapshotToFile(out->path(), "exact", "png");
        // PNG is lossless, so the file must match the grabbed picture pixel for pixel; the JPG
        // above could not be compared this way.
        QCOMPARE(Opaque(QImage(out->path() + "/exact.png")), expected);
    }

    void snapshotFolder()
    {
        {
            // Lives just for this block: its destructor deletes the folder, which leaves the
            // setting naming one that no longer exists.
            QTemporaryDir stale;
            settings::lastImgCaptureDirPath = stale.path();
        }
        QCOMPARE(SnapshotManager::GetSnapshotDirPath(), GetAppDataDirPath());
        // The fallback is also written to the setting, replacing the lost folder.
        QCOMPARE(settings::lastImgCaptureDirPath, GetAppDataDirPath());
        settings::lastImgCaptureDirPath = out->path();
        QCOMPARE(SnapshotManager::GetSnapshotDirPath(), out->path());
        QCOMPARE(SnapshotManager::GetSelectedImageFilter(), QString("PNG (*.png)"));
    }

    // Failures: a folder that cannot be made, a picture that cannot be
    // written (logged; inside an export the export fails too), no image.
    void failures()
    {
        testsupport::LogCapture log;
        // A known starting value: the checks below expect failed snapshots to leave the remembered
        // folder as it is.
        settings::lastImgCaptureDirPath = out->path();
        // A plain file stands where a folder is needed, so creating file/sub fails whatever rights
        // the user has, which a write-protected folder would not ensure.
        QFile blocker(out->path() + "/file");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        snapshots->SaveSnapshotToFile(out->path() + "/file/sub", "a", "png");
        QTRY_VERIFY(log.HasErrorContaining("Failed to create snapshot directory: " + out->path() + "/file/sub"));
        QCOMPARE(settings::lastImgCaptureDirPath, out->path());

        bars.global->SetPlaybackRangeFrames(10, 11);
        // No image writer knows this extension, so each of the two frames fails when it is saved.
        SnapshotProperties p = Run(SnapshotProperties::RangeFrames, "nosuchformat");
        ExportProperties record;
        QSignalSpy exportLog(snapshots, &SnapshotManager::ExportLogMsgReceived);
        // A failed picture does not end the run: both frames are tried, which gives the two log
        // lines counted below, and the first frame is returned as usual. The failure shows in
        // record.failed, not in the result.
        QCOMPARE(snapshots->ExportFrames(p, &record), 10);
        QVERIFY(record.failed);
        QCOMPARE(exportLog.count(), 2);
        QTRY_VERIFY(log.HasErrorContaining("Failed to save snapshot: " + out->path() + "/shot.0010.nosuchformat"));

        // A viewer with nothing to grab.
        const QSize size = viewer->size();
        const QSize minimum = viewer->minimumSize();
        // The minimum has to go first, as it would otherwise keep the viewer from shrinking to
        // nothing.
        viewer->setMinimumSize(0, 0);
        viewer->resize(0, 0);
        const QString other = out->path() + "/other";
        snapshots->SaveSnapshotToFile(other, "empty", "png");
        // The viewer is shared, so its minimum and size come back before the checks, which may
        // leave the function early.
        viewer->setMinimumSize(minimum);
        viewer->resize(size);
        QTRY_VERIFY(log.HasErrorContaining("Failed to save snapshot: " + other + "/empty.png"));
        QCOMPARE(settings::lastImgCaptureDirPath, out->path());
    }

    // Onto a full disk: every image of an earlier run stays as it was, no
    // temporary file is left beside them, and the failure is told.
    void fullDiskKeepsOldImages_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("rangeStart");
        QTest::addColumn<int>("rangeEnd");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("current frame") << int(SnapshotProperties::CurrentFrame) << 0 << 0
                                       << QStringList{"shot.png"};
        // A JPG of a few kilobytes: less than a write buffer holds back.
        QTest::newRow("current frame, small jpg") << int(SnapshotProperties::CurrentFrame) << 0 << 0
                                                  << QStringList{"shot.jpg"};
        QTest::newRow("range") << int(SnapshotProperties::RangeFrames) << 10 << 11
                               << QStringList{"shot.0010.png", "shot.0011.png"};
        QTest::newRow("small jpg range") << int(SnapshotProperties::RangeFrames) << 10 << 11
                                         << QStringList{"shot.0010.jpg", "shot.0011.jpg"};
        // The bookmark at 5 is held to the range's end at 7, so 0006 and 0007 are copies; this row
        // covers the copying path, the others direct writing.
        QTest::newRow("held bookmark") << int(SnapshotProperties::BookmarksInRange) << 5 << 7
                                       << QStringList{"shot.0005.png", "shot.0006.png", "shot.0007.png"};
    }

    void fullDiskKeepsOldImages()
    {
        QFETCH(int, mode);
        QFETCH(int, rangeStart);
        QFETCH(int, rangeEnd);
        QFETCH(QStringList, names);
        // Matters to the held row alone; the other modes do not go by bookmarks.
        SetBookmarks({5});
        bars.global->SetPlaybackRangeFrames(rangeStart, rangeEnd);
        // Each old file holds its own name as text, so a file that was cut short, replaced or
        // mixed up with another shows when it is read back.
        for (const QString& name : names) {
            QFile old(out->path() + "/" + name);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old " + name.toUtf8());
        }
        SnapshotProperties p = Run(mode, QFileInfo(names.first()).suffix());
        p.holdFrames = true;
        ExportProperties record;
        testsupport::LogCapture log;
        {
            // The disk is full only within this block. The log capture is declared outside it, so
            // messages from the run are still there to be checked afterwards.
            const testsupport::FullDisk full(1024);
            QVERIFY(full.IsActive());
            snapshots->ExportFrames(p, &record);
        }
        // The text in brackets is the system's message for a write beyond the allowed file size,
        // so the log has to carry the cause as well as the path.
        QTRY_VERIFY(log.HasErrorContaining("Failed to save snapshot: " + out->path() + "/" + names.first()
                                           + " (File too large)"));
        QVERIFY(record.failed.load());
        // Lists hidden entries and folders too, which Files() leaves out, so a leftover temporary
        // file is found even if its name starts with a dot.
        QCOMPARE(QDir(out->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                 names);
        for (const QString& name : names) {
            QFile old(out->path() + "/" + name);
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), "old " + name.toUtf8());
        }
        // With room again the same run replaces them whole.
        snapshots->ExportFrames(p, &record);
        // The old text cannot be decoded as an image, so a file that loads here has really been
        // replaced.
        for (const QString& name : names)
            QVERIFY2(!QImage(out->path() + "/" + name).isNull(), qPrintable(name));
    }

    void clipboard()
    {
        // Leaves the time bar at frame 6, which is the picture the copy below must take.
        const QImage expected = GrabAt(6);
        snapshots->CopySnapshotToClipboard();
        // Polled, since on some platforms the clipboard takes a few rounds of the event loop to
        // offer new content.
        QTRY_VERIFY(!QGuiApplication::clipboard()->image().isNull());
        QCOMPARE(Opaque(QGuiApplication::clipboard()->image()), expected);
    }

    // A viewer without a timeline makes the run return -1 silently. An empty bookmark list returns
    // the same -1 but logs a line, so the result alone does not tell the two apart.
    void noTimeline()
    {
        ViewerWidget empty(bars.manager.get(), nullptr, nullptr, nullptr);
        // Declared after the viewer it uses, so it is destroyed first.
        SnapshotManager manager(bars.global, &empty);
        QSignalSpy log(&manager, &SnapshotManager::ExportLogMsgReceived);
        QCOMPARE(manager.ExportFrames(Run(SnapshotProperties::AllFrames), nullptr), -1);
        QCOMPARE(log.count(), 0);
        QVERIFY(Files(out->path()).isEmpty());
    }
};

QTEST_MAIN(TestSnapshotManager)
#include "tst_snapshotmanager.moc"
