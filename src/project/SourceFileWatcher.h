#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>

// Watches the files of a project's sources for changes. A file system
// watcher compares every path it is given with all the paths it holds, so a
// single one holding the files of ten thousand sources would make an import
// quadratic. The paths are spread over a few watchers by their hash instead,
// each made on first use. Lives on the GUI thread; GUI thread only.
class SourceFileWatcher : public QObject
{
    Q_OBJECT

public:
    explicit SourceFileWatcher(QObject* parent = nullptr);
    ~SourceFileWatcher() override;

    // False when the path was watched already or cannot be watched.
    bool AddPath(const QString& path);
    bool RemovePath(const QString& path);
    bool Contains(const QString& path) const;
    // Every watched file: each watcher's in the order they were added.
    QStringList Files() const;

signals:
    // A watched file changed, was replaced or removed (a removed file is no
    // longer watched).
    void FileChanged(const QString& path);

private:
    static constexpr int shardCount = 8;
    QFileSystemWatcher* Shard(const QString& path) const;
    QFileSystemWatcher* MakeShard(const QString& path);

    std::array<std::unique_ptr<QFileSystemWatcher>, shardCount> shards;
};
