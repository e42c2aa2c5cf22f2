#include "app/UserFile.h"

#include "platform/Platform.h"

#include <QFile>

#include <algorithm>
#include <atomic>

// The size limits of the kinds, and the bounded read.

namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kReadChunk = 4 * kMiB;
// From this size on, the memory a file is read into is filled in large pages.
constexpr qsizetype kLargeRead = 8 * kMiB;

struct KindLimit
{
    UserFile::Kind kind;
    qint64 bytes;
    const char* what; // for the limit's reason text
};

// A project of 10,000 sources is under 90 MB; the small kinds are a few
// kilobytes when written by hand.
constexpr KindLimit kLimits[] = {
    {UserFile::Kind::Project, 512 * kMiB, "project file"},
    {UserFile::Kind::BookmarkFile, 16 * kMiB, "bookmark file"},
    {UserFile::Kind::Settings, 16 * kMiB, "settings file"},
    {UserFile::Kind::KeyBindings, 4 * kMiB, "key bindings file"},
    {UserFile::Kind::PathList, 64 * kMiB, "path list"},
    {UserFile::Kind::Overlay, 1 * kMiB, "overlay file"},
    {UserFile::Kind::OverlayImage, 256 * kMiB, "overlay image"},
    {UserFile::Kind::Notes, 16 * kMiB, "notes file"},
};
constexpr std::size_t kKindCount = std::size(kLimits);

// Limits a test set; -1 for the built-in one. Written by tests before the
// code under test runs, read by any thread.
std::atomic<qint64> testLimits[kKindCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
static_assert(kKindCount == 8, "one test limit for each kind");

std::size_t IndexOf(UserFile::Kind kind)
{
    for (std::size_t i = 0; i < kKindCount; ++i)
        if (kLimits[i].kind == kind)
            return i;
    return 0;
}

QString TooLarge(UserFile::Kind kind, qint64 limit)
{
    return QStringLiteral("it is larger than the %1 MiB a %2 may have")
        .arg(QString::number(double(limit) / double(kMiB), 'g', 4),
             QString::fromLatin1(kLimits[IndexOf(kind)].what));
}

} // namespace

qint64 UserFile::SizeLimit(Kind kind)
{
    const std::size_t index = IndexOf(kind);
    const qint64 test = testLimits[index].load();
    return test >= 0 ? test : kLimits[index].bytes;
}

void UserFile::SetSizeLimitForTest(Kind kind, qint64 bytes)
{
    testLimits[IndexOf(kind)].store(bytes < 0 ? -1 : bytes);
}

QString UserFile::CheckReadable(const QString& path, Kind kind)
{
    platform::OpenedFile opened = platform::OpenRegularFile(path);
    if (opened.fd < 0)
        return opened.refusal;
    QFile file; // closes the descriptor
    if (!file.open(opened.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return file.errorString();
    const qint64 limit = SizeLimit(kind);
    return opened.size > limit ? TooLarge(kind, limit) : QString();
}

bool UserFile::Read(const QString& path, Kind kind, QByteArray& bytes, QString* why)
{
    bytes.clear();
    const auto fail = [&](const QString& reason) {
        bytes.clear();
        if (why)
            *why = reason;
        return false;
    };
    platform::OpenedFile opened = platform::OpenRegularFile(path);
    if (opened.fd < 0)
        return fail(opened.refusal);
    QFile file;
    if (!file.open(opened.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return fail(file.errorString());
    const qint64 limit = SizeLimit(kind);
    if (opened.size > limit)
        return fail(TooLarge(kind, limit));
    // Read in chunks up to one byte past the limit, which tells a file that
    // grew since it was measured; memory follows what was actually read.
    bytes.reserve(qsizetype(std::min(opened.size, limit) + 1));
    if (bytes.capacity() >= kLargeRead)
        platform::AdviseLargePages(bytes.data(), size_t(bytes.capacity()));
    for (;;) {
        if (bytes.size() > limit)
            return fail(TooLarge(kind, limit));
        const qsizetype at = bytes.size();
        qint64 room = std::min(kReadChunk, limit + 1 - qint64(at));
        // Within the reserved memory while it has room: growing past it
        // would move the bytes read so far.
        if (at < bytes.capacity())
            room = std::min(room, qint64(bytes.capacity() - at));
        bytes.resize(at + qsizetype(room));
        const qint64 got = file.read(bytes.data() + at, room);
        if (got < 0)
            return fail(file.errorString());
        bytes.resize(at + qsizetype(got));
        if (got == 0)
            return true;
    }
}

QString UserFile::CheckReplaceable(const QString& path)
{
    return platform::ReplaceRefusal(path);
}
