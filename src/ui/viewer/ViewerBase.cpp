/*
 * Keeps the viewport grid and the display state shared by the renderers. Layout changes by grid,
 * type, stored value or toggle all end in ApplyGrid, which stores the sizes and calls the
 * renderer's UpdateViewportLayout. ComputeViewportRects turns the grid into rectangles relative to
 * the viewer, and the hit tests shift by ViewerPosition to match them. Alpha, wipe and background
 * changes ask for a repaint, while rotation and flips refresh the images.
 */
#include "ui/viewer/ViewerBase.h"

#include "app/ProjectValues.h"
#include "app/Settings.h"
#include "engine/PlaybackTypes.h"
#include "ui/viewer/FramePicture.h"

#include <cmath>

ViewerBase::ViewerBase() = default;

ViewerBase::~ViewerBase()
{
    qDeleteAll(viewportOutputs);
    viewportOutputs.clear();
}

// The stack counts only in a 1 x 1 grid: two or more gives AB, one gives Single. Shapes without a
// type of their own, such as 1 x 3 or 3 x 1, count as Grid.
ViewerLayoutType ViewerBase::LayoutTypeOf(int r, int c, int stack)
{
    if (r == 2)
        return c == 1 ? ViewerLayoutType::VSplit : ViewerLayoutType::Grid;
    if (r == 1) {
        if (c == 2)
            return ViewerLayoutType::HSplit;
        if (c == 1)
            return stack >= 2 ? ViewerLayoutType::AB : ViewerLayoutType::Single;
    }
    return ViewerLayoutType::Grid;
}

ViewerLayoutType ViewerBase::CurrentLayoutType() const
{
    return LayoutTypeOf(rows, columns, stackHeight);
}

void ViewerBase::ApplyGrid(int newRows, int newColumns, int newStackHeight)
{
    newRows = qMin(newRows, maxRows);
    newColumns = qMin(newColumns, maxColumns);
    // A 1 x 1 grid leaves the remembered layout alone, so a toggle always
    // returns to a multi-viewport layout.
    if (rows != 1 || columns != 1)
        previousLayoutType = CurrentLayoutType();
    // Must follow the lines above, which still read the old grid. Only 1 x 1 can stack, two high
    // at most: 1 x 1 x 5 becomes AB, and 2 x 2 x 2 loses its stack.
    stackHeight = newRows == 1 && newColumns == 1 ? qMin(newStackHeight, 2) : 1;
    rows = newRows;
    columns = newColumns;
    projectvalues::storedViewerLayoutType = int(CurrentLayoutType());
    UpdateViewportLayout();
}

void ViewerBase::SetLayoutGrid(int newRows, int newColumns, int newStackHeight)
{
    // One bad size resets all three, so 0 x 3 becomes a single viewport. This also keeps zero out
    // of the divisions in ComputeViewportRects.
    if (newRows <= 0 || newColumns <= 0 || newStackHeight <= 0) {
        newRows = 1;
        newColumns = 1;
        newStackHeight = 1;
    }
    ApplyGrid(newRows, newColumns, newStackHeight);
}

void ViewerBase::SetLayoutByType(ViewerLayoutType type)
{
    switch (type) {
    case ViewerLayoutType::AB: ApplyGrid(1, 1, 2); break;
    case ViewerLayoutType::HSplit: ApplyGrid(1, 2, 1); break;
    case ViewerLayoutType::VSplit: ApplyGrid(2, 1, 1); break;
    case ViewerLayoutType::Grid: ApplyGrid(2, 2, 1); break;
    default: ApplyGrid(1, 1, 1); break;
    }
}

void ViewerBase::ApplyStoredLayoutType()
{
    const int stored = projectvalues::storedViewerLayoutType;
    // ApplyGrid writes the setting back, so an out-of-range value is replaced by Single's.
    SetLayoutByType(stored >= 0 && stored <= 4 ? ViewerLayoutType(stored) : ViewerLayoutType::Single);
}

// Single and AB count as one state: asking for either while in either returns to the remembered
// layout. Asking for the split or grid already shown drops to AB. Only the type is remembered, so
// a 3 x 3 grid comes back as 2 x 2.
void ViewerBase::ToggleLayoutType(ViewerLayoutType type)
{
    const ViewerLayoutType current = CurrentLayoutType();
    const bool currentSingle = current == ViewerLayoutType::Single || current == ViewerLayoutType::AB;
    if (type == ViewerLayoutType::Single || type == ViewerLayoutType::AB)
        SetLayoutByType(currentSingle ? previousLayoutType : type);
    else
        SetLayoutByType(current == type ? ViewerLayoutType::AB : type);
}

ViewportOutput* ViewerBase::ViewportOutputAt(int i) const
{
    return i >= 0 && i < viewportOutputs.size() ? viewportOutputs[i] : nullptr;
}

float ViewerBase::ViewportAlpha(int i) const
{
    const ViewportOutput* output = ViewportOutputAt(i);
    return output ? output->alpha : 1.0f;
}

