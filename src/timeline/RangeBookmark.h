#pragma once

// A bookmarked range of timeline frames. A timeline keeps its ranges sorted by
// start frame, then end frame, without duplicates; the pair is stored as given
// (the start is not required to lie before the end).
struct RangeBookmark
{
    int startFrame = 0;
    int endFrame = 0;
};
