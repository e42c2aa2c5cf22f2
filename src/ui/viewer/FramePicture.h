#pragma once

class VideoFrame;

// What a renderer needs to know about a frame's picture. The size is the
// frame's own (it follows a stream that changes size midway); rotation,
// pixel aspect and colour flags come from the stream record when the frame
// has a probed one, else rotation 0, aspect 1 and every colour flag off.
struct FramePicture
{
    int width = 0;
    int height = 0;
    int rotation = 0;          // display rotation of the stream, degrees
    float pixelAspect = 1.0f;  // > 0; 1 when the record gives none
    bool yuv = false;          // planar YUV layout (2..5)
    bool rec709 = false;
    bool rec2020 = false;
    bool hdr = false;          // PQ transfer
    bool linear = false;

    static FramePicture Describe(const VideoFrame& frame);
    // False for frames shown as no frame: empty placeholders, missing images.
    static bool HasPicture(const VideoFrame* frame);
};
