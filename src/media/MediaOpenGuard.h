#pragma once

struct AVFormatContext;

// The rule every file FFmpeg opens for a media input goes through: the input
// itself and every file it names (an HLS playlist's segments and keys, an
// ffconcat list's entries, a DASH manifest's parts). Only local files behind
// the "file:" protocol (or a bare path) are opened, and only regular files
// (after following links): a named pipe would block the opening thread in
// open(2) for as long as it has no writer, and a device would never end.
// A refused file fails that open (the demuxer reports it as any failed open);
// a file that is not regular is logged once by IsRegularMediaFile.
//
// Installs the guard as the context's io_open; demuxers that open nested
// inputs pass it on to them. The demuxers that open nested inputs without
// it (an ffconcat list) are refused through the context's format whitelist:
// such a file fails to open. Call before avformat_open_input. Stateless:
// callable from any thread, for any number of contexts.
void GuardMediaOpens(AVFormatContext* context);

// The guard's decision for one URL, as the io_open callback makes it: 0 when
// the URL may be opened, else a negative AVERROR code.
int CheckMediaOpenUrl(const char* url, int flags);
