#pragma once

#include "platform/FileWatcher.h"
#include "platform/LiveCounter.h"
#include "project/SourceDescription.h"
#include "project/TimelineItemMap.h"
#include "timeline/Timeline.h" // complete for the list signal's meta type

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QSet>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

class Clip;
class FolderItem;
class ProjectItem;
class Source;
class QTimer;
class TimelineItem;
class Track;
struct FrameBookmark;
struct RangeBookmark;

// Bookmark records a project file delivers before their source item exists:
// clipIndex -1 is the timeline's background annotation record.
struct PendingFrameBookmarks
{
    int clipIndex = -1;
    QList<FrameBookmark*> bookmarks;
};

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
// Sources (ProjectSources.cpp) enter as descriptions, in batches parsed by
// the engine in parallel and finished strictly in list order while AddSources
// waits in a nested event loop. A source is rebuilt in place on a file change,
// a reload, a replacement or a relink (ProjectReload.cpp).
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
    // The projects alive in the process (tests and measures).
    static int LiveCount() { return ::LiveCounter<Project>::Get(); }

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
    QStringList GetWatchedFiles() const { return watcher.Files(); }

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

    // ---- JSON views for the client API (ProjectJsonViews.cpp); ids in
    // braces, frames plus the timeline's time-control frame offset ----
    // Empty for an id naming no folder; "parent_id" is empty below a base folder.
    QJsonObject FolderToJson(const QUuid& id) const;
    // Each base folder followed by its descendant folders, depth first.
    QList<FolderItem*> GetAllFolders() const;
    QJsonArray FoldersToJson() const;
    // Empty for an id naming no timeline or source item.
    QJsonObject ItemToJson(const QUuid& id) const;
    // Timelines, then sources, each group in ascending id order.
    QJsonArray ItemsToJson(bool timelines, bool sources) const;
    // Bookmarks outside their clip's shown range (timeline frame -1) are left
    // out. Empty without a timeline, or without bookmarks unless includeEmpty.
    QJsonObject TimelineBookmarksToJson(const TimelineItem* item, bool includeEmpty,
                                        bool tcNumbering, bool plainText) const;
    // Every timeline, then every source (ascending ids); only the filter's
    // item when the filter is not null.
    QJsonArray BookmarksToJson(const QUuid& filter, bool includeEmpty, bool tcNumbering,
                               bool plainText) const;

    // ---- folders, timelines, sources (ProjectTree.cpp) ----
    // Null (with a logged error) when the new folder would nest deeper than
    // kMaxFolderDepth.
    FolderItem* AddFolder(const QString& name, const QUuid& parentId, bool expandParent);
    // Whether a new folder may go into the folder AddFolder would choose for
    // the parent id (not past kMaxFolderDepth).
    bool CanAddFolderTo(const QUuid& parentId) const;
    // Whether the folder with its subfolders fits below the target without
    // nesting past kMaxFolderDepth.
    static bool FitsBelow(const FolderItem* folder, const FolderItem* target);
    // Refused (with a logged warning) past kMaxFolderDepth or into itself.
    void InsertFolderItem(FolderItem* folder, const QUuid& parentId, int index);
    void RemoveFolderItem(const QUuid& id);
    TimelineItem* AddTimeline(const QString& name, const QUuid& parentId, bool expandParent,
                              const QUuid& id = QUuid(), int index = -1);
    void InsertTimelineItem(TimelineItem* item, const QUuid& parentId, int index);
    void RemoveTimelineItem(const QUuid& id);
    // Puts a source item back into the tree, registers it (watch,
    // sourceItems) and reloads it from its files (blocks until parsed). The
    // reload rebuilds the item: afterwards look it up by id, the pointer
    // given has been deleted unless the reload did not run.
    void InsertSourceItem(TimelineItem* item, const QUuid& parentId, int index);
    void RemoveSourceItem(const QUuid& id);

    // ---- moving, naming, the default timeline (ProjectTree.cpp) ----
    bool CanMoveItems(const QList<QUuid>& ids, const QUuid& targetFolderId) const;
    // The ids in tree order; unknown ids dropped, repeated ids once.
    QList<QUuid> SortByTreeOrder(const QList<QUuid>& ids) const;
    // Moves nothing (and still signals) when a folder would go into itself or
    // below itself, or nest past kMaxFolderDepth. CanMoveItems refuses both.
    void MoveItem(ProjectItem* item, const QUuid& targetFolderId, int index, bool keepIndex,
                  bool expandTarget);
    void RenameItem(const QUuid& id, const QString& name);
    // Source ids are ignored; a null id clears the default.
    void SetDefaultTimeline(const QUuid& id);
    QUuid GetDefaultTimelineId() const { return defaultTimelineId; }

    // ---- source import and parse batches (ProjectSources.cpp) ----
    // Creates, parses and finishes the sources; returns when no batch is
    // active or queued. The ids used (and fallback indexes) are written back.
    void AddSources(QList<SourceDescription>& descriptions);
    void CreateSourceItems(SourceDescription& description);
    void QueuePendingParse();
    void StartNextParseBatch();
    void FinishParsedSources();
    bool IsParseActive() const { return parseActiveDepth > 0; }
    bool HasParseWork() const { return !activeParseBatch.isEmpty() || !parseQueue.isEmpty(); }
    // Records read from a project file, keyed by the id of their item.
    void AddPendingFrameBookmarks(const QUuid& itemId, const PendingFrameBookmarks& records);

    // ---- reload and replacement (ProjectReload.cpp) ----
    void ReloadSource(TimelineItem* sourceItem);
    // Rebuilds the source from the files, keeping id, place and settings;
    // blocks until parsed. Asked for during another one, it runs after it.
    void ReplaceSource(TimelineItem* sourceItem, const QStringList& files);
    // Putting back many removed source items (an undo of deleting them):
    // while a restore is open, InsertSourceItem leaves the re-read of the
    // items it puts back to the end of the outermost restore, which reloads
    // them all as one parse batch (parsed in parallel, one wait) instead of
    // one parse wait per item.
    void BeginRestore();
    void EndRestore();
    // Re-reads now the items put back so far in the open restore: the undo
    // of deleting clips runs it before it puts the clips back on their
    // sources, so the re-read sources hand over no clips one by one.
    void ReloadRestored();
    // How long a watched file must be quiet before it is reloaded.
    static constexpr int reloadQuietMs = 300;

    // ---- deleting (ProjectRetire.cpp) ----
    // The timelines the engine must let go of before the item goes: those of
    // the timeline and source items at or below it, and for each source the
    // timelines whose clips, audio override or decode copies reach it.
    QList<Timeline*> TimelinesToRetire(const ProjectItem* item) const;
    // Deletes an item with everything below it, once each timeline of
    // TimelinesToRetire has been retired. An item still in the tree or in the
    // maps is taken out first (without ProjectUpdated).
    void DeleteItem(ProjectItem* item);
    // Takes over an item already out of the tree and out of the maps and
    // deletes it through DeleteItem on a later event-loop pass (never inside
    // the caller's stack: undo commands hand over what they release while the
    // undo stack is busy with its own lists). Items still waiting go with the
    // project (ProjectDeferredDelete.cpp).
    void DeleteItemLater(ProjectItem* item);
    // Every timeline and source item of the tree and the maps, and their
    // distinct timelines (a walk with its own stack, linear in the items).
    QList<TimelineItem*> AllTimelineItems() const;
    QList<Timeline*> AllTimelines() const;
    // Deletes the waiting items now.
    void DeletePendingItems();
    bool HasPendingDeletes() const { return !pendingDeletes.isEmpty(); }
    // True while a call of the project that runs events is under way: a
    // deletion waiting for the engine to let go, a parse wait. Whatever runs
    // meanwhile (a client's request) may replace the project, but the
    // project must not be deleted under that call; BusyEnded is emitted when
    // the outermost such call returns.
    bool IsBusy() const { return busyDepth > 0; }

    // ---- project files (ProjectFileWriter.cpp, ProjectFileReader.cpp,
    // ProjectLegacyReader.cpp, ProjectBookmarkFile.cpp) ----
    // Writes the project to its file path, atomically: on any failure the
    // old file stays whole. False (silently) without a path.
    bool Save();
    // Fills the top-level object of a project file.
    void ToJson(QJsonObject& root) const;
    // Reads a project file into the project: opening (the project is new and
    // empty) or importing into the open project. The project path is set,
    // when opening, only once the format check has passed.
    bool OpenProjectFile(const QString& path, bool open);
    bool ReadProjectDocument(const QJsonDocument& document, const QString& path, bool open);
    // Whether the file could be read as a project: it exists, opens, and its
    // "_meta" passes the format check of the reader its name chooses (".lmvs"
    // the older layout, ".bmk" a bookmark file, anything else the current
    // format). Logs why not; changes nothing (ProjectFileCheck.cpp).
    bool CheckProjectFile(const QString& path) const;
    // The older layout; never sets the project path.
    bool OpenLegacyProjectFile(const QString& path, bool open);
    bool ReadLegacyProjectDocument(const QJsonDocument& document, const QString& path, bool open);
    // A bookmark file becomes one new source item shown in viewer output 0.
    // False, silently, only when the file does not exist.
    bool ImportBookmarkFile(const QString& path);
    static QList<int> ParseFrameList(const QString& text);
    static QList<int> ParseRangeList(const QStringList& items);
    // The bookmarks of an older-layout source or timeline entry, converted
    // to count from 0: new records (the caller owns them) with their strokes
    // rebuilt, and (start, end) pairs.
    static void ReadLegacyFrameBookmarks(const QJsonObject& entry,
                                         QList<FrameBookmark*>& bookmarks);
    static void ReadLegacyRangeBookmarks(const QJsonObject& entry,
                                         QList<QPair<int, int>>& ranges);
    // Test seam: makes the next Save fail after its file has been opened.
    static void FailNextSaveWriteForTest();
    // Frame-bookmark groups read from a file for an item, in file order; the
    // caller owns them. Empty when none waits.
    QList<PendingFrameBookmarks> TakeFrameBookmarkGroups(const QUuid& itemId);
    // Gives a timeline what the groups hold: a negative clip index with
    // records sets the background annotation (first record), any other the
    // records of the clip at that index; records nobody takes are deleted.
    static void ApplyFrameBookmarkGroups(Timeline* timeline,
                                         const QList<PendingFrameBookmarks>& groups);

