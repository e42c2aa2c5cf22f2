// ExportDialog: paths, checks, the request, the logs, progress and the
// running state.

#include "ui/dialogs/ExportDialog.h"

#include "app/AppPaths.h"
#include "app/FileHelpers.h"
#include "app/Logger.h"
#include "app/Settings.h"
#include "app/UserFileWriter.h"
#include "ui/controls/EnhancedComboBox.h"
#include "ui/controls/PopUpWidget.h"
#include "ui/controls/UiDialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTextStream>

#include <algorithm>
#include <cmath>

namespace {

// Process-wide: where the last output log went, and the log chooser's
// selected filter. GUI thread only.
QString lastOutputLogPath;
// Fetched once, during static initialisation and therefore before any dialog exists. Afterwards
// the save chooser receives its address, so a filter picked there can carry over to the next save.
QString outputLogSelectedFilter = FileHelpers::GetLogSelectedFilter();

const QString exportFailedPrefix = QStringLiteral("Export failed. ");

} // namespace

// ---- paths -------------------------------------------------------------------------------

QString ExportDialog::GetOutputDirPath() const
{
    // An empty field means the export directory, and a relative entry is placed below it: "shots"
    // becomes the export directory followed by "/shots". An absolute entry is used as typed. The
    // text is read anew on each call and nothing is cached, so a changed export directory takes
    // effect at the next call.
    const QString text = outputDirEdit->text();
    QString dir = GetExportDirPath();
    if (!text.isEmpty())
        dir = QDir::isRelativePath(text) ? QStringLiteral("%1/%2").arg(dir, text) : text;
    return QFileInfo(dir).absoluteFilePath();
}

QString ExportDialog::GetBaseFileName() const
{
    const QString text = baseFileNameEdit->text();
    // The grey placeholder is also the fallback name, so what an empty field displays is what gets
    // used.
    return text.isEmpty() ? baseFileNameEdit->placeholderText() : text;
}

bool ExportDialog::IsImageSequenceFormat() const
{
    // These two formats alone count as sequences. The answer decides the path pattern, the visible
    // padding controls, the overwrite check and the even-size check, so a new image format has to
    // be added here.
    const QString format = formatCombo->currentText();
    return format == QLatin1String("png") || format == QLatin1String("jpg");
}

QString ExportDialog::BuildOutputPath(bool singleFile) const
{
    const QString format = formatCombo->currentText();
    QString path;
    // With base name "shot", format png and four digits, the pattern is "shot.####.png", and with
    // singleFile it is "shot.png". Other formats ignore singleFile. The multi-argument arg() fills
    // all places in one pass, so a "%1" typed into a name stays as it is instead of being
    // replaced.
    if (!IsImageSequenceFormat() || singleFile)
        path = QStringLiteral("%1/%2.%3").arg(GetOutputDirPath(), GetBaseFileName(), format);
    else
        path = QStringLiteral("%1/%2.%3.%4")
                   .arg(GetOutputDirPath(), GetBaseFileName(), paddingCombo->currentText(), format);
    return QFileInfo(path).absoluteFilePath();
}

void ExportDialog::UpdateOutputPath()
{
    const QString path = BuildOutputPath(false);
    // The note stays empty for movies and WAV files, which have no frame numbers. Any numbering
    // value other than 1 or 2 reads as zero-based.
    QString note;
    if (IsImageSequenceFormat())
        note = numberingType == 2   ? QStringLiteral("(match frame)")
               : numberingType == 1 ? QStringLiteral("(one-based)")
                                    : QStringLiteral("(zero-based)");
    resolvedPathLabel->setText(path);
    resolvedPathLabel->setToolTip(QStringLiteral("%1 %2").arg(path, note));
    numberingNoteLabel->setText(note);
}

void ExportDialog::RefreshUi()
{
    // WAV output leaves only "Ignore Range" in the options. The frames row needs viewer capture,
    // and bookmark frames also need an image sequence. Audio can be excluded only from a movie.
    // Hiding a control does not change its value, so the choice is still there when it is shown
    // again.
    const bool notWav = formatCombo->currentText() != QLatin1String("wav");
    const bool seq = IsImageSequenceFormat();
    const bool viewer = !timelineSourcesRadio->isChecked();
    optionsForm->setRowVisible(resolutionRow, notWav);
    optionsForm->setRowVisible(inputRow, notWav);
    optionsForm->setRowVisible(framesRow, notWav && viewer);
    bookmarkFramesRadio->setVisible(seq && viewer);
    excludeAudioCheck->setVisible(notWav && !seq);
    excludeAnnotationsCheck->setVisible(notWav && viewer);
    ignoreRangeCheck->setVisible(true);
    dotLabel->setVisible(seq);
    paddingCombo->setVisible(seq);
    UpdateOutputPath();
}

