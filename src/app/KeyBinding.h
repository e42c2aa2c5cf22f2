#pragma once

#include <QAction>
#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QString>

// One command that can carry keyboard shortcuts: its id (by which the main
// window attaches the command's action and widgets look up tool-tip
// shortcuts), its name in the bindings file, its display title and its
// default and current shortcuts. A list holding one empty sequence means the
// command has no shortcut. Owned by KeyBindingManager; the preferences
// dialog edits value copies. GUI thread only.
struct KeyBinding
{
    int id = 0;
    QList<QKeySequence> defaultShortcuts;
    QList<QKeySequence> shortcuts; // current; start equal to the defaults
    QString name;                  // key in the bindings file, camelCase
    QString title;
    // The action that receives the shortcuts; not owned. Guarded so that an
    // action deleted before the manager cannot be touched.
    QPointer<QAction> action;
    // Always uses its defaults: never read from or written to the bindings
    // file, and not listed by the key editor.
    bool fixed = false;
    // False: takes no shortcut at all (both lists stay empty) and is skipped
    // when shortcuts are loaded, saved and applied.
    bool enabled = true;
};
