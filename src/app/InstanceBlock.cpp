/*
 * Passes short texts between processes through a fixed block of bytes. Append finds the end by
 * walking the length bytes, and TakeRecords returns the texts and empties the block, so a record
 * is handed out once. The owner lies behind the record area and is not touched by either. The
 * object keeps just the caller's pointer, so the memory must outlive it.
 */
#include "app/InstanceBlock.h"

#include "app/Logger.h"

#include <QtEndian>

#include <cstring>

namespace {

constexpr qsizetype kOwnerOffset = InstanceBlock::recordAreaSize;
constexpr char kOwnerMagic[4] = {'L', 'V', 'P', 'I'};
constexpr qsizetype kPidOffset = kOwnerOffset + 4;
constexpr qsizetype kStartTimeOffset = kOwnerOffset + 8;
// The owner's fields start at 4080, 4084 and 4088, and the last ends exactly at 4096.
static_assert(kStartTimeOffset + 8 == InstanceBlock::blockSize);

} // namespace

InstanceBlock::InstanceBlock(void* data) : bytes(static_cast<unsigned char*>(data)) {}

InstanceBlock::AppendResult InstanceBlock::Append(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > maxTextSize)
        return AppendResult::BadLength;
    qsizetype offset = 0;
    while (offset < recordAreaSize && bytes[offset] != 0) {
        offset += 1 + bytes[offset];
        // Landing exactly on the area's end is not damage: the loop stops and the size test below
        // answers Full.
        if (offset > recordAreaSize)
            return AppendResult::Damaged;
    }
    // The record, then the 0 that ends the records, inside the record area.
    if (offset + 1 + text.size() + 1 > recordAreaSize)
        return AppendResult::Full;
    // In an empty block "abc" is stored as 3, a, b, c, 0; the next record's length byte replaces
    // that 0 at offset 4.
    std::memcpy(bytes + offset + 1, text.data(), static_cast<size_t>(text.size()));
    bytes[offset + 1 + text.size()] = 0;
    // The length byte last: the record becomes visible whole.
    bytes[offset] = static_cast<unsigned char>(text.size());
    return AppendResult::Appended;
}

QList<QByteArray> InstanceBlock::TakeRecords()
{
    QList<QByteArray> records;
    qsizetype offset = 0;
    while (offset < recordAreaSize && bytes[offset] != 0) {
        const qsizetype length = bytes[offset];
        if (offset + 1 + length > recordAreaSize) {
            Logger::Warning(QStringLiteral("Failed to read a message from another instance: "
                                           "damaged record at byte %1").arg(offset));
            break;
        }
        const char* text = reinterpret_cast<const char*>(bytes + offset + 1);
        // A record has no 0 byte of its own, so the search is bounded by its length. QByteArray
        // copies the text, which therefore survives Clear.
        records << QByteArray(text, qstrnlen(text, static_cast<uint>(length)));
        offset += 1 + length;
    }
    // Needed after damage as well: otherwise the next walk would stop at the same byte and Append
    // would keep answering Damaged.
    Clear();
    return records;
}

void InstanceBlock::Clear()
{
    // A 0 in front ends every walk at once. The old bytes stay behind it but are not read as
    // records, since Append writes a new end after its text.
    bytes[0] = 0;
}

std::optional<platform::ProcessIdentity> InstanceBlock::Owner() const
{
    if (std::memcmp(bytes + kOwnerOffset, kOwnerMagic, sizeof kOwnerMagic) != 0)
        return std::nullopt;
    platform::ProcessIdentity owner;
    owner.pid = qFromLittleEndian<quint32>(bytes + kPidOffset);
    owner.startTime = qFromLittleEndian<quint64>(bytes + kStartTimeOffset);
    return owner;
}

void InstanceBlock::SetOwner(const platform::ProcessIdentity& owner)
{
    std::memcpy(bytes + kOwnerOffset, kOwnerMagic, sizeof kOwnerMagic);
    qToLittleEndian<quint32>(static_cast<quint32>(owner.pid), bytes + kPidOffset);
    qToLittleEndian<quint64>(owner.startTime, bytes + kStartTimeOffset);
}

void InstanceBlock::ReleaseOwner()
{
    // The magic stays in place, so Owner() still returns a value, unlike for a block without an
    // owner entry.
    SetOwner({});
}
