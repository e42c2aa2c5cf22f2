#include "platform/FileWatcher.h"

#include <QFile>
#include <QFileSystemWatcher>
#include <QHash>
#include <QList>
#include <QSet>
#include <QPointer>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>

#include <sys/inotify.h>
#include <unistd.h>

// One inotify instance for every path: a path maps to its watch descriptor
// in a hash, and a descriptor to its paths (links to one file share one
// descriptor, as the kernel hands out one watch per file). Events are read
// when the descriptor becomes readable, merged per watch and reported per
// path. Everything here runs on the watcher's thread.

namespace {

constexpr uint32_t kFileEvents = IN_ATTRIB | IN_MODIFY | IN_MOVE | IN_MOVE_SELF | IN_DELETE_SELF;
// After these the watch no longer follows the path.
constexpr uint32_t kGoneEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

} // namespace

struct FileWatcher::Impl
{
    explicit Impl(FileWatcher* owner)
        : owner(owner)
        , fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd < 0)
            return;
        notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, owner, [this] { ReadEvents(); });
    }

    ~Impl()
    {
        notifier.reset();
        if (fd >= 0)
            ::close(fd);
    }

    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    bool Add(const QString& path)
    {
        if (pathToWatch.contains(path) || (fallback && fallback->files().contains(path)))
            return false;
        if (fd >= 0) {
            const int wd = inotify_add_watch(fd, QFile::encodeName(path).constData(), kFileEvents);
            if (wd >= 0) {
                pathToWatch.insert(path, wd);
                watchToPaths[wd].insert(path);
                return true;
            }
            if (errno == ENOENT || errno == ENOTDIR || errno == EACCES)
                return false;
        }
        // Refused for want of instances or watches: polled instead.
        return Fallback()->addPath(path);
    }

    bool Remove(const QString& path)
    {
        const auto it = pathToWatch.constFind(path);
        if (it == pathToWatch.cend())
            return fallback && fallback->removePath(path);
        const int wd = it.value();
        pathToWatch.erase(it);
        const auto paths = watchToPaths.find(wd);
        if (paths != watchToPaths.end()) {
            paths->remove(path);
            if (!paths->isEmpty())
                return true;
            watchToPaths.erase(paths);
        }
        inotify_rm_watch(fd, wd);
        return true;
    }

    QFileSystemWatcher* Fallback()
    {
        if (!fallback) {
            fallback = std::make_unique<QFileSystemWatcher>();
            QObject::connect(fallback.get(), &QFileSystemWatcher::fileChanged, owner,
                             &FileWatcher::FileChanged);
        }
        return fallback.get();
    }

    void ReadEvents()
    {
        // Merged per watch, in the order the watches first reported.
        QList<int> order;
        QHash<int, uint32_t> masks;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW)
                    continue;
                uint32_t& mask = masks[event->wd];
                if (mask == 0)
                    order.append(event->wd);
                mask |= event->mask;
            }
        }

        QList<QString> changed;
        for (const int wd : std::as_const(order)) {
            // The paths of one file in a stable order.
            QList<QString> paths = watchToPaths.value(wd).values();
            std::sort(paths.begin(), paths.end());
            if (masks.value(wd) & kGoneEvents) {
                for (const QString& path : paths)
                    pathToWatch.remove(path);
                watchToPaths.remove(wd);
                if (!(masks.value(wd) & IN_IGNORED))
                    inotify_rm_watch(fd, wd);
            }
            changed += paths;
        }
        // A receiver may delete the watcher.
        const QPointer<FileWatcher> guard(owner);
        for (const QString& path : std::as_const(changed)) {
            emit owner->FileChanged(path);
            if (!guard)
                return;
        }
    }

    FileWatcher* owner;
    int fd;
    std::unique_ptr<QSocketNotifier> notifier;
    QHash<QString, int> pathToWatch;
    // Links to one file share its descriptor: a set each, so that removing
    // one of thousands of links costs no walk over the others.
    QHash<int, QSet<QString>> watchToPaths;
    // Paths inotify refused, or all of them where no instance was given.
    std::unique_ptr<QFileSystemWatcher> fallback;
};

FileWatcher::FileWatcher(QObject* parent)
    : QObject(parent)
    , impl(std::make_unique<Impl>(this))
{
}

FileWatcher::~FileWatcher() = default;

bool FileWatcher::AddPath(const QString& path)
{
    return !path.isEmpty() && impl->Add(path);
}

bool FileWatcher::RemovePath(const QString& path)
{
    return !path.isEmpty() && impl->Remove(path);
}

bool FileWatcher::Contains(const QString& path) const
{
    return impl->pathToWatch.contains(path)
           || (impl->fallback && impl->fallback->files().contains(path));
}

QStringList FileWatcher::Files() const
{
    QStringList files = impl->pathToWatch.keys();
    if (impl->fallback)
        files += impl->fallback->files();
    std::sort(files.begin(), files.end());
    return files;
}
