#pragma once

#include <QList>
#include <QPair>
#include <QObject>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <shared_mutex>

class Clip;
class Source;
struct FrameBookmark;

// An ordered list of clips laid end to end from time 0 and frame 0, without
// gaps or overlaps: each clip covers exactly its frames' microseconds at its
// own source's frame rate, its end time is inclusive, and the next clip starts
// one microsecond and one frame later. The track answers every time and frame
// question about its clips and forwards frame-bookmark operations to the clip
// holding a frame.
//
// A source track (a source timeline's master track) holds exactly one
// MediaSource clip and refuses edits.
//
// Threads: tracks and their clips live on the GUI thread, except the engine's
// copies (Timeline's decode tracks and the decode loops' own copies). The
// decode threads also ask a timeline's master track for times and frames
// while the GUI thread may edit it, so the clip list and the clips' layout
// (times, frames, the use of source ranges) are guarded by clipsMutex:
// edits and layouts hold it exclusively, queries shared. Signals are emitted
// after it is released. Clip pointers handed out stay valid only on the GUI
// thread (which alone deletes clips); other threads use values.
class Track : public QObject
{
    Q_OBJECT

public:
    // An empty editable track.
    explicit Track(QObject* parent = nullptr);
    // A source track holding one MediaSource clip made from the three values;
    // it is laid out when its source reports.
    Track(const QString& path, const QString& relativePath, const QUuid& sourceId,
          QObject* parent = nullptr);
    ~Track() override;

    // A new track without parent holding copies of every clip in order (a copy
    // of a source track keeps its clip's MediaSource type, sharing the source).
    static Track* CreateCopy(const Track* track);

    // Deletes every clip (and the sources they own).
    void DeleteClips();

    // -1 for null. A negative index or one past the end appends. Returns the
    // index used.
    int InsertClip(Clip* clip, int index);
    // Appends the clips (nulls skipped) with one layout and one TrackUpdated:
    // time linear in the clips, where InsertClip one by one lays out the
    // whole track each time.
    void AppendClips(const QList<Clip*>& added);
    // The caller owns the returned clip; null on a source track or a bad index.
    Clip* TakeClip(int index);
    // Edits of many clips with one layout and one TrackUpdated, where the
    // single-clip edits one after another lay the whole track out each time
    // (time linear in the track, not in the track times the clips edited).
    // None of them acts on a source track.
    //
    // Takes the clips at the indices (any order; bad and repeated ones
    // skipped) and returns them in track order; the caller owns them.
    QList<Clip*> TakeClips(const QList<int>& indices);
    // Inserts each clip so that it ends at its index, taken in ascending
    // order (what TakeClips gave back, with the indices it took them from).
    // Indices past the end append.
    void InsertClips(const QList<QPair<int, Clip*>>& placed);
    // Puts each new clip in the place of the clip at the same position of
    // indices (distinct) and returns the clips it replaced, in that order (null for a
    // bad index, whose new clip is then left to the caller as well).
    QList<Clip*> ReplaceClips(const QList<int>& indices, const QList<Clip*>& replacements);
    // Clips named by the ids move to the front in that order; the others follow.
    void SetClipOrder(const QList<QUuid>& ids);
    // Sets every clip's flag (not on a source track); the caller lays out again.
    void SetUseSourceInOut(bool use);
    // Re-times the clips so that startTime..endTime starts at 0 and pads with an
    // empty clip up to padEndTime. Used on the decode loop's private copy of an
    // audio-override track; no layout, no signal.
    void AlignToRange(int64_t startTime, int64_t endTime, int64_t padEndTime);
    // Lays the clips out from 0 and updates their bookmarks' timeline frames.
    // Emits nothing.
    void UpdateClipPositions();

    int GetClipCount() const;
    Clip* GetClip(int index) const;
    int64_t GetClipStartTime(int index) const;
    int64_t GetDuration() const;
    int64_t GetEndTime() const;
    int GetFrameCount() const;
    int GetEndFrame() const;
    QList<int> GetClipFrameCounts() const;
    Clip* GetClipAtTime(int64_t time) const;
    int GetClipIndexAtTime(int64_t time) const;
    Clip* GetClipAtFrame(int frame) const;
    // -1 when no clip starts at or before the frame; frames past the end are
    // extrapolated by the last clip.
    int64_t FrameToTime(int frame, bool endOfFrame = false) const;
    int TimeToFrame(int64_t time) const;
    double GetFrameRateAtFrame(int frame) const;
    void GetFrameRateFraction(int& num, int& den) const;
    bool HasMixedFrameRates() const;
    QList<QUuid> GetClipIds() const;
    bool IsSourceTrack() const { return isSourceTrack; }
    Clip* GetSourceClip() const;
    Source* GetSource() const;
    bool ContainsSource(const QUuid& sourceId) const;
    int IndexOfSource(const QUuid& sourceId) const;
    QList<int> GetClipIndicesForSource(const QUuid& sourceId) const;
    bool ContainsSourcePath(const QString& path) const;
    bool HasSourceErrors() const;
    bool HasAudio() const;
    bool HasVideo() const;

    // Frame bookmarks by timeline frame, on the first clip holding the frame.
    FrameBookmark* GetFrameBookmark(int frame) const;
    int AddFrameBookmark(int frame, FrameBookmark* bookmark = nullptr);
    // Empty records on the frames that have none and a clip holds; returns
    // how many were added.
    int AddFrameBookmarks(const QList<int>& frames);
    FrameBookmark* TakeFrameBookmark(int frame);
    QList<FrameBookmark*> GetFrameBookmarks() const;
    bool IsAnnotationUndoClean() const;
    void SetAnnotationUndoClean();

signals:
    void TrackUpdated();
    void SourceParsed();
    void SourceUpdated();

public slots:
    void OnSourceParsed();
    void OnSourceUpdated();
    void OnSourceCutInOutChanged();

private:
    void UpdateClipPositionsLocked();
    // Connects or disconnects the clips' source cut changes (editable track).
    void Follow(const QList<Clip*>& added, const QList<Clip*>& removed);
    int ClipIndexAtTimeLocked(int64_t time) const;
    Clip* ClipAtFrameLocked(int frame) const;
    Clip* SourceClipLocked() const;
    template <typename Predicate>
    bool AnyClip(Predicate predicate) const;

    mutable std::shared_mutex clipsMutex; // see above
    QList<Clip*> clips; // play order; Qt children of the track
    bool isSourceTrack = false; // set at construction
};