void ViewerBase::SetViewportAlpha(int i, float alpha)
{
    ViewportOutput* output = ViewportOutputAt(i);
    // A NaN never compares equal, so it always counts as a change.
    if (!output || output->alpha == alpha)
        return;
    output->alpha = alpha;
    UpdateViewer();
}

void ViewerBase::SetWipeEnabled(bool enabled)
{
    wipeEnabled = enabled;
    UpdateViewer();
}

QColor ViewerBase::BackgroundTypeColor(ViewerBackgroundType type)
{
    switch (type) {
    case ViewerBackgroundType::DarkGrey: return QColor(118, 118, 118);
    case ViewerBackgroundType::LightGrey: return QColor(180, 180, 180);
    case ViewerBackgroundType::White: return QColor(Qt::white);
    default: return QColor(Qt::black);
    }
}

void ViewerBase::SetBackgroundType(ViewerBackgroundType type)
{
    backgroundType = type;
    backgroundColor = BackgroundTypeColor(type);
    UpdateViewer();
}

void ViewerBase::SetBackgroundColor(const QColor& color)
{
    // backgroundType keeps its last value, so it need not match a colour set here.
    backgroundColor = color;
    UpdateViewer();
}

void ViewerBase::RotateClockwise()
{
    // Rotation stays at 0, 90, 180 or 270: clockwise from 270 wraps to 0, and counter-clockwise
    // from 0 goes to 270.
    rotation = rotation < 270 ? rotation + 90 : 0;
    RefreshViewportImages();
}

void ViewerBase::RotateCounterClockwise()
{
    rotation = rotation >= 90 ? rotation - 90 : 270;
    RefreshViewportImages();
}

void ViewerBase::SetHorizontalFlipEnabled(bool enabled)
{
    horizontalFlip = enabled;
    RefreshViewportImages();
}

void ViewerBase::SetVerticalFlipEnabled(bool enabled)
{
    verticalFlip = enabled;
    RefreshViewportImages();
}

void ViewerBase::ResetFlipAndRotation()
{
    horizontalFlip = false;
    verticalFlip = false;
    rotation = 0;
    RefreshViewportImages();
}

void ViewerBase::ViewportImageSize(int i, int* width, int* height) const
{
    // Reported when there is no frame or its picture has an empty size.
    int w = 960;
    int h = 540;
    const ViewportOutput* output = ViewportOutputAt(i);
    if (output && output->frame) {
        const FramePicture picture = FramePicture::Describe(*output->frame);
        if (picture.width > 0 && picture.height > 0) {
            // The picture's own quarter turn swaps the sides: 1920 x 1080 at 90 reports 1080 x
            // 1920. The view rotation is not included.
            const bool turned = picture.rotation == 90 || picture.rotation == -90
                                || picture.rotation == 270 || picture.rotation == -270;
            w = turned ? picture.height : picture.width;
            h = turned ? picture.width : picture.height;
        }
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
}

void ViewerBase::ComputeViewportRects(int width, int height, int top)
{
    const int count = qMin(ViewportCount(), int(viewportOutputs.size()));
    // Whole-pixel cells: a width of 1001 in two columns gives 500 each and leaves one pixel column
    // uncovered.
    const int cellWidth = width / columns;
    const int cellHeight = height / rows;
    for (int i = 0; i < count; ++i) {
        int x = 0;
        int y = top;
        // Viewports run row by row, so index 3 in two columns is row 1, column 1. In a stack both
        // viewports cover the whole area.
        if (stackHeight < 2) {
            const int r = i / columns;
            const int c = i % columns;
            x = c * cellWidth;
            y = top + r * cellHeight;
        }
        viewportOutputs[i]->viewportRect = QRect(x, y, cellWidth, cellHeight);
    }
}

int ViewerBase::ViewportIndexAt(QPoint p) const
{
    const QPoint local = p - ViewerPosition();
    // Outputs past the current grid keep their old rectangles, so the search stops at the grid's
    // count. In AB the rectangles coincide and index 0 wins.
    const int count = qMin(ViewportCount(), int(viewportOutputs.size()));
    for (int i = 0; i < count; ++i)
        if (viewportOutputs[i]->viewportRect.contains(local))
            return i;
    return -1;
}

QRect ViewerBase::ViewportRectAt(QPoint p) const
{
    const int i = ViewportIndexAt(p);
    return i < 0 ? QRect() : viewportOutputs[i]->viewportRect.translated(ViewerPosition());
}

QRect ViewerBase::ViewportRect(int i) const
{
    const ViewportOutput* output = ViewportOutputAt(i);
    return output ? output->viewportRect.translated(ViewerPosition()) : QRect();
}

bool ViewerBase::LoopDelayHoldsPicture()
{
    // A relaxed load is enough to read this one flag; it orders no other memory.
    return settings::loopDelayEnabled && settings::loopDelayHoldEmptyFrame
           && loopDelayActive.load(std::memory_order_relaxed);
}
