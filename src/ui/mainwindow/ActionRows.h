#pragma once

#include "ui/mainwindow/ActionIds.h"

#include <span>

// The row types of the main window's tables: one row per action, menu
// entry and connection, so a new command is a row, not code.

enum DataKind : quint8 { NoData, IntData, FloatData };

// One QAction, in creation order.
struct ActionRow
{
    ActionId id;
    const char* text;
    const char* statusTip;
    int binding; // key-binding command id (kb::), 0 = none
    bool checkable = false;
    DataKind kind = NoData;
    double data = 0;
};

// Where an edition's menu row goes: appended, or before or after a named
// action or sub-menu of the menu.
struct Anchor
{
    enum How : quint8 { Append, Before, After } how = Append;
    ActionId action{};
    MenuId menu{};
    bool isMenu = false; // the anchor is the sub-menu `menu`, else `action`
};

// An item, separator or sub-menu of the menu `in`.
struct MenuRow
{
    MenuId in;
    enum Kind : quint8 { Item, Separator, Sub, TopLevel } kind;
    ActionId action{};
    MenuId sub{};
    const char* title = nullptr;
    Anchor at{};
};

template <class R> struct SlotRow   { ActionId id; void (R::*slot)(); };     // triggered
template <class R> struct ToggleRow { ActionId id; void (R::*slot)(bool); }; // triggered(bool)
template <class R> struct ShowRow   { MenuId menu; void (R::*update)(); };   // aboutToShow

// Row i of an action table carries id i (checked at compile time).
constexpr bool RowsInIdOrder(std::span<const ActionRow> rows, ActionId first)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (ToIndex(rows[i].id) != ToIndex(first) + static_cast<int>(i))
            return false;
    return true;
}
