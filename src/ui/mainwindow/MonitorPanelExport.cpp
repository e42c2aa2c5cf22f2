// MonitorPanel: exports of the primary timeline (timeline exports by the
// engine and viewer captures), the running state around them, and the
// snapshot commands.

#include "ui/mainwindow/MonitorPanel.h"

#include "app/Logger.h"
#include "app/Settings.h"
#include "engine/AvManager.h"
#include "engine/ExportManager.h"
#include "engine/ExportState.h"
#include "project/ProjectManager.h"
#include "timeline/Timeline.h"
#include "ui/controls/GlobalTimeControlWidget.h"
#include "ui/controls/PlaybackControlWidget.h"
#include "ui/controls/UiDialogs.h"
#include "ui/dialogs/ExportDialog.h"
#include "ui/dialogs/SnapshotManager.h"
#include "ui/mainwindow/WindowInputBlocker.h"
#include "ui/viewer/ViewerWidget.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <array>

namespace {

const QString startingTimelineText = QStringLiteral("Starting timeline export...");
const QString startingViewerText = QStringLiteral("Starting viewer export...");
const QString noBookmarksText = QStringLiteral("No bookmarks found for export");
const QString alreadyRunningText =
    QStringLiteral("An export is already running; the new export request was not started");

// The export dialog's weights of the record's audio, capture, reserved and
// finish progress, by what the output holds.
std::array<float, 4> ProgressWeights(const ExportProperties& p)
{
    // The case with both flags set has to be tested first: the noVideo test below would match it
    // too and give the audio progress the full weight.
    if (p.excludeAudio && p.noVideo)
        return {0, 0, 0, 0};
    if (p.noVideo)
        return {1, 0, 0, 0};
    if (p.excludeAudio)
        return {0, 0.98f, 0.02f, 0};
    return {0.1f, 0.86f, 0.4f, 0.2f};
}

// How long a capture waits for the window to give the viewer the output size.
constexpr int viewerResizeWaitMs = 1000;
// How long a close waits for a cancelled engine export to end.
constexpr int closeWaitLimitMs = 60000;

} // namespace

// Made on first use and then reused, so a connection to it made for one export stays until it is
// dropped. The time control and the viewer must exist before the first call.
SnapshotManager* MonitorPanel::Snapshots()
{
    if (!snapshotManager)
        snapshotManager = new SnapshotManager(globalTimeControl, viewer, this);
    return snapshotManager;
}

void MonitorPanel::ShowExportDialog()
{
    int width = -1;
    int height = -1;
    // The dialog is kept between openings. Its connections are made only here, because repeating
    // them at every opening would deliver each message and request several times.
    if (!exportDialog) {
        exportDialog = new ExportDialog(this);
        if (projectManager->GetPrimaryDisplayResolution(width, height)) {
            exportDialog->SetTimelineResolution(width, height);
            exportDialog->MatchTimelineResolution();
        }
        connect(this, &MonitorPanel::ExportLogMsgReceived, exportDialog, &ExportDialog::AppendToOutput);
        connect(exportDialog, &ExportDialog::ExportRequested, this, &MonitorPanel::ExportToFile);
        connect(exportDialog, &ExportDialog::CancelRequested, this, &MonitorPanel::CancelExport);
    }
    // Asked again at every opening, since the dialog outlives a change of the primary display.
    // Without a resolution both values go back to -1, whatever the failed call left in them.
    // MatchTimelineResolution is not repeated here.
    if (!projectManager->GetPrimaryDisplayResolution(width, height))
        width = height = -1;
    exportDialog->SetTimelineResolution(width, height);
    UiDialogs::ExecDialog(*exportDialog);
}

// ---- starting an export ----------------------------------------------------------------------

