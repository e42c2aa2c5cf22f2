/*
 * Keeps the command shortcuts in step between the built-in defaults, the user's file and the live
 * actions. The constructor fills m_bindings with defaults, SetAction attaches actions, and
 * LoadUserBindings lays the file's shortcuts over the defaults. Loading and UpdateBindings both
 * end in ApplyBindings, the step that settles conflicts and sets shortcuts on actions, so an
 * action attached later has none until the next apply. SaveUserBindings writes the lists as that
 * step left them, conflict losses included.
 */
#include "app/KeyBindingManager.h"

#include "app/AppPaths.h"
#include "app/Logger.h"
#include "app/Settings.h"
#include "app/UserIniFile.h"

#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <QStringList>

namespace {

const QString kUndefinedKey = QStringLiteral("UndefinedKey"); // stands for the defaults
const QString kMainGroup = QStringLiteral("main");
const QString kUserBindingsGroup = QStringLiteral("user_bindings");

// Loading and saving both ask this, so the file is read and written for the same set of bindings.
bool IsUserEditable(const KeyBinding& binding)
{
    return binding.enabled && !binding.fixed;
}

} // namespace

QString GetBindingsFilePath()
{
    const QString configDir = GetConfigDirPath();
    if (configDir.isEmpty())
        return {};
    return QStringLiteral("%1/%2_bindings.ini").arg(configDir, settings::appFileBaseName);
}

KeyBindingManager::KeyBindingManager()
{
    BuildDefaultBindings();
}

// Deletes the bindings but not their actions, which are only pointed to.
KeyBindingManager::~KeyBindingManager()
{
    qDeleteAll(m_bindings);
    m_bindings.clear();
}

KeyBinding* KeyBindingManager::AddBinding(int id, const QString& name, const QString& title,
                                          const QKeySequence& shortcut, bool fixed, bool enabled)
{
    auto* binding = new KeyBinding;
    binding->id = id;
    binding->name = name;
    binding->title = title;
    binding->fixed = fixed;
    binding->enabled = enabled;
    if (enabled) {
        binding->defaultShortcuts.append(shortcut);
        binding->shortcuts.append(shortcut);
    }
    // The position in this list is the binding's rank in a conflict. Bindings are separate heap
    // objects, so the returned pointer stays valid while the list grows.
    m_bindings.append(binding);
    return binding;
}

KeyBinding* KeyBindingManager::FindBinding(int id) const
{
    for (KeyBinding* binding : m_bindings) {
        if (binding->id == id)
            return binding;
    }
    return nullptr;
}

void KeyBindingManager::SetAction(int id, QAction* action)
{
    if (id == 0)
        return;
    KeyBinding* binding = FindBinding(id);
    // Attaching the same action again must stop here, or the code below would strip the shortcuts
    // it already carries.
    if (!binding || binding->action == action)
        return;
    // An action that no longer stands for the command gives its shortcuts
    // back; two actions with one shortcut would leave the key dead as an
    // ambiguous shortcut.
    if (binding->action)
        binding->action->setShortcuts({});
    binding->action = action;
}

void KeyBindingManager::ApplyBindings()
{
    QSet<QKeySequence> taken;
    for (KeyBinding* binding : std::as_const(m_bindings)) {
        // A binding without a live action claims nothing, so a later binding may take the same
        // shortcut.
        if (!binding->action || !binding->enabled)
            continue;
        QList<QKeySequence> working = binding->fixed ? binding->defaultShortcuts : binding->shortcuts;
        bool removed = false;
        // Walks backwards so that a removal does not shift the entries still to be checked. With
        // F2 already taken, a list of F2 and F3 shrinks to F3.
        for (qsizetype i = working.size() - 1; i >= 0; --i) {
            const QKeySequence& sequence = working.at(i);
            if (sequence.isEmpty() || !taken.contains(sequence))
                continue;
            // Logged before the removal because sequence refers to the entry inside working.
            Logger::Warning(QStringLiteral("Duplicate hotkey detected: %1 (%2)")
                                .arg(binding->title, sequence.toString(QKeySequence::PortableText)));
            working.removeAt(i);
            removed = true;
        }
        // The loser keeps the loss (and saves it); a fixed binding keeps its
        // defaults and loses the shortcut only on its action.
        if (removed && !binding->fixed) {
            // One empty sequence keeps the list in its "no shortcut" form, which a save records;
            // the command then stays without a shortcut after the next load.
            if (working.isEmpty())
                working.append(QKeySequence());
            binding->shortcuts = working;
        }
        binding->action->setShortcuts(working);
        for (const QKeySequence& sequence : std::as_const(working))
            taken.insert(sequence);
    }
}

