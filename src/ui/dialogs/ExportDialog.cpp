// ExportDialog: construction, layout and connections.

#include "ui/dialogs/ExportDialog.h"

#include "app/Settings.h"
#include "ui/controls/ElidedLabel.h"
#include "ui/controls/EnhancedComboBox.h"
#include "ui/controls/IconImage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Builds the export dialog: creates the controls from the export settings, arranges them, and
// connects their signals to slots that work on the same members. The constructor sets the stored
// state first, then runs the build, layout and connect steps in that order, because each step uses
// pointers filled by the one before. Only after that does it refresh the visible rows and enter
// the idle state. The small factory functions keep buttons, size boxes and rows uniform. Most
// controls start as children of the dialog and move to a row or group box when a layout takes
// them.
const QString folderIconPath = QStringLiteral(":/icons/folder.png");
const QString writeToFileIconPath = QStringLiteral(":/icons/write_to_file.png");

QPushButton* MakeSmallButton(const QString& iconPath, const QString& toolTip, QWidget* parent)
{
    // NoFocus keeps a click from taking the keyboard focus away from the field being edited, and
    // leaves the button out of the Tab order.
    auto* button = new QPushButton(parent);
    button->setIcon(QIcon(QPixmap::fromImage(IconImage(iconPath, QSize(32, 32)))));
    button->setFixedSize(26, 24);
    button->setToolTip(toolTip);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QPushButton* MakeTextButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QSpinBox* MakeSizeSpin(int value, QWidget* parent)
{
    auto* spin = new QSpinBox(parent);
    // The range has to be set before the value: a new QSpinBox accepts 0 to 99, so 1920 set first
    // would be cut to 99. A value outside 120 to 8192 is moved to the nearer limit, so a setting
    // of 64 shows as 120.
    spin->setRange(120, 8192);
    spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    spin->setAlignment(Qt::AlignRight);
    spin->setMinimumWidth(50);
    spin->setValue(value);
    return spin;
}

// A row of widgets without margins, stretched at its end.
QWidget* MakeRow(const QList<QWidget*>& widgets, QWidget* parent, int spacing = -1)
{
    // Adding a widget to the layout makes it a child of the row, so hiding the row hides its
    // contents with it. RefreshUi relies on this to switch whole form rows.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // A negative spacing keeps the distance the style chooses, while 0 is a real value that joins
    // the widgets.
    if (spacing >= 0)
        layout->setSpacing(spacing);
    for (QWidget* w : widgets)
        layout->addWidget(w);
    layout->addStretch();
    return row;
}

} // namespace

ExportDialog::ExportDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Export"));
    setMinimumSize(500, 460);
    // Until SetTimelineResolution is called, the "Timeline" button gives the same size as
    // "Default".
    timelineWidth = settings::exportGlobalWidth;
    timelineHeight = settings::exportGlobalHeight;
    numberingType = settings::exportImageNumberingType;
    // Only the interval is set here; SetExportRunning starts and stops the timer.
    progressTimer.setInterval(100);

    // Connecting comes last so that filling the controls triggers no slot. The first item added to
    // the padding box already changes its current index, and the connected slot would then read
    // the format box before it exists.
    BuildControls();
    BuildLayout();
    Connect();

    // Needs the form rows made by BuildLayout, since it shows and hides them according to the
    // initial format and input.
    RefreshUi();
    progressBar->setValue(0);
    // Besides setting the texts and enabled states, this first idle call puts the leading stretch
    // into the button row, which BuildLayout leaves out.
    SetExportRunning(false, nullptr);
}

ExportDialog::~ExportDialog() = default;

