#pragma once
// What the daily board reads out of the service's replies and out of what the user typed,
// kept apart from the widgets: the week strip, the claimed-today flag, the achievements,
// the silver amount for a volume conversion and the joke-fan follow-up of a rating.

#include "base/json.h"
#include "transport/http.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace daza::daily {

// One day of the week strip.
struct WeekCell {
    bool on = false;     // the day is lit
    bool today = false;  // the day is the current one
};

// The first seven entries of the reply's "calendar"; empty when the reply is no object or
// has no "calendar" array. An object entry is lit by "on" or "lit" and marked by "today";
// any other entry is lit by its own truth value and is never today.
std::vector<WeekCell> week_cells(const Json& body);

// True only when "today_claimed" is the JSON value true.
bool claimed_today(const Json& body);

struct Achievement {
    const char* id;     // sent to the service as it stands
    const char* title;  // shown in both languages
};
// The seventeen achievements in the order the board shows them.
const std::vector<Achievement>& ACHIEVEMENTS();

// The silver amount of a volume conversion from the typed text: an empty field counts as
// "1", a text without any digit (or only zeros) converts 1. A text that holds digits but
// is no whole amount (a fraction, a sign, more than nine digits) gives no value: the board
// sends nothing rather than a guess.
std::optional<std::int64_t> volume_amount(const QString& typed);

// Whether a rating's reply asks for the "joke-fan" achievement to be claimed as well:
// a success whose "achievement" is exactly the text "joke-fan".
bool earns_joke_fan(const Reply& rating);

// The news titles of a reply payload: of the first 12 entries of "items", those that are
// objects with a non-blank "title", trimmed and cut for a line, in order.
QStringList news_titles(const Json& payload);

// A reply value as the board shows it: empty for empty values (null, false, 0, "", [],
// {}), a text as it stands, anything else in its text form.
QString value_text(const Json* value);

// The most characters of the joke the board shows: several lines of a card.
inline constexpr int JOKE_SHOWN_MAX = 1200;

// value_text trimmed and cut to n characters ("…" after a cut) for a label: of a text of
// megabytes only the head is decoded.
QString shown_value(const Json* value, int n);

// A reply pair as it travels from the load's job to the paint: [status, payload], the
// payload an empty object when the reply had none.
Json pair_json(const Reply& reply);
// Back from that form; anything else reads as status 0 with an empty object.
Reply pair_of(const Json* pair);

}  // namespace daza::daily
