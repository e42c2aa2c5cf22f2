// ExportManager: preparation of an export on the GUI thread, the ffmpeg
// process (start, writes, waits, exit status) and the log slots. The command
// lines and the finishing steps are in ExportCommands.cpp.

#include "engine/ExportManager.h"

#include "app/AppPaths.h"
#include "app/Settings.h"
#include "platform/Platform.h"
#include "engine/DecodeManager.h"
#include "engine/ExportProperties.h"
#include "timeline/Timeline.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLoggingCategory>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace {

// Limits how long waitForStarted may block, for an export as well as for the probe of ffmpeg's
// options.
constexpr int kStartTimeoutMs = 30000;
// Counts from the last progress: a slow write may take longer in total as long as ffmpeg keeps
// taking bytes.
constexpr int kWriteTimeoutMs = 30000;
// Length of one wait inside WaitForProcessEnd, and so also roughly how late a cancel is noticed
// there.
constexpr int kRunPollMs = 40;
// After a cancel, ffmpeg gets this long to finish what it has, then is killed.
constexpr int kCancelGraceMs = 3000;
constexpr int kKillWaitMs = 5000;
// Unlike the write limit, this covers the whole reading of the help text.
constexpr int kProbeTimeoutMs = 10000;

// ffmpeg's output in the debug message log (off unless enabled by the
// logging rules: "lmv.export.debug=true").
Q_LOGGING_CATEGORY(lcExport, "lmv.export", QtInfoMsg)

} // namespace

ExportManager::ExportManager(QObject* parent)
    : QObject(parent)
    , process(new QProcess(this))
{
    // Raw pictures are megabytes each: a larger input pipe lets ffmpeg take
    // one in a few reads, which matters when the machine is busy.
    process->setChildProcessModifier([] { platform::EnlargeStandardInputPipe(); });
    // QProcess also emits these signals from inside its waitFor calls, so ffmpeg's output is read
    // while a thread blocks in a wait or write loop without an event loop.
    connect(process, &QProcess::readyReadStandardOutput, this, &ExportManager::ProcessExportOutput);
    connect(process, &QProcess::readyReadStandardError, this, &ExportManager::ProcessExportError);
}

// The order matters: the decoding thread ends first, then the decoders it may be using are
// deleted, and ffmpeg, which no one feeds any more, is stopped last.
ExportManager::~ExportManager()
{
    // A video decoding thread still running works on the export's timeline
    // copy: it ends before this goes.
    EndVideoDecoding();
    if (decodeManager) {
        decodeManager->DeleteDecoders();
        delete decodeManager;
        decodeManager = nullptr;
    }
    // Never leave ffmpeg running behind us.
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(kKillWaitMs);
    }
}

// ---- preparation ---------------------------------------------------------------------

QString ExportManager::ResolveFfmpegPath(const QString& setting)
{
    if (!setting.isEmpty())
        return setting;
    const QString found = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    // The bare name is handed back when the search finds nothing, so that PrepareExport has
    // something to show in its "not found" message.
    return found.isEmpty() ? QStringLiteral("ffmpeg") : found;
}

