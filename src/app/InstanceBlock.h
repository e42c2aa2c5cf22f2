#pragma once

#include "platform/Platform.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

// The records of the single-instance block: a shared-memory block of
// blockSize bytes through which a later launch hands its arguments to the
// running instance (entry/SingleApplication.h owns the block and its
// lock; this class only reads and writes the bytes).
//
// Layout, a format shared between processes of different versions:
//
//   offset 0     records, one after another: a length byte N (1..255, the
//                byte count of the text), then N bytes of UTF-8 text. A length
//                byte of 0 ends the records; an empty block starts with 0.
//   offset 4080  the owner: the running (polling) instance, 16 bytes:
//                "LVPI", process id (32-bit, little endian), process start
//                time (64-bit, little endian). Process id 0: no owner.
//
// The owner was added at the end of the block so that the records keep their
// place: a reader that knows nothing of it still finds every record, and a
// block whose last bytes hold anything but "LVPI" simply has no known owner.
// In exchange the records, with the 0 after the last one, must end before
// offset 4080.
//
// Walking the records never leaves the record area, whatever another process
// left in the block: a length byte that points past the area ends the walk.
//
// Not thread-safe by itself; callers hold the block's lock.
class InstanceBlock
{
public:
    static constexpr qsizetype blockSize = 4096;
    static constexpr qsizetype recordAreaSize = 4080;
    static constexpr qsizetype maxTextSize = 255;

    enum class AppendResult {
        Appended,
        BadLength, // empty, or longer than one length byte can tell
        Full,      // no room for the record and the 0 after it
        Damaged,   // a length byte points past the record area
    };

    // data points at blockSize bytes (the attached shared memory).
    explicit InstanceBlock(void* data);

    // Appends one record after the existing ones and ends the records again.
    // Writes nothing unless it returns Appended.
    AppendResult Append(QByteArrayView text);
    // The texts of the records, in order, each cut at its first 0 byte; then
    // the block is empty. Records after a damaged length byte are dropped.
    QList<QByteArray> TakeRecords();
    // Removes every record.
    void Clear();

    // The owner written by the running instance; nothing when the block
    // carries none (a block from a version without it, or one being set up).
    // A released block yields the identity {0, 0}.
    std::optional<platform::ProcessIdentity> Owner() const;
    void SetOwner(const platform::ProcessIdentity& owner);
    // Marks the block as having no running owner.
    void ReleaseOwner();

private:
    unsigned char* bytes;
};
