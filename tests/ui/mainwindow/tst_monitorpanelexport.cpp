// lmv-test-needs: display media ffmpeg
// The monitor panel's exports on a real engine, the real ffmpeg program and
// a software viewer in a window of its own: timeline exports from the
// dialog, viewer captures (strips, viewer size, annotations, bookmarks,
// direct image files), stopping, requests without the dialog, one export at
// a time, closing the window during an export, input during a capture, and
// the snapshot commands.
#include "app/KeyBindingManager.h"
#include "app/Settings.h"
#include "engine/AvManager.h"
#include "engine/ExportManager.h"
#include "engine/ExportProperties.h"
#include "engine/ExportState.h"
#include "project/ProjectManager.h"
#include "timeline/Timeline.h"
#include "ui/controls/GlobalTimeControlWidget.h"
#include "ui/controls/PlaybackControlWidget.h"
#include "ui/controls/UiDialogs.h"
#include "ui/dialogs/ExportDialog.h"
#include "ui/mainwindow/MonitorPanel.h"
#include "ui/viewer/ViewerWidget.h"

#include "../../engine/ExportFixture.h"
#include "../dialogs/ExportDialogDriver.h"
#include "../controls/DialogAnswers.h"
#include "TestSupport.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The window around the panel: it gives the viewer the size asked for and,
// as the main window does, lets a running export finish before it closes.
class Window : public QWidget
{
public:
    MonitorPanel* panel = nullptr;
    int closes = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (panel && panel->HoldCloseForExport()) {
            event->ignore();
            return;
        }
        ++closes;
        event->accept();
    }
};

struct Panel
{
    std::unique_ptr<ProjectManager> manager = std::make_unique<ProjectManager>();
    KeyBindingManager keys;
    std::unique_ptr<Window> window = std::make_unique<Window>();
    MonitorPanel* panel = new MonitorPanel(manager.get(), &keys, window.get());
    QStringList log; // every export line, errors with "[ERROR] "

    Panel()
    {
        manager->NewProject(false);
        window->panel = panel;
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(panel);
        QObject::connect(panel, &MonitorPanel::ViewerResizeRequested, window.get(), [this](int w, int h) {
            window->resize(window->size() + (QSize(w, h) - panel->ViewerSize()));
        });
        QObject::connect(panel, &MonitorPanel::ExportLogMsgReceived, window.get(),
                         [this](const QString& text, ExportLoggingMsgType, bool error) {
                             log << (error ? "[ERROR] " + text : text);
                         });
        window->resize(900, 640);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    ~Panel()
    {
        window.reset();
        manager->ShutdownWorkers();
        manager.reset();
    }
    void Open(const QString& name)
    {
        manager->ImportFiles({testsupport::MediaPath(name) + QStringLiteral("@")}, QUuid(), -1, 0, 1, false,
                             QUuid(), -1, false);
        QTRY_VERIFY_WITH_TIMEOUT(manager->GetAvManager()->HasPrimaryTimelineClips(), 20000);
        QTRY_VERIFY(panel->Viewer()->CachedFrame(0, ViewerWidget::CurrentSlot));
    }
    Timeline* Primary() const { return panel->Viewer()->GetPrimaryTimeline(); }
    void Range(int start, int end)
    {
        panel->SetPlaybackRangeByFrame(start, end);
        QTRY_COMPARE(panel->GlobalTimeControl()->GetRangeEndFrame(), end);
    }
    // Opens the export dialog once and closes it again, as a user who looked
    // at it before a client's request.
    ExportDialog* MakeDialog()
    {
        testsupport::DialogAnswers dialogs({[](QDialog& dialog) {
            dialog.show();
            dialog.close();
            return dialog.result();
        }});
        panel->ShowExportDialog();
        return panel->findChild<ExportDialog*>();
    }
    // Runs an export to its end.
    void Run(const ExportProperties& p)
    {
        panel->ExportToFile(p);
        QTRY_VERIFY_WITH_TIMEOUT(!exportInProgress, 120000);
    }
    QString LastLine() const { return log.isEmpty() ? QString() : log.last(); }
    QStringList Errors() const { return log.filter(QRegularExpression("^\\[ERROR\\] ")); }
};

ExportProperties Movie(const QString& path, int width = 320, int height = 240)
{
    ExportProperties p;
    p.outputFilePath = path;
    p.ext = QFileInfo(path).suffix();
    p.width = width;
    p.height = height;
    p.preset = 5;
    return p;
}

int FrameCount(const QString& path)
{
    return exportfixture::ProbeStream(path, "video").value("nb_read_frames").toString().toInt();
}

} // namespace

class TestMonitorPanelExport : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> out;

