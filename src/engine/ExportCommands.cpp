// ExportManager: the ffmpeg command lines (encoders, concatenation, merge,
// conversion) and the steps that turn an export's temporary files into its
// output.

#include "engine/ExportManager.h"

#include "app/AppPaths.h"
#include "app/UserFileWriter.h"
#include "engine/ExportProperties.h"
#include "engine/ExportStage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>

namespace {

// Used as the idle limit of WaitForProcessEnd, not as a limit on the whole close: the clock starts
// again whenever ffmpeg prints something or spends processor time, so a long flush may take more
// than 30 seconds.
constexpr int kCloseTimeoutMs = 30000;

// "50%" becomes "50%%", which ffmpeg's name pattern turns back into one literal percent sign. The
// parameter is a copy, so the caller's text is not changed by replace().
QString DoublePercent(QString text)
{
    return text.replace(QLatin1Char('%'), QStringLiteral("%%"));
}

// A path inside single quotes for ffmpeg's concat list: a quote closes the
// quoted text, is escaped, and opens it again.
QString QuoteConcatPath(QString path)
{
    // For example /tmp/it's.m4v becomes '/tmp/it'\''s.m4v'. Everything else between the quotes,
    // spaces and backslashes included, is taken literally by the list's parser.
    return QLatin1Char('\'') + path.replace(QLatin1Char('\''), QStringLiteral("'\\''"))
           + QLatin1Char('\'');
}

} // namespace

// Builds the -vf text for movie segments. The filters run in the order they are appended: fit the
// picture inside the box, centre it on black, then set the pixel aspect and the colour. A
// 1920x1080 picture in a 1280x1280 box is scaled to 1280x720 and padded by (1280-720)*0.5 = 280
// lines above and below.
QString ExportManager::MovieFilterChain(int width, int height, float sampleAspectRatio,
                                        bool linear, bool viewerCapture)
{
    QString chain = QStringLiteral("scale=w=%1:h=%2:force_original_aspect_ratio=1").arg(width).arg(height);
    // The text begins with a colon because it continues the options of the scale filter above. The
    // format filter comes straight after it, so the change to yuv420p happens in this scale step,
    // with this matrix and range, before the padding.
    if (viewerCapture)
        chain += QStringLiteral(":out_color_matrix=bt709:out_range=tv,format=yuv420p");
    chain += QStringLiteral(",pad=%1:%2:(ow-iw)*0.5:(oh-ih)*0.5:black").arg(width).arg(height);
    // A zero or negative aspect counts as square pixels. setsar comes after scale because scale
    // adjusts the pixel aspect itself to keep the displayed shape; placed earlier, the value would
    // be changed again. QString::number writes a decimal point in every locale, as ffmpeg's filter
    // syntax needs.
    const double sar = sampleAspectRatio > 0.0f ? double(sampleAspectRatio) : 1.0;
    chain += QStringLiteral(",setsar=%1").arg(QString::number(sar, 'g', QLocale::FloatingPointShortest));
    // setparams converts nothing, it labels the frames. The labels have to agree with the matrix
    // and range that the scale step above really used, so change both together.
    if (viewerCapture)
        chain += QStringLiteral(",setparams=colorspace=bt709:color_primaries=bt709:color_trc=bt709:range=tv");
    // The exponent is 1/2.2, applied to each channel after scaling to 0..1: an 8-bit 64 becomes
    // about 136, while 0 and 255 stay as they are, so the black padding is not affected.
    if (linear)
        chain += QStringLiteral(",lutrgb=r=gammaval(0.45454545):g=gammaval(0.45454545):b=gammaval(0.45454545)");
    return chain;
}

// With base name "a%b", padding 4 and ext "png" the file part is "a%%b.%4d.png". The five values
// go into one arg() call, which fills all markers in a single pass; with chained calls, a "%1"
// inside a folder name would itself be taken for a marker.
QString ExportManager::ImageSequencePattern() const
{
    // ffmpeg reads every '%' of the name as a placeholder: those of the folder
    // and the base name are doubled.
    // The frames go to the stage folder first (CommitImageSequence).
    return QStringLiteral("%1/%2.%3%4d.%5")
        .arg(DoublePercent(ImageSequenceStagePath(*properties)),
             DoublePercent(properties->baseFileName), QStringLiteral("%"),
             QString::number(properties->padding), properties->ext);
}

