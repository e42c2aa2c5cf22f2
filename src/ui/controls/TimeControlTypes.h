#pragma once

// How a time bar writes frame numbers. Stored as an int in the settings.
enum class TimeControlDisplayFormat : int {
    FramesGlobal = 0, // timeline frame plus the frame offset
    FramesRange = 1,  // frames from the playback range start plus the offset
    Seconds = 2,      // seconds from the timeline start, two decimals
    Timecode = 3,     // hours, minutes, seconds and frames (non-drop)
    FramesImage = 4,  // the file frame number of the image shown
    NoOverride = 5,   // only as a received global format: none received yet
};
