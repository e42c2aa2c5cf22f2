/*
 * Turns a path into an open read-only descriptor with its size, or into a worded refusal, and
 * answers whether a path may be written over. The type is tested twice on the way to a descriptor,
 * first by name and then on the open file, because the name can come to mean another file in
 * between. Throughout, an empty refusal means accepted.
 */
#include "platform/Platform.h"
#include "platform/linux/FileTypeText.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Opening a named file without ever blocking: stat (following links) before
// the open, O_NONBLOCK on the open, fstat after it.

namespace platform {

// Takes a whole st_mode, type and permission bits together: 0100644 gives the empty string,
// 0040755 the folder text.
QString TypeRefusal(unsigned mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return QStringLiteral("it is a folder, not a regular file");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a named pipe, not a regular file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device, not a regular file");
    if (S_ISSOCK(mode))
        return QStringLiteral("it is a socket, not a regular file");
    return QStringLiteral("it is not a regular file");
}

QString LinkLoopRefusal()
{
    return QStringLiteral("it is a loop of symbolic links or a chain longer than the system "
                          "follows (%1)")
        .arg(QString::fromLocal8Bit(std::strerror(ELOOP)));
}

namespace {

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why stat failed, naming a symbolic link that leads nowhere as such.
QString MissingRefusal(const QByteArray& name, int error)
{
    // ENOENT from stat fits both a missing name and a link whose target is gone; lstat looks at
    // the name itself and so tells them apart. The error comes in as an argument because lstat may
    // overwrite errno.
    struct stat link {};
    if (error == ENOENT && ::lstat(name.constData(), &link) == 0 && S_ISLNK(link.st_mode))
        return QStringLiteral("it is a symbolic link to a missing file");
    if (error == ENOENT)
        return QStringLiteral("no such file");
    if (error == ELOOP)
        return LinkLoopRefusal();
    return ErrnoText(error);
}

} // namespace

OpenedFile OpenRegularFile(const QString& path)
{
    OpenedFile opened;
    if (path.isEmpty()) {
        opened.refusal = QStringLiteral("no path given");
        return opened;
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat before {};
    if (::stat(name.constData(), &before) != 0) {
        opened.refusal = MissingRefusal(name, errno);
        return opened;
    }
    // Refusing here keeps a device from being opened at all, since the open alone can act on it.
    if (QString why = TypeRefusal(before.st_mode); !why.isEmpty()) {
        opened.refusal = why;
        return opened;
    }
    int fd = -1;
    do {
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        opened.refusal = ErrnoText(errno);
        return opened;
    }
    struct stat after {};
    // The text is built from errno at once, before close can change it.
    QString why = ::fstat(fd, &after) != 0 ? ErrnoText(errno) : TypeRefusal(after.st_mode);
    if (!why.isEmpty()) {
        ::close(fd);
        opened.refusal = why;
        return opened;
    }
    // Reads of a regular file never wait; the flag only served the open.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // From here the caller owns the descriptor; the refusals above return without one.
    opened.fd = fd;
    opened.size = qint64(after.st_size);
    return opened;
}

QString ReplaceRefusal(const QString& path)
{
    if (path.isEmpty())
        return QStringLiteral("no path given");
    struct stat target {};
    if (::stat(QFile::encodeName(path).constData(), &target) != 0) {
        if (errno == ELOOP)
            return LinkLoopRefusal();
        return {}; // nothing there (or a link to nothing): a new name
    }
    return TypeRefusal(target.st_mode);
}

} // namespace platform
