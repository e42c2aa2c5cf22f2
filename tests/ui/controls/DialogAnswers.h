#pragma once

// Answering the program's prompts in widget tests without a modal loop and
// without timers: each class below sets one of the UiDialogs hooks while it
// lives, hands out the answers queued in it in turn and records what was
// asked. A prompt with no answer queued is cancelled and counted in `asked`,
// so a test compares what was asked with what it expected.

#include "ui/controls/UiDialogs.h"

#include <QAbstractButton>
#include <QDialog>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace testsupport {

// File dialogs: each answer is the chosen paths, or none for a cancel.
class FileDialogAnswers
{
public:
    explicit FileDialogAnswers(QList<QStringList> queued = {})
        : answers(std::move(queued))
    {
        UiDialogs::SetFileDialogHookForTesting([this](const UiDialogs::FileDialogRequest& request) {
            asked.append(request);
            return answers.isEmpty() ? QStringList() : answers.takeFirst();
        });
    }
    ~FileDialogAnswers() { UiDialogs::SetFileDialogHookForTesting({}); }
    FileDialogAnswers(const FileDialogAnswers&) = delete;
    FileDialogAnswers& operator=(const FileDialogAnswers&) = delete;

    void Choose(const QString& path) { answers.append(QStringList{path}); }
    void Cancel() { answers.append(QStringList()); }

    QList<QStringList> answers;
    QList<UiDialogs::FileDialogRequest> asked;
};

// Message boxes: each answer is the standard button clicked.
class MessageBoxAnswers
{
public:
    struct Asked
    {
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
    };

    explicit MessageBoxAnswers(QList<QMessageBox::StandardButton> queued = {})
        : answers(std::move(queued))
    {
        UiDialogs::SetMessageBoxHookForTesting([this](QMessageBox& box) {
            asked.append({box.windowTitle(), box.text(), box.standardButtons()});
            return answers.isEmpty() ? QMessageBox::Cancel : answers.takeFirst();
        });
    }
    ~MessageBoxAnswers() { UiDialogs::SetMessageBoxHookForTesting({}); }
    MessageBoxAnswers(const MessageBoxAnswers&) = delete;
    MessageBoxAnswers& operator=(const MessageBoxAnswers&) = delete;

    QList<QMessageBox::StandardButton> answers;
    QList<Asked> asked;
};

// The program's own modal dialogs: each answer works the dialog's controls
// (the dialog may be shown non-modally for that) and returns its result
// code; without one the dialog is rejected.
class DialogAnswers
{
public:
    using Answer = std::function<int(QDialog& dialog)>;

    explicit DialogAnswers(QList<Answer> queued = {})
        : answers(std::move(queued))
    {
        UiDialogs::SetDialogHookForTesting([this](QDialog& dialog) {
            asked.append(&dialog);
            if (answers.isEmpty())
                return int(QDialog::Rejected);
            const Answer answer = answers.takeFirst();
            return answer(dialog);
        });
    }
    ~DialogAnswers() { UiDialogs::SetDialogHookForTesting({}); }
    DialogAnswers(const DialogAnswers&) = delete;
    DialogAnswers& operator=(const DialogAnswers&) = delete;

    QList<Answer> answers;
    QList<QDialog*> asked; // valid only while the program keeps them
};

} // namespace testsupport