// Looks for the option in ffmpeg's full help text. Running the program is slow, so the answer is
// remembered under its path and modification time; a replaced ffmpeg gets a new key and is asked
// again.
bool ExportManager::SupportsDisplayRotation(const QString& program)
{
    static QMutex mutex;
    static QHash<QString, bool> known;
    const QFileInfo info(program);
    const QString key = info.absoluteFilePath() + QLatin1Char('\n')
                        + QString::number(info.lastModified().toMSecsSinceEpoch());
    {
        // The lock covers the lookup and the insert, not the probe between them. Two threads may
        // therefore probe the same program at once; both then store an answer under the same key.
        QMutexLocker lock(&mutex);
        const auto it = known.constFind(key);
        if (it != known.constEnd())
            return it.value();
    }
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(program, {QStringLiteral("-hide_banner"), QStringLiteral("-h"), QStringLiteral("full")},
                QIODevice::ReadOnly);
    bool supported = false;
    if (probe.waitForStarted(kStartTimeoutMs)) {
        QByteArray text;
        QElapsedTimer timer;
        timer.start();
        // Reads in steps of at most 100 ms until the program ends or 10 seconds have passed.
        while (probe.state() != QProcess::NotRunning && timer.elapsed() < kProbeTimeoutMs) {
            probe.waitForReadyRead(100);
            text += probe.readAll();
        }
        if (probe.state() != QProcess::NotRunning) {
            probe.kill();
            probe.waitForFinished(kKillWaitMs);
        }
        // Picks up what arrived between the last read and the end; the option's name may be in
        // that part.
        text += probe.readAll();
        supported = text.contains("display_rotation");
    }
    QMutexLocker lock(&mutex);
    known.insert(key, supported);
    return supported;
}

// Checks the request and fills in paths, ids and flags for the export threads. Returns an empty
// string on success, otherwise the text to show. The request is checked before any folder is
// created, so a refused one leaves nothing on the disk.
QString ExportManager::PrepareExport(ExportProperties* p)
{
    if (!p || !p->timeline)
        return QStringLiteral("No timeline to export");
    Timeline* timeline = p->timeline;
    // ffmpeg is handed absolute paths only.
    if (!p->outputFilePath.isEmpty())
        p->outputFilePath = QFileInfo(p->outputFilePath).absoluteFilePath();
    if (p->isImageSequence && !p->outputDirPath.isEmpty())
        p->outputDirPath = QFileInfo(p->outputDirPath).absoluteFilePath();

    // The export reads its sources while it writes, so an output that is also a source would
    // destroy its own input.
    if (timeline->ContainsSourcePath(p->outputFilePath))
        return QStringLiteral("Output file exists in the timeline being exported: %1")
            .arg(p->outputFilePath);

    if (p->isImageSequence) {
        if (const QString why = CheckBaseFileName(p->baseFileName); !why.isEmpty())
            return why;
    }

    const QString suffix = p->isImageSequence ? p->ext : QFileInfo(p->outputFilePath).suffix();
    if (!settings::exportFileFormats.contains(suffix))
        return QStringLiteral("Unsupported file type: %1").arg(suffix);

    // A timeline without sound of its own still counts as having audio when another timeline is
    // set to supply it.
    const bool timelineAudio = timeline->HasAudio() || !timeline->GetAudioOverrideTimelineId().isNull();
    bool withAudio = timelineAudio && !p->excludeAudio;
    bool withVideo = timeline->HasVideo() && !p->noVideo;
    // The output type overrides the user's switches: a .wav gets its sound even with excludeAudio
    // set, and an image sequence below gets its pictures even with noVideo set.
    if (suffix == QLatin1String("wav")) {
        withAudio = timelineAudio;
        withVideo = false;
    }
    if (p->isImageSequence) {
        withAudio = false;
        withVideo = timeline->HasVideo();
    }
    if (!withAudio && !withVideo)
        return QStringLiteral("No audio or video streams in final output");

    // The program is resolved here, on the GUI thread; the export threads use
    // only this copy.
    p->ffmpegPath = ResolveFfmpegPath(settings::ffmpegExePath);
    const QFileInfo program(p->ffmpegPath);
    if (!program.isFile() || !program.isExecutable())
        return QStringLiteral("ffmpeg program not found: %1").arg(p->ffmpegPath);
    // The probe starts a process, so it is skipped when no video is written.
    p->ffmpegDisplayRotation = withVideo && SupportsDisplayRotation(p->ffmpegPath);

    // Milliseconds since 1970 serve as the id that names the temporary folder, the segments, the
    // partial output and the stage folder. Two exports prepared in the same millisecond would
    // share it; the check for an existing folder further down catches that.
    p->exportId = QString::number(QDateTime::currentMSecsSinceEpoch());
    p->tempDirPath = QStringLiteral("%1/%2").arg(QFileInfo(GetTempDirPath()).absoluteFilePath(),
                                                 p->exportId);
    timeline->GetFrameRateFraction(p->frameRateNum, p->frameRateDen);
    // Cleared first, so properties used for an earlier export do not carry old paths into this one
    // or its cleanup. After this, an empty audio or video path means that the stream is not
    // exported.
    p->audioFilePath.clear();
    p->videoFilePath.clear();
    p->concatListFilePath.clear();
    p->segmentFiles.clear();
    if (withAudio)
        p->audioFilePath = QStringLiteral("%1/%2_final.m4a").arg(p->tempDirPath, p->exportId);
    if (withVideo)
        p->videoFilePath = QStringLiteral("%1/%2_final.m4v").arg(p->tempDirPath, p->exportId);
    // From here on the flags tell what the export will really do, no longer what was asked for: a
    // .wav export leaves with excludeAudio false and noVideo true.
    p->excludeAudio = !withAudio;
    p->noVideo = !withVideo;

    if (QFileInfo::exists(p->tempDirPath)) {
        // Another export's folder: the cleanup of this one must not touch it.
        const QString error =
            QStringLiteral("Temporary export directory already exists: %1").arg(p->tempDirPath);
        // RemoveTemporaryFiles passes over empty paths, so clearing them is what protects the
        // other folder.
        p->tempDirPath.clear();
        p->audioFilePath.clear();
        p->videoFilePath.clear();
        return error;
    }
    if (!MakeDirPath(p->tempDirPath))
        return QStringLiteral("Failed to create temporary directory: %1").arg(p->tempDirPath);

    const QString outputDir = p->isImageSequence ? p->outputDirPath
                                                 : QFileInfo(p->outputFilePath).absolutePath();
    if (!QFileInfo(outputDir).isDir() && !MakeDirPath(outputDir))
        return QStringLiteral("Failed to create output directory: %1")
            .arg(QFileInfo(outputDir).absoluteFilePath());
    return QString();
}