QString ExportManager::PartialOutputPath(const ExportProperties& p)
{
    // Beside the output, so the final rename stays on one file system; the
    // suffix is kept so ffmpeg picks the output's format. Named by the
    // export alone: any output name the file system takes leaves room for it.
    const QFileInfo output(p.outputFilePath);
    // For /out/film.mp4 and id 1700000000000 this gives /out/.1700000000000.partial.mp4. The name
    // depends on nothing but the properties, so RemoveTemporaryFiles can work it out again after
    // an export that stopped halfway.
    return QStringLiteral("%1/.%2.partial.%3").arg(output.absolutePath(), p.exportId, output.suffix());
}

// Last step of the movie and .wav paths: puts a finished file in the place of the output. The log
// gets the precise reason first, then errorText through Fail, which also makes later steps return
// at their IsStopped check. On failure the finished file is deleted, so a caller has nothing left
// to clean up.
bool ExportManager::CommitOutput(const QString& partialPath, const QString& errorText)
{
    const QFileInfo written(partialPath);
    // ffmpeg's exit code does not prove that there is data in the file. Checking before the rename
    // keeps an existing output from being replaced by an empty one.
    if (!written.isFile() || written.size() <= 0) {
        QFile::remove(partialPath);
        LogGeneralMsg(QStringLiteral("ffmpeg wrote no data: %1").arg(properties->outputFilePath), true);
        Fail(errorText);
        return false;
    }
    // The one rule of every writer: the output's links followed and kept,
    // its permissions kept, only a regular file replaced, the finished file
    // on the disk before it replaces anything.
    QString why;
    if (!UserFileWriter::RenameOver(partialPath, properties->outputFilePath, &why)) {
        QFile::remove(partialPath);
        LogGeneralMsg(QStringLiteral("Could not write %1: %2").arg(properties->outputFilePath, why), true);
        Fail(errorText);
        return false;
    }
    return true;
}

// Moves the frames from the stage folder to the output folder, replacing files of the same name.
// CloseVideoEncoder calls it after ffmpeg has exited with success and nothing has failed or been
// cancelled, so a broken run leaves the old frames alone.
void ExportManager::CommitImageSequence()
{
    const QString stagePath = ImageSequenceStagePath(*properties);
    // Hidden files are listed too: a base name may begin with a dot, and its frames would
    // otherwise stay behind in the stage folder.
    QStringList names = QDir(stagePath).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    // The mark is not a frame: it must neither reach the user's folder nor count in the total of
    // the message below.
    names.removeAll(exportstage::MarkName());
    int failures = 0;
    for (const QString& name : names) {
        const QString from = stagePath + QLatin1Char('/') + name;
        const QString to = properties->outputDirPath + QLatin1Char('/') + name;
        QString why;
        // One failed frame does not stop the rest. Frames that could not be moved stay in the
        // stage folder until RemoveTemporaryFiles empties it.
        if (!UserFileWriter::RenameOver(from, to, &why)) {
            LogGeneralMsg(QStringLiteral("Could not write %1: %2").arg(to, why), true);
            ++failures;
        }
    }
    // Reported once with totals: if 3 of 240 frames fail, the other 237 are already in the output
    // folder, and the export still counts as failed.
    if (failures > 0)
        Fail(QStringLiteral("Failed to write %1 of %2 image files").arg(failures).arg(names.size()));
}

void ExportManager::LogCommand(const QStringList& arguments, bool general, bool video, bool audio)
{
    // For reading only: the arguments are joined without quoting, while the process itself
    // receives them as a list, so spaces in paths do no harm there.
    const QString text = properties->ffmpegPath + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
    if (general)
        LogGeneralMsg(text, false);
    if (video)
        LogVideoMsg(text, false);
    if (audio)
        LogAudioMsg(text, false);
}

// ---- encoders ------------------------------------------------------------------------------