void MonitorPanel::ExportToFile(ExportProperties properties)
{
    // One export at a time: the engine's tasks and the dialog hold the
    // running record's address.
    if (exportRun.IsActive()) {
        // The refusal is only sent out. FailExport would mark the running record as failed and end
        // that export, and exportErrorLog belongs to the running export as well.
        Logger::Error(alreadyRunningText);
        emit ExportLogMsgReceived(alreadyRunningText, ExportLoggingMsgType::General, true);
        return;
    }
    // Looked up before Start, so that leaving here does not leave an active record behind.
    Timeline* timeline = viewer->GetPrimaryTimeline();
    if (!timeline)
        return;
    // Emptied here, not only when the export begins: an export failing in
    // its preparation reports its own errors only.
    exportErrorLog.clear();
    playbackControls->Pause();

    // From here on the record is active and the other methods reach it through exportRun.Record().
    // Each way out has to lead to EndExportProcess, which finishes the run; until then new
    // requests are refused.
    ExportProperties* p = exportRun.Start(properties);
    p->timeline = timeline;
    p->frameNumberOffset = p->frameNumbering == 1   ? 1
                           : p->frameNumbering == 2 ? timeline->GetTimeControlFrameOffset()
                                                    : 0;
    const QString error = ExportManager::PrepareExport(p);
    // An empty text means success. A failure here comes before BeginExportProcess, so no window
    // state has been saved or changed for this export yet.
    if (!error.isEmpty()) {
        FailExport(error);
        return;
    }
    if (exportDialog) {
        const std::array<float, 4> w = ProgressWeights(*p);
        exportDialog->SetProgressWeights(w[0], w[1], w[2], w[3]);
    }
    if (p->viewerCapture) {
        RunViewerCapture();
        return;
    }
    emit ExportLogMsgReceived(startingTimelineText, ExportLoggingMsgType::General, false);
    // The running state is set up before the engine gets the record, because BeginExportProcess
    // clears the error log and would wipe anything reported earlier.
    BeginExportProcess();
    avManager->StartTimelineExport(p);
}

// Ends the active export with an error; there must be a record, as it is used unchecked. The flag
// is set before EndExportProcess, which picks its closing line by it.
void MonitorPanel::FailExport(const QString& text)
{
    exportRun.Record()->failed = true;
    exportErrorLog += text + QLatin1Char('\n');
    emit ExportLogMsgReceived(text, ExportLoggingMsgType::General, true);
    EndExportProcess();
}

// Translates the record into snapshot properties and takes one of two ways: images written
// directly by the snapshot manager, or frames passed to an exporter, after which the engine may
// still add the sound.
void MonitorPanel::RunViewerCapture()
{
    ExportProperties* p = exportRun.Record();
    emit ExportLogMsgReceived(startingViewerText, ExportLoggingMsgType::General, false);

    SnapshotProperties snapshot;
    // Values 1 and 2 both capture bookmarks, and 2 also holds the frames. For example,
    // framesToCapture 2 without ignoreRange gives BookmarksInRange with holdFrames set, while 0
    // gives RangeFrames.
    const bool bookmarks = p->framesToCapture == 1 || p->framesToCapture == 2;
    if (bookmarks)
        snapshot.framesMode = p->ignoreRange ? SnapshotProperties::AllBookmarks
                                             : SnapshotProperties::BookmarksInRange;
    else
        snapshot.framesMode = p->ignoreRange ? SnapshotProperties::AllFrames : SnapshotProperties::RangeFrames;
    snapshot.holdFrames = p->framesToCapture == 2;
    if (p->framesToCapture == 1)
        p->excludeAudio = true; // single bookmarked frames have no sound to go with them
    // Looks at all bookmarks of the timeline, even if only those in the range are wanted. It runs
    // before BeginExportProcess, so a failure here leaves the window as it was.
    if (bookmarks && p->timeline->GetFrameBookmarks().isEmpty()) {
        FailExport(noBookmarksText);
        return;
    }
    snapshot.useFrameNumbers = p->frameNumbering == 2 ? 1 : 0;
    snapshot.padding = 6;

    if (p->frameNumbering == 2 && p->framesToCapture == 1) {
        // Bookmarked frames numbered by their frame: written as images
        // directly, without an exporter.
        snapshot.outputDirPath = p->outputDirPath;
        snapshot.baseFileName = p->baseFileName;
        // Replaces the padding of 6 set above, which stays in force for the exporter way only.
        snapshot.padding = p->padding;
        snapshot.ext = p->ext;
        snapshot.toExporter = false;
        BeginExportProcess();
        SnapshotManager* snapshots = Snapshots();
        const auto log = connect(snapshots, &SnapshotManager::ExportLogMsgReceived, this,
                                 &MonitorPanel::LogExportMsg);
        snapshots->ResetCancel();
        // While this is set, UpdateSnapshotExportImage sends pictures and HoldCloseForExport puts
        // off closing the window. It has to span the whole of ExportFrames, which processes
        // events.
        exportRun.capturing = true;
        int result = -1;
        {
            const WindowInputBlocker blocker(window ? window : QWidget::window());
            result = snapshots->ExportFrames(snapshot, p);
        }
        exportRun.capturing = false;
        // The snapshot manager outlives this export; a connection left in place would log each
        // message twice during the next one.
        disconnect(log);
        if (result < 0)
            p->failed = true;
        EndExportProcess();
        return;
    }

    snapshot.toExporter = true;
    BeginExportProcess();
    const int result = ViewerExport(snapshot);
    // Without sound to add, or after a failure or cancel, nothing is left for the engine, so the
    // export ends here.
    if (p->failed || p->cancelled || p->excludeAudio) {
        EndExportProcess();
        return;
    }
    // The pictures are in; the audio task adds the sound and ends the export.
    p->noVideo = true;
    p->videoCaptured = true;
    // The result cannot be negative here: ViewerExport marks the record as failed in that case,
    // and the check above has returned.
    if (snapshot.holdFrames)
        p->startFrame = result;
    // EndExportProcess is not called on this way, so the hidden strips and the changed viewer size
    // stay until the audio task has ended.
    avManager->StartTimelineExport(p);
}