// Removes whatever an export may have left, finished or not. Empty or missing paths are skipped,
// so it also works after a preparation that stopped early. A file that cannot be deleted is not
// reported by itself; a folder that cannot be removed is returned as text.
QString ExportManager::RemoveTemporaryFiles(const ExportProperties& p)
{
    for (const QString& file : p.segmentFiles)
        QFile::remove(file);
    for (const QString& file : {p.audioFilePath, p.videoFilePath, p.concatListFilePath})
        if (!file.isEmpty() && QFile::exists(file))
            QFile::remove(file);
    // A final output still under its temporary name (an export stopped while
    // ffmpeg wrote it).
    if (!p.exportId.isEmpty() && !p.outputFilePath.isEmpty() && !p.isImageSequence) {
        const QString partial = PartialOutputPath(p);
        if (QFile::exists(partial))
            QFile::remove(partial);
    }
    // Frames of an image sequence not moved to the output (an export that
    // failed or was stopped): the stage folder holds only ffmpeg's files.
    if (!p.exportId.isEmpty() && p.isImageSequence && !p.outputDirPath.isEmpty()) {
        const QString stagePath = ImageSequenceStagePath(p);
        QDir stage(stagePath);
        if (QFileInfo(stagePath).isDir()) {
            // QDir::System also lists links whose target is gone; left in place they would make
            // rmdir fail.
            for (const QString& name : stage.entryList(QDir::Files | QDir::Hidden | QDir::System))
                stage.remove(name);
            // rmdir removes an empty folder and nothing else, so a subfolder that someone put here
            // is reported and not deleted.
            if (!QDir().rmdir(stagePath))
                return QStringLiteral("Failed to remove temporary directory: %1").arg(stagePath);
        }
    }
    if (!p.tempDirPath.isEmpty() && !RemoveDirPath(p.tempDirPath))
        return QStringLiteral("Failed to remove temporary directory: %1").arg(p.tempDirPath);
    return QString();
}

