#pragma once

#include <QObject>

class DecodeManager;
class Timeline;

// Decodes the video of an export copy of a timeline on a thread of its own,
// so that the export's video task can wait for pictures and write them to
// ffmpeg while decoding goes on.
//
// Made by the video task's ExportManager on the task's thread and moved to
// the decoding thread, where every slot runs; its decode manager (a child)
// moves with it. The decode loop hands the pictures to the export manager as
// queued calls. Deleted when its thread has finished.
class ExportWorker : public QObject
{
    Q_OBJECT

public:
    explicit ExportWorker(Timeline* timeline, QObject* parent = nullptr);
    ~ExportWorker() override;

    DecodeManager* GetDecodeManager() const { return decodeManager; }

public slots:
    // Runs the video decode loop in export mode until it is stopped, drops
    // the timeline's cached pictures at once and ends the thread's event loop.
    void StartVideoDecoding();
    // Asks the decode loop to stop.
    void EndDecoding();

private:
    DecodeManager* decodeManager = nullptr; // child
    Timeline* timeline = nullptr;           // the video task's export copy (not owned)
};
