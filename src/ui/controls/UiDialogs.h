#pragma once

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The one road to the standard file dialogs, to message boxes and to running
// the program's own modal dialogs. Code shows them through these functions
// instead of calling QFileDialog's or QMessageBox's statics or exec() itself,
// so tests can answer them without a desktop and without timers: each kind
// has a replaceable hook that, while set, is called instead of the modal
// loop and whose answer is returned as the user's.
//
// GUI thread only. Hooks are process-wide; a test sets one, runs the command
// and clears it again (passing an empty function restores the dialog).
namespace UiDialogs {

// What a file dialog was asked to show (the hook's argument).
struct FileDialogRequest
{
    enum class Kind { OpenFile, OpenFiles, SaveFile, ExistingDirectory };
    Kind kind = Kind::OpenFile;
    QWidget* parent = nullptr;
    QString caption;
    QString dir;
    QString filter;
    QString* selectedFilter = nullptr; // may be null
    QFileDialog::Options options;
};

// The answer: the chosen paths (one for single-path dialogs), empty for a
// cancel.
using FileDialogHook = std::function<QStringList(const FileDialogRequest& request)>;
// The clicked standard button of a set-up box (title, text and buttons can
// be read from it); QMessageBox::Cancel or NoButton for a close.
using MessageBoxHook = std::function<QMessageBox::StandardButton(QMessageBox& box)>;
// The result code (QDialog::Accepted, Rejected or a done() code) of a set-up
// dialog; the hook may show it non-modally and work its controls first.
using DialogHook = std::function<int(QDialog& dialog)>;

QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                        const QString& filter, QString* selectedFilter = nullptr,
                        QFileDialog::Options options = {});
QStringList GetOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                             const QString& filter, QString* selectedFilter = nullptr,
                             QFileDialog::Options options = {});
QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                        const QString& filter, QString* selectedFilter = nullptr,
                        QFileDialog::Options options = {});
QString GetExistingDirectory(QWidget* parent, const QString& caption, const QString& dir,
                             QFileDialog::Options options = QFileDialog::ShowDirsOnly);
// Runs the box modally; the standard button clicked (the hook's answer
// while one is set).
QMessageBox::StandardButton ExecMessageBox(QMessageBox& box);
// Builds a box like QMessageBox's statics (information, question, warning,
// critical) and runs it through ExecMessageBox; the button clicked.
QMessageBox::StandardButton ShowMessageBox(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                           const QString& text,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                           QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
// Runs the dialog modally (exec()); its result code (the hook's answer
// while one is set).
int ExecDialog(QDialog& dialog);

// Test hooks: one for every file dialog kind, one for message boxes, one
// for the program's own modal dialogs.
void SetFileDialogHookForTesting(FileDialogHook hook);
void SetMessageBoxHookForTesting(MessageBoxHook hook);
void SetDialogHookForTesting(DialogHook hook);

} // namespace UiDialogs
