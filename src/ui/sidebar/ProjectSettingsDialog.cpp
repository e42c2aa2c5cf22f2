/*
 * Builds the settings form once and then moves values between its widgets and the project. Each
 * show loads the widgets and stores a snapshot of them; Browse and the Default buttons change
 * widgets only, so nothing reaches the project before accept, and Cancel needs no undoing. Accept
 * reads the widgets again through the same CurrentValues call that made the snapshot, which keeps
 * the two comparable. The project path and source root are loaded through FileHelpers, but written
 * through ProjectManager.
 */
#include "ui/sidebar/ProjectSettingsDialog.h"

#include "app/AppPaths.h"
#include "app/FileHelpers.h"
#include "app/ProjectValues.h"
#include "app/Settings.h"
#include "project/ProjectManager.h"
#include "ui/controls/UiDialogs.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Creates the row label by hand so that it can carry its own object name and tool tip. The parent
// owns the label.
QLabel* RowLabel(const char* objectName, const QString& text, const QString& toolTip, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(objectName));
    label->setToolTip(toolTip);
    return label;
}

} // namespace

// Only builds and connects the widgets; the project's values arrive in showEvent. Every widget has
// the dialog as its parent and is deleted with it.
ProjectSettingsDialog::ProjectSettingsDialog(ProjectManager* projectManager, QWidget* parent)
    : QDialog(parent)
    , projectManager(projectManager)
{
    setObjectName(QStringLiteral("ProjectSettingsDialog"));
    setWindowTitle(tr("Project Settings"));
    resize(550, 285);
    setMinimumWidth(550);

    const QString pathTip = tr("The path to the project file");
    projectPathLineEdit = new QLineEdit(this);
    projectPathLineEdit->setObjectName(QStringLiteral("projectPathLineEdit"));
    // Read only for the user, but accept still sends this text to SetProjectPath. The field must
    // therefore hold the exact path and no decorated or shortened form.
    projectPathLineEdit->setReadOnly(true);
    projectPathLineEdit->setFocusPolicy(Qt::StrongFocus);
    projectPathLineEdit->setToolTip(pathTip);

    sourceRootDirLineEdit = new QLineEdit(this);
    sourceRootDirLineEdit->setObjectName(QStringLiteral("sourceRootDirLineEdit"));
    sourceRootDirLineEdit->setMinimumWidth(240);
    sourceRootDirLineEdit->setFocusPolicy(Qt::StrongFocus);
    sourceRootDirLineEdit->setToolTip(tr("The root directory for relative path sources. Use [PROJECT_DIR] if empty."));
    sourceRootDirBtn = new QPushButton(tr("Browse..."), this);
    sourceRootDirBtn->setObjectName(QStringLiteral("sourceRootDirBtn"));
    // Created without a parent, like the other row layouts; the form layout takes it over when the
    // row is added.
    auto* sourceRootRow = new QHBoxLayout();
    sourceRootRow->addWidget(sourceRootDirLineEdit);
    sourceRootRow->addWidget(sourceRootDirBtn);

    frameRateDoubleSpinBox = new QDoubleSpinBox(this);
    frameRateDoubleSpinBox->setObjectName(QStringLiteral("frameRateDoubleSpinBox"));
    frameRateDoubleSpinBox->setToolTip(tr("Default image sequence frame rate"));
    frameRateDoubleSpinBox->setMinimumWidth(60);
    frameRateDoubleSpinBox->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    frameRateDoubleSpinBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // Values are rounded to three decimals, enough for rates such as 23.976, and anything outside
    // the range below is clamped when it is set.
    frameRateDoubleSpinBox->setDecimals(3);
    frameRateDoubleSpinBox->setRange(projectvalues::minImageSequenceFrameRate,
                                     projectvalues::maxImageSequenceFrameRate);
    // Stands only until the first showEvent loads the project's rate.
    frameRateDoubleSpinBox->setValue(24.0);
    frameRateDefaultBtn = new QPushButton(tr("Default"), this);
    frameRateDefaultBtn->setObjectName(QStringLiteral("frameRateDefaultBtn"));
    auto* frameRateRow = new QHBoxLayout();
    frameRateRow->addWidget(frameRateDoubleSpinBox);
    frameRateRow->addWidget(frameRateDefaultBtn);
    frameRateRow->addStretch();

    frameNumberOffsetSB = new QSpinBox(this);
    frameNumberOffsetSB->setObjectName(QStringLiteral("frameNumberOffsetSB"));
    frameNumberOffsetSB->setMinimumWidth(60);
    frameNumberOffsetSB->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    frameNumberOffsetSB->setButtonSymbols(QAbstractSpinBox::NoButtons);
    frameNumberOffsetSB->setRange(projectvalues::minTimeControlFrameOffset, projectvalues::maxTimeControlFrameOffset);
    frameNumberOffsetDefaultBtn = new QPushButton(tr("Default"), this);
    frameNumberOffsetDefaultBtn->setObjectName(QStringLiteral("frameNumberOffsetDefaultBtn"));
    auto* offsetRow = new QHBoxLayout();
    offsetRow->addWidget(frameNumberOffsetSB);
    offsetRow->addWidget(frameNumberOffsetDefaultBtn);
    offsetRow->addStretch();

    notesTextEdit = new QPlainTextEdit(this);
    notesTextEdit->setObjectName(QStringLiteral("notesTextEdit"));
    notesTextEdit->setFocusPolicy(Qt::StrongFocus);
    notesTextEdit->setToolTip(tr("Notes"));

    auto* form = new QFormLayout();
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(RowLabel("projectPathLabel", tr("Project Path:"), pathTip, this), projectPathLineEdit);
    form->addRow(RowLabel("sourceRootDirLabel", tr("Source Root Directory:"),
                          tr("The root directory for relative path sources. Use project dir if empty."), this),
                 sourceRootRow);
    form->addRow(RowLabel("frameRateLabel", tr("Sequence Frame Rate:"), tr("Default image sequence frame rate"), this),
                 frameRateRow);
    form->addRow(RowLabel("frameNumberOffsetLabel", tr("TC Frame Offset:"), QString(), this), offsetRow);
    form->addRow(RowLabel("notesLabel", tr("Notes:"), tr("Notes"), this), notesTextEdit);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    // Passing the dialog as parent installs this as its top-level layout, and the form added next
    // becomes part of it.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // The standard OK button ends in the accept override below, which writes the values before the
    // dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &ProjectSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ProjectSettingsDialog::reject);
    connect(sourceRootDirBtn, &QPushButton::clicked, this, &ProjectSettingsDialog::SelectSourceRootDir);
    connect(frameRateDefaultBtn, &QPushButton::clicked, this, &ProjectSettingsDialog::ResetImageSequenceFrameRate);
    connect(frameNumberOffsetDefaultBtn, &QPushButton::clicked, this, &ProjectSettingsDialog::ResetFrameNumberOffset);
}

