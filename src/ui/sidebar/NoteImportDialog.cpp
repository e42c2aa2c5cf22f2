/*
 * Turns a delimited text file into notes on the primary timeline in three steps that must run in
 * order. Loading splits the file into a header and data rows and offers the header names in two
 * lists. The preview step pairs the two chosen columns row by row into a table and a map from file
 * frame to note. The import step shifts those frames to timeline positions, drops the ones outside
 * the timeline and hands the rest to the project manager in one call. The page flag links the
 * steps: importing does nothing until a preview has completed.
 */
#include "ui/sidebar/NoteImportDialog.h"

#include "app/Logger.h"
#include "project/ProjectManager.h"
#include "project/TimelineItem.h"
#include "timeline/Timeline.h"
#include "ui/sidebar/NotesCsv.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <utility>

namespace {

// Passed to the delimiter detection as its sample size; used only when the caller gives no
// delimiter.
constexpr int sampleLines = 5;

// Returns the first header, in file order, that equals a name or starts with a prefix, in its
// original spelling so that it can be found in the list again. Only the header is lowercased, so
// names and prefixes must be given in lower case. File order decides before the kind of match:
// with "Comment by, Notes" the prefix "comment" picks "Comment by". Without a match the result is
// a null string.
QString FindHeader(const QStringList& headers, const QStringList& names, const QStringList& prefixes)
{
    for (const QString& header : headers) {
        const QString lower = header.toLower();
        if (names.contains(lower))
            return header;
        for (const QString& prefix : prefixes) {
            if (lower.startsWith(prefix))
                return header;
        }
    }
    return QString();
}

// Falls back to the first row when no entry has exactly this text, so a list that isn't empty ends
// up with a current item, which ShowPreview needs.
void SelectItem(QListWidget* list, const QString& text)
{
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->text() == text) {
            list->setCurrentRow(row);
            return;
        }
    }
    if (list->count() > 0)
        list->setCurrentRow(0);
}

} // namespace

NoteImportDialog::NoteImportDialog(ProjectManager* projectManager, QWidget* parent)
    : QDialog(parent)
    , projectManager(projectManager)
{
    setWindowTitle(QStringLiteral("Import Notes"));
    setMinimumSize(420, 260);

    columnPage = new QWidget();
    frameColumnList = new QListWidget();
    // The lists and the other no-focus widgets still take mouse clicks, but the keyboard focus
    // stays with the Select, Import and Cancel buttons.
    frameColumnList->setFocusPolicy(Qt::NoFocus);
    notesColumnList = new QListWidget();
    notesColumnList->setFocusPolicy(Qt::NoFocus);

    previewTable = new QTableWidget(0, 2);
    previewTable->setHorizontalHeaderLabels({QStringLiteral("Frames"), QStringLiteral("Notes")});
    previewTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    previewTable->setSelectionMode(QAbstractItemView::NoSelection);
    previewTable->setFocusPolicy(Qt::NoFocus);
    previewTable->verticalHeader()->hide();
    // Works only because the table was made with two columns: the section must exist before its
    // resize mode is set.
    previewTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);

    overwriteCheckBox = new QCheckBox(QStringLiteral("Overwrite"));
    overwriteCheckBox->setChecked(true);
    overwriteCheckBox->setFocusPolicy(Qt::NoFocus);
    selectButton = new QPushButton(QStringLiteral("Select"));
    importButton = new QPushButton(QStringLiteral("Import"));
    backButton = new QPushButton(QStringLiteral("Back"));
    backButton->setFocusPolicy(Qt::NoFocus);
    cancelButton = new QPushButton(QStringLiteral("Cancel"));

    auto* frameColumn = new QVBoxLayout();
    frameColumn->addWidget(new QLabel(QStringLiteral("Select frame column:")));
    frameColumn->addWidget(frameColumnList);
    auto* notesColumn = new QVBoxLayout();
    notesColumn->addWidget(new QLabel(QStringLiteral("Select notes column:")));
    notesColumn->addWidget(notesColumnList);
    auto* columnLayout = new QHBoxLayout(columnPage);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->addLayout(frameColumn);
    columnLayout->addLayout(notesColumn);

    auto* bottomRow = new QHBoxLayout();
    bottomRow->addWidget(backButton);
    bottomRow->addStretch();
    bottomRow->addWidget(overwriteCheckBox);
    bottomRow->addWidget(selectButton);
    bottomRow->addWidget(importButton);
    bottomRow->addWidget(cancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(columnPage);
    layout->addWidget(previewTable);
    layout->addLayout(bottomRow);

    connect(selectButton, &QPushButton::clicked, this, &NoteImportDialog::ShowPreview);
    connect(importButton, &QPushButton::clicked, this, &NoteImportDialog::ImportNotes);
    connect(backButton, &QPushButton::clicked, this, &NoteImportDialog::GoBack);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::close);

    // Must follow the layouts, which give the widgets their parent: a widget without one would
    // open as a window of its own when made visible.
    SetPreviewShown(false);
}

