/*
 * Grabs the viewer's picture and either encodes it to an image file, puts it on the clipboard or
 * emits it as a signal. ExportFrames() drives a run: ListFrames() picks the frames, ShowFrame()
 * seeks and waits for each, and the picture then goes to WriteSnapshotImage() or out through
 * ExportFrameGenerated. Single saves share the same grab and write path through
 * SaveSnapshotToFile(). Events are processed in the middle of a run, so other GUI code can execute
 * there; the cancelled flag carries a cancel from such code back to the loop.
 */
#include "ui/dialogs/SnapshotManager.h"

#include "app/AppPaths.h"
#include "app/Logger.h"
#include "app/Settings.h"
#include "app/UserFileWriter.h"
#include "engine/AvManager.h"
#include "engine/ExportProperties.h"
#include "timeline/FrameBookmark.h"
#include "timeline/Timeline.h"
#include "ui/controls/TimeControlBaseWidget.h"
#include "ui/viewer/ViewerWidget.h"

#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>

namespace {

// The snapshot chooser's last filter; GUI thread only.
QString selectedImageFilter;

// The picture encoded in the format its path's suffix names; empty when it
// cannot be.
QByteArray EncodeImage(const QImage& image, const QString& path)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer has no file name from which Qt could tell the format, so it is passed explicitly.
    // Only the part after the last dot counts: "shot.0012.PNG" gives "png".
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    // A failed save may leave part of an image in the buffer, so failure returns a new empty array
    // instead of bytes.
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, format.constData()))
        return QByteArray();
    return bytes;
}

// Writes the bytes whole through the program's one writer (a draft beside
// the path, every byte on the disk before the rename), so a full disk leaves
// an existing image as it was and no draft behind. Only a new name or a
// regular file is replaced, links followed. Logs the failure with its reason.
bool WriteImageFile(const QByteArray& bytes, const QString& path)
{
    // The reason doubles as a flag: when encoding failed it is already set, the writer is skipped,
    // and an existing image is not replaced by an empty file.
    QString why = bytes.isEmpty() ? QStringLiteral("the image could not be encoded") : QString();
    if (why.isEmpty() && UserFileWriter::WriteWhole(path, bytes, &why))
        return true;
    Logger::Error(QStringLiteral("Failed to save snapshot: %1 (%2)").arg(path, why));
    return false;
}

} // namespace

const QString SnapshotManager::snapshotFileFilter = QStringLiteral("JPG (*.jpg);;PNG (*.png)");

SnapshotManager::SnapshotManager(TimeControlBaseWidget* timeBar, ViewerWidget* viewer, QObject* parent)
    : QObject(parent), timeBar(timeBar), viewer(viewer)
{
}

QString SnapshotManager::GetSelectedImageFilter()
{
    // A Qt file dialog preselects a filter by its exact text, so this default must match one entry
    // of snapshotFileFilter.
    if (selectedImageFilter.isEmpty())
        selectedImageFilter = QStringLiteral("PNG (*.png)");
    return selectedImageFilter;
}

void SnapshotManager::SetSelectedImageFilter(const QString& filter)
{
    // Shared by all managers. Setting an empty string brings the PNG default back at the next
    // read.
    selectedImageFilter = filter;
}

void SnapshotManager::LogExportMsg(const QString& text, ExportLoggingMsgType msgType, bool isErrorMsg)
{
    emit ExportLogMsgReceived(text, msgType, isErrorMsg);
}

// ---- single pictures -----------------------------------------------------------------------

void SnapshotManager::CopySnapshotToClipboard()
{
    QGuiApplication::clipboard()->setImage(viewer->GrabViewerImage(false));
}

void SnapshotManager::SaveSnapshot()
{
    // The millisecond time keeps successive saves apart, and the empty extension leaves the format
    // to the setting.
    SaveSnapshotToFile(GetSnapshotDirPath(),
                       QStringLiteral("snapshot_%1").arg(QDateTime::currentMSecsSinceEpoch()), QString());
}

QString SnapshotManager::GetSnapshotDirPath()
{
    const QFileInfo dir(settings::lastImgCaptureDirPath);
    // The fallback is stored in the setting as well as returned, so later readers get the same
    // folder.
    if (settings::lastImgCaptureDirPath.isEmpty() || !dir.isDir())
        settings::lastImgCaptureDirPath = GetAppDataDirPath();
    return settings::lastImgCaptureDirPath;
}

