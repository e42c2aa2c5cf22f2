#pragma once

#include "media/SharedValue.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <mutex>

class AudioFrame;
class CacheManager;
class Clip;
class Source;
class Track;
class VideoFrame;
struct FrameBookmark;
struct RangeBookmark;
struct VideoStreamInfo;

// What the viewer plays: a master track of clips plus everything the user sets
// on it (playback range, source cut ranges and audio delays in use, the
// time-control frame offset override, an audio-override timeline, pan and
// zoom, held annotations, range bookmarks, the background annotation record)
// and access by timeline frame to the frame bookmarks kept in its clips.
// Every change is signalled after it happened.
//
// A source timeline's master track is a source track: it refuses clip edits
// and routes its playback range into the source's cut range.
//
// The engine's half (TimelineEngineState.cpp): the playback time, decode
// direction and viewer output the engine works with, the decode threads'
// copies of the master track, the frame cache behind the timeline and the
// reading of cached audio.
//
// Threads: the timeline lives on the GUI thread. playbackTime,
// playbackTimePastEnd, decodeBias and outputId (and the playback range and
// the source-audio-delay flag) are written by the GUI thread and read whole by
// the decode and audio-output threads (atomic words); the structure and time
// queries may be asked from those threads too (the master track guards its
// clips). The decode tracks are swapped whole by the GUI thread and handed
// out as shared pointers: a copy replaced while a worker still holds it lives
// on until that worker lets go, and is then freed on the GUI thread.
// audioReadOffset and the cache's audio cursor belong to the one thread that
// reads audio. Bookmarks, notes and settings are GUI-thread only.
class Timeline : public QObject
{
    Q_OBJECT

public:
    // With createMasterTrack an empty editable master track.
    explicit Timeline(QObject* parent = nullptr, bool createMasterTrack = true);
    // A source timeline whose master track is a source track made from the
    // three values.
    Timeline(const QString& path, const QString& relativePath, const QUuid& sourceId,
             QObject* parent = nullptr);
    ~Timeline() override;

    // ---- structure and time (through the master track) ----
    Track* GetMasterTrack() const { return masterTrack; }
    bool IsSourceTimeline() const;
    Source* GetSource() const;
    Clip* GetSourceClip() const;
    int64_t GetEndTime() const;
    int GetEndFrame() const;
    int64_t GetDuration() const;
    int GetFrameCount() const;
    int TimeToFrame(int64_t time) const;
    int64_t FrameToTime(int frame, bool endOfFrame = false) const;
    QList<int> GetClipFrameCounts() const;
    int GetClipCount() const;
    Clip* GetClip(int index) const;
    QList<QUuid> GetClipIds() const;
    double GetFrameRateAtFrame(int frame) const;
    double GetFrameDurationAtFrame(int frame) const;
    void GetFrameRateFraction(int& num, int& den) const;
    bool HasMixedFrameRates() const;
    bool HasAudio() const;
    bool HasVideo() const;
    bool HasSourceErrors() const;
    bool ContainsSource(const QUuid& sourceId) const;
    QList<int> GetClipIndicesForSource(const QUuid& sourceId) const;
    bool ContainsSourcePath(const QString& path) const;
    Source* GetSourceAtTime(int64_t time) const;
    int GetPlaybackClipIndex() const;
    bool GetVideoSize(int& width, int& height) const;
    int GetVideoRotation() const;
    int GetImageFrameNumber(int frame) const;
    // Lays the master track out again (no signal).
    void UpdateClipPositions();

