// ExportManager: the viewer capture. The monitor panel renders the frames on
// the GUI thread and hands each finished picture here; they go to ffmpeg as
// packed 8-bit RGB of the first picture's size, as one movie segment or an
// image sequence. The audio of a captured movie is added afterwards by the
// audio task of a timeline export.

#include "engine/ExportManager.h"

#include "engine/ExportProperties.h"

void ExportManager::BeginViewerExport(ExportProperties* exportProperties)
{
    mode = VideoMode;
    properties = exportProperties;
    SetOutputSize();
}

void ExportManager::WriteSnapshotFrame(const QImage& image, int frameNumber)
{
    // After a failure (an encoder that did not start included) the later
    // pictures are skipped rather than each starting ffmpeg again.
    if (!properties || IsStopped())
        return;
    if (!encoderRunning) {
        if (segmentIndex >= 0 || inputWidth > 0)
            return; // the encoder was closed already
        if (image.isNull()) {
            Fail(QStringLiteral("Captured picture is empty"));
            return;
        }
        rangeStartFrame = frameNumber;
        inputWidth = image.width();
        inputHeight = image.height();
        inputKind = 0;
        bytesPerPixel = 3;
        inputPixelFormat = QStringLiteral("rgb24");
        startNumber = frameNumber - (properties->frameNumbering == 2 ? 0 : rangeStartFrame)
                      + properties->frameNumberOffset;
        StartVideoEncoder(false, 1.0f);
        if (IsStopped())
            return;
    }
    // Every picture goes out at the first one's size.
    QImage picture = image;
    if (picture.isNull()) {
        picture = QImage(inputWidth, inputHeight, QImage::Format_RGB888);
        picture.fill(Qt::black);
    } else if (picture.width() != inputWidth || picture.height() != inputHeight) {
        picture = picture.scaled(inputWidth, inputHeight, Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
    }
    picture = picture.convertToFormat(QImage::Format_RGB888);
    const qsizetype rowBytes = qsizetype(inputWidth) * 3;
    QByteArray bytes;
    bytes.reserve(rowBytes * inputHeight);
    for (int y = 0; y < inputHeight; ++y)
        bytes.append(reinterpret_cast<const char*>(picture.constScanLine(y)), rowBytes);
    WriteToEncoder(bytes.constData(), bytes.size(), QStringLiteral("Timeout writing video stream"));
}

void ExportManager::EndViewerExport()
{
    if (!properties)
        return;
    CloseVideoEncoder();
    if (properties->isImageSequence)
        return;
    FinalizeVideoSegments();
    if (IsStopped()) {
        properties->failed = true;
        return;
    }
    if (properties->excludeAudio)
        MoveVideoToOutput();
}