// Runs the capture from start to end inside this call: the snapshot manager generates the frames,
// the local exporter writes them, and the viewer's annotation look is changed for that time and
// put back afterwards. Returns the result of ExportFrames, negative on failure.
int MonitorPanel::ViewerExport(const SnapshotProperties& snapshot)
{
    ExportProperties* p = exportRun.Record();
    ExportManager exporter(this);
    connect(&exporter, &ExportManager::ExportLogMsgReceived, this, &MonitorPanel::LogExportMsg);

    const AnnotationVisibility visibility = viewer->CurrentAnnotationVisibility();
    viewer->SetAnnotationVisiblity(p->excludeAnnotations ? AnnotationVisibility::Off
                                                         : AnnotationVisibility::On);
    // Stays invalid unless the background is replaced below, which tells the restoring code at the
    // end whether there is anything to put back.
    QColor savedBackground;
    if (!p->excludeAnnotations && p->annotationBgColor.size() == 4) {
        const QList<int>& c = p->annotationBgColor;
        savedBackground = settings::annotationBackgroundColor;
        // Three components within 0 to 255 make the colour and the fourth goes to the opacity:
        // {255, 128, 0, 200} gives QColor(255, 128, 0) with opacity 200. A component out of range,
        // as in {-1, 0, 0, 0}, passes an invalid QColor instead.
        const bool valid = c[0] >= 0 && c[0] <= 255 && c[1] >= 0 && c[1] <= 255 && c[2] >= 0 && c[2] <= 255;
        viewer->SetAnnotationBackgroundColor(valid ? QColor(c[0], c[1], c[2]) : QColor());
        viewer->SetAnnotationBackgroundOpacity(c[3]);
    }

    // The exporter is opened before its frame connection is made, and EndViewerExport below closes
    // it after failed and cancelled captures too.
    exporter.BeginViewerExport(p);
    exportRun.capturing = true;
    SnapshotManager* snapshots = Snapshots();
    const auto frames = connect(snapshots, &SnapshotManager::ExportFrameGenerated, &exporter,
                                &ExportManager::WriteSnapshotFrame);
    const auto log = connect(snapshots, &SnapshotManager::ExportLogMsgReceived, this, &MonitorPanel::LogExportMsg);
    snapshots->ResetCancel();
    int result = -1;
    {
        // The frame loop processes events: keys and clicks on the window
        // would move the playhead under it.
        const WindowInputBlocker blocker(window ? window : QWidget::window());
        result = snapshots->ExportFrames(snapshot, p);
    }
    if (result < 0)
        p->failed = true;
    exporter.EndViewerExport();
    exportRun.capturing = false;
    disconnect(frames);
    disconnect(log);

    viewer->SetAnnotationVisiblity(visibility);
    if (savedBackground.isValid()) {
        viewer->SetAnnotationBackgroundColor(savedBackground);
        // The saved colour carries the opacity in its alpha, so one value restores both.
        viewer->SetAnnotationBackgroundOpacity(savedBackground.alpha());
    }
    return result;
}

// ---- running state ---------------------------------------------------------------------------

