#pragma once

#include "engine/AvWorkerEntry.h"
#include "engine/AvWorkerTask.h"
#include "engine/EngineTypes.h"
#include "engine/PlaybackTypes.h"
#include "media/AudioFrame.h"
#include "timeline/Timeline.h"
#include "media/VideoFrame.h"

#include <QList>
#include <QMultiHash>
#include <QObject>
#include <QSet>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <cstdint>
#include <memory>

class PlaybackManager;
class PreParse;
class Source;
class Timeline;
struct ExportProperties;
using PreParsePtr = std::shared_ptr<PreParse>;

// The engine's facade. Lives on the GUI thread; everything here runs there.
//
// Owns the playback clock and the list of running workers: starts decode and
// export tasks (one worker thread each), parses sources on a fixed pool of
// threads (about one per core, AvManagerParse.cpp), decides which decoding
// timeline is the primary one (the lowest viewer output; the clock, the time
// bars and the audio output follow it), shares the cache budget among the
// decoding timelines, keeps the workers' decode tracks in step with edits of
// the primary timeline, retires finished workers and releases the frames they
// leave a few at a time, and shuts the workers down (AvManager.cpp).
//
// The second half (AvManagerPlayback.cpp) turns transport commands into clock
// operations, spreads each clock tick to the decoding timelines, holds the
// clock while decoding lags, and hands decoded pictures to the viewer outputs.
//
// Waiting for workers is done by pumping events. Such a wait is never entered
// twice: a DecodeTimeline that arrives while another one waits runs after it,
// and a shutdown that arrives meanwhile makes the waiting one give up.
class AvManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxOutputs = 4; // viewer outputs 0..3

    explicit AvManager(QObject* parent = nullptr);
    ~AvManager() override;

    void ShutdownAll();
    void Shutdown(bool all, int64_t timeoutMs);

    Timeline* GetPrimaryTimeline() const { return primaryTimeline; }
    int GetPrimaryOutputId() const;
    bool HasPrimaryTimelineClips() const;
    Source* GetPrimarySource() const;
    Timeline* GetDecodingTimeline(int outputId) const;
    // ---- exports (AvManagerExport.cpp) ----
    bool IsExportRunning() const { return exportAudioWorkerId >= 0 || exportVideoWorkerId >= 0; }
    // When the running export's timeline copies use a source of the timeline
    // (or are copies of it, or take their audio from it) - or use the source
    // - the export is cancelled with a logged line, and the call returns once
    // both export tasks have ended and their ffmpeg has exited (events are
    // processed meanwhile; bounded). For reloading, replacing or deleting a
    // source or timeline while an export may run.
    void CancelExportsUsing(const Timeline* timeline);
    void CancelExportsUsing(const Source* source);

    // Workers running or retired whose thread has not finished yet, and
    // parses running (or ended, their end not yet taken on this thread).
    int GetWorkerCount() const
    {
        return int(workers.size() + finishingWorkers.size()) + RunningParseCount();
    }
    static constexpr int settleLimitMs = 2000;

    // ---- playback control (AvManagerPlayback.cpp) ----
    bool InitializeSteppedPlayback(int64_t time);
    bool SeekSteppedPlayback(int64_t time);
    bool AreVideoFramesCurrent() const;
    int64_t GetPlaybackTime() const;
    float GetPlaybackSpeed() const;
    bool IsPlaying() const;
    bool IsPlayingForward() const;
    bool IsSteppedPlaybackActive() const;
    LoopState GetLoopState() const;
    bool IsAutoPlayEnabled() const;
    bool IsAudioScrubEnabled() const;

    // Starts probing the sources of these source paths on the parse pool
    // now, ahead of the import that will ask for them (the command line's
    // files, while the main window is still being built). A later
    // ParseSource of a source with one of these paths takes the probe over
    // instead of probing again (waiting for it when it runs, running it in
    // place when it has not started). Paths whose files are not all there
    // are left to the import. GUI thread (AvManagerParse.cpp).
    void PreParseSources(const QStringList& sourcePaths);
    // Lets go of the pre-parses no import took; queued ones never run.
    void DropPreParses();
    // Waits at most timeoutMs (blocking, no events) for the pre-parses of
    // these paths to end; whether every one of them ended with a probe.
    bool WaitForPreParses(const QStringList& sourcePaths, int timeoutMs);

