#pragma once
// Reading colours back from a rendered widget.

#include <QColor>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cstdlib>

namespace daza::test {

// Largest difference of one channel: 0 for the same colour.
inline int apart(const QColor& a, const QColor& b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// The strongest ink in `area` of an image over a ground colour: the middle of a stroke,
// where antialiasing leaves the text's own colour.
inline QColor ink_in(const QImage& img, const QRect& area, const QColor& ground) {
    QColor best = ground;
    int far = 0;
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            const int d = std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                          std::abs(c.blue() - ground.blue());
            if (d > far) {
                far = d;
                best = c;
            }
        }
    }
    return best;
}

}  // namespace daza::test