// Returns an empty string for a usable name. "shots/a" is refused, as it would lead out of the
// stage folder; "a%b" passes, because ImageSequencePattern doubles the percent sign.
QString ExportManager::CheckBaseFileName(const QString& baseFileName)
{
    // Outside text: shown cut short.
    constexpr qsizetype kShownChars = 120;
    const QString shown = baseFileName.size() > kShownChars
                              ? baseFileName.left(kShownChars) + QStringLiteral("...")
                              : baseFileName;
    if (baseFileName.isEmpty())
        return QStringLiteral("Invalid base file name: it is empty");
    if (baseFileName.contains(QLatin1Char('/')) || baseFileName.contains(QChar::Null)
        || baseFileName == QLatin1String(".") || baseFileName == QLatin1String(".."))
        return QStringLiteral("Invalid base file name (a file name without folders is expected): %1")
            .arg(shown);
    return QString();
}

QString ExportManager::ImageSequenceStagePath(const ExportProperties& p)
{
    // For /out and id 1700000000000 this is /out/.1700000000000.frames. It lies inside the output
    // folder, so moving the frames out is normally a rename on one file system and not a copy.
    return QStringLiteral("%1/.%2.frames").arg(QFileInfo(p.outputDirPath).absoluteFilePath(), p.exportId);
}

int ExportManager::GetCrf(int quality)
{
    // x264's CRF goes the other way from quality: a lower number means a better picture and a
    // larger file. Index 0 is the best; an index outside 0..3 gets 20, the same as index 1.
    static constexpr int crf[] = {18, 20, 23, 26};
    return (quality >= 0 && quality < 4) ? crf[quality] : 20;
}

QString ExportManager::GetPresetName(int preset)
{
    // From slowest to fastest: a slower preset takes more time to reach a smaller file at the same
    // CRF. An index outside 0..5 gives "medium".
    static const char* const names[] = {"veryslow", "slow", "medium", "fast", "veryfast", "ultrafast"};
    return (preset >= 0 && preset < 6) ? QString::fromLatin1(names[preset])
                                       : QStringLiteral("medium");
}

// ---- state and logging -------------------------------------------------------------------

bool ExportManager::IsStopped() const
{
    // Missing properties count as stopped, so a step that asks here first can use the pointer
    // afterwards.
    return !properties || properties->failed || properties->cancelled;
}

void ExportManager::Fail(const QString& text)
{
    // Set before the message goes out, so a receiver called directly by the signal already sees
    // the export as failed.
    if (properties)
        properties->failed = true;
    LogGeneralMsg(text, true);
}

void ExportManager::LogGeneralMsg(const QString& text, bool isErrorMsg)
{
    emit ExportLogMsgReceived(text, ExportLoggingMsgType::General, isErrorMsg);
}

void ExportManager::LogAudioMsg(const QString& text, bool isErrorMsg)
{
    emit ExportLogMsgReceived(text, ExportLoggingMsgType::Audio, isErrorMsg);
}

void ExportManager::LogVideoMsg(const QString& text, bool isErrorMsg)
{
    emit ExportLogMsgReceived(text, ExportLoggingMsgType::Video, isErrorMsg);
}

void ExportManager::LogOwnOutput(const QString& text, bool isErrorMsg)
{
    // In any mode other than these two the text goes to neither log; the debug category and the
    // kept tail still receive it.
    if (mode == VideoMode)
        LogVideoMsg(text, isErrorMsg);
    else if (mode == AudioMode)
        LogAudioMsg(text, isErrorMsg);
}

void ExportManager::ProcessExportOutput()
{
    const QString text = QString::fromLocal8Bit(process->readAllStandardOutput());
    if (text.isEmpty())
        return;
    // The count is a sign of life: WaitForProcessEnd compares it with the last value it saw. Empty
    // reads return above, so calling this without new output does not extend the idle limit.
    ++outputCount;
    qCDebug(lcExport).noquote() << text;
    KeepOutputTail(text);
    LogOwnOutput(text, false);
}

