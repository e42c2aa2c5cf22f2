#pragma once

// Viewer enumerations shared by the viewer, its control strips and the main
// window.

// The viewports' arrangement.
enum class ViewerLayoutType : int {
    Single = 0, // one viewport
    AB = 1,     // A over B, with the wipe
    HSplit = 2, // side by side
    VSplit = 3, // one above the other
    Grid = 4,
};

// The colour behind the pictures.
enum class ViewerBackgroundType : int {
    Black = 0,
    DarkGrey = 1,  // medium grey (118, 118, 118)
    LightGrey = 2, // (180, 180, 180)
    White = 3,
};

// The composition overlay drawn over the pictures.
enum class ViewerOverlayDrawable : int {
    None = 0,
    SafeArea = 1,
    Center = 2,
    Grid = 3,
    PhiGrid = 4,
    DynamicSymmetry = 5,
    Image = 6,
    Custom = 7,
};
