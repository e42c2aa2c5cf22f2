#pragma once

#include "media/FfmpegPtr.h"

#include <QString>

#include <cstdint>
#include <vector>

class VideoFrame;
struct VideoStreamInfo;

// The colour step a packed (RGB or RGBA) picture needs before the viewer
// shows it as it is. The OpenGL shader does these steps for the layouts it
// reads them for; the decoder does them for the rest, from 16-bit samples so
// that the 8-bit step comes last.
enum class DisplayStep {
    None,
    EncodeLinear,  // linear light: encoded with the power 1/2.2
    WideGamut,     // BT.2020: to Rec. 709 primaries, as the shader does
    WideGamutPq,   // the same with the shader's PQ tone mapping
};
// The step for a stream's packed pictures of the given layout: wide gamut
// whenever the picture is packed (the shader converts only YUV planes);
// linear light only for the software renderer (the OpenGL renderer gets
// linear pictures as 16-bit RGB(A), which its shader encodes). None for
// planar layouts and the 16-bit packed ones.
DisplayStep PackedDisplayStep(const VideoStreamInfo* info, int pixelLayout,
                              bool hardwareRendering);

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
// Colours follow what the viewer's shader does with the same stream: YUV is
// read with the stream's matrix (BT.709 when isBt709, else BT.2020 when
// isBt2020, else BT.601) and its own range (full for "pc" and the yuvj
// formats). Converted to YUV for the viewer, pictures always come out in
// video range, the only range the shader expands, so a full-range picture is
// converted even when its format already matches. Export frames (those that
// keep a packed copy) come out in the range their stream record names, the
// range the export tags the raw video with (IsFullRangeName), so the
// encoder reads the pixels as they are.
//
// Threads: one converter per decode worker, used on that worker's thread.
// ConvertForDisplay hands bands of rows of a large picture to threads of its
// own and joins them before it returns.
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
    // The same for a packed output format (RGB24 or RGBA), through 16-bit
    // RGB and the display step.
    bool ConvertForDisplay(const AVFrame* picture, int outputPixelFormat, DisplayStep step,
                           VideoFrame& target);

    // Flags and thread choice, shared with checks that convert the same way.
    static int ScalerFlags();
    static int ScalerThreads(int width, int height);

private:
    bool PrepareScaler(const AVFrame* picture, int outputPixelFormat, int matrix, bool fullRange,
                       bool fullRangeOut);

    SwsContextPtr scaler;
    AvFramePtr deep; // 16-bit RGB(A) for ConvertForDisplay, kept between pictures
    AvFramePtr target; // wraps the frame's memory for sws_scale_frame
    int srcWidth = 0;
    int srcHeight = 0;
    int srcFormat = -1;
    int dstFormat = -1;
    int srcMatrix = -1;   // SWS_CS_* the scaler was set up with
    bool srcFullRange = false;
    bool dstFullRange = false; // YUV written in full range (export frames only)
};

// The SWS_CS_* matrix the viewer uses for a stream record (null: BT.601).
int ViewerColourMatrix(const VideoStreamInfo* info);
// True for pictures in full range: color_range "pc" or a yuvj format.
bool IsFullRangePicture(const AVFrame* picture);
// True for the names FFmpeg gives full range ("pc", "jpeg", "full").
bool IsFullRangeName(const QString& range);
