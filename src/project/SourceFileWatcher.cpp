/*
 * Spreads watched paths over several file system watchers by hash. Adding creates the watcher a
 * path belongs to, while removing and looking up only use one that exists; change signals from all
 * of them leave through FileChanged.
 */
#include "project/SourceFileWatcher.h"

#include <QHash>

SourceFileWatcher::SourceFileWatcher(QObject* parent)
    : QObject(parent)
{
}

SourceFileWatcher::~SourceFileWatcher() = default;

QFileSystemWatcher* SourceFileWatcher::Shard(const QString& path) const
{
    // Null until a path with this remainder has been added, so callers check it.
    return shards[qHash(path) % shardCount].get();
}

QFileSystemWatcher* SourceFileWatcher::MakeShard(const QString& path)
{
    // A reference, so the new watcher lands in the array and is connected just once.
    auto& shard = shards[qHash(path) % shardCount];
    if (!shard) {
        shard = std::make_unique<QFileSystemWatcher>();
        connect(shard.get(), &QFileSystemWatcher::fileChanged, this,
                &SourceFileWatcher::FileChanged);
    }
    return shard.get();
}

bool SourceFileWatcher::AddPath(const QString& path)
{
    return !path.isEmpty() && MakeShard(path)->addPath(path);
}

bool SourceFileWatcher::RemovePath(const QString& path)
{
    QFileSystemWatcher* shard = path.isEmpty() ? nullptr : Shard(path);
    return shard && shard->removePath(path);
}

bool SourceFileWatcher::Contains(const QString& path) const
{
    const QFileSystemWatcher* shard = path.isEmpty() ? nullptr : Shard(path);
    return shard && shard->files().contains(path);
}

QStringList SourceFileWatcher::Files() const
{
    QStringList files;
    // Grouped by watcher, so the list does not follow the overall order of adding.
    for (const auto& shard : shards)
        if (shard)
            files += shard->files();
    return files;
}
