#include "window/motion.h"

#include "base/text.h"

#include <cmath>

namespace daza {

MotionPrefs MOTION;

namespace {

constexpr double PI = 3.14159265358979323846;
// One full turn every 230 ticks (9.2 s).
constexpr double TURN = 1.565217391304348;

// Floor modulo for reals: the result lies in [0, n).
double real_mod(double x, double n) {
    double m = std::fmod(x, n);
    if (m < 0) m += n;
    // -0.0 and a remainder that rounds up to n both mean the start of the cycle.
    if (m >= n || m == 0.0) m = 0.0;
    return m;
}

// Modulo MODE_COUNT of a text spelling a whole decimal number, digit by digit so that
// any length works; nullopt when the text is not such a number.
std::optional<int> text_mode(const QString& raw) {
    const QString s = trim_ws(raw);
    int i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
        negative = s[i] == QLatin1Char('-');
        ++i;
    }
    if (i >= s.size()) return std::nullopt;
    int m = 0;
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        m = (m * 10 + (c.unicode() - '0')) % MODE_COUNT;
    }
    return negative ? (MODE_COUNT - m) % MODE_COUNT : m;
}

}  // namespace

int motion_mode_of(const Json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_number_unsigned()) return int(value.get<std::uint64_t>() % MODE_COUNT);
    if (value.is_number_integer()) return int(floor_mod(value.get<std::int64_t>(), MODE_COUNT));
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (!std::isfinite(d)) return 0;
        // fmod is exact, so even reals far beyond the 64-bit range give their true remainder.
        return int(real_mod(std::trunc(d), MODE_COUNT));
    }
    if (value.is_string()) return text_mode(qs(value.get<std::string>())).value_or(0);
    return 0;
}

void set_motion_prefs(const Json& mode, const Json& reduced) {
    MOTION.mode = motion_mode_of(mode);
    MOTION.reduced = truthy(reduced);
}

FlowerFrame flower_frame(std::int64_t tick, int mode, bool reduced) {
    FlowerFrame f;
    if (reduced) return f;
    mode = int(floor_mod(mode, MODE_COUNT));
    const std::int64_t t = tick < 0 ? 0 : tick;
    const double td = double(t);
    const double turn = td * TURN;
    const double phase = double((t * 40) % 2400) / 2400.0;
    const double wave = 0.5 - 0.5 * std::cos(2 * PI * phase);
    switch (mode) {
        case 0:
            f.angle = real_mod(turn, 360);
            break;
        case 1:
            f.angle = double(((t / 25) * 30) % 360);
            break;
        case 2:
            f.angle = real_mod(-td * TURN, 360);
            break;
        case 3: {
            const std::int64_t block = t / 75;
            const double local = double(t % 75);
            const double ease = (1 - std::cos(PI * local / 75)) / 2;
            const double direction = block % 2 == 0 ? 1.0 : -1.0;
            f.angle = direction * ease * 50;
            break;
        }
        case 4:
            f.opacity = 0.62 + 0.38 * (0.5 + 0.5 * std::sin(td * 0.08));
            break;
        case 5:
            f.scale = 0.97 + 0.07 * wave;
            break;
        case 6:
            f.angle = std::sin(td * 0.12) * 14;
            break;
        case 7:
            f.orbit = real_mod(td * 3.2, 360);
            break;
        case 8:
            f.scale = 0.985 + 0.03 * wave;
            break;
        case 9: {
            const std::int64_t local = t % 200;
            if (local < 8) f.scale = 1.0 + 0.06 * std::sin(PI * double(local) / 8.0);
            break;
        }
        case 10:
            f.opacity = 0.7 + 0.3 * std::abs(std::sin(td * 0.1));
            f.angle = double(((t / 30) * 45) % 360);
            break;
        default:  // 11
            f.angle = real_mod(turn, 360);
            f.scale = 0.97 + 0.07 * wave;
            break;
    }
    return f;
}

}  // namespace daza