// ---- padding and numbering -----------------------------------------------------------------

void ExportDialog::OnPaddingCmbIndexChanged(int index)
{
    // Indexes 0 to 5 are real paddings and are remembered. Index -1, no selection, only refreshes
    // the path.
    if (index >= 0 && index <= 5) {
        previousPaddingIndex = index;
    } else if (index > 5) {
        // The separator at index 6 has no data, which converts to 0, so it is set back without
        // opening the pop-up.
        const bool numbering = paddingCombo->itemData(index).toInt() == -1;
        // The old padding is restored before anything else, because BuildOutputPath takes the
        // box's text and would otherwise put "Numbering..." into the file name. With "####" chosen
        // before, index 7 goes back to 3. The call re-enters this method once through the signal,
        // and that inner call ends in the first branch.
        paddingCombo->setCurrentIndex(previousPaddingIndex);
        if (numbering)
            ShowNumberingPopUp();
    }
    UpdateOutputPath();
}

void ExportDialog::ShowNumberingPopUp()
{
    // Built once and then reused. The radio buttons need no update on later openings: after
    // construction, numberingType changes only through their own clicks, so the checked button and
    // the value stay in step.
    if (!numberingPopUp) {
        auto* title = new QLabel(QStringLiteral("<strong><i>Image Sequence Numbering</i></strong>"));
        title->setAlignment(Qt::AlignCenter);
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(20, 6, 20, 20);
        const char* const names[] = {"Zero-Based", "One-Based", "Match Frame"};
        for (int type = 0; type < 3; ++type) {
            auto* radio = new QRadioButton(QString::fromLatin1(names[type]), row);
            radio->setChecked(type == numberingType);
            layout->addWidget(radio);
            connect(radio, &QRadioButton::clicked, this, &ExportDialog::UpdateImageSequenceNumberingType);
        }
        numberingPopUp = new PopUpWidget(this);
        numberingPopUp->AddWidget(title);
        numberingPopUp->AddWidget(row);
        numberingPopUp->RebuildLayout();
    }
    // Below the padding box, leaving the padding and format boxes in sight.
    numberingPopUp->move(paddingCombo->mapToGlobal(QPoint(10, paddingCombo->height() + 2)));
    numberingPopUp->show();
}

void ExportDialog::UpdateImageSequenceNumberingType()
{
    // sender() is set only while a signal is being delivered, so a direct call of this slot
    // changes nothing.
    const auto* radio = qobject_cast<const QRadioButton*>(sender());
    if (!radio)
        return;
    const QString text = radio->text();
    // The choice is recognised by its label, so these strings must match the names given in
    // ShowNumberingPopUp. A label that matches neither falls back to zero-based.
    numberingType = text == QLatin1String("One-Based")     ? 1
                    : text == QLatin1String("Match Frame") ? 2
                                                           : 0;
    UpdateOutputPath();
    // clicked is sent for the already checked button too, so picking the current numbering again
    // also closes the pop-up.
    if (numberingPopUp && numberingPopUp->isVisible())
        numberingPopUp->hide();
}

// ---- resolution --------------------------------------------------------------------------

void ExportDialog::SetTimelineResolution(int width, int height)
{
    // Each side falls back on its own: 0 by 1080 gives the default width with a height of 1080.
    // The size boxes keep their values until the user presses "Timeline".
    timelineWidth = width < 2 ? settings::exportGlobalWidth : width;
    timelineHeight = height < 2 ? settings::exportGlobalHeight : height;
}

void ExportDialog::MatchTimelineResolution()
{
    // The boxes limit what they accept to 120 to 8192, so a timeline 64 wide is exported at 120.
    widthSpin->setValue(timelineWidth);
    heightSpin->setValue(timelineHeight);
}

void ExportDialog::MatchGlobalResolution()
{
    widthSpin->setValue(settings::exportGlobalWidth);
    heightSpin->setValue(settings::exportGlobalHeight);
}

// ---- choosers ------------------------------------------------------------------------------

void ExportDialog::SelectOutputDir()
{
    const QString dir = UiDialogs::GetExistingDirectory(this, QStringLiteral("Select Directory"),
                                                          GetOutputDirPath(),
                                                          QFileDialog::ShowDirsOnly);
    if (!dir.isEmpty())
        outputDirEdit->setText(dir);
}