void ExportManager::StartAudioEncoder()
{
    // Everything before -i describes the raw bytes on standard input, which have no header to say
    // it themselves: 32-bit little-endian floats, two channels, 48000 sample frames a second, so 8
    // bytes per sample frame. Data written in another layout would be encoded as noise or at the
    // wrong speed without any error.
    const QStringList args{QStringLiteral("-y"),        QStringLiteral("-f"),
                           QStringLiteral("f32le"),     QStringLiteral("-ar"),
                           QStringLiteral("48000"),     QStringLiteral("-ac"),
                           QStringLiteral("2"),         QStringLiteral("-channel_layout"),
                           QStringLiteral("stereo"),    QStringLiteral("-i"),
                           QStringLiteral("-"),         QStringLiteral("-c:a"),
                           QStringLiteral("aac"),       QStringLiteral("-b:a"),
                           QStringLiteral("192k"),      properties->audioFilePath};
    LogCommand(args, false, false, true);
    // The flag tells CloseAudioEncoder whether there is anything to close; after a failed start it
    // returns at once and the failure is not reported a second time.
    encoderRunning = StartProcess(args);
    if (!encoderRunning)
        Fail(QStringLiteral("Failed to open audio file for write"));
}

// Starts ffmpeg for one movie segment or for an image sequence. There is a single QProcess, so a
// running encoder has to be closed before the next one starts.
void ExportManager::StartVideoEncoder(bool linear, float sampleAspectRatio)
{
    // Raw video has no header, so format, size and rate must match the frames that will be
    // written. The rate goes in as a fraction, so that one like 24000/1001 stays exact.
    QStringList args{QStringLiteral("-y"),
                     QStringLiteral("-f"),
                     QStringLiteral("rawvideo"),
                     QStringLiteral("-pix_fmt"),
                     inputPixelFormat,
                     QStringLiteral("-s"),
                     QStringLiteral("%1x%2").arg(inputWidth).arg(inputHeight),
                     QStringLiteral("-framerate"),
                     QStringLiteral("%1/%2").arg(properties->frameRateNum).arg(properties->frameRateDen)};
    // An option in front of -i applies to the input: ffmpeg marks the stream as rotated and turns
    // the frames itself. rotationWarned keeps the warning from being repeated for every segment.
    if (inputRotation != 0) {
        if (properties->ffmpegDisplayRotation) {
            args << QStringLiteral("-display_rotation:v:0") << QString::number(inputRotation);
        } else if (!rotationWarned) {
            rotationWarned = true;
            LogGeneralMsg(QStringLiteral("[WARNING] This ffmpeg does not take -display_rotation: "
                                         "the output is not rotated (source rotation %1 degrees)")
                              .arg(inputRotation),
                          false);
        }
    }
    // An empty value leaves its option out, and ffmpeg then treats that property as unspecified.
    // These four options also stand before -i, so they describe the incoming frames.
    if (!inputColorSpace.isEmpty())
        args << QStringLiteral("-colorspace") << inputColorSpace;
    if (!inputPrimaries.isEmpty())
        args << QStringLiteral("-color_primaries") << inputPrimaries;
    if (!inputTransfer.isEmpty())
        args << QStringLiteral("-color_trc") << inputTransfer;
    if (!inputRange.isEmpty())
        args << QStringLiteral("-color_range") << inputRange;
    args << QStringLiteral("-i") << QStringLiteral("-");

    if (properties->isImageSequence) {
        // Stage folders that ended runs of this program left behind (a crash,
        // a kill) go first; then this export's own, marked as ours.
        for (const QString& line : exportstage::ClearLeftovers(properties->outputDirPath))
            LogGeneralMsg(line, false);
        // ffmpeg does not create folders for its output, so the stage folder must exist before the
        // process starts.
        if (!MakeDirPath(ImageSequenceStagePath(*properties))
            || !exportstage::Mark(ImageSequenceStagePath(*properties))) {
            Fail(QStringLiteral("Failed to create temporary directory: %1")
                     .arg(ImageSequenceStagePath(*properties)));
            return;
        }
        args << QStringLiteral("-start_number") << QString::number(startNumber);
        // For JPEG a lower qscale means better quality and larger files; 2 is near the top of the
        // scale.
        if (properties->ext == QLatin1String("jpg"))
            args << QStringLiteral("-qscale:v") << QStringLiteral("2");
        args << QStringLiteral("-vf") << QStringLiteral("scale=%1").arg(scaleText);
        args << ImageSequencePattern();
    } else {
        // The number keeps the segment names of one export apart, and the order of segmentFiles is
        // the order in which they are joined. The path is added before ffmpeg starts, so cleanup
        // knows of it even if the start fails; FinalizeVideoSegments drops entries without a file.
        ++segmentIndex;
        const QString segment = QStringLiteral("%1/%2_%3.m4v")
                                    .arg(properties->tempDirPath, properties->exportId)
                                    .arg(segmentIndex);
        properties->segmentFiles.append(segment);
        // ConcatSegments joins the segments by copying their streams, without encoding again. That
        // needs the same codec settings and picture size in all of them, so a change here must
        // hold for every segment of an export.
        args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-pix_fmt")
             << QStringLiteral("yuv420p") << QStringLiteral("-crf")
             << QString::number(GetCrf(properties->quality)) << QStringLiteral("-preset:v")
             << GetPresetName(properties->preset) << QStringLiteral("-profile:v")
             << QStringLiteral("high") << QStringLiteral("-vf")
             << MovieFilterChain(outputWidth, outputHeight, sampleAspectRatio, linear,
                                 properties->viewerCapture)
             << QStringLiteral("-an") << segment;
    }
    LogCommand(args, false, true, false);
    encoderRunning = StartProcess(args);
    if (!encoderRunning)
        Fail(QStringLiteral("Failed to open video file for write"));
}

