#pragma once

#include "media/FfmpegPtr.h"

#include <QString>

// Opens a media file for reading as a local file only.
//
// Paths come from users, project files, the command line and the client API,
// so FFmpeg's protocols are restricted to "file" and the path is always given
// to it as a file URL: "http://..." or "concat:..." names a (missing) local
// file rather than reaching out. Image file names are never read as
// printf-style patterns. Returns FFmpeg's result (negative on failure); on
// success *out owns the opened context.
int OpenMediaInput(const QString& path, FormatContextPtr* out);