void ExportDialog::SelectOutputFilePath()
{
    const QString format = formatCombo->currentText();
    const QString filter = QStringLiteral("%1 (*.%2)").arg(format.toUpper(), format);
    // The single-file form keeps the # signs out of the suggested name; otherwise they would come
    // back as part of the base name.
    QString start = BuildOutputPath(true);
    // If the typed directory does not exist, the chooser starts in the export directory with the
    // same file name.
    if (!QFileInfo(start).dir().exists())
        start = QFileInfo(QStringLiteral("%1/%2.%3").arg(GetExportDirPath(), GetBaseFileName(), format))
                    .absoluteFilePath();
    // Confirmation is switched off because Export decides about existing files through "Force
    // overwrite".
    const QString chosen = UiDialogs::GetSaveFileName(this, QStringLiteral("Export File Path"), start,
                                                        filter, nullptr,
                                                        QFileDialog::DontConfirmOverwrite);
    if (chosen.isEmpty())
        return;
    // Only the last suffix is dropped, so "shot.v2.png" gives the base name "shot.v2". The suffix
    // itself is not taken over: the format box alone decides the type.
    const QFileInfo info(chosen);
    outputDirEdit->setText(info.absolutePath());
    baseFileNameEdit->setText(info.completeBaseName());
}

void ExportDialog::ShowInFolder()
{
    // For a sequence this is the pattern with its # signs, which normally names no real file, so
    // the directory is shown instead.
    const QString file = BuildOutputPath(false);
    const QString dir = GetOutputDirPath();
    if (QFileInfo::exists(file))
        FileHelpers::ShowInFinder(file);
    else if (QFileInfo(dir).isDir())
        FileHelpers::ShowInFinder(dir);
    else
        AppendToOutput(QStringLiteral("Output directory does not exist: %1").arg(dir),
                       ExportLoggingMsgType::General, true);
}

// ---- the request -------------------------------------------------------------------------

void ExportDialog::LogGeneralError(const QString& text)
{
    AppendToOutput(text, ExportLoggingMsgType::General, true);
}

void ExportDialog::Export()
{
    if (running)
        return;
    // Old output goes first, so an error logged below is the only text in the panes.
    ClearOutputText();
    const QString path = BuildOutputPath(false);
    // Every path built above is absolute: the first two checks guard
    // against a path that could not be formed.
    if (path.isEmpty()) {
        UiDialogs::ShowMessageBox(QMessageBox::Critical, this, QStringLiteral("Error"),
                                  QStringLiteral("The output path is not set."), QMessageBox::Ok);
        LogGeneralError(exportFailedPrefix + QStringLiteral("The output path is not set."));
        return;
    }
    if (QDir::isRelativePath(path)) {
        LogGeneralError(exportFailedPrefix + QStringLiteral("Invaild Output Path: %1").arg(path));
        return;
    }
    const bool seq = IsImageSequenceFormat();
    // A sequence is exempt because its path is a pattern, and testing it would say nothing about
    // the numbered frames.
    if (QFileInfo::exists(path) && !forceOverwriteCheck->isChecked() && !seq) {
        LogGeneralError(exportFailedPrefix
                        + QStringLiteral("Output file already exists (enable force overwrite to continue)."));
        return;
    }

    ExportProperties properties;
    properties.outputFilePath = path;
    properties.width = widthSpin->value();
    properties.height = heightSpin->value();
    properties.quality = settings::h264Quality;
    properties.preset = settings::h264Preset;
    properties.excludeAudio = excludeAudioCheck->isChecked();
    properties.excludeAnnotations = excludeAnnotationsCheck->isChecked();
    properties.ignoreRange = ignoreRangeCheck->isChecked();
    properties.viewerCapture = viewerCaptureRadio->isChecked();
    // The codes are 0 for all frames, 1 for bookmark frames and 2 for stepped, which is not the
    // order of the buttons on screen.
    properties.framesToCapture = bookmarkFramesRadio->isChecked() ? 1 : steppedRadio->isChecked() ? 2 : 0;
    properties.isImageSequence = seq;
    // The directory, base name, digit count and extension are passed separately for sequences
    // only; other formats leave these fields as the record initialises them. For "####" the
    // padding is 4.
    if (seq) {
        properties.outputDirPath = GetOutputDirPath();
        properties.baseFileName = GetBaseFileName();
        properties.padding = paddingCombo->currentData().toInt();
        properties.ext = formatCombo->currentText();
        properties.frameNumbering = numberingType;
    }

    // Movies are encoded 4:2:0, which needs an even size. Images take any
    // size, and a WAV output has none (its size boxes are hidden).
    const QString format = formatCombo->currentText();
    // One odd side is enough to refuse a movie: 1921x1080 ends here with an error, while the same
    // size passes as png.
    if (!seq && format != QLatin1String("wav")
        && (properties.width % 2 != 0 || properties.height % 2 != 0)) {
        LogGeneralError(exportFailedPrefix
                        + QStringLiteral("Resolution cannot contain an odd value (%1x%2).")
                              .arg(properties.width)
                              .arg(properties.height));
        return;
    }
    // The dialog stays idle after this signal. It changes to running only when SetExportRunning is
    // called.
    emit ExportRequested(properties);
}

