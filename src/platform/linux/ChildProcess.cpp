#include "platform/Platform.h"

#include <fcntl.h>

namespace platform {

void EnlargeStandardInputPipe()
{
#ifdef F_SETPIPE_SZ
    // Refused (not a pipe, or above the system's limit): the pipe stays as it is.
    (void)::fcntl(0, F_SETPIPE_SZ, 1 << 20);
#endif
}

} // namespace platform
