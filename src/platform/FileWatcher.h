#pragma once

#include "platform/LiveCounter.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

// Watches files for changes, in time linear in the number of files: adding,
// removing and looking up a path cost the same with ten or ten thousand
// files watched. (Qt's own watcher compares every new path with all the paths
// it holds, which makes watching the files of a large project quadratic.)
//
// On Linux one inotify instance serves all paths. Paths the system refuses
// to watch that way (the per-user limits on instances and watches) go to a
// QFileSystemWatcher, which polls them.
// Several paths naming one file (links) are watched once and all reported.
// Lives on the thread it was made on and is used only there.
class FileWatcher : public QObject
{
    Q_OBJECT

public:
    explicit FileWatcher(QObject* parent = nullptr);
    ~FileWatcher() override;
    // The watchers alive in the process (tests and measures).
    static int LiveCount() { return ::LiveCounter<FileWatcher>::Get(); }

    // False when the path is empty, already watched, or cannot be watched
    // (it does not exist, or the system refused the watch).
    bool AddPath(const QString& path);
    // False when the path was not watched.
    bool RemovePath(const QString& path);
    bool Contains(const QString& path) const;
    // Every watched path, sorted.
    QStringList Files() const;

signals:
    // A watched file changed, was replaced or was removed. A file that was
    // removed or moved away is no longer watched under the path.
    void FileChanged(const QString& path);

private:
    struct Impl;
    ::LiveCounter<FileWatcher> live;
    std::unique_ptr<Impl> impl;
};
