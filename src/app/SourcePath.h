#pragma once

// Image-sequence source paths. The operations are static members of
// FileHelpers (implemented in SourcePath.cpp); include this header where only
// source paths are needed:
//
//     QStringList files;
//     if (FileHelpers::ParseSourcePath(source.path, files)) ...
//
// Format of one source path (surrounding whitespace ignored):
// - A single file when the text after its last "." holds no whitespace.
// - Otherwise stem, "#" marks, ".", extension, whitespace, the range
//   ("first-last" or one number) and, at the very end, optionally "(" runs ")"
//   where each run is "first-last" or one number. The number of "#" is the
//   zero-filled width of the frame numbers; a longer number is written whole.
//   With runs, the range before the parentheses is not read.
// - In every number field "-" separates numbers, so frames are never negative.
// - At most FileHelpers::maxSourcePathFrames frames may be named.

#include "app/FileHelpers.h"
