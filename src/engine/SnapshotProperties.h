#pragma once

#include <QString>

// One snapshot run: which frames of the primary timeline the viewer shows are
// captured, and where and how the images are named. Filled by the client API
// or by a viewer-capture export and passed by value; GUI thread only.
struct SnapshotProperties
{
    enum FramesMode : int {
        CurrentFrame = 0,       // the frame on screen, one file
        AllFrames = 1,          // every frame the time bar shows
        RangeFrames = 2,        // every frame of the playback range
        AllBookmarks = 3,       // every bookmarked frame
        BookmarksInRange = 4,   // the bookmarked frames inside the playback range
    };

    QString outputDirPath;   // folder of the written images
    QString baseFileName;
    QString ext;             // file extension and image format; empty: "png"
    int framesMode = CurrentFrame;
    int useFrameNumbers = 1; // 1: files numbered by frame (plus the export's
                             // number offset); else by a counter from 0
    int padding = 4;         // digits of the zero-padded file number
    bool holdFrames = false; // bookmark modes: repeat each capture up to the next one
    bool toExporter = false; // hand the images to the exporter, write no files
};
