// capture FILE [--frames N]: a viewer capture of the first N frames of FILE
// (default 96) at its own size to an mp4, through a real window's monitor
// panel as the export dialog starts one (strips hidden, viewer at the output
// size), then a timeline export of the same range through the same panel.
// Prints frames per second of each and export_ratio=<capture / export>.

#include "BenchCommands.h"
#include "BenchEventLoop.h"

#include "app/KeyBindingManager.h"
#include "app/Settings.h"
#include "engine/AvManager.h"
#include "engine/ExportProperties.h"
#include "engine/ExportState.h"
#include "project/ProjectManager.h"
#include "timeline/Timeline.h"
#include "ui/dialogs/ExportDialog.h"
#include "ui/mainwindow/MonitorPanel.h"
#include "ui/viewer/ViewerWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace {

bool ParseCaptureOptions(const QStringList& args, QString* file, int* frames)
{
    bool ok = !args.isEmpty();
    for (int i = 0; ok && i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--frames") && i + 1 < args.size())
            *frames = args[++i].toInt(&ok);
        else if (!a.startsWith(QLatin1String("--")) && file->isEmpty())
            *file = a;
        else
            ok = false;
    }
    ok = ok && !file->isEmpty() && *frames > 0;
    if (!ok)
        std::fprintf(stderr, "usage: lumivane-bench capture FILE [--frames N]\n");
    return ok;
}

} // namespace

int RunCaptureCommand(const QStringList& args)
{
    QString file;
    int frames = 96;
    if (!ParseCaptureOptions(args, &file, &frames))
        return 2;
    settings::ffmpegExePath = qEnvironmentVariable("LMV_BENCH_FFMPEG");

    ProjectManager manager;
    manager.NewProject(false);
    KeyBindingManager keys;
    QWidget window;
    auto* panel = new MonitorPanel(&manager, &keys, &window);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    // What the main window does with a viewer size request.
    QObject::connect(panel, &MonitorPanel::ViewerResizeRequested, &window, [&](int width, int height) {
        const QSize delta = QSize(width, height) - panel->ViewerSize();
        window.resize(window.size() + delta);
    });
    window.resize(1280, 860);
    window.show();

    manager.ImportFiles({QFileInfo(file).absoluteFilePath() + QStringLiteral("@")}, QUuid(), -1, 0, 1,
                        false, QUuid(), -1, false);
    AvManager* av = manager.GetAvManager();
    if (!RunUntil([&] { return av->HasPrimaryTimelineClips(); }, 60000)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(file));
        return 1;
    }
    Timeline* timeline = av->GetPrimaryTimeline();
    int width = 0;
    int height = 0;
    timeline->GetVideoSize(width, height);
    frames = std::min(frames, timeline->GetFrameCount());
    panel->SetPlaybackRangeByFrame(0, frames - 1);
    RunUntil([&] { return timeline->GetPlaybackRangeEndFrame() == frames - 1; }, 10000);

    QTemporaryDir temp;
    // The dialog exists, as when a user exports: the strips are hidden and
    // the viewer takes the output size. It is closed again at once.
    QTimer::singleShot(0, [panel] {
        if (auto* dialog = panel->findChild<ExportDialog*>())
            dialog->hide();
    });
    panel->ShowExportDialog();

    const auto run = [&](bool capture) -> double {
        ExportProperties p;
        p.outputFilePath = temp.filePath(capture ? QStringLiteral("capture.mp4") : QStringLiteral("export.mp4"));
        p.ext = QStringLiteral("mp4");
        p.width = width;
        p.height = height;
        p.viewerCapture = capture;
        p.excludeAudio = true;
        p.excludeAnnotations = true;
        bool failed = false;
        const auto c = QObject::connect(panel, &MonitorPanel::ExportLogMsgReceived, panel,
                                        [&](const QString& text, ExportLoggingMsgType, bool error) {
                                            if (error)
                                                std::fprintf(stderr, "export: %s\n", qPrintable(text));
                                            failed = failed || text.contains(QLatin1String("Export failed"));
                                        });
        QElapsedTimer timer;
        timer.start();
        panel->ExportToFile(p);
        RunUntil([] { return !exportInProgress; }, 3600 * 1000);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        QObject::disconnect(c);
        QFile::remove(p.outputFilePath);
        return failed ? -1.0 : seconds;
    };
    // Capture, export, export, capture: a drifting load weighs on both.
    const double c1 = run(true);
    const double e1 = run(false);
    const double e2 = run(false);
    const double c2 = run(true);
    av->ShutdownAll();
    if (c1 < 0 || c2 < 0 || e1 < 0 || e2 < 0) {
        std::fprintf(stderr, "an export failed\n");
        return 1;
    }
    const double work = 2.0 * frames;
    std::printf("file=%s frames=%d size=%dx%d renderer=%s cores=%d runs=2+2\n",
                qPrintable(QFileInfo(file).fileName()), frames, width, height,
                settings::hardwareRenderingEnabled ? "gl" : "software", QThread::idealThreadCount());
    std::printf("capture_frames_per_second=%.2f seconds=%.2f+%.2f\n", work / (c1 + c2), c1, c2);
    std::printf("export_frames_per_second=%.2f seconds=%.2f+%.2f\n", work / (e1 + e2), e1, e2);
    std::printf("export_ratio=%.3f\n", (e1 + e2) / (c1 + c2));
    return 0;
}
