/*
 * Creates the one process-wide set of project values, with the values they have before any project
 * is open.
 */
#include "app/ProjectValues.h"

namespace projectvalues {

QString projectFilePath;
QString projectSourceRootDirPath;
std::atomic<double> projectImageSequenceFrameRate = 24.0;
int projectTimeControlFrameOffset = 1;
int storedViewerLayoutType = 0;

static_assert(std::atomic<double>::is_always_lock_free,
              "the frame rate is read on decoder threads without a lock");

} // namespace projectvalues