void KeyBindingManager::ReadUserBinding(const QSettings& file, KeyBinding& binding)
{
    binding.shortcuts.clear();
    // A binding missing from the file reads as the placeholder and so gets its defaults, as a
    // newly added command does with an older file.
    const QStringList values = file.value(binding.name, QStringList{kUndefinedKey}).toStringList();
    for (const QString& value : values) {
        if (value == kUndefinedKey) {
            // Replaces what was gathered so far, while later values are added behind: the
            // placeholder followed by F2 gives the defaults plus F2.
            binding.shortcuts = binding.defaultShortcuts;
            continue;
        }
        const QKeySequence sequence = QKeySequence::fromString(value, QKeySequence::NativeText);
        // A text that names no key (a damaged file) would otherwise become a
        // shortcut that no key press can match.
        bool known = true;
        // An empty text has no keys to check, so it passes and becomes the empty sequence that
        // means "no shortcut".
        for (int i = 0; i < sequence.count(); ++i)
            known = known && sequence[i].key() != Qt::Key_unknown;
        if (!known) {
            Logger::Error(QStringLiteral("Failed to read shortcut \"%1\" of %2 from the key bindings file")
                              .arg(value, binding.name));
            binding.shortcuts.append(QKeySequence());
            continue;
        }
        binding.shortcuts.append(sequence);
    }
}

void KeyBindingManager::LoadUserBindings()
{
    const QString path = GetBindingsFilePath();
    UserIniFile ini;
    QString why;
    // Forgotten at each load, so that a file which opens properly this time can be saved again.
    m_refusedPath.clear();
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        // no file: the defaults stand
    } else if (!ini.Open(path, UserFile::Kind::KeyBindings, &why)) {
        // The user's shortcuts stay in the file: saves keep away from it.
        m_refusedPath = path;
        m_refusedWhy = why;
        Logger::Error(QStringLiteral("Failed to read key bindings file: %1 (%2); the default "
                                     "shortcuts are used and the file is left as it is")
                          .arg(path, why));
    } else {
        QSettings& file = ini.Settings();
        // Only logged: reading goes on, and bindings whose keys are not found fall back to their
        // defaults.
        if (file.status() != QSettings::NoError)
            Logger::Error(QStringLiteral("Failed to read key bindings file: %1").arg(path));
        file.beginGroup(kUserBindingsGroup);
        for (KeyBinding* binding : std::as_const(m_bindings)) {
            if (IsUserEditable(*binding))
                ReadUserBinding(file, *binding);
        }
        file.endGroup();
    }
    // Runs on every path, since the actions need the default shortcuts even when no file was read.
    ApplyBindings();
}

void KeyBindingManager::WriteUserBinding(QSettings& file, const KeyBinding& binding)
{
    QStringList values;
    for (const QKeySequence& sequence : binding.shortcuts) {
        if (!sequence.isEmpty())
            values.append(sequence.toString(QKeySequence::PortableText));
    }
    // The empty text records that the user wants no shortcut; without an entry the next load would
    // bring the defaults back.
    if (values.isEmpty())
        values.append(QString());
    file.setValue(binding.name, values);
}

void KeyBindingManager::SaveUserBindings() const
{
    const QString path = GetBindingsFilePath();
    if (path.isEmpty())
        return;
    // The path is not empty here, so an empty m_refusedPath cannot match and block the save.
    if (path == m_refusedPath) {
        Logger::Error(QStringLiteral("Key bindings are not saved: the key bindings file %1 was not "
                                     "read at start (%2); it is left as it is")
                          .arg(path, m_refusedWhy));
        return;
    }
    // The folder is created by whoever writes there first.
    MakeDirPath(QFileInfo(path).absolutePath());
    // Other content of the file stays; the file is replaced whole, and one
    // that cannot be read (too large, not a regular file) is not replaced.
    QString why;
    const bool saved = UserIniFile::Rewrite(path, UserFile::Kind::KeyBindings, [this](QSettings& file) {
        file.beginGroup(kMainGroup);
        file.setValue(QStringLiteral("version"), 1);
        file.endGroup();
        file.beginGroup(kUserBindingsGroup);
        for (const KeyBinding* binding : m_bindings) {
            if (IsUserEditable(*binding))
                WriteUserBinding(file, *binding);
        }
        file.endGroup();
    }, &why);
    if (!saved)
        Logger::Error(QStringLiteral("Failed to write key bindings file: %1 (%2)").arg(path, why));
}

void KeyBindingManager::UpdateBindings(const QList<KeyBinding>& edited)
{
    for (const KeyBinding& copy : edited) {
        // Only the shortcuts are taken over from a copy; ids not in the table are ignored.
        // ApplyBindings may then remove a shortcut that an earlier binding holds.
        if (KeyBinding* binding = FindBinding(copy.id))
            binding->shortcuts = copy.shortcuts;
    }
    ApplyBindings();
}

QKeySequence KeyBindingManager::GetShortcut(int id) const
{
    const KeyBinding* binding = FindBinding(id);
    // The list is empty for a disabled binding, where first() must not be called.
    if (!binding || binding->shortcuts.isEmpty())
        return {};
    return binding->shortcuts.first();
}

QString KeyBindingManager::GetTitleWithShortcut(int id, const QString& text) const
{
    const QString shortcut = GetShortcut(id).toString(QKeySequence::PortableText);
    return shortcut.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, shortcut);
}
