#pragma once

// Finds ffmpeg's testsrc2 picture in a screen grab: its six vertical bars,
// red, green, yellow, blue, magenta and cyan from left to right, along one
// row. Shared by the player's process test and lumivane-bench startup.

#include <QImage>
#include <QRect>

#include <algorithm>
#include <array>
#include <vector>

namespace testsupport {

namespace patternprobe {

enum Colour : int { Other, Red, Green, Yellow, Blue, Magenta, Cyan };

inline Colour Classify(QRgb p)
{
    const bool r = qRed(p) > 150, g = qGreen(p) > 150, b = qBlue(p) > 150;
    const bool rl = qRed(p) < 100, gl = qGreen(p) < 100, bl = qBlue(p) < 100;
    if (r && gl && bl)
        return Red;
    if (rl && g && bl)
        return Green;
    if (r && g && bl)
        return Yellow;
    if (rl && gl && b)
        return Blue;
    if (r && gl && b)
        return Magenta;
    if (rl && g && b)
        return Cyan;
    return Other;
}

// The x range [first, last] of the six bars on row y, or an empty range.
inline std::pair<int, int> BarsOnRow(const QImage& image, int y)
{
    const int minRun = std::max(3, image.width() / 200);
    std::vector<std::array<int, 3>> runs; // colour, first x, last x
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    int x = 0;
    while (x < image.width()) {
        const Colour c = Classify(line[x]);
        int end = x;
        while (end + 1 < image.width() && Classify(line[end + 1]) == c)
            ++end;
        if (c != Other && end - x + 1 >= minRun)
            runs.push_back({c, x, end});
        x = end + 1;
    }
    for (std::size_t i = 0; i + 6 <= runs.size(); ++i) {
        bool ok = true;
        for (int k = 0; k < 6 && ok; ++k)
            ok = runs[i + k][0] == Red + k;
        if (ok)
            return {runs[i][1], runs[i + 5][2]};
    }
    return {-1, -2};
}

} // namespace patternprobe

// The rectangle the bars cover (the rows where all six show in order, the
// columns from red to cyan), or a null rectangle when the picture is not in
// the grab.
inline QRect FindTestPattern(const QImage& grab)
{
    const QImage image = grab.convertToFormat(QImage::Format_RGB32);
    QRect found;
    for (int y = 0; y < image.height(); y += 2) {
        const auto [first, last] = patternprobe::BarsOnRow(image, y);
        if (last >= first)
            found |= QRect(first, y, last - first + 1, 1);
    }
    return found;
}

// The picture around the bars, up to its top (where the frame counter is);
// aspect is the picture's height over its width.
inline QRect TestPatternPicture(const QRect& bars, const QSize& grabSize, double aspect)
{
    if (bars.isNull())
        return {};
    const int pictureHeight = int(bars.width() * aspect);
    const QRect picture(bars.left(), bars.bottom() - pictureHeight, bars.width(), pictureHeight);
    return picture.intersected(QRect(QPoint(0, 0), grabSize));
}

} // namespace testsupport
