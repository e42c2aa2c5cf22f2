#pragma once

#include "media/Source.h" // QPointer<Source> needs the complete type

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <cstdint>

struct FrameBookmark;
struct VideoStreamInfo;

// How a clip came by its source.
enum class ClipType : int {
    Empty = 0,       // no source; a gap filler
    MediaSource = 1, // made its own Source from a path (a source timeline's clip)
    Media = 2,       // shares the Source of another clip
};

// One use of a Source on a track: which of the source's frames it shows (all
// of them, or a Media clip's view of the source's cut range), where they sit on
// the track's timeline (set by the track's layout), and the frame bookmarks made
// on those frames, kept sorted by source frame with at most one per frame.
//
// Bookmarks are keyed by source frame; the timeline frame of a record is
//     source frame + startFrame - cutIn
// and -1 while the source frame lies outside the shown range cutIn..cutOut.
//
// The source is held through a guarded pointer: a clip whose source has been
// deleted (its MediaSource clip went away) answers as if it had none. A
// MediaSource clip owns its Source as a Qt child; Media clips and copies only
// share it.
//
// Threads: clips live on the GUI thread. The decode threads work on copies of
// the master track (their clips share the Sources); the seek-offset additions
// made there change the shared stream records, which are atomic words.
class Clip : public QObject
{
    Q_OBJECT

public:
    // A MediaSource clip with a new Source made from the three values.
    Clip(const QString& path, const QString& relativePath, const QUuid& sourceId,
         QObject* parent = nullptr);
    // With a clip that has a source: a Media clip sharing that source and its
    // useSourceInOut. With null (or a clip without a source): an Empty clip.
    explicit Clip(const Clip* other, QObject* parent = nullptr);
    ~Clip() override;

    // A new clip made from the given one; with keepType the copy takes its type
    // (a copied MediaSource clip then shares, not owns, the source).
    static Clip* CreateCopy(const Clip* clip, QObject* parent, bool keepType);

    // Media clips only: shows another source from now on (its signals, not the
    // old one's) and resets the stream choice and the layout fields to 0.
    void SetSource(Source* source);

    QUuid GetId() const { return id; }
    ClipType GetType() const { return type; }
    Source* GetSource() const { return source.data(); }
    static QString TypeName(ClipType type);
    QString TypeName() const { return TypeName(type); }
    QString GetName() const;
    bool HasSourceError() const;

    int GetFrameCount() const;
    int64_t GetStartTime() const { return startTime; }
    int64_t GetEndTime() const { return endTime; }
    int GetStartFrame() const { return startFrame; }
    int GetEndFrame() const;
    int64_t GetCutInTime() const;
    int64_t GetCutOutTime() const;
    int GetCutInFrame() const;
    int GetCutOutFrame() const;
    void SetStart(int64_t time, int frame);
    void SetEnd(int64_t time);
    bool IsUseSourceInOut() const { return useSourceInOut; }
    void SetUseSourceInOut(bool use) { useSourceInOut = use; }

    // n counts frames from the clip's first frame; results are timeline times.
    int64_t FrameToTime(int n) const;
    int64_t FrameToEndTime(int n) const;
    // Timeline frame of a timeline time.
    int TimeToFrame(int64_t time) const;
    // Source frame of a source time.
    int SourceTimeToFrame(int64_t time) const;

    bool HasAudio() const;
    bool HasVideo() const;
    bool IsImageSequence() const;
    int GetVideoStreamIndex() const { return videoStreamIndex; }
    const VideoStreamInfo* GetVideoStreamInfo(int fileIndex) const;
    // Seek corrections of file 0's shown video stream and chosen audio stream
    // (0 when the stream does not exist).
    int64_t GetVideoSeekOffset() const;
    void AddVideoSeekOffset(int64_t offset);
    int64_t GetAudioSeekOffset() const;
    void AddAudioSeekOffset(int64_t offset);

    // Frame bookmarks by timeline frame.
    FrameBookmark* GetFrameBookmark(int timelineFrame) const;
    // Takes ownership of the inserted record; returns its list index, or -1
    // for a frame that has a record already (a record passed in then stays the
    // caller's).
    int AddFrameBookmark(int timelineFrame, FrameBookmark* bookmark = nullptr);
    // New empty records on the given timeline frames (any order, repeats
    // allowed) that have none yet, merged in one pass; returns how many.
    int AddFrameBookmarks(const QList<int>& timelineFrames);
    // The caller owns the returned record; null when the frame has none.
    FrameBookmark* TakeFrameBookmark(int timelineFrame);
    QList<FrameBookmark*> GetFrameBookmarks() const { return frameBookmarks; }
    // Replaces every record with the given ones (taking ownership), sorted by
    // source frame; of records sharing a frame only the first is kept.
    void SetFrameBookmarks(const QList<FrameBookmark*>& bookmarks);
    // Moves every record into the given list (cleared first); the caller owns them.
    void TakeFrameBookmarks(QList<FrameBookmark*>& out);
    void UpdateFrameBookmarkFrames();
    bool IsAnnotationUndoClean() const;
    void SetAnnotationUndoClean();

signals:
    void SourceParsed();
    void SourceUpdated();
    // The current source's cut range changed (follows SetSource).
    void SourceCutInOutChanged();

public slots:
    void OnSourceParsed();
    void OnSourceUpdated();

private:
    void ConnectSource();
    void DisconnectSource();
    bool UsesSourceRange() const;
    double FrameDuration() const;
    int TimelineToSourceFrame(int timelineFrame) const;
    int LowerBoundOfFrame(int sourceFrame) const; // first record at or after the frame
    int IndexOfFrameBookmark(int sourceFrame) const; // -1 when the frame has none
    int TimelineFrameOfSource(int sourceFrame) const; // -1 outside the shown range

    QUuid id;
    ClipType type = ClipType::Empty;
    QPointer<Source> source;
    int videoStreamIndex = 0;
    int64_t startTime = 0;
    int64_t endTime = 0; // inclusive; the next clip starts at endTime + 1
    int startFrame = 0;
    bool useSourceInOut = true;
    QList<FrameBookmark*> frameBookmarks; // owned, sorted by source frame
};
