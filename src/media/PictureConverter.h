#pragma once

#include "media/FfmpegPtr.h"

class VideoFrame;

// Turns decoded pictures into a VideoFrame's layout, writing straight into
// the frame's own memory so each picture is copied exactly once.
//
// A picture already in the wanted format is copied plane by plane; any other
// is converted by libswscale (bilinear, full horizontal chroma interpolation,
// accurate rounding) with its slice threads on large pictures, which gives
// the same bytes as converting on one thread. The scaler is kept while the
// picture's size and format stay the same and rebuilt when they change, so a
// stream that changes size midway converts every picture at its own size.
//
// Threads: one converter per decode worker, used on that worker's thread.
class PictureConverter
{
public:
    PictureConverter();
    ~PictureConverter();
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;

    // target must be a frame allocated for picture's width and height.
    // Returns false (nothing logged) when the conversion is not possible.
    bool Convert(const AVFrame* picture, int outputPixelFormat, VideoFrame& target);

    // Flags and thread choice, shared with checks that convert the same way.
    static int ScalerFlags();
    static int ScalerThreads(int width, int height);

private:
    bool PrepareScaler(const AVFrame* picture, int outputPixelFormat);

    SwsContextPtr scaler;
    AvFramePtr target; // wraps the frame's memory for sws_scale_frame
    int srcWidth = 0;
    int srcHeight = 0;
    int srcFormat = -1;
    int dstFormat = -1;
};