public slots:
    void ParseSource(Timeline* sourceTimeline);
    // Lets go of a timeline before its owner deletes it (AvManagerRetire.cpp):
    // ends its decode tasks and drops decode requests for it, then pumps
    // events until its workers and any parse task of it have finished and
    // the audio-output worker has switched away from it. Call it (directly,
    // never queued) before deleting any Timeline the engine may have seen.
    void RetireTimeline(Timeline* timeline);
    // The same for many timelines at once (a project going): one wait for
    // all of them, whatever their number. Null entries are skipped.
    void RetireTimelines(const QList<Timeline*>& timelines);
    // Pumps events until every worker has taken the decode tracks it was last
    // sent and every ended worker has finished, so no thread holds an older
    // copy of a timeline's clips (and with them their Sources); at most
    // settleLimitMs (AvManagerSettle.cpp). Call it directly before deleting
    // a Source.
    void SettleDecodeTracks();
    void DecodeTimeline(Timeline* timeline, int outputId, bool audio = true, bool video = true,
                        bool keepViewerFrameOverride = false);
    void EndDecodingTask(int outputId, bool clearViewer, bool refreshCache = false);
    void RefreshCache();
    void StartTimelineExport(ExportProperties* properties);
    void LogExportMsg(const QString& text, ExportLoggingMsgType msgType, bool isErrorMsg);
    void UpdatePrimaryDecodeTracks();
    void OnDecodeTrackUpdateCompleted(int workerId);
    void ReloadTimelines();
    void ReloadTimeline(int outputId);
    void LogCacheStats();
    void DeleteWorker(int workerId);
    void QuitThread(int workerId);
    void FinalThreadCleanup();
    void ProcessDeferredDelete();

    // ---- playback control (AvManagerPlayback.cpp) ----
    void Play(bool playForward, bool steppedPlayback = false);
    void Pause(DecodeBias decodeBias = DecodeBias::None);
    void TogglePlayPause(bool steppedPlayback = false);
    void SetPlaybackTime(int64_t playbackTime, bool audioScrub = false,
                         bool ignoreIfCacheNotReady = false, bool ignoreInitializeStepped = false,
                         bool audioScrubForward = true);
    void SetPlaybackSpeed(float playbackSpeed);
    void SetLoopState(LoopState loopState);
    void ToggleLoopState();
    void SetAutoPlayEnabled(bool enabled);
    void SetAudioScrubEnabled(bool enabled);
    void SetDecodeBias(DecodeBias bias);
    void RequestAudioScrub(bool playForward);
    void RefreshAudioOutputState();
    void ResetAudioOutputDevice();
    void OnVideoFrameChanged(int workerId, VideoFramePtr videoFrame, VideoFramePtr previousFrame,
                             VideoFramePtr nextFrame);

signals:
    // To the workers.
    void WorkerShutdownStarted(int workerId); // -1: all
    void TaskStarted(int workerId, AvWorkerTask* task);
    void DecodeTrackUpdated(int workerId);
    void SeekRequested(int workerId);
    void RefreshCacheRequested(int workerId);
    void AudioOutputStateUpdated(bool playing, bool playForward, int64_t duration,
                                 float playbackSpeed);
    void AudioPlaybackReadyChanged(bool audioPlaybackReady);
    void ResetAudioOutputDeviceRequested();
    void LogAudioOutputInfoRequested();
    // To the project manager (connect directly: the override must be set
    // when the emit returns).
    void UpdateAudioOverrideRequested(Timeline* timeline);
    // To the user interface.
    void PrimaryTimelineChanged(Timeline* timeline, bool primaryTimelineCleared);
    void PlaybackStateChanged(bool playing, bool playForward);
    void PlaybackSpeedChanged(float playbackSpeed);
    void PlaybackTimeChanged(int64_t playbackTime);
    void PlaybackFrameChanged(int playbackFrame);
    void PlaybackRangeChanged(int64_t startTime, int64_t endTime);
    void PlaybackEndTimeChanged(int64_t endTime);
    void SeekInProgress();
    void LoopStateChanged(LoopState loopState);
    void LoopDelayActiveStateChanged();
    void VideoFrameChanged(int outputId, VideoFramePtr videoFrame, VideoFramePtr previousFrame,
                           VideoFramePtr nextFrame);
    void TimelineDecodingEnded(int outputId);
    void ExportTasksEnded();
    void ExportLogMsgReceived(const QString& text, ExportLoggingMsgType msgType, bool isErrorMsg);

