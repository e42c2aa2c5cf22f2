#pragma once

#include <QDialog>
#include <QList>
#include <QUuid>

class QCheckBox;

// Chooses which properties a duplicated source takes over from the source it
// copies, and optionally duplicates it right away. The choices are the seven
// "dupSrc" settings, which the project's duplicate operation reads; they are
// written by "Close" and "Duplicate" only (closing the window or Escape
// writes nothing). One use: the caller runs exec() on its own stack.
//
// GUI thread only.
class DuplicateSourceOptionsDialog : public QDialog
{
    Q_OBJECT

public:
    DuplicateSourceOptionsDialog(const QUuid& sourceItemId, QWidget* parent = nullptr);

    // The box showing the option of the given check-box text, or null.
    QCheckBox* FindCheckBox(const QString& text) const;

signals:
    void DuplicateSourceRequested(const QUuid& sourceItemId);

private:
    void SaveAndClose();
    void Duplicate();
    void StoreOptions() const;

    struct Option {
        QCheckBox* check;
        bool* value;
    };
    QList<Option> options;
    QUuid sourceItemId;
};