// The values are listed in the order of the members of Values. The path, source root and notes are
// all strings, so swapping two of them would still compile.
ProjectSettingsDialog::Values ProjectSettingsDialog::CurrentValues() const
{
    return {projectPathLineEdit->text(), sourceRootDirLineEdit->text(), frameRateDoubleSpinBox->value(),
            frameNumberOffsetSB->value(), notesTextEdit->toPlainText()};
}

void ProjectSettingsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    projectPathLineEdit->setText(FileHelpers::GetProjectFilePath());
    // Placeholder text shows only while the field is empty and is not part of text(), so it can
    // never be saved as a path.
    projectPathLineEdit->setPlaceholderText(QStringLiteral("<not_set>"));
    sourceRootDirLineEdit->setText(FileHelpers::GetSourceRootDirPath());
    // Shows which directory stands in for an empty source root: the one from the settings, or the
    // project's if that is empty too. The field itself stays empty, so OK stores an empty root and
    // not the fallback.
    sourceRootDirLineEdit->setPlaceholderText(settings::defaultSourceRootDirPath.isEmpty()
                                                  ? QStringLiteral("<project_root>")
                                                  : settings::defaultSourceRootDirPath);
    frameRateDoubleSpinBox->setValue(projectManager->GetImageSequenceFrameRate());
    frameNumberOffsetSB->setValue(projectManager->GetTimeControlFrameOffset());
    notesTextEdit->setPlainText(projectManager->GetProjectNotes());
    // Has to come last, and reads the widgets rather than the project. A rate of 23.97602 is shown
    // as 23.976, and the snapshot holds 23.976 as well, so rounding or clamping alone does not
    // count as an edit.
    shown = CurrentValues();
}

void ProjectSettingsDialog::SelectSourceRootDir()
{
    // The dialog opens at the first of these that is not empty: the typed root, the project's
    // directory, the documents directory. A new project without a file usually ends up at the last
    // one.
    QString start = sourceRootDirLineEdit->text();
    if (start.isEmpty())
        start = FileHelpers::GetProjectDirPath();
    if (start.isEmpty())
        start = GetDocumentsDirPath();
    const QString path = UiDialogs::GetExistingDirectory(this, tr("Source Root Directory"), start,
                                                         QFileDialog::ShowDirsOnly);
    if (!path.isEmpty())
        sourceRootDirLineEdit->setText(path);
}

// Changes the field only; the project keeps its rate until OK. The spin box clamps the default to
// its range like any other value.
void ProjectSettingsDialog::ResetImageSequenceFrameRate()
{
    frameRateDoubleSpinBox->setValue(settings::defaultImageSequenceFrameRate);
}

void ProjectSettingsDialog::ResetFrameNumberOffset()
{
    frameNumberOffsetSB->setValue(settings::defaultTimeControlFrameOffset);
}

void ProjectSettingsDialog::accept()
{
    // Taken once, before the first setter runs, so all five writes and the comparison below use
    // the same values even if a setter has side effects on the dialog.
    const Values values = CurrentValues();
    projectManager->SetProjectPath(values.projectPath);
    projectManager->SetSourceRootDirPath(values.sourceRootDirPath, true);
    projectManager->SetImageSequenceFrameRate(values.frameRate);
    projectManager->SetTimeControlFrameOffset(values.frameOffset);
    projectManager->SetProjectNotes(values.notes);
    // An exact comparison, doubles included, works because both sides come from the same widgets.
    // Typing a new rate and then restoring the old one counts as unchanged, so pressing OK then
    // does not mark the project modified.
    if (!(values == shown))
        projectManager->MarkModified();
    // The base call closes the dialog with the accepted result, after the project has all the
    // values.
    QDialog::accept();
}
