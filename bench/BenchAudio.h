#pragma once

#include <QStringList>

// audio [--reverse] FILE: decodes the first audio stream into the global
// audio format and prints "<sample frames> <md5>", the md5 taken over the
// interleaved 32-bit float samples in time order. Backwards, the blocks are
// decoded from the end and put back in time order before hashing, so both
// lines agree (and, for a 48 kHz stereo PCM file, equal the md5 of
// ffmpeg -i FILE -f f32le -ac 2 -ar 48000 -).
// audio --rate FILE: decodes the stream forwards and backwards in turn
// (LMV_BENCH_ROUNDS rounds, default 3; medians) and prints whether both give
// the same samples, each side's speed as a multiple of real time and its
// processor seconds, reverse_ratio=<backward speed / forward's> and
// cpu_ratio=<backward processor time / forward's>.
int RunAudioCommand(const QStringList& args);
