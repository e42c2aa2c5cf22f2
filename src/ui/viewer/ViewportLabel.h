#pragma once

#include <QRect>
#include <QString>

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
