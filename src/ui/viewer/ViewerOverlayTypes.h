#pragma once

#include <QRect>
#include <QString>

// Which composition guide the viewer overlay draws; at most one at a time.
enum class ViewerOverlayDrawable : int
{
    None = 0,
    SafeArea = 1,
    Center = 2,
    Grid = 3,
    PhiGrid = 4,
    DynamicSymmetry = 5,
    Image = 6,
    Custom = 7,
};

// A label over one viewport while something is dragged over the viewer: the
// target letter or text, and one of two hint lines below it.
struct ViewportLabel
{
    QRect rect = QRect(0, 0, -1, -1); // invalid: hidden
    QString text;
    bool firstHint = false;
    bool secondHint = false;
    QString secondText;
};