void ExportManager::CloseAudioEncoder()
{
    if (!encoderRunning)
        return;
    // End of input is what tells ffmpeg to encode what it still holds and to write the end of the
    // file; without it the wait below would not see it finish.
    process->closeWriteChannel();
    // Cleared before the wait, so a second call returns at once whatever the outcome.
    encoderRunning = false;
    if (!WaitForProcessEnd(kCloseTimeoutMs, false)) {
        // Killed: what it wrote is no whole file.
        if (!properties->cancelled)
            Fail(QStringLiteral("Failed to close audio write channel"));
        return;
    }
    if (!ProcessSucceeded() && !properties->cancelled)
        Fail(QStringLiteral("Failed to write the audio file"));
}

// Like CloseAudioEncoder, with one step more for image sequences. Movie segments stay in the
// temporary folder until FinalizeVideoSegments.
void ExportManager::CloseVideoEncoder()
{
    if (!encoderRunning)
        return;
    process->closeWriteChannel();
    encoderRunning = false;
    // False means ffmpeg was killed. After a cancel that is expected and is not recorded as a
    // failure.
    if (!WaitForProcessEnd(kCloseTimeoutMs, false)) {
        if (!properties->cancelled) {
            properties->failed = true;
            LogVideoMsg(QStringLiteral("Failed to close video write channel"), true);
        }
        return;
    }
    if (!ProcessSucceeded()) {
        if (!properties->cancelled)
            Fail(QStringLiteral("Failed to write the video file"));
        return;
    }
    if (properties->isImageSequence && !IsStopped())
        CommitImageSequence();
}

// ---- finishing -------------------------------------------------------------------------------

void ExportManager::FinalizeVideoSegments()
{
    // Makes one video file of the segments: none is an error, one is renamed, several are joined.
    if (IsStopped())
        return;
    QStringList& segments = properties->segmentFiles;
    // Runs from the end, so removeAt does not shift entries that are still to be checked.
    for (qsizetype i = segments.size() - 1; i >= 0; --i) {
        if (!QFileInfo(segments[i]).isFile()) {
            LogGeneralMsg(QStringLiteral("[WARNING] Intermediate file not found... skipping"), false);
            segments.removeAt(i);
        }
    }
    if (segments.size() == 1) {
        // QFile::rename refuses to overwrite, so an earlier file of that name has to go first.
        QFile::remove(properties->videoFilePath);
        if (QFile::rename(segments.first(), properties->videoFilePath))
            return;
        LogGeneralMsg(QStringLiteral("Failed to rename final video file"), true);
    } else if (segments.size() > 1) {
        ConcatSegments();
        return;
    } else {
        LogGeneralMsg(QStringLiteral("No intermediate video files found"), true);
    }
    Fail(QStringLiteral("Failed to create final video file"));
}

