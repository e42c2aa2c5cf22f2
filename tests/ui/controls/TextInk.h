#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cmath>

// Reading text from a widget's own painting: the WCAG relative luminance and
// contrast ratio, computed here rather than by the code under test, and the
// ink of a grabbed area.
namespace textink {

inline double Luminance(const QColor& c)
{
    const auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

inline double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The background of a grabbed area is its most common colour; the text is
// the colour that stands out most from it.
struct Ink
{
    QColor background;
    QColor text;
    double contrast = 1.0;
};

inline Ink InkOf(const QImage& image, const QRect& area)
{
    QHash<QRgb, int> counts;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    Ink ink;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            ink.background = QColor::fromRgb(it.key());
        }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (const double c = Contrast(QColor::fromRgb(it.key()), ink.background); c > ink.contrast) {
            ink.contrast = c;
            ink.text = QColor::fromRgb(it.key());
        }
    return ink;
}

} // namespace textink
