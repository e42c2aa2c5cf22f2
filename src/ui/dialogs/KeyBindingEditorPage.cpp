/*
 * Edits keyboard shortcuts on a private list of bindings and hands the result to the manager on
 * request. CopyBindings must fill the list before Reload can show it, and Commit passes the edited
 * entries back. Each list row stores an index into that list, through which the selection, the
 * assigned-shortcut combo and the edit slots reach the same entry. Assigning first takes the
 * shortcut from whichever editable command holds it, so a combination moves rather than being
 * shared. Every edit ends in RefreshCurrentKeyBindings, which rebuilds the combo and the "used by"
 * field from the list.
 */
#include "ui/dialogs/KeyBindingEditorPage.h"

#include "app/KeyBindingManager.h"
#include "ui/controls/KeySequenceLineEdit.h"
#include "ui/controls/UiDialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString PortableText(const QKeySequence& sequence)
{
    return sequence.toString(QKeySequence::PortableText);
}

// Returns the widget it names, so creation and naming fit in one expression and the caller keeps
// the concrete type.
template <class W> W* Named(W* widget, const char* objectName)
{
    widget->setObjectName(QLatin1String(objectName));
    return widget;
}

QPushButton* Button(const QString& text, const char* objectName)
{
    auto* button = Named(new QPushButton(text), objectName);
    // A click leaves the keyboard focus where it was, for example in the key field.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

KeyBindingEditorPage::KeyBindingEditorPage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("keyboardPage"));

    m_commandList = Named(new QListWidget, "keyboardCommandListWdg");
    m_assignedCombo = Named(new QComboBox, "assignedShortcutCmb");
    m_assignedCombo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_removeButton = Button(QStringLiteral("Remove"), "removeShortcutBtn");
    m_pressEdit = Named(new KeySequenceLineEdit, "pressShortcutKeysLE");
    m_assignButton = Button(QStringLiteral("Assign"), "assignShortcutBtn");
    m_usedByEdit = Named(new QLineEdit, "shortcutCurrentlyUsedByLE");
    m_usedByEdit->setReadOnly(true);
    m_restoreButton = Button(QStringLiteral("Restore Defaults"), "restoreDefaultsBtn");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 0, 0, 0);
    layout->addWidget(m_commandList);
    layout->addWidget(Named(new QLabel(QStringLiteral("Assigned Shortcut:")), "assignedShortcutLabel"));
    auto* assignedRow = new QHBoxLayout;
    assignedRow->addWidget(m_assignedCombo);
    assignedRow->addWidget(m_removeButton);
    layout->addLayout(assignedRow);
    layout->addWidget(Named(new QLabel(QStringLiteral("Press Shortcut Keys:")), "pressShortcutKeysLabel"));
    auto* pressRow = new QHBoxLayout;
    pressRow->addWidget(m_pressEdit);
    pressRow->addWidget(m_assignButton);
    layout->addLayout(pressRow);
    layout->addWidget(
        Named(new QLabel(QStringLiteral("Shortcut currently used by:")), "shortcutCurrentlyUsedByLabel"));
    layout->addWidget(m_usedByEdit);
    auto* restoreRow = new QHBoxLayout;
    restoreRow->addWidget(m_restoreButton);
    restoreRow->addStretch();
    layout->addLayout(restoreRow);

    connect(m_commandList, &QListWidget::currentItemChanged, this, &KeyBindingEditorPage::OnSelectedItemChanged);
    connect(m_pressEdit, &QLineEdit::textChanged, this, &KeyBindingEditorPage::UpdateExistingKeyBindingDisplay);
    connect(m_assignButton, &QPushButton::clicked, this, &KeyBindingEditorPage::AssignKeyBinding);
    connect(m_removeButton, &QPushButton::clicked, this, &KeyBindingEditorPage::RemoveCurrentKeyBinding);
    connect(m_restoreButton, &QPushButton::clicked, this, &KeyBindingEditorPage::RestoreDefaultKeyBindings);
}

void KeyBindingEditorPage::CopyBindings(const KeyBindingManager& manager)
{
    m_bindings.clear();
    for (const KeyBinding* binding : manager.GetBindings()) {
        if (!binding->enabled)
            continue;
        KeyBinding copy = *binding;
        // The copy is plain data for editing; without the pointer nothing on this page can reach
        // the live action through it.
        copy.action = nullptr;
        m_bindings.append(copy);
    }
}

void KeyBindingEditorPage::Reload()
{
    m_removeButton->setEnabled(true);
    m_assignButton->setEnabled(true);
    m_restoreButton->setEnabled(true);

    m_commandList->clear();
    m_assignedCombo->clear();
    for (qsizetype i = 0; i < m_bindings.size(); ++i) {
        if (m_bindings.at(i).fixed)
            continue;
        auto* item = new QListWidgetItem(m_bindings.at(i).title, m_commandList);
        // The index into m_bindings is stored because skipped fixed commands make rows and indexes
        // differ: with entry 1 fixed, entry 2 sits in row 1 and still carries 2.
        item->setData(Qt::UserRole, int(i));
    }
    // Selecting the row emits currentItemChanged, and OnSelectedItemChanged then fills the combo
    // and empties the key field. With no editable command nothing is selected and CurrentBinding
    // returns null.
    if (m_commandList->count() > 0)
        m_commandList->setCurrentRow(0);
}