void ExportManager::ConcatSegments()
{
    if (IsStopped())
        return;
    // Stored before the list is written, so RemoveTemporaryFiles deletes it even when writing or
    // joining fails.
    properties->concatListFilePath =
        QStringLiteral("%1/%2.txt").arg(properties->tempDirPath, properties->exportId);
    // A list cut short (a full disk) would join fewer segments: it is
    // written whole or the export fails.
    QByteArray text;
    for (const QString& segment : std::as_const(properties->segmentFiles))
        text += QStringLiteral("file %1\n").arg(QuoteConcatPath(segment)).toUtf8();
    QString why;
    const bool listed = UserFileWriter::WriteWhole(properties->concatListFilePath, text, &why);
    if (!listed)
        LogGeneralMsg(QStringLiteral("Could not write %1: %2").arg(properties->concatListFilePath, why), true);
    properties->finishProgress = 20.0f;
    if (listed) {
        // "-safe 0" is needed because the list holds absolute paths, which ffmpeg's concat reader
        // refuses by default. "-c copy" joins without loss of quality.
        const bool ran = RunProcess({QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("concat"),
                                     QStringLiteral("-safe"), QStringLiteral("0"), QStringLiteral("-i"),
                                     properties->concatListFilePath, QStringLiteral("-c"),
                                     QStringLiteral("copy"), properties->videoFilePath});
        // The size of a missing file is 0 as well, so this one test covers both no file and an
        // empty one.
        if (ran && QFileInfo(properties->videoFilePath).size() > 0) {
            properties->finishProgress = 100.0f;
            return;
        }
    }
    if (properties->cancelled)
        return;
    Fail(QStringLiteral("Failed to concatenate intermediate video files"));
}

void ExportManager::MoveVideoToOutput()
{
    if (IsStopped())
        return;
    // The existing output stays until the new one is whole: the finished
    // file goes over it in one step, or, from the temporary folder on
    // another file system, through a checked copy beside it.
    if (CommitOutput(properties->videoFilePath, QStringLiteral("Failed to move video file to final output")))
        properties->finishProgress = 100.0f;
}

// Puts the finished picture and sound files into one output by copying both streams. ffmpeg writes
// to the partial name beside the output, and CommitOutput replaces the real one afterwards, so an
// existing output survives a failed merge.
void ExportManager::MergeAudioVideo()
{
    if (IsStopped())
        return;
    if (!QFile::exists(properties->audioFilePath)) {
        LogGeneralMsg(QStringLiteral("Audio file for merge not found"), true);
    } else if (!QFile::exists(properties->videoFilePath)) {
        LogGeneralMsg(QStringLiteral("Video file for merge not found"), true);
    } else {
        const QString partial = PartialOutputPath(*properties);
        QFile::remove(partial);
        const bool ran = RunProcess({QStringLiteral("-y"), QStringLiteral("-i"), properties->videoFilePath,
                                     QStringLiteral("-i"), properties->audioFilePath,
                                     QStringLiteral("-c"), QStringLiteral("copy"), partial});
        if (ran) {
            // CommitOutput reports its own failure, so the return below applies either way and no
            // second message is added.
            if (CommitOutput(partial, QStringLiteral("Failed to create final output (audio/video merge)")))
                properties->finishProgress = 100.0f;
            return;
        }
        QFile::remove(partial);
        if (properties->cancelled)
            return;
        // A command that ran and failed was logged with its exit code and
        // last lines already.
        if (!processStarted)
            LogGeneralMsg(QStringLiteral("Failed to start merge audio/video process"), true);
    }
    Fail(QStringLiteral("Failed to merge audio and video streams"));
}

// Decodes the temporary AAC file into the output. ffmpeg chooses the format by the file's suffix,
// which is why PartialOutputPath has to keep it.
void ExportManager::ConvertToWav()
{
    if (IsStopped())
        return;
    const QString partial = PartialOutputPath(*properties);
    QFile::remove(partial);
    const bool ran = RunProcess({QStringLiteral("-y"), QStringLiteral("-i"), properties->audioFilePath, partial});
    if (ran) {
        if (CommitOutput(partial, QStringLiteral("Failed to create .wav file")))
            properties->finishProgress = 100.0f;
        return;
    }
    // A failed or cancelled run may leave a half-written file beside the output.
    QFile::remove(partial);
    if (!properties->cancelled)
        Fail(QStringLiteral("Failed to create .wav file"));
}
