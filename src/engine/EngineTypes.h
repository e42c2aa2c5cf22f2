#pragma once

// Enumerations the engine shares with the timelines, the decoders, the
// export dialog and the time bars.

struct FrameBookmark;

// Which way the decoders of a decoding timeline work. Stored in the timeline
// as an int (Timeline::SetDecodeBias); values below StepBackward make the
// decoders work forwards.
enum class DecodeBias : int {
    None = 0, // paused
    StepForward = 1,
    PlayForward = 2,
    StepBackward = 3,
    PlayBackward = 4,
};

// The kind of an export log line: the export dialog shows each in its own pane.
enum class ExportLoggingMsgType : int {
    General = 0,
    Audio = 1,
    Video = 2,
};

// Which frame bookmarks stepped playback steps to.
enum class BookmarkFilterType : int {
    AllBookmarks = 0,   // every frame bookmark
    Annotations = 1,    // only bookmarks that hold annotation strokes
    Notes = 2,          // only bookmarks whose note text is not empty
};

// The current bookmark filter (AllBookmarks at start). Set by the time bars,
// read by stepped playback and the stepped frame hand-over when they run.
// GUI thread only.
extern BookmarkFilterType bookmarkFilter;

// Whether a bookmark passes a filter; null never does. A filter value that is
// not one of the three passes every bookmark.
bool PassesBookmarkFilter(const FrameBookmark* bookmark, BookmarkFilterType filter);
