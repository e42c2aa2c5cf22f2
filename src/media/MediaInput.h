#pragma once

#include "media/FfmpegPtr.h"

#include <QString>

#include <cstdint>

// Opening media files and their codecs safely.
//
// Paths come from users, project files, the command line and the client API,
// and files may be damaged or hostile, so:
// - only regular files (after following links) are opened: a named pipe or a
//   device would block or never end, and is refused before FFmpeg sees it;
// - FFmpeg's protocols are restricted to "file" and the path is always given
//   to it as a file URL: "http://..." or "concat:..." names a (missing) local
//   file rather than reaching out; image file names are never read as
//   printf-style patterns;
// - every codec refuses pictures above maxPicturePixels (8K and 12K pass),
//   and frame threads are capped so that threads x picture bytes stay within
//   frameThreadMemoryBytes.

// Largest picture a codec decodes, in pixels.
constexpr int64_t maxPicturePixels = 100000000;
// What the pictures of a codec's frame threads may take together.
constexpr int64_t frameThreadMemoryBytes = int64_t(1) << 30;

// True for a regular file or a link to one. Logs why not otherwise (nothing
// for a missing file: callers report those their own way).
bool IsRegularMediaFile(const QString& path);

// Opens the file for reading. Returns FFmpeg's result (negative on failure;
// AVERROR(EINVAL) for a file that is not a regular file); on success *out owns
// the opened context.
int OpenMediaInput(const QString& path, FormatContextPtr* out);

// avformat_find_stream_info with the picture size limit on the codecs it
// opens to look at the streams. A video stream whose header claims a picture
// size that is refused (SizeClaimRefused) is looked at without the claim, so
// the size comes from its decoded pictures; when none decodes the claim
// stays, and opening the stream fails as before.
int FindMediaStreamInfo(AVFormatContext* input);

// True when a video stream's header claims a picture size that libavcodec or
// the pixel limit refuses (65535x65535 in a damaged sample description, say).
bool SizeClaimRefused(const AVCodecParameters* parameters);

// The end of the input's last packet in microseconds from its start, read by
// going through every packet (for a container that gives no duration); -1 when
// no packet has a time. Leaves the read position at the end.
int64_t ScanPacketsEnd(AVFormatContext* input);

// Applies the picture size limit to a codec context before avcodec_open2.
void LimitPictureSize(AVCodecContext* context);

// Frame threads that fit frameThreadMemoryBytes for pictures of this size and
// format, each thread counted with twice the picture's bytes (at least 1, at
// most `wanted`; `wanted` 0 is FFmpeg's automatic count). An unknown format
// counts 4 bytes a pixel.
int FrameThreadsForPicture(int width, int height, int pixelFormat, int wanted);
