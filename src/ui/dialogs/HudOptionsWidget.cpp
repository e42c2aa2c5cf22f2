/*
 * Keeps one combo box and five check boxes in step with the global HUD settings. showEvent copies
 * the settings into the controls; after that, a change to any control lands in the single slot
 * UpdateHudSettings, which copies all controls back and emits the repaint signal. Loading and
 * editing raise the same Qt change signals, so the updating flag is what tells them apart.
 */
#include "ui/dialogs/HudOptionsWidget.h"

#include "app/Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QVBoxLayout>

HudOptionsWidget::HudOptionsWidget(QWidget* parent)
    : QWidget(parent)
{
    positionCombo = new QComboBox(this);
    // The list order differs from the stored values.
    positionCombo->addItem(tr("Top-Left"), 0);
    positionCombo->addItem(tr("Top-Right"), 2);
    positionCombo->addItem(tr("Bottom-Left"), 1);
    positionCombo->addItem(tr("Bottom-Right"), 3);
    visibleCheck = new QCheckBox(this);
    filePathCheck = new QCheckBox(tr("File Path"), this);
    fileNameCheck = new QCheckBox(tr("File Name"), this);
    frameCheck = new QCheckBox(tr("Frame"), this);
    pictureTypeCheck = new QCheckBox(tr("Picture Type"), this);

    auto* topForm = new QFormLayout;
    topForm->addRow(tr("Visible:"), visibleCheck);
    topForm->addRow(tr("Position:"), positionCombo);

    auto* elements = new QGridLayout;
    elements->addWidget(filePathCheck, 0, 0);
    elements->addWidget(fileNameCheck, 0, 1);
    elements->addWidget(frameCheck, 1, 0);
    elements->addWidget(pictureTypeCheck, 1, 1);
    auto* elementsForm = new QFormLayout;
    elementsForm->addRow(tr("Elements:"), elements);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(9, 6, 9, 12);
    layout->addLayout(topForm);
    layout->addSpacing(6);
    layout->addLayout(elementsForm);

    // Connected after the items are added: the first addItem makes row 0 current and emits
    // currentIndexChanged, which would otherwise store Top-Left over the saved position.
    connect(positionCombo, &QComboBox::currentIndexChanged, this, &HudOptionsWidget::UpdateHudSettings);
    for (QCheckBox* check : {visibleCheck, filePathCheck, fileNameCheck, frameCheck, pictureTypeCheck})
        connect(check, &QCheckBox::toggled, this, &HudOptionsWidget::UpdateHudSettings);
}

void HudOptionsWidget::showEvent(QShowEvent* event)
{
    // setChecked and setCurrentIndex emit the same signals as a click. Without the flag, the first
    // box that changes would write every setting from controls not loaded yet, and the saved
    // values still to be read would be lost.
    updating = true;
    visibleCheck->setChecked(settings::hudVisible);
    // A value no item carries leaves the combo where it was.
    const int row = positionCombo->findData(settings::hudPosition);
    if (row >= 0)
        positionCombo->setCurrentIndex(row);
    filePathCheck->setChecked(settings::hudShowFilePath);
    fileNameCheck->setChecked(settings::hudShowFileName);
    frameCheck->setChecked(settings::hudShowFrame);
    pictureTypeCheck->setChecked(settings::hudShowPictureType);
    updating = false;
    QWidget::showEvent(event);
}

void HudOptionsWidget::UpdateHudSettings()
{
    if (updating)
        return;
    // The item's data is stored, not its row: Top-Right is row 1 but carries 2, so 2 is written,
    // and findData(2) leads back to row 1 at the next show.
    settings::hudPosition = positionCombo->currentData().toInt();
    settings::hudVisible = visibleCheck->isChecked();
    settings::hudShowFilePath = filePathCheck->isChecked();
    settings::hudShowFileName = fileNameCheck->isChecked();
    settings::hudShowFrame = frameCheck->isChecked();
    settings::hudShowPictureType = pictureTypeCheck->isChecked();
    emit RefreshOverlayRequested();
}
