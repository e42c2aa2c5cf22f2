/*
 * Declares the accessors through which the edition's action, menu and wiring tables are read; each
 * returns a std::span, which owns nothing, so the rows behind it must outlive every use.
 */
#pragma once

#include "ui/mainwindow/ActionRows.h"

class LumivaneX;
class MonitorPanel;
class NotesSideBarWidget;
class ProjectPanel;

// The edition window's tables (XActionTable.cpp, XMenuTable.cpp,
// XWiring.cpp).
std::span<const ActionRow> XActionRows();
std::span<const MenuRow> XMenuRows();
std::span<const ShowRow<LumivaneX>> XMenuUpdates();
std::span<const SlotRow<MonitorPanel>> XPanelSlots();
std::span<const ToggleRow<MonitorPanel>> XPanelToggles();
std::span<const SlotRow<LumivaneX>> XWindowSlots();
std::span<const ToggleRow<LumivaneX>> XWindowToggles();
std::span<const SlotRow<ProjectPanel>> XProjectPanelSlots();
std::span<const SlotRow<NotesSideBarWidget>> XNotesSlots();
