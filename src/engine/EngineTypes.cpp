/*
 * Keeps the current bookmark filter and tests bookmarks against the filter passed in, not that
 * global.
 */
#include "engine/EngineTypes.h"

#include "timeline/FrameBookmark.h"

BookmarkFilterType bookmarkFilter = BookmarkFilterType::AllBookmarks;

bool PassesBookmarkFilter(const FrameBookmark* bookmark, BookmarkFilterType filter)
{
    // Must precede the switch, whose cases dereference the pointer.
    if (!bookmark)
        return false;
    switch (filter) {
    case BookmarkFilterType::Annotations: return !bookmark->strokes.isEmpty();
    case BookmarkFilterType::Notes: return !bookmark->note.isEmpty();
    default: return true;
    }
}
