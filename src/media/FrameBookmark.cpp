/*
 * Builds a bookmark that records the source frame number it is given.
 */
#include "media/FrameBookmark.h"

FrameBookmark::FrameBookmark(int sourceFrame)
    : frame(sourceFrame)
{
}
