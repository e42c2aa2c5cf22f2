#pragma once

// Annotation enumerations shared by the annotation overlay, its tool bars,
// the viewer and the main window, and the active tool's size and opacity.

// The tool that draws the next stroke.
enum class AnnotationToolType : int {
    Pencil = 0,
    LaserPointer = 1,
    Eraser = 2,
    Text = 3,
    Arrow = 4,
    Ellipse = 5,
    Rectangle = 6,
};

// Which record takes new strokes, undo and clear.
enum class AnnotationLayer : int {
    Foreground = 0, // the bookmark record of the frame on screen
    Background = 1, // the timeline's own record
};

enum class AnnotationVisibility : int {
    On = 0,
    OffDuringPlayback = 1,
    Off = 2,
};

// The active tool's size (thousandths of the image width) and opacity (0-1):
// written by the options bar when a tool becomes active or the user edits
// them, read by the overlay at each press. GUI thread only.
namespace annotationtool {
extern float currentSize;
extern float currentOpacity;
} // namespace annotationtool
