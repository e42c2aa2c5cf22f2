/*
 * Condenses a frame and its optional stream record into the plain values a renderer needs, and
 * decides whether a frame counts as a picture at all.
 */
#include "ui/viewer/FramePicture.h"

#include "media/StreamInfo.h"
#include "media/VideoFrame.h"

FramePicture FramePicture::Describe(const VideoFrame& frame)
{
    FramePicture p;
    const VideoStreamInfo* info = frame.streamInfo;
    const bool probed = info && info->isValid && info->width > 0 && info->height > 0;
    // The frame's own size wins; the record only fills in a missing one.
    p.width = frame.width > 0 ? frame.width : (probed ? info->width : 0);
    p.height = frame.height > 0 ? frame.height : (probed ? info->height : 0);
    // A range test, so it depends on the order of the PixelLayout values.
    p.yuv = frame.pixelLayout >= int(PixelLayout::Yuv420P)
            && frame.pixelLayout <= int(PixelLayout::Yuv444P16);
    if (!probed)
        return p;
    p.rotation = info->rotation;
    // sampleAspectRatio stays 0 until probed; a bad ratio would collapse the picture.
    if (info->sampleAspectRatio > 0.0f && info->sampleAspectRatio < 100.0f)
        p.pixelAspect = info->sampleAspectRatio;
    // Non-YUV frames keep these three flags off whatever the record says.
    if (p.yuv) {
        p.rec709 = info->isBt709;
        p.rec2020 = info->isBt2020;
        p.hdr = info->isPq;
    }
    p.linear = info->isLinear;
    return p;
}

bool FramePicture::HasPicture(const VideoFrame* frame)
{
    return frame && !frame->isEmpty && !frame->isMissing && frame->width > 0 && frame->height > 0;
}
