#include "platform/FileDraft.h"

#include "platform/linux/FileTypeText.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

// POSIX open/write/fsync/close/rename, each checked; see FileDraft.h.

namespace platform {

namespace {

// As many links as Linux follows in one path (MAXSYMLINKS).
constexpr int kMaxLinkHops = 40;
// The part of the target's name a draft's name repeats: room is left for the
// dot and the random suffix within the system's 255-byte names.
constexpr qsizetype kDraftNameBytes = 64;
constexpr std::size_t kCopyChunk = 1 << 20;

QByteArray Encoded(const QString& path)
{
    return QFile::encodeName(path);
}

QByteArray FolderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QByteArray NameOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// The process's umask, read without changing it (umask(2) would set it for
// every thread while it is read); the usual 022 where the system does not tell.
mode_t ProcessUmask()
{
    static const mode_t mask = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("Umask:")) {
                    bool ok = false;
                    const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                    if (ok)
                        return mode_t(value & 0777);
                }
            }
        }
        return mode_t(022);
    }();
    return mask;
}

// Empty when the resolved target is still a regular file or absent; a link
// there now was put there by someone else while the draft was written.
QString StillReplaceable(const QByteArray& target)
{
    struct stat now {};
    if (::lstat(target.constData(), &now) != 0)
        return errno == ENOENT ? QString() : SystemErrorText(errno);
    if (S_ISLNK(now.st_mode))
        return QStringLiteral("it was replaced by a symbolic link while being saved");
    return TypeRefusal(now.st_mode);
}

// Makes a finished rename durable; a folder that cannot be synced (some file
// systems refuse) changes nothing about the rename that already happened.
void SyncFolder(const QByteArray& folder)
{
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

bool SyncAndClose(int fd, QString* why)
{
    if (::fsync(fd) != 0) {
        *why = SystemErrorText(errno);
        ::close(fd);
        return false;
    }
    if (::close(fd) != 0 && errno != EINTR) {
        *why = SystemErrorText(errno);
        return false;
    }
    return true;
}

} // namespace

QString SystemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

ReplaceTarget ResolveReplaceTarget(const QString& path)
{
    ReplaceTarget result;
    if (path.isEmpty()) {
        result.refusal = QStringLiteral("no path given");
        return result;
    }
    QByteArray at = Encoded(path);
    if (!at.startsWith('/')) {
        char* cwd = ::getcwd(nullptr, 0);
        if (!cwd) {
            result.refusal = SystemErrorText(errno);
            return result;
        }
        at = QByteArray(cwd) + '/' + at;
        std::free(cwd);
    }
    // Each link's own text, a relative one taken from the link's folder; the
    // path is not normalised, as ".." after a linked folder leads elsewhere
    // than the text suggests.
    for (int hops = 0;; ++hops) {
        struct stat node {};
        if (::lstat(at.constData(), &node) != 0) {
            if (errno == ENOENT)
                break; // a new name
            result.refusal = errno == ELOOP ? LinkLoopRefusal() : SystemErrorText(errno);
            return result;
        }
        if (!S_ISLNK(node.st_mode)) {
            if (QString why = TypeRefusal(node.st_mode); !why.isEmpty()) {
                result.refusal = why;
                return result;
            }
            result.exists = true;
            break;
        }
        if (hops == kMaxLinkHops) {
            result.refusal = LinkLoopRefusal();
            return result;
        }
        std::string text(std::size_t(node.st_size > 0 ? node.st_size : 255) + 1, '\0');
        const ssize_t length = ::readlink(at.constData(), text.data(), text.size());
        if (length < 0) {
            result.refusal = SystemErrorText(errno);
            return result;
        }
        if (std::size_t(length) >= text.size()) {
            result.refusal = QStringLiteral("a symbolic link changed while it was read");
            return result;
        }
        const QByteArray next(text.data(), qsizetype(length));
        at = next.startsWith('/') ? next : FolderOf(at) + '/' + next;
    }
    result.path = QFile::decodeName(at);
    return result;
}

FileDraft::~FileDraft()
{
    Discard();
}

bool FileDraft::Fail(const QString& reason)
{
    failure = reason;
    Discard();
    return false;
}

