#pragma once

#include "app/KeyBinding.h"

#include <QList>
#include <QWidget>

class KeyBindingManager;
class KeySequenceLineEdit;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The "Keyboard" page of the preferences: gives each command of the key
// binding table one or more shortcuts. Edits go to a working copy, taken once
// from the manager; the manager and the bindings file change only at
// Commit (the preferences' OK). A Cancel keeps the copy, so its edits show
// again at the next Reload and reach the manager at the next OK.
//
// Fixed commands are not listed and their shortcuts count as taken: typing
// one names its command with " (Permanent)" and disables "Assign" until a
// shortcut no fixed command holds is typed. No edit removes a fixed
// command's shortcut, and the commit leaves fixed commands alone.
//
// Shortcuts are shown, typed and compared as portable text. A command whose
// last shortcut is removed holds one empty sequence (no shortcut).
//
// GUI thread only.
class KeyBindingEditorPage : public QWidget
{
    Q_OBJECT

public:
    explicit KeyBindingEditorPage(QWidget* parent = nullptr);

    // Takes the working copy: every enabled binding of the manager, in table
    // order, as a value without its action. Replaces any earlier copy.
    void CopyBindings(const KeyBindingManager& manager);
    // At every show of the preferences: enables the buttons and rebuilds the
    // command list from the working copy, selecting its first row.
    void Reload();
    // Hands the edited copies of the listed (non-fixed) commands to the
    // manager, which applies them, and writes the user bindings file.
    void Commit(KeyBindingManager& manager) const;

public slots:
    void OnSelectedItemChanged();
    void RefreshCurrentKeyBindings();
    void UpdateExistingKeyBindingDisplay(const QString& text);
    void AssignKeyBinding();
    void RemoveKeyBinding(const QString& seqText);
    void RemoveCurrentKeyBinding();
    void RestoreDefaultKeyBindings();

private:
    // The copy of the current list row; null when no row is current.
    KeyBinding* CurrentBinding();
    // The first copy (fixed ones included) holding the shortcut text.
    const KeyBinding* HolderOf(const QString& seqText) const;

    QList<KeyBinding> m_bindings; // the working copy; its size is fixed once taken

    QListWidget* m_commandList = nullptr;
    QComboBox* m_assignedCombo = nullptr;
    QPushButton* m_removeButton = nullptr;
    KeySequenceLineEdit* m_pressEdit = nullptr;
    QPushButton* m_assignButton = nullptr;
    QLineEdit* m_usedByEdit = nullptr;
    QPushButton* m_restoreButton = nullptr;
};