private slots:
    void init()
    {
        settings::hardwareRenderingEnabled = false;
        settings::globalTimeControlVisible = true;
        settings::rangeTimeControlVisible = true;
        settings::playbackControlsVisible = true;
        settings::viewerControlsVisible = true;
        settings::annotationToolsVisible = false;
        settings::ffmpegExePath = exportfixture::FfmpegProgram();
        out = std::make_unique<QTemporaryDir>();
        exportErrorLog.clear();
    }

    // From the dialog: the exact frames, the final line, the flag while it
    // runs, and the window's geometry back afterwards.
    void timelineExportFromDialog()
    {
        Panel p;
        p.Open("h264_gop24.mp4");
        p.Range(10, 33);
        const QRect geometry = p.window->geometry();
        bool during = false;
        bool answered = false;
        // The dialog the panel runs, shown and worked as a user does.
        testsupport::DialogAnswers dialogs({[&](QDialog& shown) {
            auto* dialog = qobject_cast<ExportDialog*>(&shown);
            answered = dialog != nullptr;
            if (!dialog)
                return int(QDialog::Rejected);
            dialog->show();
            exportdialog::Driver d{dialog};
            d.DirEdit()->setText(out->path());
            d.NameEdit()->setText("movie");
            d.Format()->setCurrentText("mp4");
            d.Width()->setValue(320);
            d.Height()->setValue(240);
            d.Radio("Timeline Sources")->click();
            d.Button("Export")->click();
            during = exportInProgress;
            p.window->move(p.window->pos() + QPoint(30, 20)); // the user moves it meanwhile
            static_cast<void>(QTest::qWaitFor([] { return !exportInProgress; }, 120000)); // checked below
            dialog->close();
            return dialog->result();
        }});
        p.panel->ShowExportDialog();
        QVERIFY(answered);
        QVERIFY(during);
        QVERIFY(!exportInProgress);
        QCOMPARE(p.LastLine(), QString("\nExport completed successfully."));
        QVERIFY(p.Errors().isEmpty());
        QCOMPARE(FrameCount(out->path() + "/movie.mp4"), 24);
        QTRY_COMPARE(p.window->geometry(), geometry);
    }

    // A capture with the dialog made: strips hidden and the viewer at the
    // output size while it runs, annotations on; all back afterwards.
    void viewerCapture()
    {
        Panel p;
        p.Open("h264_gop24.mp4");
        p.Range(0, 11);
        p.MakeDialog();
        p.panel->Viewer()->SetAnnotationVisiblity(AnnotationVisibility::OffDuringPlayback);
        const QRect geometry = p.window->geometry();
        const QSize viewerSize = p.panel->ViewerSize();
        struct Seen { bool stripsHidden = true; bool sized = true; bool annotations = true; int frames = 0; } seen;
        QObject::connect(p.panel->GlobalTimeControl(), &TimeControlBaseWidget::PlaybackFrameChanged, p.panel,
                         [&](int, int) {
                             if (!p.panel->IsCaptureRunning())
                                 return;
                             ++seen.frames;
                             seen.stripsHidden = seen.stripsHidden && !p.panel->PlaybackControls()->isVisible()
                                                 && !p.panel->GlobalTimeControl()->isVisible()
                                                 && !settings::viewerControlsVisible;
                             seen.sized = seen.sized && p.panel->ViewerSize() == QSize(352, 288);
                             seen.annotations = seen.annotations
                                                && p.panel->Viewer()->CurrentAnnotationVisibility()
                                                       == AnnotationVisibility::On;
                         });
        ExportProperties e = Movie(out->path() + "/capture.mp4", 352, 288);
        e.viewerCapture = true;
        p.Run(e);
        QCOMPARE(p.LastLine(), QString("\nExport completed successfully."));
        QVERIFY(seen.frames >= 11);
        QVERIFY(seen.stripsHidden);
        QVERIFY(seen.sized);
        QVERIFY(seen.annotations);
        QCOMPARE(FrameCount(out->path() + "/capture.mp4"), 12);
        QVERIFY(settings::playbackControlsVisible && settings::viewerControlsVisible
                && settings::globalTimeControlVisible);
        QTRY_VERIFY(p.panel->PlaybackControls()->isVisible());
        QCOMPARE(p.panel->Viewer()->CurrentAnnotationVisibility(), AnnotationVisibility::OffDuringPlayback);
        QTRY_COMPARE(p.window->geometry(), geometry);
        QTRY_COMPARE(p.panel->ViewerSize(), viewerSize);
    }

    // Bookmark modes without bookmarks end at once with that one error.
    void bookmarksMissing()
    {
        Panel p;
        p.Open("h264_gop24.mp4");
        exportErrorLog = "an earlier export's error\n";
        ExportProperties e = Movie(out->path() + "/none.mp4");
        e.viewerCapture = true;
        e.framesToCapture = 2;
        p.Run(e);
        QCOMPARE(p.Errors(), QStringList{"[ERROR] No bookmarks found for export"});
        QCOMPARE(p.LastLine(), QString("\nExport failed!"));
        QCOMPARE(exportErrorLog, QString("No bookmarks found for export\n"));
        QVERIFY(!QFile::exists(out->path() + "/none.mp4"));
    }

    // Bookmarked frames with match-frame numbering are written as images
    // directly, numbered by frame; no exporter, no audio.
    void matchFrameImages()
    {
        Panel p;
        p.Open("av_h264_aac.mp4");
        p.Primary()->AddFrameBookmark(5);
        p.Primary()->AddFrameBookmark(9);
        ExportProperties e;
        e.viewerCapture = true;
        e.framesToCapture = 1;
        e.isImageSequence = true;
        e.outputDirPath = out->path();
        e.baseFileName = "shot";
        e.ext = "png";
        e.padding = 5;
        e.frameNumbering = 2;
        e.outputFilePath = out->path() + "/shot.#####.png";
        bool exporterSeen = false;
        QObject::connect(p.panel->GlobalTimeControl(), &TimeControlBaseWidget::PlaybackFrameChanged, p.panel,
                         [&](int, int) { exporterSeen = exporterSeen || p.panel->findChild<ExportManager*>(); });
        const int offset = p.Primary()->GetTimeControlFrameOffset();
        p.Run(e);
        QCOMPARE(p.LastLine(), QString("\nExport completed successfully."));
        QVERIFY(!exporterSeen);
        QCOMPARE(QDir(out->path()).entryList(QDir::Files),
                 (QStringList{QStringLiteral("shot.%1.png").arg(5 + offset, 5, 10, QLatin1Char('0')),
                              QStringLiteral("shot.%1.png").arg(9 + offset, 5, 10, QLatin1Char('0'))}));

        // The same frames into a movie: never with sound.
        ExportProperties m = Movie(out->path() + "/bookmarks.mp4");
        m.viewerCapture = true;
        m.framesToCapture = 1;
        p.Run(m);
        QCOMPARE(p.LastLine(), QString("\nExport completed successfully."));
        QCOMPARE(FrameCount(out->path() + "/bookmarks.mp4"), 2);
        QVERIFY(exportfixture::ProbeStream(out->path() + "/bookmarks.mp4", "audio").isEmpty());
    }

    // Without the dialog ever shown nothing of the window moves; the flag is
    // still set while it runs. Stop mid-capture cancels; Stop with nothing
    // running does nothing.
    void captureWithoutDialogAndStop()
    {
        Panel p;
        p.Open("h264_gop24.mp4");
        p.Range(0, 47);
        QSignalSpy lines(p.panel, &MonitorPanel::ExportLogMsgReceived);
        p.panel->CancelExport();
        QCOMPARE(lines.count(), 0);

        const QRect geometry = p.window->geometry();
        const QSize viewerSize = p.panel->ViewerSize();
        bool unchanged = true;
        bool flag = true;
        int frames = 0;
        QObject::connect(p.panel->GlobalTimeControl(), &TimeControlBaseWidget::PlaybackFrameChanged, p.panel,
                         [&](int, int) {
                             if (!p.panel->IsCaptureRunning())
                                 return;
                             unchanged = unchanged && p.window->geometry() == geometry
                                         && p.panel->ViewerSize() == viewerSize
                                         && p.panel->PlaybackControls()->isVisible();
                             flag = flag && exportInProgress;
                             if (++frames == 5)
                                 p.panel->CancelExport();
                         });
        ExportProperties e = Movie(out->path() + "/stopped.mp4", 640, 480);
        e.viewerCapture = true;
        p.Run(e);
        QVERIFY(unchanged);
        QVERIFY(flag);
        QVERIFY(frames < 10);
        QCOMPARE(p.LastLine(), QString("\nExport cancelled"));
        QVERIFY(!QFile::exists(out->path() + "/stopped.mp4"));
    }

    // A failure in preparation reports its own error only.
    void errorLogPerExport()
    {
        Panel p;
        p.Open("h264_gop24.mp4");
        ExportProperties e = Movie(out->path() + "/a.mp4");
        e.viewerCapture = true;
        e.framesToCapture = 1;
        p.Run(e);
        QCOMPARE(exportErrorLog, QString("No bookmarks found for export\n"));
        p.Run(Movie(out->path() + "/b.xyz"));
        QCOMPARE(p.LastLine(), QString("\nExport failed!"));
        QVERIFY(!exportErrorLog.isEmpty());
        QVERIFY(!exportErrorLog.contains("No bookmarks"));
    }

    // A second request while one runs is refused; the first ends normally.
    void oneExportAtATime()
    {
        Panel p;
        p.Open("h264_gop24.mp4");
        p.Range(0, 23);
        p.panel->ExportToFile(Movie(out->path() + "/first.mp4"));
        QVERIFY(exportInProgress);
        p.panel->ExportToFile(Movie(out->path() + "/second.mp4"));
        QCOMPARE(p.Errors().size(), 1);
        QVERIFY(exportInProgress);
        QTRY_VERIFY_WITH_TIMEOUT(!exportInProgress, 120000);
        QCOMPARE(p.LastLine(), QString("\nExport completed successfully."));
        QCOMPARE(FrameCount(out->path() + "/first.mp4"), 24);
        QVERIFY(!QFile::exists(out->path() + "/second.mp4"));
    }

    // Closing the window during an export cancels it and waits for its end;
    // inside a capture the close comes once the capture has returned.
    void closeDuringExport()
    {
        {
            Panel p;
            p.Open("h264_gop24.mp4");
            p.panel->ExportToFile(Movie(out->path() + "/closed.mp4"));
            QVERIFY(exportInProgress);
            p.window->close();
            QVERIFY(!exportInProgress);
            QCOMPARE(p.window->closes, 1);
            QCOMPARE(p.LastLine(), QString("\nExport cancelled"));
            QCOMPARE(exportfixture::RunningFfmpegChildren(), 0);
        }
        {
            Panel p;
            p.Open("h264_gop24.mp4");
            int frames = 0;
            bool closedInside = false;
            QObject::connect(p.panel->GlobalTimeControl(), &TimeControlBaseWidget::PlaybackFrameChanged, p.panel,
                             [&](int, int) {
                                 if (p.panel->IsCaptureRunning() && ++frames == 3) {
                                     p.window->close();
                                     closedInside = p.window->closes > 0;
                                 }
                             });
            ExportProperties e = Movie(out->path() + "/captured.mp4");
            e.viewerCapture = true;
            p.panel->ExportToFile(e);
            QVERIFY(!closedInside);
            QTRY_COMPARE(p.window->closes, 1);
            QCOMPARE(p.LastLine(), QString("\nExport cancelled"));
        }
    }

    // Keys and clicks on the window during a capture move nothing.
    void inputBlockedDuringCapture()
    {
        Panel p;
        p.Open("h264_gop24.mp4");
        p.Range(0, 11);
        QList<int> seeks;
        QObject::connect(p.panel->GlobalTimeControl(), &TimeControlBaseWidget::PlaybackFrameChanged, p.panel,
                         [&](int frame, int) {
                             if (!p.panel->IsCaptureRunning())
                                 return;
                             seeks << frame;
                             if (seeks.size() == 1) {
                                 GlobalTimeControlWidget* bar = p.panel->GlobalTimeControl();
                                 QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 5, bar->height() / 2));
                                 QTest::keyClick(p.panel->Viewer(), Qt::Key_Right);
                             }
                         });
        ExportProperties e = Movie(out->path() + "/blocked.mp4");
        e.viewerCapture = true;
        e.excludeAudio = true;
        p.Run(e);
        QCOMPARE(p.LastLine(), QString("\nExport completed successfully."));
        // Frame 0 is on screen already; the capture steps through the rest
        // and nothing else moves the playhead.
        QList<int> expected;
        for (int f = 1; f <= 11; ++f)
            expected << f;
        QCOMPARE(seeks.mid(0, 11), expected);
        QCOMPARE(FrameCount(out->path() + "/blocked.mp4"), 12);
    }

    void snapshots()
    {
        Panel p;
        p.Open("h264_gop24.mp4");
        // To a file: the name and folder chosen, the extension of the filter
        // when the name has none.
        UiDialogs::SetFileDialogHookForTesting([&](const UiDialogs::FileDialogRequest& r) {
            if (r.selectedFilter)
                *r.selectedFilter = "JPG (*.jpg)";
            return QStringList{out->path() + "/still"};
        });
        p.panel->SnapshotToFolder();
        UiDialogs::SetFileDialogHookForTesting({});
        QVERIFY(QFile::exists(out->path() + "/still.jpg"));
        QCOMPARE(settings::snapshotFileFormat, QString("jpg"));
        QCOMPARE(settings::lastImgCaptureDirPath, out->path());

        p.panel->SnapshotToClipboard();
        QTRY_VERIFY(!QGuiApplication::clipboard()->image().isNull());

        p.Range(3, 4);
        SnapshotProperties s;
        s.outputDirPath = out->path();
        s.baseFileName = "frame";
        s.framesMode = SnapshotProperties::RangeFrames;
        emit p.manager->AdvancedSnapshotRequested(s);
        QCOMPARE(QDir(s.outputDirPath).entryList({"frame.*"}, QDir::Files),
                 (QStringList{"frame.0003.png", "frame.0004.png"}));
        settings::snapshotFileFormat = "png";
    }
};

QTEST_MAIN(TestMonitorPanelExport)
#include "tst_monitorpanelexport.moc"
