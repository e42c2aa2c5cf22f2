/*
 * Builds an empty record keyed by its source frame.
 */
#include "timeline/FrameBookmark.h"

FrameBookmark::FrameBookmark(int sourceFrame)
    : frame(sourceFrame)
{
}
