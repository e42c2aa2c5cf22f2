/*
 * Puts one switch in front of the blocking Qt dialogs: a set hook gets the call and its answer
 * goes back to the caller, otherwise Qt runs the real dialog. The four path functions share a
 * single hook and tell it which dialog was meant through the request's kind. ShowMessageBox builds
 * its box and hands it to ExecMessageBox, so both message box routes meet the same hook. The hooks
 * are plain globals that stay set until replaced.
 */
#include "ui/controls/UiDialogs.h"

namespace UiDialogs {

namespace {

// GUI thread only; set by tests.
FileDialogHook fileDialogHook;
MessageBoxHook messageBoxHook;
DialogHook dialogHook;

// An empty list means cancel, and calling first() on it is not allowed, so it becomes a null
// string, which is also what QFileDialog's single-path statics return on cancel. Further paths are
// dropped: {"a", "b"} gives "a".
QString First(const QStringList& paths)
{
    return paths.isEmpty() ? QString() : paths.first();
}

} // namespace

void SetFileDialogHookForTesting(FileDialogHook hook)
{
    fileDialogHook = std::move(hook);
}

void SetMessageBoxHookForTesting(MessageBoxHook hook)
{
    messageBoxHook = std::move(hook);
}

void SetDialogHookForTesting(DialogHook hook)
{
    dialogHook = std::move(hook);
}

QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                        const QString& filter, QString* selectedFilter, QFileDialog::Options options)
{
    if (fileDialogHook)
        return First(fileDialogHook({FileDialogRequest::Kind::OpenFile, parent, caption, dir, filter,
                                     selectedFilter, options}));
    return QFileDialog::getOpenFileName(parent, caption, dir, filter, selectedFilter, options);
}

QStringList GetOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                             const QString& filter, QString* selectedFilter, QFileDialog::Options options)
{
    // The hook's list is passed on whole here, without First, because several paths are a valid
    // answer.
    if (fileDialogHook)
        return fileDialogHook({FileDialogRequest::Kind::OpenFiles, parent, caption, dir, filter,
                               selectedFilter, options});
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter, selectedFilter, options);
}

QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                        const QString& filter, QString* selectedFilter, QFileDialog::Options options)
{
    if (fileDialogHook)
        return First(fileDialogHook({FileDialogRequest::Kind::SaveFile, parent, caption, dir, filter,
                                     selectedFilter, options}));
    return QFileDialog::getSaveFileName(parent, caption, dir, filter, selectedFilter, options);
}

QString GetExistingDirectory(QWidget* parent, const QString& caption, const QString& dir,
                             QFileDialog::Options options)
{
    // A directory request has no name filter, so the hook sees an empty filter and a null
    // selectedFilter and must check that pointer before writing through it.
    if (fileDialogHook)
        return First(fileDialogHook({FileDialogRequest::Kind::ExistingDirectory, parent, caption, dir,
                                     QString(), nullptr, options}));
    return QFileDialog::getExistingDirectory(parent, caption, dir, options);
}

QMessageBox::StandardButton ExecMessageBox(QMessageBox& box)
{
    if (messageBoxHook)
        return messageBoxHook(box);
    box.exec();
    // The answer is taken from the clicked button, not from exec()'s return value. A button that
    // is not one of the standard ones maps to NoButton.
    return box.standardButton(box.clickedButton());
}

QMessageBox::StandardButton ShowMessageBox(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                           const QString& text, QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    // NoButton means no preference; the box then picks its default button itself.
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return ExecMessageBox(box);
}

int ExecDialog(QDialog& dialog)
{
    if (dialogHook)
        return dialogHook(dialog);
    return dialog.exec();
}

} // namespace UiDialogs
