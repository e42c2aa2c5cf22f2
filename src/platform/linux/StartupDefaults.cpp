#include "platform/Platform.h"

// Linux desktops keep no per-application window-restoration default and add
// no dictation items to application menus, so there is nothing to set.

namespace platform {

void WriteAppPersistenceDefault() {}
void DisableDictationMenuItems() {}

} // namespace platform