void ExportManager::ProcessExportError()
{
    // ffmpeg's standard error carries its progress: not an error as such.
    const QString text = QString::fromLocal8Bit(process->readAllStandardError());
    if (text.isEmpty())
        return;
    ++outputCount;
    qCDebug(lcExport).noquote() << text;
    // Kept because this stream also carries ffmpeg's real error messages; ProcessSucceeded quotes
    // the tail when the exit code is not 0.
    KeepOutputTail(text);
    LogOwnOutput(text, false);
}

// Keeps the last 8 non-empty lines, each cut at 300 characters, so a long run does not pile up
// text. With 3 lines kept and 10 new ones the list grows to 13, and the first 5 are dropped.
void ExportManager::KeepOutputTail(const QString& text)
{
    constexpr qsizetype kTailLines = 8;
    constexpr qsizetype kLineChars = 300;
    // Progress lines end in a carriage return.
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
    for (const QString& line : text.split(breaks, Qt::SkipEmptyParts)) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        outputTail.append(trimmed.size() > kLineChars ? trimmed.left(kLineChars) + QStringLiteral("...")
                                                      : trimmed);
    }
    if (outputTail.size() > kTailLines)
        outputTail.remove(0, outputTail.size() - kTailLines);
}

// ---- the process ---------------------------------------------------------------------------

bool ExportManager::StartProcess(const QStringList& arguments)
{
    const QString program = properties ? properties->ffmpegPath : QString();
    // Without this, an error message could quote lines of the previous ffmpeg run.
    outputTail.clear();
    process->start(program, arguments, QIODevice::ReadWrite);
    // Stored as a member so that MergeAudioVideo can tell a command that never started from one
    // that ran and failed.
    processStarted = process->waitForStarted(kStartTimeoutMs);
    if (processStarted)
        return true;
    LogGeneralMsg(QStringLiteral("Could not start ffmpeg (%1): %2")
                      .arg(program.isEmpty() ? QStringLiteral("no program") : program,
                           process->errorString()),
                  true);
    // After a timeout the process may still be starting. It is ended here, since the same QProcess
    // object is used for the next command.
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(kKillWaitMs);
    }
    return false;
}

// Returns true when ffmpeg ended by itself, with whatever exit code, and false when it was killed
// here. True therefore does not mean success: callers ask ProcessSucceeded next. A negative
// timeoutMs turns the idle limit off; a cancel still ends the wait.
bool ExportManager::WaitForProcessEnd(int timeoutMs, bool pumpEvents)
{
    // The bound counts from ffmpeg's last sign of life, so an encoder
    // flushing a deep queue of large pictures on a busy machine is left to
    // finish; one that hangs is killed.
    QElapsedTimer idle;
    idle.start();
    QElapsedTimer sinceCancel;
    int64_t seenOutput = outputCount;
    // Starts below zero so that a first reading of 0 ms already counts as progress. A negative
    // reading is ignored by the test below.
    qint64 seenCpu = -1;
    while (process->state() != QProcess::NotRunning) {
        // Keeps the caller's thread responsive during a long command. Handlers run inside this
        // call, so the cancelled flag may change here.
        if (pumpEvents)
            QCoreApplication::processEvents();
        process->waitForFinished(kRunPollMs);
        if (process->state() == QProcess::NotRunning)
            break;
        // Output, or processor time spent (an encoder flushing its queue
        // prints nothing until it is done).
        const qint64 cpu = platform::ProcessCpuTimeMs(process->processId());
        if (outputCount != seenOutput || (cpu >= 0 && cpu > seenCpu)) {
            seenOutput = outputCount;
            seenCpu = std::max(seenCpu, cpu);
            idle.restart();
        }
        // The clock starts once, when the cancel is first seen, and is not restarted by output. If
        // ffmpeg ends within the 3 seconds the result is true, even though the export was
        // cancelled.
        if (!sinceCancel.isValid() && properties && properties->cancelled)
            sinceCancel.start();
        const bool timedOut = timeoutMs >= 0 && idle.elapsed() >= timeoutMs;
        const bool cancelOver = sinceCancel.isValid() && sinceCancel.elapsed() >= kCancelGraceMs;
        if (timedOut || cancelOver) {
            process->kill();
            process->waitForFinished(kKillWaitMs);
            return false;
        }
    }
    // What ffmpeg printed last.
    ProcessExportOutput();
    // Called directly because the signals may not have delivered the last text yet;
    // ProcessSucceeded needs it in the tail.
    ProcessExportError();
    return true;
}