    // ---- settings and edits ----
    // The range is kept in order: an end before the start swaps the two.
    void SetPlaybackRange(int startFrame, int endFrame);
    int GetPlaybackRangeStartFrame() const { return playbackRangeStartFrame; }
    int64_t GetPlaybackRangeStartTime() const { return playbackRangeStartTime; }
    int GetPlaybackRangeEndFrame() const;
    int64_t GetPlaybackRangeEndTime() const;
    int GetPlaybackRangeEndFrameSetting() const { return playbackRangeEndFrame; } // < 0: open
    bool IsUseSourceInOutEnabled() const { return useSourceInOut; }
    void SetUseSourceInOutEnabled(bool enabled);
    bool IsUseSourceAudioDelayEnabled() const { return useSourceAudioDelay; }
    void SetUseSourceAudioDelayEnabled(bool enabled);
    int GetTimeControlFrameOffset() const;
    void SetTimeControlFrameOffsetOverride(int offset, bool enabled);
    int GetTimeControlFrameOffsetOverride() const { return tcOffsetOverride; }
    bool IsTimeControlFrameOffsetOverrideEnabled() const { return tcOffsetOverrideEnabled; }
    // The project's offset changed.
    void NotifyTimeControlFrameOffsetChanged();
    void SetAudioOverrideTimelineId(const QUuid& id);
    QUuid GetAudioOverrideTimelineId() const { return audioOverrideTimelineId; }
    void SetAudioOverrideTimeline(Timeline* timeline);
    Timeline* GetAudioOverrideTimeline() const;
    int GetSourceAudioStreamIndex() const;
    void SetSourceAudioStreamIndex(int index);
    int64_t GetSourceAudioDelay() const;
    void SetSourceAudioDelay(int64_t delayUs);
    // -1 on a source timeline; the track lays out and signals.
    int InsertClip(Clip* clip, int index, bool emitEdited = true);
    // The caller owns the returned clip; null on a source timeline.
    Clip* RemoveClip(int index, bool emitEdited = true);
    // Many clips at once, with one layout and one signal of each kind (see
    // Track); nothing on a source timeline.
    QList<Clip*> RemoveClips(const QList<int>& indices, bool emitEdited = true);
    void InsertClips(const QList<QPair<int, Clip*>>& placed, bool emitEdited = true);
    QList<Clip*> ReplaceClips(const QList<int>& indices, const QList<Clip*>& replacements,
                              bool emitEdited = true);
    void SetClipOrder(const QList<QUuid>& ids);
    // Pan is kept within -1..1, zoom within 1..4; always signals.
    void SetPanZoom(bool enabled, double x, double y, float zoom);
    bool IsPanZoomEnabled() const { return panZoomEnabled; }
    QPointF GetPanInterpolation() const { return QPointF(panX, panY); }
    float GetZoomFactor() const { return zoomFactor; }
    void SetHoldAnnotationsEnabled(bool enabled) { holdAnnotations = enabled; }
    bool IsHoldAnnotationsEnabled() const { return holdAnnotations; }
    void SetNotesScrollPosition(int position) { notesScrollPosition = position; }
    int GetNotesScrollPosition() const { return notesScrollPosition; }

    // ---- bookmarks and notes (timeline frames) ----
    FrameBookmark* GetFrameBookmark(int frame) const;
    // The list index in its clip, or -1 (frame has a record, or no clip holds it).
    int AddFrameBookmark(int frame, FrameBookmark* bookmark = nullptr);
    // New records on the frames that have none; returns how many were added.
    int AddFrameBookmarks(const QList<int>& frames);
    // The caller owns the returned record.
    FrameBookmark* TakeFrameBookmark(int frame);
    QList<FrameBookmark*> GetFrameBookmarks() const;
    void SetFrameBookmarkNote(int frame, const QString& note, int label);
    // Plain text of every note, keyed by displayed frame number. Records whose
    // frame lies outside their clip's shown range are left out.
    QMap<int, QString> GetFrameBookmarkNotesPlainText() const;
    void EmitBookmarksChanged();

    // Bookmark notices are held back while a batch is open (any timeline,
    // nested batches count): when the outermost ends, every timeline that
    // changed emits BookmarksChanged once, then FrameBookmarkNoteChanged once
    // per changed frame, ascending. Batch edits thus notify once, not per
    // bookmark. GUI thread only.
    static void BeginBookmarkBatch();
    static void EndBookmarkBatch();
    FrameBookmark* GetBackgroundAnnotation() const { return backgroundAnnotation; }
    // Takes ownership; null installs a new empty record.
    void SetBackgroundAnnotation(FrameBookmark* bookmark);
    // The caller owns the returned record; a new empty one takes its place.
    FrameBookmark* TakeBackgroundAnnotation();
    bool IsAnnotationUndoClean() const;
    void SetAnnotationUndoClean();
    bool HasRangeBookmark(int startFrame, int endFrame) const;
    // The index of the new range, or -1 for a duplicate.
    int AddRangeBookmark(int startFrame, int endFrame);
    // Adds many ranges at once, as AddRangeBookmark would one by one (sorted,
    // duplicates refused), in time linear in the list plus a sort, with one
    // notice. Returns how many were added.
    int AddRangeBookmarks(const QList<QPair<int, int>>& ranges);
    bool RemoveRangeBookmark(int startFrame, int endFrame);
    const QList<RangeBookmark*>& GetRangeBookmarks() const { return rangeBookmarks; }

