#pragma once

#include <QChar>
#include <QDialog>
#include <QMap>
#include <QString>
#include <QStringList>

class ProjectManager;
class QCheckBox;
class QListWidget;
class QPushButton;
class QTableWidget;

// Imports notes from a CSV file (NotesCsv) into the primary timeline as one
// undoable step: the user confirms which column holds the frame numbers and
// which the notes, sees a preview, and imports. Two pages, switched by
// showing and hiding widgets: the column page and the preview page.
//
// The main window keeps one dialog; for each chosen file it calls
// LoadCsvFile and, when that returns true, runs the dialog.
//
// GUI thread only.
class NoteImportDialog : public QDialog
{
    Q_OBJECT

public:
    explicit NoteImportDialog(ProjectManager* projectManager, QWidget* parent = nullptr);

    // The widest header read; a wider one is refused with a warning.
    static constexpr qsizetype maxColumns = 1000;

    // A null delimiter detects one. True when the file gave at least one row
    // and its header has at most maxColumns names.
    bool LoadCsvFile(const QString& path, QChar delimiter = QChar());
    void ShowPreview();
    void ImportNotes();
    void GoBack();

    bool IsPreviewShown() const { return previewShown; }
    // Frame as written in the file -> note, for the rows of the last preview.
    const QMap<int, QString>& GetPreviewNotes() const { return previewNotes; }
    QListWidget* GetFrameColumnList() const { return frameColumnList; }
    QListWidget* GetNotesColumnList() const { return notesColumnList; }
    QTableWidget* GetPreviewTable() const { return previewTable; }
    QCheckBox* GetOverwriteCheckBox() const { return overwriteCheckBox; }

private:
    void SetPreviewShown(bool shown);
    void FillColumnLists(const QStringList& names);
    // The values of the column of that header name, in row order.
    QStringList ColumnValues(const QString& name) const;

    ProjectManager* projectManager = nullptr;
    QWidget* columnPage = nullptr;
    QListWidget* frameColumnList = nullptr;
    QListWidget* notesColumnList = nullptr;
    QTableWidget* previewTable = nullptr;
    QCheckBox* overwriteCheckBox = nullptr;
    QPushButton* selectButton = nullptr;
    QPushButton* importButton = nullptr;
    QPushButton* backButton = nullptr;
    QPushButton* cancelButton = nullptr;
    // The header names and the data rows as read (blank lines left out);
    // a column's values are gathered from them when it is chosen.
    QStringList headers;
    QList<QStringList> dataRows;
    QMap<int, QString> previewNotes;
    bool previewShown = false;
    QString filePath; // for the log messages
};