void ExportDialog::BuildControls()
{
    outputDirEdit = new QLineEdit(this);
    outputDirEdit->setPlaceholderText(QStringLiteral("<default>"));
    setOutputFilePathButton = new QPushButton(QStringLiteral("..."), this);
    setOutputFilePathButton->setFixedSize(26, 24);
    setOutputFilePathButton->setToolTip(QStringLiteral("Set Output File Path"));
    setOutputFilePathButton->setFocusPolicy(Qt::NoFocus);
    showInFolderButton = MakeSmallButton(folderIconPath, QStringLiteral("Show in Folder"), this);

    baseFileNameEdit = new QLineEdit(this);
    baseFileNameEdit->setPlaceholderText(QStringLiteral("output"));
    dotLabel = new QLabel(QStringLiteral("."), this);

    paddingCombo = new EnhancedComboBox(this);
    // Items 0 to 5 show one to six # signs and carry the digit count as data. The separator takes
    // index 6 and "Numbering..." index 7, with -1 as its mark. OnPaddingCmbIndexChanged depends on
    // these positions.
    for (int digits = 1; digits <= 6; ++digits)
        paddingCombo->addItem(QString(digits, QLatin1Char('#')), digits);
    paddingCombo->insertSeparator(paddingCombo->count());
    paddingCombo->addItem(QStringLiteral("Numbering..."), -1);
    paddingCombo->setFixedWidth(QFontMetrics(paddingCombo->font()).horizontalAdvance(
                                    QStringLiteral("######"))
                                + 30);
    // The setting counts digits and the box counts from 0, so 4 digits select index 3, "####". The
    // bounds turn a setting of 0 into index 0 and one of 9 into index 5, which keeps the separator
    // and the numbering entry from being selected.
    previousPaddingIndex = qBound(0, settings::exportImagePadding - 1, 5);
    paddingCombo->setCurrentIndex(previousPaddingIndex);

    formatCombo = new QComboBox(this);
    formatCombo->addItems(settings::exportFileFormats);
    formatCombo->setCurrentText(settings::exportFileFormat);

    forceOverwriteCheck = new QCheckBox(QStringLiteral("Force overwrite"), this);
    forceOverwriteCheck->setChecked(settings::exportForceOverwrite != 0);

    // A path too long for the dialog is shown elided in the middle, so the
    // file name with its padding stays in sight; the note is never cut.
    resolvedPathLabel = new ElidedLabel(QStringLiteral("<resolved output path>"), this);
    resolvedPathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The object names let findChild reach these two labels, which have no accessor.
    resolvedPathLabel->setObjectName(QStringLiteral("resolvedPath"));
    numberingNoteLabel = new QLabel(this);
    numberingNoteLabel->setObjectName(QStringLiteral("numberingNote"));

    widthSpin = MakeSizeSpin(settings::exportGlobalWidth, this);
    heightSpin = MakeSizeSpin(settings::exportGlobalHeight, this);
    timelineResolutionButton = MakeTextButton(QStringLiteral("Timeline"), this);
    defaultResolutionButton = MakeTextButton(QStringLiteral("Default"), this);

    // The button groups keep the input choice and the frames choice independent. Radio buttons
    // with the same parent would otherwise exclude one another, and at this point all five are
    // children of the dialog.
    inputGroup = new QButtonGroup(this);
    timelineSourcesRadio = new QRadioButton(QStringLiteral("Timeline Sources"), this);
    viewerCaptureRadio = new QRadioButton(QStringLiteral("Viewer Capture"), this);
    inputGroup->addButton(timelineSourcesRadio);
    inputGroup->addButton(viewerCaptureRadio);
    (settings::exportViewer ? viewerCaptureRadio : timelineSourcesRadio)->setChecked(true);

    framesGroup = new QButtonGroup(this);
    allFramesRadio = new QRadioButton(QStringLiteral("All Frames"), this);
    steppedRadio = new QRadioButton(QStringLiteral("Stepped (Bookmarks)"), this);
    bookmarkFramesRadio = new QRadioButton(QStringLiteral("Bookmark Frames"), this);
    for (QRadioButton* radio : {allFramesRadio, steppedRadio, bookmarkFramesRadio})
        framesGroup->addButton(radio);
    allFramesRadio->setChecked(true);

    ignoreRangeCheck = new QCheckBox(QStringLiteral("Ignore Range"), this);
    ignoreRangeCheck->setChecked(settings::exportIgnoreRange);
    excludeAudioCheck = new QCheckBox(QStringLiteral("Exclude Audio"), this);
    excludeAudioCheck->setChecked(settings::exportExcludeAudio);
    excludeAnnotationsCheck = new QCheckBox(QStringLiteral("Exclude Annotations"), this);
    excludeAnnotationsCheck->setChecked(settings::exportAnnotations);

    // The loop variable is a reference to the pointer, so each new pane is stored in the array.
    // Index 0 is General, 1 Audio and 2 Video, as AppendToOutput and WriteOutputLog expect.
    for (QPlainTextEdit*& pane : outputPanes) {
        pane = new QPlainTextEdit(this);
        pane->setReadOnly(true);
        pane->setLineWrapMode(QPlainTextEdit::NoWrap);
        pane->setFont(settings::fixedFont);
    }
    // The display box starts on its first entry, so only pane 0 may be visible. All three share
    // one layout, where a hidden pane takes up no space.
    outputPanes[1]->hide();
    outputPanes[2]->hide();

    outputDisplayTypeCombo = new QComboBox(this);
    // The data of each entry is the index of the pane it shows.
    outputDisplayTypeCombo->addItem(QStringLiteral("General  "), 0);
    outputDisplayTypeCombo->addItem(QStringLiteral("Audio"), 1);
    outputDisplayTypeCombo->addItem(QStringLiteral("Video"), 2);
    saveOutputLogButton = MakeSmallButton(writeToFileIconPath, QStringLiteral("Save Output Log"), this);
    clearButton = MakeTextButton(QStringLiteral("Clear"), this);

    progressBar = new QProgressBar(this);
    // A thousand steps give tenths of a percent: UpdateProgress multiplies its percentage by 10,
    // so 42.5 becomes 425.
    progressBar->setRange(0, 1000);
    progressBar->setValue(0);
    progressBar->hide();
    exportButton = MakeTextButton(QStringLiteral("Export"), this);
    closeButton = MakeTextButton(QStringLiteral("Close"), this);
}