void MonitorPanel::BeginExportProcess()
{
    // Errors have to be logged after this point to last, as the log is emptied here. Without a
    // dialog or a window the method stops early, and even a viewer capture then runs with the
    // strips and the size unchanged.
    exportInProgress = true;
    exportErrorLog.clear();
    ExportProperties* p = exportRun.Record();
    if (!exportDialog)
        return;
    exportDialog->SetExportRunning(true, p);
    if (!window)
        return;
    // Tells EndExportProcess that the values below are valid. They are read before the strips are
    // hidden, so that they hold the user's state.
    exportRun.windowSaved = true;
    exportRun.windowGeometry = window->geometry();
    exportRun.viewerSize = viewer->ViewerSize();
    exportRun.globalTimeControlVisible = settings::globalTimeControlVisible;
    exportRun.rangeTimeControlVisible = settings::rangeTimeControlVisible;
    exportRun.playbackControlsVisible = settings::playbackControlsVisible;
    exportRun.viewerControlsVisible = settings::viewerControlsVisible;
    exportRun.annotationDrawingEnabled = viewer->AnnotationDrawingEnabled();
    if (!p || !p->viewerCapture)
        return;

    SetGlobalTimeControlVisible(false);
    SetRangeTimeControlVisible(false);
    SetPlaybackControlsVisible(false);
    SetViewerControlsVisible(false);
    SetAnnotationToolbarVisible(false); // also says so to the window
    repaint();
    // Hiding the strips posts layout events, and handling those can post more, so several rounds
    // run before the new size is requested.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    emit ViewerResizeRequested(p->width, p->height);
    // A top-level window takes its new size when the window system answers:
    // wait for it, so the first captured picture has the output size.
    const QSize wanted(p->width, p->height);
    QElapsedTimer waited;
    waited.start();
    // Ends as soon as the size matches. After 1000 ms the capture goes ahead with the size the
    // viewer has by then; the 10 limits a single pass to 10 ms.
    while (viewer->ViewerSize() != wanted && waited.elapsed() < viewerResizeWaitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void MonitorPanel::EndExportProcess()
{
    // Only the running export ends here (a stray end of some other engine
    // export finds nothing to end).
    ExportProperties* p = exportRun.Record();
    if (!p)
        return;
    exportInProgress = false;
    // Done for every outcome. A cleanup error is logged but does not set the failed flag, so the
    // export can still be reported as completed.
    const QString cleanup = ExportManager::RemoveTemporaryFiles(*p);
    if (!cleanup.isEmpty()) {
        exportErrorLog += cleanup + QLatin1Char('\n');
        emit ExportLogMsgReceived(cleanup, ExportLoggingMsgType::General, true);
    }
    // Cancelled is tested before failed, so a cancelled capture that also returned a negative
    // result is reported as cancelled.
    const QString line = p->cancelled ? QStringLiteral("\nExport cancelled")
                         : p->failed  ? QStringLiteral("\nExport failed!")
                                      : QStringLiteral("\nExport completed successfully.");
    emit ExportLogMsgReceived(line, ExportLoggingMsgType::General, false);

    if (exportDialog && exportDialog->IsExportRunning()) {
        exportDialog->SetExportRunning(false, nullptr);
        if (window && exportRun.windowSaved) {
            // Only a viewer capture hid the strips and resized the viewer; for other exports the
            // window geometry alone is put back.
            if (p->viewerCapture) {
                SetGlobalTimeControlVisible(exportRun.globalTimeControlVisible);
                SetRangeTimeControlVisible(exportRun.rangeTimeControlVisible);
                SetPlaybackControlsVisible(exportRun.playbackControlsVisible);
                SetViewerControlsVisible(exportRun.viewerControlsVisible);
                SetAnnotationToolbarVisible(exportRun.annotationDrawingEnabled);
                emit ViewerResizeRequested(exportRun.viewerSize.width(), exportRun.viewerSize.height());
            }
            // Comes after the resize request, so that the saved position and size of the window
            // have the last word.
            window->setGeometry(exportRun.windowGeometry);
        }
    }
    // The run is finished before the signal, so that receivers find no active export. The record
    // must not be used after this line.
    exportRun.Finish();
    emit ExportProcessEnded();
}

// Only asks for the stop: the flag is for those who hold the record, the call for the frame loop.
// The export still ends through EndExportProcess, which also cleans up.
void MonitorPanel::CancelExport()
{
    if (!exportRun.IsActive())
        return;
    exportRun.Record()->cancelled = true;
    Snapshots()->CancelSnapshotOperation();
}

// Passes each message on, but keeps only errors in the log.
void MonitorPanel::LogExportMsg(const QString& text, ExportLoggingMsgType msgType, bool isErrorMsg)
{
    if (isErrorMsg)
        exportErrorLog += text + QLatin1Char('\n');
    emit ExportLogMsgReceived(text, msgType, isErrorMsg);
}

void MonitorPanel::UpdateSnapshotExportImage()
{
    if (exportRun.capturing)
        emit SnapshotExportImageChanged(viewer->GrabViewerImage(false));
}

// Turns a fraction into percent, so 0.25 is stored as 25. Progress arriving without an active
// export, as from an advanced snapshot, is dropped.
void MonitorPanel::SetSnapshotProgress(float progress)
{
    if (ExportProperties* p = exportRun.Record())
        p->captureProgress = progress * 100.0f;
}

// Returns true if the window has to stay open for now, and false if the close may go ahead. An
// active export is cancelled in both cases.
bool MonitorPanel::HoldCloseForExport()
{
    if (!exportRun.IsActive())
        return false;
    CancelExport();
    if (exportRun.capturing) {
        // Inside the capture's own event processing: the capture has to
        // return first; the window closes once the export has ended.
        if (!exportRun.closePending) {
            // Further close attempts during the same capture find this set and do not connect a
            // second time.
            exportRun.closePending = true;
            QWidget* w = window ? window : QWidget::window();
            connect(this, &MonitorPanel::ExportProcessEnded, w, [this, w] {
                exportRun.closePending = false;
                // The zero timer lets the close run from the event loop and not inside
                // EndExportProcess, which is still emitting the signal. With w as the context, the
                // close is dropped if the window is destroyed first.
                QTimer::singleShot(0, w, &QWidget::close);
            }, Qt::SingleShotConnection);
        }
        return true;
    }
    // The engine's tasks stop at their next check and report their end; the
    // bound only keeps a stuck task from holding the window open for ever.
    QEventLoop loop;
    connect(this, &MonitorPanel::ExportProcessEnded, &loop, &QEventLoop::quit);
    QTimer::singleShot(closeWaitLimitMs, &loop, &QEventLoop::quit);
    // Checked after connecting: had the export already ended, its signal would be gone and the
    // loop would run for the full 60 seconds.
    if (exportRun.IsActive())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return false;
}

// ---- snapshots -------------------------------------------------------------------------------

void MonitorPanel::SnapshotToClipboard()
{
    Snapshots()->CopySnapshotToClipboard();
}

void MonitorPanel::SnapshotToFolder()
{
    const QString proposed = QStringLiteral("%1/snapshot_%2")
                                 .arg(SnapshotManager::GetSnapshotDirPath())
                                 .arg(QDateTime::currentMSecsSinceEpoch());
    QString filter = SnapshotManager::GetSelectedImageFilter();
    const QString path = UiDialogs::GetSaveFileName(window ? window : QWidget::window(),
                                                    QStringLiteral("Snapshot"), proposed,
                                                    SnapshotManager::snapshotFileFilter, &filter);
    // An empty path means the dialog was cancelled; the stored filter and file format stay as they
    // were.
    if (path.isEmpty())
        return;
    SnapshotManager::SetSelectedImageFilter(filter);
    // The chosen file's image suffix, else the chosen filter's.
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    QString baseName = info.completeBaseName();
    // Only these two suffixes are cut off. "shot.v2.png" gives the base name "shot.v2" and png,
    // while "shot.v2" keeps its whole name and takes its format from the filter.
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("png")) {
        settings::snapshotFileFormat = suffix;
    } else {
        settings::snapshotFileFormat = filter.contains(QLatin1String("*.jpg")) ? QStringLiteral("jpg")
                                                                                : QStringLiteral("png");
        baseName = info.fileName();
    }
    Snapshots()->SaveSnapshotToFile(info.absolutePath(), baseName, QString());
}

// Runs without an export record, so it does not touch the running state, and CancelExport does not
// act on it unless an export is active.
void MonitorPanel::AdvancedSnapshot(SnapshotProperties properties)
{
    Snapshots()->ExportFrames(properties, nullptr);
}
