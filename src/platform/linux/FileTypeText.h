#pragma once

#include <QString>

// Reasons shared by the Linux file code (RegularFile.cpp, FileDraft.cpp).
namespace platform {

// Why a file of this type (st_mode) is not read or replaced; empty for a
// regular file.
QString TypeRefusal(unsigned mode);
// Why a path whose links loop, or chain past the system's limit, is refused.
QString LinkLoopRefusal();

} // namespace platform
