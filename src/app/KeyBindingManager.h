#pragma once

#include "app/KeyBinding.h"

#include <QKeySequence>
#include <QList>
#include <QString>

class QSettings;

// Owns the table of the program's 180 key bindings for the whole run, puts
// their shortcuts on the actions (a shortcut claimed twice stays with the
// binding earlier in the table; the later one loses it with the warning
// "Duplicate hotkey detected: %1 (%2)"), keeps the user's shortcuts in the
// bindings file and answers shortcut look-ups for tool tips.
// Created and deleted by the main window; GUI thread only.
class KeyBindingManager
{
public:
    // Builds the default table.
    KeyBindingManager();
    ~KeyBindingManager();
    KeyBindingManager(const KeyBindingManager&) = delete;
    KeyBindingManager& operator=(const KeyBindingManager&) = delete;

    // The bindings in table order, for reading.
    const QList<KeyBinding*>& GetBindings() const { return m_bindings; }

    // Attaches the action to the first binding with the id, replacing any
    // earlier one, which loses its shortcuts; id 0 or an unknown id changes
    // nothing. The new action gets the shortcuts at the next ApplyBindings.
    void SetAction(int id, QAction* action);
    // Puts the shortcuts on the actions, settling conflicts in table order.
    void ApplyBindings();
    // Reads the user's shortcuts from the bindings file (when there is one),
    // then applies.
    void LoadUserBindings();
    // Writes the user's shortcuts to the bindings file (replaced whole; a
    // file the load refused is left as it is, with an error line).
    void SaveUserBindings() const;
    // Each edited copy's current shortcuts go to the binding with its id;
    // then applies.
    void UpdateBindings(const QList<KeyBinding>& edited);

    // First current shortcut of the id; empty for an unknown id or none.
    QKeySequence GetShortcut(int id) const;
    // "text (shortcut)", or the text alone when the first shortcut is empty.
    QString GetTitleWithShortcut(int id, const QString& text) const;

private:
    // Adds a binding; when enabled its one default (even an empty one) goes
    // to both lists, when disabled both lists stay empty.
    KeyBinding* AddBinding(int id, const QString& name, const QString& title, const QKeySequence& shortcut,
                           bool fixed, bool enabled);
    // The command table, in table order (KeyBindingTable.cpp).
    void BuildDefaultBindings();
    KeyBinding* FindBinding(int id) const;
    static void ReadUserBinding(const QSettings& file, KeyBinding& binding);
    static void WriteUserBinding(QSettings& file, const KeyBinding& binding);

    QList<KeyBinding*> m_bindings; // owned
    // The bindings file the last load refused (too large, not a regular
    // file) and why; saves leave it as it is. Empty when none was refused.
    QString m_refusedPath;
    QString m_refusedWhy;
};

// "<config folder>/lumivane_vessa_2_bindings.ini"; empty when there is no
// configuration folder.
QString GetBindingsFilePath();
