#pragma once

#include "engine/AvWorkerTask.h"
#include "engine/EngineTypes.h"
#include "media/VideoFrame.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

class AudioOutputManager;
class DecodeManager;
class ExportManager;
class Timeline;

// Runs one engine task on a thread of its own: parsing a source, decoding a
// timeline's audio or video, exporting a timeline's audio or video, or feeding
// the audio output.
//
// Made by the engine manager on the GUI thread and moved to its own thread;
// every slot runs there. The manager talks to all workers through broadcast
// signals carrying a worker id: each worker acts only on its own id (or on -1
// where a slot says so). Decode and export tasks run to completion inside
// DoTask and pump the thread's events while they work, so requests reach them
// between two steps. Everything a task creates lives on this thread; only the
// manager's requests come in, and only the worker's signals go out.
class AvWorker : public QObject
{
    Q_OBJECT

public:
    explicit AvWorker(int id, QObject* parent = nullptr);
    ~AvWorker() override;

    int GetId() const { return id; }

public slots:
    // Runs the task when id is this worker's and no task runs.
    void DoTask(int id, AvWorkerTask* task);
    // id -1 or this worker's: stops a decode task (it then returns by itself)
    // and ends the audio-output task; parse and export tasks run on.
    void EndTask(int id);
    void UpdateDecodeTrack(int id);
    // Decode tasks re-seek when their timeline lacks its playback time; the
    // audio output drops what it has buffered.
    void Seek(int id);
    // Clears the decode task's cache (frames released later) and seeks again.
    void RefreshCache(int id);
    void OnVideoFrameChanged(VideoFramePtr videoFrame, VideoFramePtr previousFrame,
                             VideoFramePtr nextFrame);

    // The audio-output task (AvWorkerAudioOutput.cpp); nothing without an
    // audio output manager.
    void SetAudioPlaybackTimeline(Timeline* timeline);
    void SetAudioPlaybackReady(bool ready);
    void UpdateAudioOutputState(bool playing, bool playForward, int64_t duration,
                                float playbackMultiplier);
    void ResetAudioOutputDevice();
    void LogAudioOutputInfo();

    // The export tasks (AvWorkerExport.cpp).
    void LogExportMsg(const QString& text, ExportLoggingMsgType msgType, bool isErrorMsg);

signals:
    void TaskCompleted(int id);
    void DecodeTrackUpdated(int id);
    void VideoFrameChanged(int id, VideoFramePtr videoFrame, VideoFramePtr previousFrame,
                           VideoFramePtr nextFrame);
    void ExportLogMsgReceived(const QString& text, ExportLoggingMsgType msgType, bool isErrorMsg);

private:
    void RunParseTask();
    void RunDecodeTask();
    void ClearTaskCache();

    // Audio-output task (AvWorkerAudioOutput.cpp).
    void StartAudioOutputTask();
    void EndAudioOutputTask();
    void SeekAudioOutput();
    // Export tasks (AvWorkerExport.cpp).
    void RunExportTask();

    const int id;
    bool running = false;
    AvWorkerTask* task = nullptr; // the current task; owned by the manager's entry
    DecodeManager* decodeManager = nullptr;           // during a decode task (child)
    AudioOutputManager* audioOutputManager = nullptr; // during the audio-output task
    ExportManager* exportManager = nullptr;           // during an export task
};
