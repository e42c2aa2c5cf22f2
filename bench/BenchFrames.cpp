// frames [--reverse] FILE: "<frame index> <md5>" per frame, in display order or
// in the order decoded backwards from the last frame.

#include "BenchCommands.h"
#include "BenchSequence.h"
#include "BenchVideo.h"

#include <cstdio>

int RunFramesCommand(const QStringList& args)
{
    if (IsSequenceArgs(args))
        return RunSequenceFramesCommand(args);
    bool reverse = false;
    QString file;
    if (!ParseReverseAndFile(args, "frames [--reverse] FILE", &reverse, &file))
        return 2;
    BenchVideo video;
    if (!video.Open(file))
        return 1;
    const bool ok = video.DecodeAll(reverse, [](const VideoFrame& f, int index) {
        std::printf("%d %s\n", index, PictureMd5(f).constData());
    });
    return ok ? 0 : 1;
}