private slots:
    // Handlers of the clock's signals (AvManagerPlayback.cpp).
    void OnPlaybackStateChanged(bool playing, bool playForward);
    void OnPlaybackTimeChanged(int64_t playbackTime, bool isSeek);
    void OnPlaybackSpeedChanged(float playbackSpeed);
    void OnPlaybackRangeChanged(int64_t startTime, int64_t endTime);
    void OnPlaybackEndTimeChanged(int64_t endTime);
    void OnLoopStateChanged(LoopState loopState);

private:
    struct DecodeRequest
    {
        QPointer<Timeline> timeline;
        int outputId;
        bool audio;
        bool video;
        bool keepViewerFrameOverride;
        int shutdownCount; // Shutdowns begun before the request came
    };

    // Exports (AvManagerExport.cpp): sets the running export's cancel flag,
    // logs why, and waits until its tasks have ended.
    void CancelRunningExport(const QString& reason);
    bool ExportUsesSources(const QList<const Source*>& sources, const Timeline* timeline) const;

    int CreateWorker(AvWorkerTask* task);
    void StartTask(int type, Timeline* timeline, ExportProperties* properties = nullptr);
    void RunDecodeTimeline(const DecodeRequest& request);
    void WaitForFinishingWorkers();
    void SetPrimaryTimeline(Timeline* timeline);
    void DistributeCacheSize(Timeline* timeline);
    AvWorkerEntry* FindEntry(const QList<AvWorkerEntry*>& list, int workerId) const;
    AvWorkerEntry* AudioOutputEntry() const;
    bool HasDecodeWorker(const Timeline* timeline, int type) const;
    // Parses (AvManagerParse.cpp). A job waits in the pool's queue until a
    // pool thread takes it; one dropped before that never runs.
    struct ParseJob;
    using ParseJobPtr = std::shared_ptr<ParseJob>;
    void OnParseJobEnded(const ParseJobPtr& job);
    // Drops the queued parses of the timeline (null: of every timeline).
    void DropQueuedParses(const Timeline* timeline);
    bool HasParseOf(const Timeline* timeline) const;
    int RunningParseCount() const;
    void StopParsePool();
    // RetireTimeline's helpers (AvManagerRetire.cpp).
    bool HasWorkerOf(const QSet<const Timeline*>& timelines) const;
    bool IsWorkerAlive(int workerId) const;

    QList<AvWorkerEntry*> workers;          // running, in start order; 0: audio output
    QList<AvWorkerEntry*> finishingWorkers; // retired, thread not finished yet
    PlaybackManager* playbackManager = nullptr; // child
    DecodeBias decodeBias = DecodeBias::None;
    QPointer<Timeline> primaryTimeline; // null when none
    bool trackUpdatePending = false;
    bool audioTrackUpdating = false;
    bool videoTrackUpdating = false;
    int lastPlaybackFrame = -1;
    ExportProperties* exportProperties = nullptr; // not owned
    int exportAudioWorkerId = -1;
    int exportVideoWorkerId = -1;
    bool decodeSetupIdle = true; // false only while DecodeTimeline replaces a timeline
    int audioOutputWorkerIndex = 0;
    bool shuttingDownAll = false;
    QList<std::shared_ptr<AudioFrame>> deferredAudioFrames;
    QList<std::shared_ptr<VideoFrame>> deferredVideoFrames;
    QTimer deferredDeleteTimer;

    // Guards of the nested event loops. waitingForWorkers: a DecodeTimeline
    // pumps events until retired workers are gone; requests arriving then
    // queue in pendingDecodeRequests. shutdownDepth: a Shutdown is pumping
    // events; no task starts meanwhile. shutdownCount grows with every
    // Shutdown, so a waiting DecodeTimeline sees that one happened.
    bool waitingForWorkers = false;
    QList<DecodeRequest> pendingDecodeRequests;
    // The timeline of the decode request waiting for workers; RetireTimeline
    // sets waitingDecodeRetired when it retires that timeline meanwhile, and
    // the request is then dropped.
    const Timeline* waitingDecodeTimeline = nullptr; // compared only
    bool waitingDecodeRetired = false;
    // Parse jobs not yet ended (queued or running), by timeline; the pool's
    // threads are stopped by the destructor.
    QMultiHash<const Timeline*, ParseJobPtr> parseJobs;
    // Pre-parses not yet taken by a ParseSource, by source path (GUI thread).
    QHash<QString, PreParsePtr> preParses;
    QThreadPool parsePool;
    int shutdownDepth = 0;
    int shutdownCount = 0;

    static int nextWorkerId;
};