bool SnapshotManager::SaveSnapshotToFile(const QString& dir, const QString& baseName, const QString& ext)
{
    if (!MakeDirPath(dir)) {
        Logger::Error(QStringLiteral("Failed to create snapshot directory: %1").arg(dir));
        return false;
    }
    // The extension is chosen in the order argument, setting, "png".
    QString suffix = ext.isEmpty() ? settings::snapshotFileFormat : ext;
    if (suffix.isEmpty())
        suffix = QStringLiteral("png");
    const QString path = QStringLiteral("%1/%2.%3").arg(dir, baseName, suffix);
    if (!WriteSnapshotImage(path))
        return false;
    // Remembered only after a successful write, so a failed save leaves the earlier folder in
    // place.
    settings::lastImgCaptureDirPath = dir;
    return true;
}

bool SnapshotManager::WriteSnapshotImage(const QString& path, QByteArray* written)
{
    const QByteArray bytes = EncodeImage(viewer->GrabViewerImage(false), path);
    // Handed over before the write, so the caller has the bytes even if the disk write fails. They
    // are empty when encoding failed.
    if (written)
        *written = bytes;
    return WriteImageFile(bytes, path);
}

// ---- frame runs ----------------------------------------------------------------------------

QString SnapshotManager::FramePath(const SnapshotProperties& properties, int number)
{
    // Padding is a minimum width: with 4, number 42 gives "name.0042.png", while 12345 keeps all
    // its digits. An empty extension means png here, without consulting the setting.
    return QStringLiteral("%1/%2.%3.%4")
        .arg(properties.outputDirPath, properties.baseFileName)
        .arg(number, properties.padding, 10, QLatin1Char('0'))
        .arg(properties.ext.isEmpty() ? QStringLiteral("png") : properties.ext);
}

QList<int> SnapshotManager::ListFrames(const SnapshotProperties& properties, int* first, int* last) const
{
    const int mode = properties.framesMode;
    const bool inRange = mode == SnapshotProperties::RangeFrames || mode == SnapshotProperties::BookmarksInRange;
    *first = inRange ? timeBar->GetRangeStartFrame() : timeBar->GetDisplayStartFrame();
    *last = inRange ? timeBar->GetRangeEndFrame() : timeBar->GetDisplayEndFrame();

    QList<int> frames;
    if (mode == SnapshotProperties::AllFrames || mode == SnapshotProperties::RangeFrames) {
        // Both ends are included, so 10 to 12 gives three frames. A start beyond the end gives an
        // empty list, which ExportFrames() reports as an error.
        for (int f = *first; f <= *last; ++f)
            frames.append(f);
        return frames;
    }
    if (mode != SnapshotProperties::AllBookmarks && mode != SnapshotProperties::BookmarksInRange)
        return frames;
    // The records come in clip order, so their timeline frames rise; one
    // whose clip does not show its frame (-1) is never listed.
    for (const FrameBookmark* bookmark : viewer->GetPrimaryTimeline()->GetFrameBookmarks()) {
        const int f = bookmark->timelineFrame;
        // Stopping here relies on the rising order. With a span of 10 to 50, bookmarks at 12, -1,
        // 40 and 90 list 12 and 40, and the loop ends at 90.
        if (f > *last)
            break;
        if (f >= *first && f >= 0)
            frames.append(f);
    }
    return frames;
}