    // ---- engine state (TimelineEngineState.cpp) ----
    // GUI thread writes; any thread reads.
    void SetPlaybackTime(int64_t time);
    int64_t GetPlaybackTime() const { return playbackTime; }
    int GetPlaybackFrame() const;
    void SetPlaybackFrame(int frame);
    bool IsPlaybackTimePastEnd() const { return playbackTimePastEnd; }
    // DecodeBias: 0 none, 1 step forward, 2 play forward, 3 step backward,
    // 4 play backward; below 3 the decoders work forwards.
    void SetDecodeBias(int bias) { decodeBias = bias; }
    int GetDecodeBias() const { return decodeBias; }
    bool IsDecodingForward() const { return decodeBias.load() < 3; }
    void SetOutputId(int id);
    int GetOutputId() const { return outputId; }

    // GUI thread: fresh decode copies of the master track for this timeline
    // and every timeline of its audio-override chain. Copies replaced here stay
    // alive while a worker still holds them.
    void CreateDecodeTracks();
    // Any thread: the current copies (null before CreateDecodeTracks). Hold the
    // pointer for as long as the track is used.
    std::shared_ptr<Track> GetAudioDecodeTrack() const;
    std::shared_ptr<Track> GetVideoDecodeTrack() const;
    // The audio override as the audio decode thread needs it: the override's
    // decode track and its playback range, taken together on the GUI thread
    // by CreateDecodeTracks, so the decode thread never touches the override
    // timeline itself (which the GUI thread may delete) nor reads a range
    // half-way through a change. A null track means no override.
    struct AudioOverrideDecode {
        std::shared_ptr<Track> track;
        int64_t rangeStartTime = 0;
        int64_t rangeEndTime = -1;
    };
    AudioOverrideDecode GetAudioOverrideDecode() const; // any thread
    // A copy for an export, with its own master track, cache and decode tracks;
    // the caller owns it.
    static Timeline* CreateExportCopy(const Timeline* timeline);

    // Frame cache, forwarded to the timeline's CacheManager.
    CacheManager* GetCache() const { return cache; }
    void SetCacheSize(int megabytes);
    int GetCacheSize() const;
    void ClearAudioCache(bool immediately);
    void ClearVideoCache(bool immediately);
    void ReleaseDeferredAudioFrames();
    void ReleaseDeferredVideoFrames();
    bool HasDeferredAudioFrames() const;
    bool HasDeferredVideoFrames() const;
    void TakeDeferredAudioFrames(QList<std::shared_ptr<AudioFrame>>& frames);
    void TakeDeferredVideoFrames(QList<std::shared_ptr<VideoFrame>>& frames);
    bool HasAudioCacheSpace() const;
    bool HasVideoCacheSpace() const;
    void AddAudioFrame(std::shared_ptr<AudioFrame> frame);
    void AddVideoFrame(std::shared_ptr<VideoFrame> frame);
    void PrependEmptyAudio(int64_t startTime, int64_t endTime);
    void AppendEmptyAudio(int64_t startTime, int64_t endTime);
    void ExtendLastVideoFrame(int64_t time);
    int GetCachedAudioFrameCount() const;
    int64_t GetCachedAudioStartTime() const;
    int64_t GetCachedAudioEndTime() const;
    int64_t GetCachedVideoStartTime() const;
    int64_t GetCachedVideoEndTime() const;
    int64_t GetCachedVideoFrameStartTime() const;
    int64_t GetCachedVideoFrameEndTime() const;
    void FindCachedVideoFrames(int64_t time, QList<std::shared_ptr<VideoFrame>>& frames) const;
    std::shared_ptr<VideoFrame> GetFirstCachedVideoFrame() const;
    std::shared_ptr<VideoFrame> GetLastCachedVideoFrame() const;
    void TrimAudioCache();
    void TrimVideoCache();
    bool HasAudioReadPosition() const;
    QString GetCacheInfoText() const;