// ---- logs --------------------------------------------------------------------------------

void ExportDialog::AppendToOutput(const QString& text, ExportLoggingMsgType msgType, bool isErrorMsg)
{
    const QString line = isErrorMsg ? QStringLiteral("[ERROR] %1").arg(text) : text;
    // Types other than Video and Audio go to the General pane. Only an error there brings its pane
    // to the front, through the display box and its signal; audio and video errors leave the view
    // as it is.
    switch (msgType) {
    case ExportLoggingMsgType::Video:
        outputPanes[2]->appendPlainText(line);
        break;
    case ExportLoggingMsgType::Audio:
        outputPanes[1]->appendPlainText(line);
        break;
    default:
        outputPanes[0]->appendPlainText(line);
        if (isErrorMsg)
            outputDisplayTypeCombo->setCurrentIndex(0);
        break;
    }
}

void ExportDialog::ClearOutputText()
{
    for (QPlainTextEdit* pane : outputPanes)
        pane->clear();
}

void ExportDialog::OnOutputDisplayTypeChanged()
{
    // The pane is chosen by the entry's data and not by its position, so the entries could be
    // reordered without changing this code.
    const int shown = outputDisplayTypeCombo->currentData().toInt();
    for (int i = 0; i < int(outputPanes.size()); ++i)
        outputPanes[i]->setVisible(i == shown);
}

bool ExportDialog::WriteOutputLog(const QString& path) const
{
    // Replaced whole, and only a regular file: never a pipe or a device.
    UserFileWriter file(path);
    if (!file.Open())
        return false;
    const QString rule(25, QLatin1Char('-'));
    const char* const titles[] = {"GENERAL", "AUDIO", "VIDEO"};
    QTextStream out(&file.Device());
    for (int i = 0; i < 3; ++i) {
        // Each section has its title between two rules of 25 dashes and then a blank line. Two
        // blank lines separate the sections, and the last one ends with a single line break.
        out << rule << '\n' << titles[i] << '\n' << rule << '\n' << '\n'
            << outputPanes[i]->toPlainText() << (i < 2 ? "\n\n\n" : "\n");
    }
    // QTextStream buffers its output, so a write error may show in its status only after the
    // flush. Commit has to come after it as well, or the buffered end of the text would be
    // missing. After a stream error Commit is not called.
    out.flush();
    return out.status() == QTextStream::Ok && file.Commit();
}

void ExportDialog::SaveOutputLog()
{
    const QString start = lastOutputLogPath.isEmpty() ? GetMostRecentProjectDirPath() : lastOutputLogPath;
    const QString path = UiDialogs::GetSaveFileName(
        this, QStringLiteral("Save Output Log"), start,
        QStringLiteral("Log Files (*.log);;All Files (*.*)"), &outputLogSelectedFilter);
    if (path.isEmpty())
        return;
    if (!WriteOutputLog(path)) {
        Logger::Error(QStringLiteral("Failed to open file for writing: %1").arg(path));
        return;
    }
    // Remembered only after a successful write, so a failed attempt does not change where the next
    // chooser starts.
    lastOutputLogPath = path;
}

// ---- progress and the running state ------------------------------------------------------

void ExportDialog::SetProgressWeights(float w1, float w2, float w3, float w4)
{
    progressWeights = {w1, w2, w3, w4};
}

void ExportDialog::UpdateProgress()
{
    if (!runningProperties)
        return;
    const ExportProperties& p = *runningProperties;
    // Each part contributes its own percentage times its weight. With the default weights,
    // finished audio and half the capture give 0.1 * 100 + 0.7 * 50 = 45, and the bar is set to
    // 450 of 1000.
    const double sum = double(progressWeights[0]) * p.audioProgress
                       + double(progressWeights[1]) * p.captureProgress
                       + double(progressWeights[2]) * p.reservedProgress
                       + double(progressWeights[3]) * p.finishProgress;
    // The weights of an export with audio and video add up to more than 1,
    // and QProgressBar ignores a value above its maximum: clamp, so a full
    // export shows a full bar.
    const long value = std::lround(10.0 * sum);
    progressBar->setValue(int(std::clamp(value, 0L, 1000L)));
}

