#pragma once

#include <QFileSystemWatcher>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUuid>

class FolderItem;
class ProjectItem;
class Source;
class Timeline;
class TimelineItem;

// The open project: the item tree under its three base folders (PROJECT,
// SOURCES, TIMELINES; created expanded, never moved), the maps from id to
// edited timelines and to source items, the notes, the default timeline and
// a watch over the first file of every source that is not an image
// sequence. It is the only writer of the project-wide values
// (app/ProjectValues.h), which its setters clamp.
//
// Tree edits (ProjectTree.cpp) only attach and detach: what a remove takes
// out belongs to the caller. Every change of the tree emits ProjectUpdated.
//
// Deleting items (ProjectRetire.cpp): workers hold their task's timeline, the
// audio output holds the primary timeline and decode copies share their
// clips' Sources, so an item goes only through DeleteItem, which first asks
// for every timeline reaching it to be retired (RetireTimelineRequested,
// connected directly to the engine). With nothing connected nothing waits.
//
// Lives on the GUI thread; GUI thread only.
class Project : public QObject
{
    Q_OBJECT

public:
    static const QString untitledName; // "Untitled"

    explicit Project(QObject* parent = nullptr);
    // Retires every timeline of the tree before the tree goes.
    ~Project() override;

    // ---- project-wide values ----
    void SetProjectPath(const QString& path);
    // With relink, missing sources are looked for below the new root (source
    // reload) and the relative paths updated.
    void SetSourceRootDirPath(const QString& path, bool relink);
    // Clamped to 1..120.
    void SetImageSequenceFrameRate(double fps);
    double GetImageSequenceFrameRate() const;
    // Clamped to -999999..999999; a change notifies every timeline.
    void SetTimeControlFrameOffset(int offset);
    int GetTimeControlFrameOffset() const;
    void SetNotes(const QString& text) { notes = text; }
    QString GetNotes() const { return notes; }
    // The project file's name without its last extension, or "Untitled".
    QString GetDisplayName() const;
    void UpdateRelativeSourcePaths();

    // ---- clean state ----
    // Every timeline's and source's annotation undo stacks are clean.
    bool IsClean() const;
    void MarkSaved();

    // ---- watched source files ----
    // Watches the source's first file unless it is an image sequence, and
    // files the item under its id.
    void RegisterSourceItem(TimelineItem* item);
    // Stops watching the file unless another source item uses it; drops the id.
    void UnregisterSourceItem(const QUuid& id);
    QStringList GetWatchedFiles() const { return watcher.files(); }

    // ---- lookups (ProjectTree.cpp) ----
    ProjectItem* FindItem(const QUuid& id) const;
    FolderItem* FindFolder(const QUuid& id) const;
    FolderItem* GetProjectFolder() const;
    FolderItem* GetSourcesFolder() const;
    FolderItem* GetTimelinesFolder() const;
    void GetBaseFolderIds(QList<QUuid>& ids) const;
    TimelineItem* FindTimelineItem(const QUuid& id, bool includeSources) const;
    TimelineItem* FindSourceItem(const QUuid& id) const;
    TimelineItem* FindItemByTimeline(const Timeline* timeline) const;
    // The item decoded in viewer output 0..3; null for any other index.
    TimelineItem* FindItemByOutputId(int outputId) const;
    QList<TimelineItem*> FindTimelinesUsingSource(const QUuid& sourceId) const;
    QList<TimelineItem*> FindTimelinesUsingAudioOverride(const QUuid& itemId) const;
    bool TimelineUsesSource(const QUuid& timelineId, const QUuid& sourceId) const;
    bool IsSourceUsedInTimelines(const QUuid& sourceId) const;
    bool HasSourceWithPath(const QString& path) const;
    QString GetItemName(const QUuid& id) const;
    // Each base folder's id followed by the ids below it, in pre-order.
    QList<QUuid> GetTreeOrderIds() const;
    // Appends every folder below the given one, in pre-order.
    void CollectSubFolders(const FolderItem* folder, QList<FolderItem*>& folders) const;
    // Whether the id names an item below the folder, at any depth.
    bool FolderContains(const QUuid& id, const FolderItem* folder) const;
    QList<TimelineItem*> GetTimelineItems() const { return timelineItems.values(); }
    QList<TimelineItem*> GetSourceItems() const { return sourceItems.values(); }