    bool IsAudioCachedAtPlaybackTime() const;
    bool IsAudioCachedAt(int64_t time) const;
    bool IsVideoCachedAtPlaybackTime() const;
    bool IsVideoCachedAt(int64_t time) const;

    // Reading cached audio; only the one thread that reads audio from this
    // timeline calls these. A negative time starts at the playback time.
    void StartAudioRead(QByteArray& buffer, int64_t time);
    // Appends up to `bytes` bytes. Backwards, whole sample frames are appended
    // in reverse order (each frame's samples in normal order); a count that is
    // not a whole number of sample frames is rounded down.
    void ReadAudio(QByteArray& buffer, int64_t bytes, bool forward);
    void ReadAudioForDuration(QByteArray& buffer, int64_t duration, bool forward);

signals:
    void TimelineUpdated();
    void MasterTrackEdited();
    void SourceParsed();
    void SourceUpdated();
    void EndTimeChanged(int64_t endTime);
    void PlaybackRangeChanged(int64_t startTime, int64_t endTime);
    void TimeControlFrameOffsetChanged();
    void AudioOverrideTimelineChanged();
    void AudioTrackChanged();
    void PanZoomChanged(QPointF panInterpolation, float zoomFactor, bool isEnabled);
    void UseSourcePropertiesInTimelineChanged();
    void BookmarksChanged();
    void FrameBookmarkNoteChanged(int frame);

private:
    // Emit now, or record for the end of the open batch.
    void NoticeBookmarksChanged();
    void NoticeNoteChanged(int frame);
    void FlushBookmarkNotices();

public slots:
    void OnTrackUpdated();
    void OnSourceParsed();
    void OnSourceUpdated();

private:
    void ConnectMasterTrack();
    const VideoStreamInfo* FirstClipVideoInfo() const;
    int64_t RangeEndTimeOrEnd() const;
    void UpdatePlaybackRangeTimes();
    void ReplaceDecodeTracks();
    bool IsCachedAt(int64_t time, bool audio) const;

    Track* masterTrack = nullptr; // Qt child
    // The engine's copies of the master track: the GUI thread swaps them whole,
    // any thread takes a reference, under the mutex.
    mutable std::mutex decodeTrackMutex;
    std::shared_ptr<Track> audioDecodeTrack;
    std::shared_ptr<Track> videoDecodeTrack;
    AudioOverrideDecode audioOverrideDecode;
    CacheManager* cache = nullptr; // Qt child
    SharedValue<int64_t> playbackTime = 0; // GUI writes; decode/audio threads read
    // The range: the GUI thread writes; decode threads read (an audio
    // override's range re-times the audio decode track).
    SharedValue<int64_t> playbackRangeStartTime = 0;
    SharedValue<int64_t> playbackRangeEndTime = -1; // -1 while open
    SharedValue<int> playbackRangeStartFrame = 0;
    SharedValue<int> playbackRangeEndFrame = -1; // negative: open (up to the last frame)
    SharedValue<bool> playbackTimePastEnd = false; // written with playbackTime
    bool useSourceInOut = true;
    SharedValue<bool> useSourceAudioDelay = true; // GUI writes; audio decode thread reads
    bool tcOffsetOverrideEnabled = false;
    int tcOffsetOverride = 0;
    SharedValue<int> outputId = -1;  // GUI writes; decode threads read
    SharedValue<int> decodeBias = 0; // GUI writes; decode threads read
    int64_t audioReadOffset = 0;     // the audio-reading thread only
    QList<RangeBookmark*> rangeBookmarks; // owned; sorted by start, then end
    // Notices held back by an open bookmark batch (GUI thread only).
    bool bookmarksNoticePending = false;
    QList<int> pendingNoteFrames;
    bool panZoomEnabled = false;
    float zoomFactor = 1.0f;
    double panX = 0.0;
    double panY = 0.0;
    bool holdAnnotations = false;
    FrameBookmark* backgroundAnnotation = nullptr; // owned, always present
    // Not owned. Set by the GUI thread, read by the audio decode thread when it
    // rebuilds its track; the pointer is swapped under the mutex.
    mutable std::mutex audioOverrideMutex;
    QPointer<Timeline> audioOverrideTimeline;
    QUuid audioOverrideTimelineId;
    int notesScrollPosition = 0;
};
