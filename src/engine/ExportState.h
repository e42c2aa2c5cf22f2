#pragma once

#include <QString>

// Process-wide state of the export the monitor panel runs (one at a time).
// GUI thread only: the monitor panel writes both when an export begins (flag
// set, log emptied) and when it ends (flag cleared, the log keeps the
// export's "[ERROR] ..." lines); the client API reads them.
inline bool exportInProgress = false;
inline QString exportErrorLog;