void ExportDialog::BuildLayout()
{
    auto* top = new QFormLayout;
    top->setLabelAlignment(Qt::AlignRight);

    auto* dirRow = new QHBoxLayout;
    dirRow->setContentsMargins(0, 0, 0, 0);
    dirRow->setSpacing(2);
    dirRow->addWidget(outputDirEdit);
    dirRow->addWidget(setOutputFilePathButton);
    dirRow->addWidget(showInFolderButton);
    top->addRow(QStringLiteral("Output Dir:"), dirRow);

    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(2);
    nameRow->addWidget(baseFileNameEdit);
    nameRow->addWidget(dotLabel);
    nameRow->addWidget(paddingCombo);
    // This dot before the extension is always shown, while dotLabel belongs to the padding and is
    // hidden with it. The row then reads "output.####.png" for a sequence and has a single dot for
    // other formats.
    nameRow->addWidget(new QLabel(QStringLiteral("."), this));
    nameRow->addWidget(formatCombo);
    nameRow->addSpacing(6);
    nameRow->addWidget(forceOverwriteCheck);
    top->addRow(QStringLiteral("File Name:"), nameRow);

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(resolvedPathLabel);
    pathRow->addWidget(numberingNoteLabel);
    pathRow->addStretch();
    top->addRow(pathRow);

    auto* optionsBox = new QGroupBox(QStringLiteral("Options"), this);
    optionsForm = new QFormLayout(optionsBox);
    optionsForm->setLabelAlignment(Qt::AlignRight);
    resolutionRow = MakeRow({widthSpin, new QLabel(QStringLiteral("x"), this), heightSpin,
                             timelineResolutionButton, defaultResolutionButton},
                            optionsBox);
    // The row widgets are kept as members because setRowVisible finds a form row by its field and
    // hides the label along with it.
    optionsForm->addRow(QStringLiteral("Resolution:"), resolutionRow);
    inputRow = MakeRow({timelineSourcesRadio, viewerCaptureRadio}, optionsBox);
    optionsForm->addRow(QStringLiteral("Input:  "), inputRow);
    framesRow = MakeRow({allFramesRadio, steppedRadio, bookmarkFramesRadio}, optionsBox);
    optionsForm->addRow(framesRow);
    optionsForm->addRow(ignoreRangeCheck);
    optionsForm->addRow(excludeAudioCheck);
    optionsForm->addRow(excludeAnnotationsCheck);

    auto* logBlock = new QVBoxLayout;
    logBlock->setSpacing(2);
    logBlock->addWidget(new QLabel(QStringLiteral("Output Log"), this));
    for (QPlainTextEdit* pane : outputPanes)
        logBlock->addWidget(pane);
    auto* logButtons = new QHBoxLayout;
    logButtons->addWidget(outputDisplayTypeCombo);
    logButtons->addWidget(saveOutputLogButton);
    logButtons->addStretch();
    logButtons->addWidget(clearButton);
    logBlock->addLayout(logButtons);

    // Three items go in here, and UpdateButtonRow tells from the count whether its stretch is
    // present. Another item in this row means changing the counts there as well.
    buttonRow = new QHBoxLayout;
    buttonRow->addWidget(exportButton);
    buttonRow->addWidget(progressBar);
    buttonRow->addWidget(closeButton);

    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addSpacing(4);
    main->addWidget(optionsBox);
    main->addSpacing(10);
    main->addLayout(logBlock);
    main->addSpacing(6);
    main->addLayout(buttonRow);
}

