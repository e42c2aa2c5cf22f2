#pragma once

#include <QDialog>
#include <QString>

class ProjectManager;
class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

// Edits the settings the project file holds: its path (shown only), the
// source root for relative source paths, the image-sequence frame rate, the
// time-control frame offset and the notes. The form is filled from the
// project on every show; OK writes all five back through ProjectManager and,
// when any differs from what was shown, marks the project modified (the
// values are no undo step, so the save prompt must still see them).
// GUI thread only.
class ProjectSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ProjectSettingsDialog(ProjectManager* projectManager, QWidget* parent = nullptr);

public slots:
    void accept() override;
    void SelectSourceRootDir();
    void ResetImageSequenceFrameRate();
    void ResetFrameNumberOffset();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The form's values as shown or as edited.
    struct Values
    {
        QString projectPath;
        QString sourceRootDirPath;
        double frameRate = 0.0;
        int frameOffset = 0;
        QString notes;
        bool operator==(const Values&) const = default;
    };
    Values CurrentValues() const;

    ProjectManager* projectManager = nullptr; // not owned
    QLineEdit* projectPathLineEdit = nullptr;
    QLineEdit* sourceRootDirLineEdit = nullptr;
    QPushButton* sourceRootDirBtn = nullptr;
    QDoubleSpinBox* frameRateDoubleSpinBox = nullptr;
    QPushButton* frameRateDefaultBtn = nullptr;
    QSpinBox* frameNumberOffsetSB = nullptr;
    QPushButton* frameNumberOffsetDefaultBtn = nullptr;
    QPlainTextEdit* notesTextEdit = nullptr;
    Values shown; // what showEvent loaded
};
