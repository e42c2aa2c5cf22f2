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

    // A null delimiter detects one. True when the file gave at least one row.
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
    void FillColumnLists(const QStringList& headers);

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
    QMap<QString, QStringList> columns;
    QMap<int, QString> previewNotes;
    bool previewShown = false;
    QString filePath; // for the log messages
};
