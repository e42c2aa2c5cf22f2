#pragma once

#include "ui/mainwindow/ActionRows.h"

#include <QAction>
#include <QObject>
#include <QStringList>

#include <array>
#include <bitset>

class KeyBindingManager;
class QMenu;
class QWidget;

// Owns the main window's actions (Qt children of the window) and makes them
// from table rows: each action is added to the window, so its shortcut works
// with the menu bar hidden and in full screen, and attached to its
// key-binding command, which alone sets its shortcuts. Connections made from
// rows are recorded, so a test can tell that every action reaches a
// receiver.
//
// GUI thread only.
class ActionRegistry
{
public:
    ActionRegistry(QWidget* window, KeyBindingManager* keyBindings);

    // Creates one action per row (the factory every action goes through).
    void Create(std::span<const ActionRow> rows);
    QAction* CreateAction(const ActionRow& row);

    // Null for an id not created (an edition id in the base window).
    QAction* Get(ActionId id) const { return actions[ToIndex(id)]; }

    template <class R> void Connect(std::span<const SlotRow<R>> rows, R* receiver)
    {
        for (const SlotRow<R>& row : rows)
            if (QAction* action = Get(row.id)) {
                QObject::connect(action, &QAction::triggered, receiver, row.slot);
                MarkConnected(row.id);
            }
    }
    template <class R> void Connect(std::span<const ToggleRow<R>> rows, R* receiver)
    {
        for (const ToggleRow<R>& row : rows)
            if (QAction* action = Get(row.id)) {
                QObject::connect(action, &QAction::triggered, receiver, row.slot);
                MarkConnected(row.id);
            }
    }
    // For the few connections made outside the tables (Exit, links made
    // later in start-up).
    void MarkConnected(ActionId id) { connected.set(ToIndex(id)); }
    bool IsConnected(ActionId id) const { return connected.test(ToIndex(id)); }

    // Problems of the tables as text: ids created twice, bindings attached
    // twice. Empty when the tables are sound.
    QStringList Validate() const;

private:
    QWidget* window;
    KeyBindingManager* keyBindings;
    std::array<QAction*, ToIndex(ActionId::Count)> actions{};
    std::bitset<ToIndex(ActionId::Count)> connected;
    QStringList problems; // found while creating
};
