#pragma once

struct ExportProperties;
class Timeline;

// One job of background work of the engine, run by one AvWorker on a thread
// of its own. Allocated with new and owned by its AvWorkerEntry; written by
// the engine manager before the task starts, then only read.
struct AvWorkerTask
{
    enum Type : int {
        ParseSource = 1,
        DecodeAudio = 2,
        DecodeVideo = 3,
        ExportAudio = 4,
        ExportVideo = 5,
        AudioOutput = 6,
    };

    int type = 0;
    // The source timeline (parse), the decoded timeline (decode), an export
    // copy of the timeline (export; the manager deletes it when the task
    // ends), or null (audio output).
    Timeline* timeline = nullptr;
    ExportProperties* exportProperties = nullptr; // exports only; not owned

    bool IsDecode() const { return type == DecodeAudio || type == DecodeVideo; }
    bool IsExport() const { return type == ExportAudio || type == ExportVideo; }
};
