#pragma once

#include "engine/EngineTypes.h"
#include "engine/SnapshotProperties.h"

#include <QImage>
#include <QObject>
#include <QString>

struct ExportProperties;
class TimeControlBaseWidget;
class ViewerWidget;

// Turns what the viewer shows into images: one image to the clipboard or to
// a file, or a run of frames that it steps through on the time bar, waiting
// for each to be decoded, and writes as numbered image files or hands to the
// exporter (viewer-capture exports).
//
// GUI thread only. A run of ExportFrames is synchronous: it returns when the
// run has ended, been cancelled or failed, and processes events while it
// waits, so decoded pictures, repaints and a cancel can arrive.
class SnapshotManager : public QObject
{
    Q_OBJECT

public:
    // "JPG (*.jpg);;PNG (*.png)", offered by the snapshot save chooser.
    static const QString snapshotFileFilter;
    // How long a run waits for one frame to be decoded; after it the frame is
    // captured as the viewer shows it.
    static constexpr int frameWaitLimitMs = 1000;

    // The time bar and the viewer are borrowed and must outlive the manager.
    SnapshotManager(TimeControlBaseWidget* timeBar, ViewerWidget* viewer, QObject* parent = nullptr);

    void CopySnapshotToClipboard();
    // The current picture into the snapshot folder, named by the time.
    void SaveSnapshot();
    // lastImgCaptureDirPath, first reset to the application folder when it
    // names no existing folder.
    static QString GetSnapshotDirPath();
    // "dir/baseName.ext"; an empty ext means settings::snapshotFileFormat.
    // False (and logged) when the image could not be written.
    bool SaveSnapshotToFile(const QString& dir, const QString& baseName, const QString& ext);
    // Grabs the viewer's picture and writes it to the path in the format of
    // its suffix, replacing an existing file only once the new one is whole;
    // the encoded bytes go to *written when given. Logs a failure.
    bool WriteSnapshotImage(const QString& path, QByteArray* written = nullptr);
    // Captures the frames the record names. exportProperties (may be null)
    // gives the file number offset and receives the capture progress.
    // Returns the first frame of the run, 0 for the current frame only, -1
    // on failure.
    int ExportFrames(SnapshotProperties properties, ExportProperties* exportProperties);
    void ResetCancel() { cancelled = false; }

    static QString GetSelectedImageFilter();
    static void SetSelectedImageFilter(const QString& filter);

signals:
    void ExportFrameGenerated(QImage image, int frameNumber);
    void ExportLogMsgReceived(const QString& text, ExportLoggingMsgType msgType, bool isErrorMsg);

public slots:
    // Ends a run at the start of its next listed frame.
    void CancelSnapshotOperation() { cancelled = true; }
    void LogExportMsg(const QString& text, ExportLoggingMsgType msgType, bool isErrorMsg);

private:
    // The frames a run captures, in order; first and last receive its span.
    QList<int> ListFrames(const SnapshotProperties& properties, int* first, int* last) const;
    // Seeks the time bar and waits (at most frameWaitLimitMs) until the
    // engine has handed out the pictures of that time.
    void ShowFrame(int frame);
    // Reports a failed write of a run: the log, and the export's own log
    // and failure when the run belongs to one.
    void ReportRunError(const QString& text, ExportProperties* exportProperties);
    static QString FramePath(const SnapshotProperties& properties, int number);

    TimeControlBaseWidget* timeBar = nullptr; // not owned
    ViewerWidget* viewer = nullptr;           // not owned
    bool cancelled = false;
};
