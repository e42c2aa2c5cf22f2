#pragma once

#include "media/VideoFrame.h"

#include <QRect>
#include <QSize>

#include <memory>

// One viewport of a renderer: the frame it shows and where it sits. The
// renderers extend it with their own picture storage. GUI thread only.
struct ViewportOutput
{
    virtual ~ViewportOutput() = default;

    std::shared_ptr<VideoFrame> frame; // shown frame, empty for none
    float alpha = 1.0f;                // opacity of the image, 0..1
    QSize imageSize{-1, -1};           // size of the last picture taken over
    QRect viewportRect;                // in renderer-widget coordinates; null at first
};