// The only place that changes the flag and the visibility of the widgets, so the two stay in step.
// Cancel is left out because it belongs to both pages.
void NoteImportDialog::SetPreviewShown(bool shown)
{
    previewShown = shown;
    columnPage->setVisible(!shown);
    selectButton->setVisible(!shown);
    previewTable->setVisible(shown);
    importButton->setVisible(shown);
    backButton->setVisible(shown);
    overwriteCheckBox->setVisible(shown);
}

void NoteImportDialog::GoBack()
{
    SetPreviewShown(false);
    // Import or Back may have held the focus and has just been hidden; this puts the keyboard on
    // the column page's main button.
    selectButton->setFocus();
}

bool NoteImportDialog::LoadCsvFile(const QString& path, QChar delimiter)
{
    // The dialog is reused, so the previous file's rows and preview go first; a load that fails
    // later leaves no old notes to import.
    SetPreviewShown(false);
    headers.clear();
    dataRows.clear();
    previewNotes.clear();
    previewTable->setRowCount(0);
    filePath = path;

    QString text;
    if (!NotesCsv::ReadImportText(path, text))
        return false;
    if (delimiter.isNull())
        delimiter = NotesCsv::DetectCsvDelimiter(text, sampleLines);
    // Stays 0 unless a quote is left open, so any positive value is the line to report.
    int openQuoteLine = 0;
    const QList<QStringList> rows = NotesCsv::SplitCsvRows(text, delimiter, &openQuoteLine);
    if (openQuoteLine > 0) {
        // As read, the rest of the file would become one note.
        Logger::Warning(QStringLiteral("Failed to read notes file: the quote opened on line %1 is "
                                       "never closed: %2")
                            .arg(openQuoteLine)
                            .arg(path));
        return false;
    }
    if (rows.isEmpty())
        return false;
    if (rows.first().size() > maxColumns) {
        // Each column is a list entry twice over, and each row of a wide
        // header would be as wide: no notes table has that many.
        Logger::Warning(QStringLiteral("Failed to read notes file: its header has %1 columns, more "
                                       "than the %2 a notes file may have: %3")
                            .arg(rows.first().size())
                            .arg(maxColumns)
                            .arg(path));
        return false;
    }

    // The rows are kept as read; a column's values are gathered when it is
    // chosen (ColumnValues), so a short row costs only its own fields.
    headers = rows.first();
    // Row 0 is the header and rows is not empty here, so the size can't be negative.
    dataRows.reserve(rows.size() - 1);
    for (qsizetype r = 1; r < rows.size(); ++r) {
        const QStringList& row = rows.at(r);
        if (row.size() == 1 && row.first().isEmpty())
            continue; // a blank line
        dataRows.append(row);
    }
    FillColumnLists(headers);
    return true;
}

// For the headers "Frame, Note, Note" and the row "5, a", "Note" gives "a" and an empty string
// while "Frame" gives just "5". The result has one value per data row and matching position.
QStringList NoteImportDialog::ColumnValues(const QString& name) const
{
    // A header name that occurs twice names one column, which takes the
    // values of both positions, row by row; a row shorter than the header
    // gives empty values for the positions it lacks.
    QList<qsizetype> positions;
    for (qsizetype j = 0; j < headers.size(); ++j)
        if (headers.at(j) == name)
            positions.append(j);
    QStringList values;
    values.reserve(dataRows.size() * positions.size());
    for (const QStringList& row : dataRows)
        for (const qsizetype j : std::as_const(positions))
            values.append(j < row.size() ? row.at(j) : QString());
    return values;
}

