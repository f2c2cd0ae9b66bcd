#pragma once
// The user's motion preferences and the twelve motions of the flower mark. Everything here
// runs on the UI thread.

#include "base/json.h"

#include <cstdint>
#include <optional>

namespace daza {

inline constexpr int MODE_COUNT = 12;

struct MotionPrefs {
    int mode = 0;          // 0..MODE_COUNT-1
    bool reduced = false;  // every animation stands still
};

// The one record for the whole process; only set_motion_prefs writes it, in place.
extern MotionPrefs MOTION;

// Stores the mode, read as a whole number and taken modulo MODE_COUNT (0 when it does not
// read), and the truth value of reduced.
void set_motion_prefs(const Json& mode, const Json& reduced);

// A motion mode out of any value: whole numbers as they are, reals cut toward zero,
// true/false as 1/0, texts spelling a whole decimal number (sign and blanks allowed);
// taken modulo MODE_COUNT. Anything else gives 0.
int motion_mode_of(const Json& value);

// One still or moving picture of the flower.
struct FlowerFrame {
    double angle = 0.0;  // degrees, clockwise on screen
    double scale = 1.0;
    double opacity = 1.0;
    std::optional<double> orbit;  // degrees of the golden arc, when drawn

    bool still() const { return angle == 0.0 && scale == 1.0 && opacity == 1.0 && !orbit; }
};

// The frame after tick 40 ms steps of a motion; reduced gives the still frame.
FlowerFrame flower_frame(std::int64_t tick, int mode, bool reduced);

}  // namespace daza
