#pragma once

#include <QStringList>

// Image sequences for the frames and throughput commands: a source path such
// as "name.####.png 0-99" (one quoted word, or the pattern and the range as
// two words) is decoded through the image-sequence decoder's worker pool
// (imageSequenceThreadCount threads), the way the player decodes it.

// True when the words after the command name (an optional --reverse, then
// the source path) name an image sequence.
bool IsSequenceArgs(const QStringList& args);

// frames [--reverse] SEQUENCE: "<file index> <md5>" per picture, in file
// order or backwards from the last file; the md5 as for movies (rgb24 rows
// for 8-bit RGB images, as ffmpeg's framemd5 with -pix_fmt rgb24).
int RunSequenceFramesCommand(const QStringList& args);

// throughput [--reverse] SEQUENCE: pictures per second and peak memory, then
// ffmpeg_ratio against ffmpeg -threads 0 decoding the same numbered files
// (image2 pattern); "ffmpeg_ratio=n/a" when the frames have gaps.
int RunSequenceThroughputCommand(const QStringList& args);