void NoteImportDialog::FillColumnLists(const QStringList& names)
{
    frameColumnList->clear();
    notesColumnList->clear();
    frameColumnList->addItems(names);
    notesColumnList->addItems(names);
    const QString frameHeader =
        FindHeader(names,
                   {QStringLiteral("frame"), QStringLiteral("frames"), QStringLiteral("frame number"),
                    QStringLiteral("frame numbers")},
                   {QStringLiteral("frame")});
    const QString notesHeader =
        FindHeader(names,
                   {QStringLiteral("note"), QStringLiteral("notes"), QStringLiteral("comment"),
                    QStringLiteral("comments")},
                   {QStringLiteral("note"), QStringLiteral("comment")});
    // A null name from FindHeader selects the first entry unless a header is itself empty; the
    // user can change either choice.
    SelectItem(frameColumnList, frameHeader);
    SelectItem(notesColumnList, notesHeader);
}

void NoteImportDialog::ShowPreview()
{
    previewTable->setRowCount(0);
    previewNotes.clear();
    const QListWidgetItem* frameItem = frameColumnList->currentItem();
    const QListWidgetItem* notesItem = notesColumnList->currentItem();
    if (!frameItem || !notesItem)
        return;
    const QStringList frames = ColumnValues(frameItem->text());
    const QStringList notes = ColumnValues(notesItem->text());
    // The sizes differ when one chosen name occurs more often in the header than the other: with 3
    // data rows, a single frame column gives 3 values and a doubled notes column 6, which can't be
    // paired. The column page then stays.
    if (frames.size() != notes.size())
        return;

    previewTable->setRowCount(int(frames.size()));
    for (qsizetype i = 0; i < frames.size(); ++i) {
        bool ok = false;
        // The whole field must be a decimal number that fits an int. "12.5", "0x10" and the empty
        // value of a short row fail, and one failure stops the whole preview.
        const int frame = frames.at(i).toInt(&ok, 10);
        if (!ok) {
            // The row number counts from 1 without the header and blank lines, so it can be lower
            // than the line in the file. The path and the field go in through one arg call, so a
            // "%3" within the path isn't taken for a placeholder.
            Logger::Warning(QStringLiteral("Not a frame number in data row %1 of %2: \"%3\"")
                                .arg(i + 1)
                                .arg(filePath, frames.at(i)));
            return; // stays on the column page
        }
        const QString note = NotesCsv::UnguardNoteText(notes.at(i));
        previewTable->setItem(int(i), 0, new QTableWidgetItem(frames.at(i)));
        previewTable->setItem(int(i), 1, new QTableWidgetItem(note));
        // A frame that occurs twice shows both rows in the table, but the map keeps the later
        // note, and that is the one imported.
        previewNotes[frame] = note;
    }
    SetPreviewShown(true);
}

void NoteImportDialog::ImportNotes()
{
    // A preview stopped by a bad frame number leaves the rows before it in previewNotes; on the
    // column page this check keeps them from being imported.
    if (!previewShown)
        return;
    const TimelineItem* item = projectManager->GetPrimaryTimelineItem();
    Timeline* timeline = item ? item->GetTimeline() : nullptr;
    // Without a timeline there is nowhere to put the notes: the dialog closes as accepted and
    // nothing is imported.
    if (!timeline) {
        accept();
        return;
    }
    // File frames count from this offset, timeline frames from 0. With an offset of 1000 and 100
    // frames, file frame 1005 becomes 5, while 999 and 1100 become -1 and 100 and are skipped.
    const qint64 offset = timeline->GetTimeControlFrameOffset();
    const qint64 frameCount = timeline->GetFrameCount();
    QMap<int, QString> notes;
    int skipped = 0;
    for (auto it = previewNotes.cbegin(); it != previewNotes.cend(); ++it) {
        // In 64 bits: a file frame near the 32-bit limits minus the offset
        // must not wrap into the timeline.
        const qint64 frame = qint64(it.key()) - offset;
        if (frame < 0 || frame >= frameCount) {
            ++skipped;
            continue;
        }
        // Subtracting the same offset keeps different frames different, so no note replaces
        // another here.
        notes.insert(int(frame), NotesCsv::NormalizeNoteText(it.value()));
    }
    if (skipped > 0)
        Logger::Warning(QStringLiteral("Skipped %1 notes whose frames lie outside the timeline: %2")
                            .arg(skipped)
                            .arg(filePath));
    // Also called when every note was skipped, then with an empty map.
    projectManager->ImportNotes(timeline, notes, overwriteCheckBox->isChecked());
    accept();
}