void KeyBindingEditorPage::Commit(KeyBindingManager& manager) const
{
    // A fixed command keeps what it has: handing it its copy could only take
    // shortcuts away from a command the user cannot edit.
    QList<KeyBinding> edited;
    for (const KeyBinding& binding : m_bindings) {
        if (!binding.fixed)
            edited.append(binding);
    }
    // Update comes before save: SaveUserBindings is given no edits, so it can only write what the
    // manager already holds.
    manager.UpdateBindings(edited);
    manager.SaveUserBindings();
}

KeyBinding* KeyBindingEditorPage::CurrentBinding()
{
    const QListWidgetItem* item = m_commandList->currentItem();
    if (!item)
        return nullptr;
    const int index = item->data(Qt::UserRole).toInt();
    // The pointer goes into m_bindings and is valid until that list is refilled or resized;
    // CopyBindings does so, the edit slots do not.
    return (index >= 0 && index < m_bindings.size()) ? &m_bindings[index] : nullptr;
}

// A command without a shortcut holds an empty sequence, whose text is empty too, so an empty
// seqText would match it. Both callers rule out empty text first.
const KeyBinding* KeyBindingEditorPage::HolderOf(const QString& seqText) const
{
    for (const KeyBinding& binding : m_bindings) {
        for (const QKeySequence& sequence : binding.shortcuts) {
            if (PortableText(sequence) == seqText)
                return &binding;
        }
    }
    return nullptr;
}

void KeyBindingEditorPage::OnSelectedItemChanged()
{
    m_pressEdit->clear();
    RefreshCurrentKeyBindings();
}

void KeyBindingEditorPage::RefreshCurrentKeyBindings()
{
    m_assignedCombo->clear();
    if (const KeyBinding* binding = CurrentBinding()) {
        for (const QKeySequence& sequence : binding->shortcuts)
            m_assignedCombo->addItem(PortableText(sequence));
    }
    // Called even when the typed text is unchanged, because an edit may have changed which command
    // holds it.
    UpdateExistingKeyBindingDisplay(m_pressEdit->text());
}

void KeyBindingEditorPage::UpdateExistingKeyBindingDisplay(const QString& text)
{
    m_usedByEdit->clear();
    // Any text that no fixed command holds may be assigned again.
    m_assignButton->setEnabled(true);
    if (text.isEmpty())
        return;
    const KeyBinding* holder = HolderOf(text);
    if (!holder)
        return;
    // A shortcut held by an editable command is only reported, and assigning it will take it over;
    // one held by a fixed command blocks the button.
    if (holder->fixed) {
        m_usedByEdit->setText(holder->title + QStringLiteral(" (Permanent)"));
        m_assignButton->setEnabled(false);
    } else {
        m_usedByEdit->setText(holder->title);
    }
}

void KeyBindingEditorPage::RemoveKeyBinding(const QString& seqText)
{
    if (seqText.isEmpty())
        return;
    // Goes through all editable commands, not just the selected one, so that afterwards none of
    // them holds the shortcut. AssignKeyBinding relies on this.
    for (KeyBinding& binding : m_bindings) {
        if (binding.fixed)
            continue;
        binding.shortcuts.removeIf([&](const QKeySequence& s) { return PortableText(s) == seqText; });
        // Keeps the list from becoming empty: removing Ctrl+K from a command that has only Ctrl+K
        // leaves one empty sequence.
        if (binding.shortcuts.isEmpty())
            binding.shortcuts.append(QKeySequence());
    }
    RefreshCurrentKeyBindings();
}

void KeyBindingEditorPage::RemoveCurrentKeyBinding()
{
    // For a command without a shortcut the combo shows an empty entry, and RemoveKeyBinding
    // returns without a change.
    RemoveKeyBinding(m_assignedCombo->currentText());
}

void KeyBindingEditorPage::AssignKeyBinding()
{
    KeyBinding* binding = CurrentBinding();
    const QString pressed = m_pressEdit->text();
    if (!binding || pressed.isEmpty())
        return;
    // A fixed command's shortcut stays its own ("Assign" is disabled then).
    if (const KeyBinding* holder = HolderOf(pressed); holder && holder->fixed)
        return;

    // The old holder must lose the shortcut before the append, or this call would remove the new
    // entry as well. It alters the shortcut lists but does not resize m_bindings, so the binding
    // pointer stays valid.
    RemoveKeyBinding(pressed);
    binding->shortcuts.append(QKeySequence::fromString(pressed, QKeySequence::NativeText));
    // Drops the placeholder for "no shortcut" once a real one follows it: an empty sequence plus
    // Ctrl+K becomes just Ctrl+K. A list that had real shortcuts keeps them all.
    if (binding->shortcuts.size() > 1 && binding->shortcuts.first().isEmpty())
        binding->shortcuts.removeFirst();

    RefreshCurrentKeyBindings();
    // The refresh rebuilt the combo, so the new shortcut is looked up and selected again; "Remove"
    // would then act on it.
    const int index = m_assignedCombo->findText(pressed, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        m_assignedCombo->setCurrentIndex(index);
    // Clearing emits textChanged, which also empties the "used by" field.
    m_pressEdit->clear();
}

void KeyBindingEditorPage::RestoreDefaultKeyBindings()
{
    const auto answer = UiDialogs::ShowMessageBox(
        QMessageBox::Warning, window(), QStringLiteral("Lumivane Vessa"),
        QStringLiteral("Keyboard mappings will reset to their default values. Continue?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    // Any answer but Yes leaves the working copy as it is.
    if (answer != QMessageBox::Yes)
        return;
    for (KeyBinding& binding : m_bindings)
        binding.shortcuts = binding.defaultShortcuts;
    RefreshCurrentKeyBindings();
}