void ExportDialog::SetExportRunning(bool isRunning, ExportProperties* properties)
{
    running = isRunning;
    if (running) {
        // The record must stay alive until this method is called with false. That call clears the
        // pointer and stops the timer, and since the timer fires on this same thread, no later
        // tick can read the record.
        runningProperties = properties;
        progressBar->setValue(0);
        progressTimer.start();
    } else {
        runningProperties = nullptr;
        progressTimer.stop();
    }
    // The casts give the list a single element type, which the compiler could not deduce from the
    // different widget classes.
    for (QWidget* w : {static_cast<QWidget*>(outputDirEdit), static_cast<QWidget*>(setOutputFilePathButton),
                       static_cast<QWidget*>(widthSpin), static_cast<QWidget*>(heightSpin),
                       static_cast<QWidget*>(ignoreRangeCheck)})
        w->setEnabled(!running);
    progressBar->setVisible(running);
    exportButton->setVisible(!running);
    // One button serves both states: Cancel looks at the running flag, not at this text, to choose
    // between closing and stopping.
    closeButton->setText(running ? QStringLiteral("Stop") : QStringLiteral("Close"));
    UpdateButtonRow();
}

void ExportDialog::UpdateButtonRow()
{
    // Export button, bar and close button make three items, and hidden ones still count. Idle adds
    // a stretch in front, making four, and running removes it again. Testing the count lets the
    // method be called twice in the same state without adding a second stretch or removing a
    // button.
    if (running && buttonRow->count() > 3) {
        QLayoutItem* head = buttonRow->itemAt(0);
        // takeAt hands the item over to the caller, so it has to be deleted here.
        if (head->spacerItem())
            delete buttonRow->takeAt(0);
    } else if (!running && buttonRow->count() == 3) {
        buttonRow->insertStretch(0);
    }
}

bool ExportDialog::ConfirmStopExport()
{
    return UiDialogs::ShowMessageBox(QMessageBox::Question, this, QStringLiteral("Stop Export"),
                                     QStringLiteral("Stop the export process?"),
                                     QMessageBox::Yes | QMessageBox::No)
           == QMessageBox::Yes;
}

void ExportDialog::Cancel()
{
    if (!running) {
        // close() leads through closeEvent to reject(), so the idle path shares the clean-up
        // there.
        close();
        return;
    }
    // Stopping by the button leaves the dialog open, so the logs stay readable. In reject() a
    // confirmed stop also closes it.
    if (ConfirmStopExport())
        emit CancelRequested();
}

void ExportDialog::reject()
{
    // Escape arrives here directly and the window's close button by way of QDialog::closeEvent.
    // Answering No returns before the base call, so the dialog stays visible and the close event
    // is ignored.
    if (running) {
        if (!ConfirmStopExport())
            return;
        emit CancelRequested();
    } else if (ffmpegProblem) {
        // The ffmpeg message is removed on closing, because showEvent repeats the check and writes
        // it again if it still applies.
        ClearOutputText();
    }
    QDialog::reject();
}

void ExportDialog::closeEvent(QCloseEvent* event)
{
    QDialog::closeEvent(event);
    // Kept in memory for the next showing of this same object. It is empty before the first close,
    // so the first showing uses the default placement.
    savedGeometry = saveGeometry();
}

void ExportDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!savedGeometry.isEmpty())
        restoreGeometry(savedGeometry);
    // Checked at every showing, so a path corrected in the preferences takes effect when the
    // dialog is opened again.
    ffmpegProblem = false;
    // An empty setting means the ffmpeg on PATH, as the export engine runs it.
    const QString setting = settings::ffmpegExePath;
    // An empty setting is a problem only if no ffmpeg is found on PATH. A setting that is filled
    // in must name an existing file, so a directory is refused, and PATH is not tried in its
    // place.
    if (setting.isEmpty() && QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) {
        ClearOutputText();
        LogGeneralError(QStringLiteral("The ffmpeg path is not set (Preferences->Export)"));
        ffmpegProblem = true;
    } else if (!setting.isEmpty() && !QFileInfo(setting).isFile()) {
        ClearOutputText();
        LogGeneralError(QStringLiteral("The ffmpeg path does not exist: %1").arg(setting));
        ffmpegProblem = true;
    }
    // Enabling is separate from the visibility that SetExportRunning controls, so the button can
    // be shown when idle and still be disabled.
    exportButton->setEnabled(!ffmpegProblem);
    // The export directory may have changed while the dialog was hidden, and no signal of its
    // controls would report that.
    UpdateOutputPath();
}
