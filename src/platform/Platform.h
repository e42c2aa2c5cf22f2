#pragma once

// Services the desktop provides natively. One header for every platform; the
// implementation is chosen by the build (src/platform/<platform>/).
// All functions are called on the GUI thread.

namespace platform {

// Start-up defaults that only some desktops have (window-state persistence,
// dictation menu items). No-ops where the desktop has no such thing.
void WritePersistenceDefault();
void DisableDictationMenuItems();

} // namespace platform
