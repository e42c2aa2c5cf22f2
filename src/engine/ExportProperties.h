#pragma once

#include "media/SharedValue.h"

#include <QList>
#include <QString>
#include <QStringList>

class Timeline;

// The settings of one export, from request to end: what was asked for (output,
// format, size, frames, options), what the engine derives while preparing it
// (temporary files, frame rate, stream flags) and how far it has come (task
// flags, failure and cancel flags, progress).
//
// A value type: copied member by member (strings and lists are shared until
// changed; the timeline pointer is copied, never owned). The export dialog and
// the client API fill a record and emit it by value; the monitor panel keeps
// one copy on the heap for the running export and hands its address to the
// engine, whose export threads fill the derived part.
//
// Threads: the requested and derived fields are written before the export
// tasks start, or by one export thread before the other reads them. The task
// flags, `failed` and the four progress values are written by the export
// threads while the GUI thread reads them (the dialog every 100 ms), and
// `cancelled` is written by the GUI thread while the export threads read it
// between their steps: those words are atomic (SharedValue) and a reader may
// see a value one update old.
struct ExportProperties
{
    Timeline* timeline = nullptr; // timeline to export (not owned)
    QString outputFilePath;       // final movie, WAV file or image-sequence pattern
    QString tempDirPath;          // this export's temporary folder (engine)
    QString exportId;             // milliseconds since the epoch, decimal (engine)
    int width = 960;
    int height = 540;
    int frameRateNum = 25; // from the timeline (engine)
    int frameRateDen = 1;
    int startFrame = -1;   // >= 0: the exported range starts at this frame
    int quality = 1;       // H.264 quality index: 0..3 give CRF 18, 20, 23, 26; else 20
    int preset = 3;        // x264 preset index: 0 veryslow .. 5 ultrafast; else medium
    bool excludeAudio = false; // after preparation: the output has no audio
    bool noVideo = false;      // the output has no video
    bool excludeAnnotations = false;
    QList<int> annotationBgColor; // [R, G, B, A], 0..255 each
    bool ignoreRange = false;     // whole timeline instead of the playback range
    bool viewerCapture = false;   // frames come from the viewer as rendered images
    int framesToCapture = 0;      // viewer capture: 0 all, 1 bookmarked, 2 stepped
    bool videoCaptured = false;   // the viewer capture wrote the video already
    bool isImageSequence = false; // "png" or "jpg"
    QString outputDirPath;
    QString baseFileName;
    int padding = 4;             // digits of an image-sequence frame number
    QString ext;                 // "mp4", "mov", "png", "jpg" or "wav"
    int frameNumbering = 0;      // 0 zero-based, 1 one-based, 2 match frame
    int frameNumberOffset = 0;   // added to each exported frame's index
    QString audioFilePath;       // "%1/%2_final.m4a" (engine)
    QString videoFilePath;       // "%1/%2_final.m4v" (engine)
    QStringList segmentFiles;    // intermediate movie segments in order (engine)
    QString concatListFilePath;  // "%1/%2.txt" (engine)
    // The ffmpeg program the export runs, resolved from the ffmpegExePath
    // setting on the GUI thread by ExportManager::PrepareExport (an empty
    // setting means the ffmpeg found on PATH), and whether that program takes
    // "-display_rotation". The export threads read only these copies.
    QString ffmpegPath;
    bool ffmpegDisplayRotation = false;

    // Export threads write, GUI thread reads. The engine manager clears both
    // when an export starts and sets each as it starts that task.
    SharedValue<bool> audioTaskRunning = false;
    SharedValue<bool> videoTaskRunning = false;
    // Set by every export error (export threads, monitor panel); read by the
    // GUI thread and by the engine manager when an export starts.
    SharedValue<bool> failed = false;
    // GUI thread writes (cancel); export threads read between their steps.
    SharedValue<bool> cancelled = false;
    // Percent, export threads write; the export dialog reads.
    SharedValue<float> audioProgress = 0.0f;
    SharedValue<float> captureProgress = 0.0f;
    SharedValue<float> reservedProgress = 0.0f; // no export stage writes it
    SharedValue<float> finishProgress = 0.0f;   // 20 joining segments, 100 written
};
