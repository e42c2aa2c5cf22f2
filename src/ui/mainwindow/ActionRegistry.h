#pragma once

#include "ui/mainwindow/ActionRows.h"

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QStringList>

#include <array>
#include <bitset>

class KeyBindingManager;
class QMainWindow;
class QMenu;

// Owns the main window's actions and menus (Qt children of the window) and
// makes them from table rows: each action is added to the window, so its shortcut works
// with the menu bar hidden and in full screen, and attached to its
// key-binding command, which alone sets its shortcuts. Menu rows place the
// actions in menus and sub-menus, at the end or at a named anchor.
// Connections made from rows are recorded, so a test can tell that every
// action reaches a receiver.
//
// GUI thread only.
class ActionRegistry
{
public:
    ActionRegistry(QMainWindow* window, KeyBindingManager* keyBindings);

    // Creates one action per row (the factory every action goes through).
    void Create(std::span<const ActionRow> rows);
    QAction* CreateAction(const ActionRow& row);

    // Null for an id not created (an edition id in the base window).
    QAction* Get(ActionId id) const { return actions[ToIndex(id)]; }

    // Builds menus, sub-menus, items and separators from rows, in order
    // (menus are CustomMenu). A row naming an action that was not created
    // is skipped.
    void Apply(std::span<const MenuRow> rows);
    // Null for a menu not built.
    QMenu* Menu(MenuId id) const { return menus[static_cast<int>(id)]; }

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
    template <class R> void Connect(std::span<const ShowRow<R>> rows, R* receiver)
    {
        for (const ShowRow<R>& row : rows)
            if (QMenu* menu = Menu(row.menu))
                QObject::connect(menu, &QMenu::aboutToShow, receiver, row.update);
    }
    // For the few connections made outside the tables (Exit, links made
    // later in start-up).
    void MarkConnected(ActionId id) { connected.set(ToIndex(id)); }
    bool IsConnected(ActionId id) const { return connected.test(ToIndex(id)); }

    // Problems of the tables as text: ids created twice, bindings attached
    // twice, menu rows naming a menu not built or an unknown anchor. Empty
    // when the tables are sound.
    QStringList Validate() const;

private:
    // The action to insert before for the anchor in the container (null:
    // append); rows sharing an After anchor keep their order.
    QAction* InsertPoint(QWidget* container, const Anchor& at);

    QMainWindow* window;
    KeyBindingManager* keyBindings;
    std::array<QAction*, ToIndex(ActionId::Count)> actions{};
    std::bitset<ToIndex(ActionId::Count)> connected;
    std::array<QMenu*, static_cast<int>(MenuId::Count)> menus{};
    QAction* lastInserted = nullptr; // for rows sharing an After anchor
    const QWidget* lastContainer = nullptr;
    Anchor lastAnchor{};
    QStringList problems; // found while creating
};