void ExportDialog::Connect()
{
    // textChanged also fires when the code calls setText, so a path taken from a chooser updates
    // the resolved path without a further call.
    connect(outputDirEdit, &QLineEdit::textChanged, this, &ExportDialog::UpdateOutputPath);
    connect(baseFileNameEdit, &QLineEdit::textChanged, this, &ExportDialog::UpdateOutputPath);
    connect(setOutputFilePathButton, &QPushButton::clicked, this, &ExportDialog::SelectOutputFilePath);
    connect(showInFolderButton, &QPushButton::clicked, this, &ExportDialog::ShowInFolder);
    connect(formatCombo, &QComboBox::currentTextChanged, this, &ExportDialog::RefreshUi);
    // This signal is also sent when the slot itself sets the index back, so the slot is entered a
    // second time with the restored index.
    connect(paddingCombo, &QComboBox::currentIndexChanged, this, &ExportDialog::OnPaddingCmbIndexChanged);
    connect(timelineResolutionButton, &QPushButton::clicked, this, &ExportDialog::MatchTimelineResolution);
    connect(defaultResolutionButton, &QPushButton::clicked, this, &ExportDialog::MatchGlobalResolution);
    // clicked reports only user actions, which is why the constructor calls RefreshUi itself for
    // the initial choice. The three frames buttons need no connection, as their state is read only
    // when an export is requested.
    connect(timelineSourcesRadio, &QRadioButton::clicked, this, &ExportDialog::RefreshUi);
    connect(viewerCaptureRadio, &QRadioButton::clicked, this, &ExportDialog::RefreshUi);
    connect(outputDisplayTypeCombo, &QComboBox::currentIndexChanged, this,
            &ExportDialog::OnOutputDisplayTypeChanged);
    connect(saveOutputLogButton, &QPushButton::clicked, this, &ExportDialog::SaveOutputLog);
    connect(clearButton, &QPushButton::clicked, this, &ExportDialog::ClearOutputText);
    connect(exportButton, &QPushButton::clicked, this, &ExportDialog::Export);
    connect(closeButton, &QPushButton::clicked, this, &ExportDialog::Cancel);
    connect(&progressTimer, &QTimer::timeout, this, &ExportDialog::UpdateProgress);
}

QPlainTextEdit* ExportDialog::GetOutputPane(int type) const
{
    // An index outside 0 to 2 gives null, so the caller has to test the result.
    return type >= 0 && type < int(outputPanes.size()) ? outputPanes[type] : nullptr;
}
