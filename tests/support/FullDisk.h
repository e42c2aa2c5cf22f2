#pragma once

// Stands in for a full disk without privileges: while a FullDisk is alive no
// file written by this process, or by a program it starts meanwhile (ffmpeg
// inherits the limit), may grow past the given size. A write past it fails
// (EFBIG) the way a write onto a full disk fails (ENOSPC): the bytes up to
// the limit land, the rest does not. The signal such a write raises is
// ignored, so the writer sees the error instead of being killed.
//
// Process-wide: keep the scope to the step under test. Files already larger
// than the limit can still be read and renamed.

#include <csignal>
#include <sys/resource.h>

namespace testsupport {

class FullDisk
{
public:
    explicit FullDisk(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old);
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old;
        limit.rlim_cur = bytes;
        ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FullDisk()
    {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // Whether the limit took effect.
    bool IsActive() const { return ok; }

private:
    rlimit old{};
    void (*oldHandler)(int) = SIG_DFL;
    bool ok = false;
};

} // namespace testsupport
