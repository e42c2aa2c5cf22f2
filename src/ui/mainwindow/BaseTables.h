/*
 * Declares the accessors that hand out the base window's row tables. Each returns a span, a view
 * that owns nothing, and forward declarations of the receivers are enough, since the row types
 * only name the class.
 */
#pragma once

#include "ui/mainwindow/ActionRows.h"

class AvManager;
class LumivaneBase;
class MonitorPanel;
class ProjectPanel;

// The base window's tables (BaseActionTable.cpp, BaseMenuTable.cpp,
// BaseWiring.cpp).
std::span<const ActionRow> BaseActionRows();
std::span<const MenuRow> BaseMenuRows();
std::span<const ShowRow<LumivaneBase>> BaseMenuUpdates();
std::span<const SlotRow<MonitorPanel>> BasePanelSlots();
std::span<const ToggleRow<MonitorPanel>> BasePanelToggles();
std::span<const SlotRow<LumivaneBase>> BaseWindowSlots();
std::span<const ToggleRow<LumivaneBase>> BaseWindowToggles();
std::span<const ToggleRow<AvManager>> BaseEngineToggles();
std::span<const SlotRow<ProjectPanel>> BaseProjectPanelSlots();
