/*
 * Shows the duplicate-source settings as check boxes built from one table and writes them back
 * when a button is pressed. Each box is kept with a pointer to its setting, so a new option needs
 * only a new table row. Toggling a box alone changes no setting.
 */
#include "ui/dialogs/DuplicateSourceOptionsDialog.h"

#include "app/Settings.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The options in grid order (two columns), each with the setting it edits.
struct OptionRow {
    const char* text;
    bool* value;
};

// The macro only marks the texts for translation; tr in the constructor looks them up at run time,
// so the context given here must remain the class name.
const OptionRow optionRows[] = {
    {QT_TRANSLATE_NOOP("DuplicateSourceOptionsDialog", "Playback Time"), &settings::dupSrcPlaybackTime},
    {QT_TRANSLATE_NOOP("DuplicateSourceOptionsDialog", "Source In/Out"), &settings::dupSrcInOut},
    {QT_TRANSLATE_NOOP("DuplicateSourceOptionsDialog", "Audio Track"), &settings::dupSrcAudioTrack},
    {QT_TRANSLATE_NOOP("DuplicateSourceOptionsDialog", "Audio Delay"), &settings::dupSrcAudioDelay},
    {QT_TRANSLATE_NOOP("DuplicateSourceOptionsDialog", "Frame Bookmarks"), &settings::dupSrcFrameBookmarks},
    {QT_TRANSLATE_NOOP("DuplicateSourceOptionsDialog", "Range Bookmarks"), &settings::dupSrcRangeBookmarks},
    {QT_TRANSLATE_NOOP("DuplicateSourceOptionsDialog", "Annotations"), &settings::dupSrcAnnotations},
};

} // namespace

DuplicateSourceOptionsDialog::DuplicateSourceOptionsDialog(const QUuid& sourceItemId, QWidget* parent)
    : QDialog(parent)
    , sourceItemId(sourceItemId)
{
    setWindowTitle(tr("Duplicate Source"));
    setFixedSize(420, 180);

    auto* grid = new QGridLayout;
    int i = 0;
    for (const OptionRow& row : optionRows) {
        auto* check = new QCheckBox(tr(row.text), this);
        check->setChecked(*row.value);
        // Fills row by row: entry 5 lands in row 2, column 1, and entry 6 starts row 3.
        grid->addWidget(check, i / 2, i % 2);
        options.append({check, row.value});
        ++i;
    }

    auto* duplicateButton = new QPushButton(tr("Duplicate"), this);
    auto* closeButton = new QPushButton(tr("Close"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(duplicateButton);
    buttons->addWidget(closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);

    connect(closeButton, &QPushButton::clicked, this, &DuplicateSourceOptionsDialog::SaveAndClose);
    connect(duplicateButton, &QPushButton::clicked, this, &DuplicateSourceOptionsDialog::Duplicate);
}

// Compares with the label as displayed, so the text must be in the current language; null when no
// box has it.
QCheckBox* DuplicateSourceOptionsDialog::FindCheckBox(const QString& text) const
{
    for (const Option& option : options) {
        if (option.check->text() == text)
            return option.check;
    }
    return nullptr;
}

// Closing with this button keeps the choices; it does not cancel them.
void DuplicateSourceOptionsDialog::SaveAndClose()
{
    StoreOptions();
    close();
}

void DuplicateSourceOptionsDialog::Duplicate()
{
    // The duplicate operation reads the settings: write them first.
    StoreOptions();
    emit DuplicateSourceRequested(sourceItemId);
    close();
}

void DuplicateSourceOptionsDialog::StoreOptions() const
{
    // The method can be const because it writes through the stored pointers and not to the
    // dialog's own members.
    for (const Option& option : options)
        *option.value = option.check->isChecked();
}