bool FileDraft::Open(const QString& resolvedTarget)
{
    Discard();
    failure.clear();
    target = resolvedTarget;
    const QByteArray encoded = Encoded(target);
    QByteArray name = "." + NameOf(encoded).left(kDraftNameBytes) + ".XXXXXX";
    QByteArray draft = FolderOf(encoded) + '/' + name;
    fd = ::mkostemp(draft.data(), O_CLOEXEC);
    if (fd < 0)
        return Fail(SystemErrorText(errno));
    draftName = draft;
    struct stat old {};
    const mode_t mode = ::stat(encoded.constData(), &old) == 0 ? mode_t(old.st_mode & 07777)
                                                               : mode_t(0666 & ~ProcessUmask());
    // A file system without permission bits refuses; the draft keeps its own.
    if (::fchmod(fd, mode) != 0 && errno != EPERM && errno != ENOTSUP)
        return Fail(SystemErrorText(errno));
    return true;
}

bool FileDraft::Write(const char* data, qint64 size)
{
    if (fd < 0)
        return Fail(failure.isEmpty() ? QStringLiteral("the file is not open") : failure);
    while (size > 0) {
        const ssize_t written = ::write(fd, data, std::size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return Fail(SystemErrorText(errno));
        }
        if (written == 0)
            return Fail(QStringLiteral("the system wrote nothing"));
        data += written;
        size -= written;
    }
    return true;
}

bool FileDraft::Commit()
{
    if (fd < 0)
        return Fail(failure.isEmpty() ? QStringLiteral("the file is not open") : failure);
    QString why;
    const int closing = std::exchange(fd, -1);
    if (!SyncAndClose(closing, &why))
        return Fail(why);
    const QByteArray encoded = Encoded(target);
    if (QString refusal = StillReplaceable(encoded); !refusal.isEmpty())
        return Fail(refusal);
    if (::rename(draftName.constData(), encoded.constData()) != 0)
        return Fail(SystemErrorText(errno));
    draftName.clear();
    SyncFolder(FolderOf(encoded));
    return true;
}

void FileDraft::Discard()
{
    if (fd >= 0)
        ::close(std::exchange(fd, -1));
    if (!draftName.isEmpty())
        ::unlink(draftName.constData());
    draftName.clear();
}

namespace {

// Copies an open finished file into a draft beside the target and commits it.
QString CopyOver(int from, const QString& target)
{
    FileDraft draft;
    if (!draft.Open(target))
        return draft.Why();
    std::string chunk(kCopyChunk, '\0');
    for (;;) {
        const ssize_t got = ::read(from, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return SystemErrorText(errno);
        if (got == 0)
            break;
        if (!draft.Write(chunk.data(), got))
            return draft.Why();
    }
    return draft.Commit() ? QString() : draft.Why();
}

} // namespace

QString ReplaceWithFinishedFile(const QString& finishedPath, const QString& path)
{
    const ReplaceTarget target = ResolveReplaceTarget(path);
    if (target.path.isEmpty())
        return target.refusal;
    const QByteArray finished = Encoded(finishedPath);
    const int fd = ::open(finished.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat made {};
    if (fd < 0 || ::fstat(fd, &made) != 0 || !S_ISREG(made.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        return QStringLiteral("the finished file is missing or not a regular file");
    }
    const QByteArray encoded = Encoded(target.path);
    struct stat old {};
    if (target.exists && ::stat(encoded.constData(), &old) == 0
        && ::fchmod(fd, old.st_mode & 07777) != 0 && errno != EPERM && errno != ENOTSUP) {
        const QString why = SystemErrorText(errno);
        ::close(fd);
        return why;
    }
    if (::fsync(fd) != 0) {
        const QString why = SystemErrorText(errno);
        ::close(fd);
        return why;
    }
    if (QString refusal = StillReplaceable(encoded); !refusal.isEmpty()) {
        ::close(fd);
        return refusal;
    }
    if (::rename(finished.constData(), encoded.constData()) == 0) {
        ::close(fd);
        SyncFolder(FolderOf(encoded));
        return {};
    }
    if (errno != EXDEV) {
        const QString why = SystemErrorText(errno);
        ::close(fd);
        return why;
    }
    // The target's folder is on another file system: a copy, checked like
    // any other save.
    const QString why = CopyOver(fd, target.path);
    ::close(fd);
    if (why.isEmpty())
        ::unlink(finished.constData());
    return why;
}

} // namespace platform