signals:
    void ParseSourceRequested(TimelineItem* timelineItem);
    void ParseSourceActiveStateChanged(bool isActive);
    void ProjectUpdated();
    // AddFolder's new folder, just before its ProjectUpdated: a view may add
    // the one row in place of rebuilding the tree.
    void FolderAdded(const QUuid& folderId);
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
    // The same for a list of timelines, emitted first by every retirement;
    // one receiver lets go of all of them in one wait. Connect directly to
    // AvManager::RetireTimelines, or connect RetireTimelineRequested: a
    // receiver of both would retire each timeline twice.
    void RetireTimelinesRequested(const QList<Timeline*>& timelines);
    // Before deciding which timelines reach an item about to be deleted, the
    // engine's workers must have let go of the copies they were given before
    // the last edits: connect directly to AvManager::SettleDecodeTracks.
    void SettleDecodeTracksRequested();
    // See IsBusy.
    void BusyEnded();

public slots:
    void OnTimelineUpdated(const QUuid& timelineId);
    void OnSourceParsed(const QUuid& timelineId);
    // Reloads the parsed sources whose first file is the path, unless the
    // file is still being written (empty or not openable yet).
    void ReloadWatchedSource(const QString& path);

private slots:
    // The watcher's change report: the reload runs once the path has been
    // quiet for reloadQuietMs (a file being written reports many times).
    void OnWatchedFileChanged(const QString& path);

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
    // Deletes an item out of the tree with everything below it, folders
    // bottom up, so that no destructor call nests per level.
    static void DeleteSubtree(ProjectItem* item);
    // Replaces each source whose files are missing by the files its relative
    // path names below the current source root (ProjectReload.cpp).
    void RelinkMissingSources();
    // The viewer outputs showing the timelines a replacement of the item
    // touches (its own, those using its clips or it as audio override), by
    // item id; taken before they are retired.
    QHash<QUuid, int> RecordReplacedOutputs(const TimelineItem* oldItem) const;
    void ApplySavedSettings(TimelineItem* item, const SourceDescription& description);
    void TakePendingFrameBookmarks(TimelineItem* item);
    void HandOver(TimelineItem* oldItem, TimelineItem* newItem, const QHash<QUuid, int>& outputs);

    // ---- writing (ProjectFileWriter.cpp) ----
    struct WriteContext; // folders and positions, computed once per save
    void WriteMeta(QJsonObject& root) const;
    void WriteProjectSettings(QJsonObject& root) const;
    void WriteViewerSettings(QJsonObject& root) const;
    void WriteFolders(QJsonObject& root) const;
    void WriteFolderTree(QJsonArray& folders, const FolderItem* folder,
                         const QUuid& projectFolderId) const;
    void WriteFolder(QJsonArray& folders, const FolderItem* folder,
                     const QUuid& projectFolderId) const;
    void WriteSources(QJsonObject& root, QJsonArray& groups, const WriteContext& context) const;
    void WriteTimelines(QJsonObject& root, QJsonArray& groups, const WriteContext& context) const;
    QList<TimelineItem*> OrderForWriting(const QMap<QUuid, TimelineItem*>& items,
                                         const WriteContext& context) const;
    static void WriteTrack(QJsonArray& tracks, const Track* track, QJsonArray& groups,
                           const QString& parentId);
    static void WriteClip(QJsonArray& clips, const Clip* clip, QJsonArray& groups,
                          const QString& parentId, int clipIndex);
    static void WriteRangeBookmarks(QJsonObject& entry, const QList<RangeBookmark*>& ranges);
    static void WriteBackgroundAnnotation(const Timeline* timeline, QJsonArray& groups,
                                          const QString& parentId);
    static void WriteClipFrameBookmarks(const Clip* clip, QJsonArray& groups,
                                        const QString& parentId, int clipIndex);
    static void WriteFrameEntry(QJsonObject& entry, const FrameBookmark* bookmark);

    // ---- reading (ProjectFileReader.cpp) ----
    // Every id of the tree, kept up to date while a file is read, so that a
    // duplicate check needs no walk of the tree.
    using IdSet = QSet<QUuid>;
    IdSet CollectTreeIds() const;
    // Reads and parses the file (only the members the readers use). With
    // keep, the document is also kept for the next read of the same
    // unchanged file, which takes it instead of reading again: the check
    // before an open and the open itself read a big file once.
    static QJsonDocument ReadJsonFile(const QString& path, bool& ok, bool keep = false);
    bool ReadMeta(const QJsonDocument& document, const QString& path, QString& format,
                  int& version) const;
    void ReadProjectSettings(const QJsonDocument& document);
    void ReadViewerSettings(const QJsonDocument& document);
    // Whether the folders the document would add nest at most kMaxFolderDepth
    // deep (counting this project's folders they go into, or, for a new
    // project, none); logs the error naming the file when not. One pass
    // over "folders", as ReadFolders would place them.
    bool CheckFolderNesting(const QJsonDocument& document, const QString& path,
                            bool intoThisProject) const;
    void ReadFolders(const QJsonDocument& document, IdSet& ids);
    void ReadFrameBookmarkGroups(const QJsonDocument& document);
    void ReadSources(const QJsonDocument& document, IdSet& ids);
    void ReadTimelines(const QJsonDocument& document, IdSet& ids);
    void ReadTracks(const QJsonArray& tracks, Timeline* timeline) const;
    void ReadClips(const QJsonArray& clips, Track* track) const;
    static void ReadRangeBookmarks(const QJsonObject& entry, QList<QPair<int, int>>& ranges);
    void DeletePendingFrameBookmarks();
    // Processes events (10 ms sleeps) until no parse batch is active or queued.
    void WaitForParseBatches();

    // ---- the older layout (ProjectLegacyReader.cpp) ----
    bool ReadLegacyMeta(const QJsonDocument& document, const QString& path, QString& format,
                        int& version) const;
    void ReadLegacyProjectSection(const QJsonDocument& document);
    void ReadLegacyViewerSection(const QJsonDocument& document);
    void ReadLegacyFolders(const QJsonDocument& document, QList<QJsonObject>& pending,
                           IdSet& ids);
    void ReadLegacySources(const QJsonDocument& document, QList<QJsonObject>& pending,
                           bool open, IdSet& ids);
    void ReadLegacyTimelines(const QJsonDocument& document, QList<QJsonObject>& pending,
                             bool open, IdSet& ids);
    void ApplyLegacyParents(QList<QJsonObject>& pending);
    // Gives the timeline the records, each at its timeline frame. A frame no
    // clip covers goes to the first clip of unknown length (media missing or
    // unreadable) when that clip starts at or before it, so the record
    // survives until the media is back; other refused records are deleted.
    static void AttachLegacyFrameBookmarks(Timeline* timeline,
                                           const QList<FrameBookmark*>& bookmarks);

    // Whether the item hangs below one of this project's base folders: each
    // step up is a folder's Qt child (a folder is the Qt parent of exactly its
    // children, and an item taken out has none).
    bool IsInTree(const ProjectItem* item) const;
    // The file index of the registered sources (Project.cpp).
    void ForgetSourceFiles(const QUuid& id);
    // Whether a registered source item other than id contains the file.
    bool IsFileUsedByOtherSource(const QString& path, const QUuid& id) const;

    QList<FolderItem*> baseFolders; // PROJECT, SOURCES, TIMELINES; Qt children
    // Items found by id, so that a lookup need not walk the tree (an import
    // looks up its receiving folder once per item). An entry answers only
    // while its item is alive, still has the id and is still in the tree
    // (IsInTree), so moves, removals, id changes, undo and redo never make it
    // answer wrongly; otherwise the tree is walked and the entry renewed.
    mutable QHash<QUuid, QPointer<ProjectItem>> itemIndex;
    TimelineItemMap timelineItems; // edited timelines of the tree
    TimelineItemMap sourceItems;   // source items after their first parse
    // The registered single-file sources by the names of their file (path
    // and canonical path, taken at registration), so that unregistering asks
    // only the sources that can contain the file instead of all of them.
    QHash<QString, QSet<QUuid>> sourceFileUsers;
    QHash<QUuid, QStringList> sourceFileKeys; // the names each id is filed under
    QString notes;
    QUuid defaultTimelineId;
    FileWatcher watcher;
    QHash<QString, QTimer*> reloadTimers; // per changed path; children

    struct ParseEntry
    {
        QPointer<TimelineItem> item; // owned by its folder
        SourceDescription description;
        bool parsed = false;
    };
    QList<ParseEntry> activeParseBatch;
    // Ids reported parsed for entries of the active batch not yet finished,
    // so that a report needs no search of the batch.
    QSet<QUuid> reportedParseIds;
    // Set while FinishParsedSources runs: finishing an item retires
    // timelines, which delivers events, among them further parse reports;
    // those are only noted, and the running loop finishes their entries in
    // order (a nested finish would work on the entry the outer one holds).
    bool finishingParsedSources = false;
    QList<ParseEntry> pendingParseEntries;
    QList<QList<ParseEntry>> parseQueue;
    int parseActiveDepth = 0; // AddSources waits nested this deep
    QMultiMap<QUuid, PendingFrameBookmarks> pendingFrameBookmarks;

    struct PendingReplacement
    {
        QUuid itemId;
        QStringList files;
    };
    bool replacingSource = false;
    QList<PendingReplacement> pendingReplacements;
    int restoreDepth = 0;        // BeginRestore nesting
    QList<QUuid> restoredItemIds; // put back during the restore, to reload
    // The description that rebuilds the item from the files; false when
    // nothing is to be done (no media file among them, no source).
    bool DescribeReplacement(TimelineItem* sourceItem, const QStringList& files,
                             SourceDescription& d) const;
    // Replaces each item by its files in one parse batch.
    void ReplaceSources(const QList<QPair<TimelineItem*, QStringList>>& replacements);
    // Queues what CreateSourceItems made and waits for every batch, the
    // main window's input blocked (the second half of AddSources, and of
    // every reader of a file's sources).
    void ParseCreatedSources();
    QList<ProjectItem*> pendingDeletes; // owned; out of the tree, no Qt parent
    bool pendingDeleteScheduled = false;

    // Counts the calls that run events (IsBusy) for the scope it lives in.
    class BusyScope
    {
    public:
        explicit BusyScope(Project& project);
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        Project& project;
    };
    int busyDepth = 0; // GUI thread, like every call of the project
    ::LiveCounter<Project> live;
};