void SnapshotManager::ShowFrame(int frame)
{
    timeBar->SeekToFrame(frame, false, false);
    AvManager* av = viewer->GetAvManager();
    QElapsedTimer waited;
    waited.start();
    // Waits for events rather than polling: the tick bounds each wait, so the
    // limit is checked at least every few milliseconds.
    QTimer tick;
    tick.start(2);
    // The engine is asked first, so a frame that is already decoded costs no wait, and without an
    // engine there is none. A cancel arriving here does not cut the wait short; the run's loop
    // sees it afterwards.
    while (av && !av->AreVideoFramesCurrent() && waited.elapsed() <= frameWaitLimitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void SnapshotManager::ReportRunError(const QString& text, ExportProperties* exportProperties)
{
    if (!exportProperties)
        return;
    // Set before the signal, so a listener that looks at the record already finds the failure. The
    // run itself goes on.
    exportProperties->failed = true;
    emit ExportLogMsgReceived(text, ExportLoggingMsgType::General, true);
}

// The properties are a copy, so changes made by the caller while events are processed do not reach
// the run. The export record is used by pointer and must stay alive until the return.
int SnapshotManager::ExportFrames(SnapshotProperties properties, ExportProperties* exportProperties)
{
    // Drops a cancel left over from before, which would otherwise end this run at its first frame.
    cancelled = false;
    if (properties.framesMode == SnapshotProperties::CurrentFrame) {
        if (!SaveSnapshotToFile(properties.outputDirPath, properties.baseFileName, properties.ext))
            ReportRunError(QStringLiteral("Failed to save snapshot: %1/%2")
                               .arg(properties.outputDirPath, properties.baseFileName),
                           exportProperties);
        return 0;
    }
    if (!viewer->GetPrimaryTimeline())
        return -1;

    int first = 0;
    int last = -1;
    const QList<int> frames = ListFrames(properties, &first, &last);
    if (frames.isEmpty()) {
        emit ExportLogMsgReceived(QStringLiteral("Export frame count is zero"),
                                  ExportLoggingMsgType::General, true);
        return -1;
    }

    const bool bookmarks = properties.framesMode == SnapshotProperties::AllBookmarks
                           || properties.framesMode == SnapshotProperties::BookmarksInRange;
    // Holding fills the gaps between bookmarks. The other modes list consecutive frames and have
    // no gaps to fill.
    const bool holding = properties.holdFrames && bookmarks;
    const int offset = exportProperties ? exportProperties->frameNumberOffset : 0;
    const auto number = [&](int frame, int counter) {
        // With an offset of 1000, frame 120 is numbered 1120. Otherwise files are numbered from 0
        // in the order they are produced.
        return properties.useFrameNumbers == 1 ? frame + offset : counter;
    };
    const int returnFrame = timeBar->GetCurrentFrame();
    // Bookmarks at 10 and 15 with a span ending at 20 make 11 images when held, 10 to 20, and 2
    // when not.
    const int total = holding ? last - frames.first() + 1 : int(frames.size());
    const auto setProgress = [&](int produced) {
        if (exportProperties)
            exportProperties->captureProgress = float(double(produced) / double(total) * 100.0);
    };

    int counter = 0;
    for (int i = 0; i < frames.size(); ++i) {
        // Checked before the seek, so no further frame is shown. It breaks rather than returns, so
        // the time bar is still put back below.
        if (cancelled) {
            cancelled = false;
            break;
        }
        const int f = frames[i];
        ShowFrame(f);

        QImage image;
        QByteArray written; // the encoded image, repeated for held frames
        if (properties.toExporter) {
            image = viewer->GrabViewerImage(false);
            if (!image.isNull())
                emit ExportFrameGenerated(image, f);
        } else {
            const QString path = FramePath(properties, number(f, counter));
            if (!WriteSnapshotImage(path, &written))
                ReportRunError(QStringLiteral("Failed to save snapshot: %1").arg(path),
                               exportProperties);
        }
        // A failed image counts too, so later files keep their numbers and progress moves on.
        int produced = counter + 1;
        setProgress(produced);

        if (holding) {
            // A bookmark is held up to the frame before the next one, the last to the end of the
            // span: with 10, 15 and an end of 20, the first covers 10 to 14 and the second 15 to
            // 20.
            const int heldEnd = i + 1 < frames.size() ? frames[i + 1] - 1 : last;
            for (int h = f + 1; h <= heldEnd; ++h) {
                if (properties.toExporter) {
                    if (!image.isNull())
                        emit ExportFrameGenerated(image, h);
                } else {
                    // The captured image again, replacing a file of an
                    // earlier run only once it is whole.
                    const QString heldPath = FramePath(properties, number(h, produced));
                    if (!WriteImageFile(written, heldPath))
                        ReportRunError(QStringLiteral("Failed to save snapshot: %1").arg(heldPath),
                                       exportProperties);
                }
                ++produced;
                setProgress(produced);
                // Held frames skip ShowFrame() and its event processing, so repaints and a cancel
                // get their chance here.
                QCoreApplication::processEvents();
            }
        }
        // Held images take numbers as well: after frames 10 to 14 the counter is 5, the number of
        // the next captured file.
        counter = produced;
    }

    if (returnFrame >= 0)
        timeBar->SeekToFrame(returnFrame, false, false);
    return frames.first();
}