    // ---- folders, timelines, sources (ProjectTree.cpp) ----
    FolderItem* AddFolder(const QString& name, const QUuid& parentId, bool expandParent);
    void InsertFolderItem(FolderItem* folder, const QUuid& parentId, int index);
    void RemoveFolderItem(const QUuid& id);
    TimelineItem* AddTimeline(const QString& name, const QUuid& parentId, bool expandParent,
                              const QUuid& id = QUuid(), int index = -1);
    void InsertTimelineItem(TimelineItem* item, const QUuid& parentId, int index);
    void RemoveTimelineItem(const QUuid& id);
    // Puts a source item into the tree and registers it (watch, sourceItems).
    void InsertSourceItem(TimelineItem* item, const QUuid& parentId, int index);
    void RemoveSourceItem(const QUuid& id);

    // ---- moving, naming, the default timeline (ProjectTree.cpp) ----
    bool CanMoveItems(const QList<QUuid>& ids, const QUuid& targetFolderId) const;
    // The ids in tree order; unknown ids dropped, repeated ids once.
    QList<QUuid> SortByTreeOrder(const QList<QUuid>& ids) const;
    // Moves nothing (and still signals) when a folder would go into itself or
    // below itself.
    void MoveItem(ProjectItem* item, const QUuid& targetFolderId, int index, bool keepIndex,
                  bool expandTarget);
    void RenameItem(const QUuid& id, const QString& name);
    // Source ids are ignored; a null id clears the default.
    void SetDefaultTimeline(const QUuid& id);
    QUuid GetDefaultTimelineId() const { return defaultTimelineId; }

    // ---- deleting (ProjectRetire.cpp) ----
    // The timelines the engine must let go of before the item goes: those of
    // the timeline and source items at or below it, and for each source the
    // timelines whose clips, audio override or decode copies reach it.
    QList<Timeline*> TimelinesToRetire(const ProjectItem* item) const;
    // Deletes an item with everything below it, once each timeline of
    // TimelinesToRetire has been retired. An item still in the tree or in the
    // maps is taken out first (without ProjectUpdated).
    void DeleteItem(ProjectItem* item);

signals:
    void ParseSourceRequested(TimelineItem* timelineItem);
    void ParseSourceActiveStateChanged(bool isActive);
    void ProjectUpdated();
    void FolderUpdated(const QUuid& folderId);
    void TimelineUpdated(const QUuid& timelineId);
    void DefaultTimelineChanged(const QUuid& timelineId);
    void PausePlaybackRequested();
    void OpenInViewerRequested(const QUuid& timelineId, int viewportIndex, bool autoPlay);
    void OpenInViewerReplaceRequested(const QUuid& timelineId, int viewportIndex);
    void ImageSequenceFrameRateChanged();
    void ProjectPathChanged(const QString& projectPath);
    void SourceRootDirPathChanged(const QString& rootDirPath);
    // The engine must let go of the timeline before the model deletes it:
    // connect directly to AvManager::RetireTimeline (the timeline is deleted
    // as soon as the emit returns).
    void RetireTimelineRequested(Timeline* timeline);

public slots:
    void OnTimelineUpdated(const QUuid& timelineId);

private:
    void CreateBaseFolders();
    FolderItem* BaseFolderOfKind(int kind) const;
    // The folder an insertion goes to: the folder named by parentId unless it
    // is missing, not a folder or of a rejected kind; then the fallback.
    FolderItem* ReceivingFolder(const QUuid& parentId, QList<int> rejectedKinds,
                                FolderItem* fallback) const;
    // Detaches a TimelineItem from the maps (and the watch), and its signals.
    void ForgetTimelineItem(TimelineItem* item);
    void RetireTimelines(const QList<Timeline*>& timelines);

    QList<FolderItem*> baseFolders; // PROJECT, SOURCES, TIMELINES; Qt children
    QMap<QUuid, TimelineItem*> timelineItems; // edited timelines of the tree
    QMap<QUuid, TimelineItem*> sourceItems;   // source items after their first parse
    QString notes;
    QUuid defaultTimelineId;
    QFileSystemWatcher watcher;
};
