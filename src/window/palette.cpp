/*
 * Colours are fitted to a ground by measuring contrast and mixing channels. In readable, contrast
 * decides whether a colour moves and where it stops, while disabled_look takes a fixed half step
 * through the same mix with no contrast check.
 */
#include "window/palette.h"

#include "lang/themes.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace daza {

namespace {

double luminance(const QColor& c) {
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

QColor towards(const QColor& from, const QColor& to, double share) {
    auto mix = [share](int a, int b) { return int(std::lround(a + (b - a) * share)); };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()));
}

}  // namespace

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // Either argument order gives the same ratio. The 0.05 keeps the divisor above zero: white on
    // black is 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QString readable(const QString& colour, const QString& ground, double ratio) {
    const QColor fg(colour);
    const QColor bg(ground);
    if (!fg.isValid() || !bg.isValid()) return colour;
    if (contrast(fg, bg) >= ratio) return fg.name().toUpper();
    // The two ratios multiply to 21, so the larger is at least about 4.58 on any ground; a higher
    // requested ratio may stay out of reach even at the end colour.
    const QColor end = contrast(Qt::black, bg) >= contrast(Qt::white, bg) ? QColor(Qt::black) : QColor(Qt::white);
    // Small steps keep as much of the hue as the ground allows; the far end always reads.
    for (int step = 1; step <= 20; ++step) {
        // Each step mixes from fg, not from the previous step, so rounding does not build up and
        // step 20 is exactly the end.
        const QColor c = towards(fg, end, step / 20.0);
        if (contrast(c, bg) >= ratio) return c.name().toUpper();
    }
    return end.name().toUpper();
}

QString disabled_look(const DazaTheme& th, bool filled) {
    if (filled)
        return QStringLiteral("QPushButton:disabled { background:") + th.line + QStringLiteral("; color:") + th.muted +
               QStringLiteral("; }");
    const QString faded = towards(QColor(th.muted), QColor(th.bg), 0.5).name().toUpper();
    return QStringLiteral("QPushButton:disabled { color:") + faded + QStringLiteral("; border-color:") + th.line +
           QStringLiteral("; }");
}

}  // namespace daza