// Call it after the process has ended. The exit status is tested first, because the exit code has
// no meaning after a crash or a kill.
bool ExportManager::ProcessSucceeded()
{
    if (process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0)
        return true;
    QString text = process->exitStatus() != QProcess::NormalExit
                       ? QStringLiteral("ffmpeg did not exit normally")
                       : QStringLiteral("ffmpeg exited with code %1").arg(process->exitCode());
    if (!outputTail.isEmpty())
        text += QStringLiteral(". Its last lines:\n") + outputTail.join(QLatin1Char('\n'));
    LogGeneralMsg(text, true);
    return false;
}

// Runs one command to its end and returns true if ffmpeg exited with code 0. It does not mark the
// export as failed: the callers do that, as they also have to tell a cancel from an error.
bool ExportManager::RunProcess(const QStringList& arguments)
{
    if (!StartProcess(arguments)) {
        LogGeneralMsg(QStringLiteral("Timeout starting export process cmd"), true);
        return false;
    }
    // These commands read files, not their input.
    process->closeWriteChannel();
    // Runs until ffmpeg exits; only a cancel ends it early.
    const bool ended = WaitForProcessEnd(-1, true);
    // With the idle limit turned off, a cancel is the one reason left for the wait to return
    // false.
    if (!ended) {
        LogGeneralMsg(QStringLiteral("ffmpeg was stopped (export cancelled)"), true);
        return false;
    }
    return ProcessSucceeded();
}

// Hands one block to ffmpeg and returns once the pipe has taken all of it. False means that
// writing must stop: Fail has been called, except after a cancel, which is not an error.
bool ExportManager::WriteToEncoder(const char* data, int64_t size, const QString& timeoutText)
{
    if (process->state() != QProcess::Running) {
        Fail(QStringLiteral("ffmpeg ended before all data was written"));
        return false;
    }
    // QProcess takes the block into its own buffer and sends it later, so a matching size here
    // does not yet mean that ffmpeg has received anything.
    if (process->write(data, size) != size) {
        Fail(QStringLiteral("Failed to write to ffmpeg: %1").arg(process->errorString()));
        return false;
    }
    // The bound counts from the last bytes ffmpeg took.
    QElapsedTimer timer;
    timer.start();
    qint64 pending = process->bytesToWrite();
    // Waiting for the buffer to empty keeps the caller at ffmpeg's pace; otherwise raw pictures of
    // megabytes each would collect in memory.
    while (process->bytesToWrite() > 0) {
        if (process->state() != QProcess::Running) {
            // Its output explains why.
            ProcessExportOutput();
            ProcessExportError();
            Fail(QStringLiteral("ffmpeg ended before all data was written"));
            return false;
        }
        if (properties && properties->cancelled)
            return false;
        // Any decrease counts: if 8000000 waiting bytes fall to 7900000, ffmpeg gets a full 30
        // seconds again.
        if (process->bytesToWrite() < pending) {
            pending = process->bytesToWrite();
            timer.restart();
        }
        if (timer.elapsed() >= kWriteTimeoutMs) {
            Fail(timeoutText);
            return false;
        }
        // The short wait does the actual sending and returns after at most 50 ms, so the checks
        // above for an ended process, a cancel and the limit run often.
        process->waitForBytesWritten(50);
    }
    return true;
}
