#pragma once

#include "engine/EngineTypes.h"
#include "engine/ExportProperties.h"

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QTimer>

#include <array>

class EnhancedComboBox;
class PopUpWidget;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;

// The modal dialog in which the user sets up an export of the primary
// timeline (a movie, an image sequence or a WAV file), starts it, follows its
// three logs and its progress, stops it and saves the logs. It checks the
// choices and emits one ExportProperties record per request; it never runs
// an export itself. The monitor panel owns it, feeds the export's log lines
// back through AppendToOutput and switches it between idle and running with
// SetExportRunning. Its initial choices are read from the settings once, at
// construction; the dialog writes no setting.
//
// Construction and layout: ExportDialog.cpp; checks, paths, logs, progress
// and the running state: ExportDialogActions.cpp.
//
// GUI thread only. While an export runs it reads the running record's
// progress words (written by the export threads) every 100 ms.
class ExportDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ExportDialog(QWidget* parent = nullptr);
    ~ExportDialog() override;

    // Enters (true, the running export's record, not owned) or leaves
    // (false, null) the running state.
    void SetExportRunning(bool running, ExportProperties* properties);
    bool IsExportRunning() const { return running; }
    // The resolution "Timeline" copies; a value below 2 means the export
    // default of that side.
    void SetTimelineResolution(int width, int height);
    // Weights of the record's audio, capture, reserved and finish progress.
    void SetProgressWeights(float w1, float w2, float w3, float w4);

    // For tests.
    QPlainTextEdit* GetOutputPane(int type) const;
    QProgressBar* GetProgressBar() const { return progressBar; }

signals:
    void ExportRequested(ExportProperties properties);
    void CancelRequested();

public slots:
    void Export();
    void Cancel();
    void SelectOutputDir();
    void SelectOutputFilePath();
    void ShowInFolder();
    void UpdateOutputPath();
    void OnPaddingCmbIndexChanged(int index);
    void UpdateImageSequenceNumberingType();
    void MatchTimelineResolution();
    void MatchGlobalResolution();
    void AppendToOutput(const QString& text, ExportLoggingMsgType msgType, bool isErrorMsg);
    void ClearOutputText();
    void OnOutputDisplayTypeChanged();
    void SaveOutputLog();
    void RefreshUi();
    void UpdateProgress();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void BuildControls();
    void BuildLayout();
    void Connect();
    void ShowNumberingPopUp();
    // The output path: a single file, or with singleFile false an image
    // sequence pattern ("dir/base.####.png"); always absolute.
    QString BuildOutputPath(bool singleFile) const;
    bool IsImageSequenceFormat() const;
    QString GetOutputDirPath() const;
    QString GetBaseFileName() const;
    bool ConfirmStopExport();
    void LogGeneralError(const QString& text);
    // Writes the three panes to a log file; false when it cannot be written.
    bool WriteOutputLog(const QString& path) const;
    // The idle buttons sit at the right of their row; while running the bar
    // fills it.
    void UpdateButtonRow();

    // ---- state ----
    bool running = false;
    int timelineWidth = 0;
    int timelineHeight = 0;
    int numberingType = 0; // 0 zero-based, 1 one-based, 2 match frame
    bool ffmpegProblem = false;
    ExportProperties* runningProperties = nullptr; // not owned; null when idle
    std::array<float, 4> progressWeights = {0.1f, 0.7f, 0.1f, 0.1f};
    int previousPaddingIndex = 0;
    QByteArray savedGeometry;
    QTimer progressTimer;
    PopUpWidget* numberingPopUp = nullptr; // child, made on first use

    // ---- controls (children) ----
    QLineEdit* outputDirEdit = nullptr;
    QPushButton* setOutputFilePathButton = nullptr;
    QPushButton* showInFolderButton = nullptr;
    QLineEdit* baseFileNameEdit = nullptr;
    QLabel* dotLabel = nullptr;
    EnhancedComboBox* paddingCombo = nullptr;
    QComboBox* formatCombo = nullptr;
    QCheckBox* forceOverwriteCheck = nullptr;
    QLabel* resolvedPathLabel = nullptr;
    QLabel* numberingNoteLabel = nullptr;
    QSpinBox* widthSpin = nullptr;
    QSpinBox* heightSpin = nullptr;
    QPushButton* timelineResolutionButton = nullptr;
    QPushButton* defaultResolutionButton = nullptr;
    QButtonGroup* inputGroup = nullptr;
    QRadioButton* timelineSourcesRadio = nullptr;
    QRadioButton* viewerCaptureRadio = nullptr;
    QButtonGroup* framesGroup = nullptr;
    QRadioButton* allFramesRadio = nullptr;
    QRadioButton* steppedRadio = nullptr;
    QRadioButton* bookmarkFramesRadio = nullptr;
    QCheckBox* ignoreRangeCheck = nullptr;
    QCheckBox* excludeAudioCheck = nullptr;
    QCheckBox* excludeAnnotationsCheck = nullptr;
    std::array<QPlainTextEdit*, 3> outputPanes = {}; // General, Audio, Video
    QComboBox* outputDisplayTypeCombo = nullptr;
    QPushButton* saveOutputLogButton = nullptr;
    QPushButton* clearButton = nullptr;
    QProgressBar* progressBar = nullptr;
    QPushButton* exportButton = nullptr;
    QPushButton* closeButton = nullptr;
    QFormLayout* optionsForm = nullptr;
    QWidget* resolutionRow = nullptr;
    QWidget* inputRow = nullptr;
    QWidget* framesRow = nullptr;
    QHBoxLayout* buttonRow = nullptr;
};
