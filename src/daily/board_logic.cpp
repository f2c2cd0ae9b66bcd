/*
 * Turns JSON replies and typed text into the plain values the daily board paints, with no widget
 * and no state beyond one fixed table. Each reader checks the shape before it looks inside, so a
 * reply of another shape gives an empty list, an empty text or false. pair_json and pair_of are
 * the two ends of one trip, and a change to the pair's form must be made in both.
 */
#include "daily/board_logic.h"

#include "base/json_text.h"
#include "base/text.h"
#include "base/values.h"
#include "transport/reply.h"

namespace daza::daily {

std::vector<WeekCell> week_cells(const Json& body) {
    std::vector<WeekCell> cells;
    const Json* calendar = body.is_object() ? member(body, "calendar") : nullptr;
    if (!calendar || !calendar->is_array()) return cells;
    for (const Json& entry : *calendar) {
        if (cells.size() == 7) break;
        WeekCell cell;
        if (entry.is_object()) {
            cell.on = truthy(member(entry, "on")) || truthy(member(entry, "lit"));
            cell.today = truthy(member(entry, "today"));
        } else {
            cell.on = truthy(entry);
        }
        cells.push_back(cell);
    }
    return cells;
}

bool claimed_today(const Json& body) {
    if (!body.is_object()) return false;
    const Json* v = member(body, "today_claimed");
    return v && is_true(*v);
}

const std::vector<Achievement>& ACHIEVEMENTS() {
    static const std::vector<Achievement> rows = {
        {"prof-done", u8"پروفایل کامل"},   {"prof-avatar", u8"اولین آواتار"},
        {"story-1", u8"اولین استوری"},     {"gift-out", u8"اولین هدیه"},
        {"chat-1", u8"اولین چت"},          {"group-1", u8"اولین گروه"},
        {"music-1", u8"اولین آهنگ"},       {"dl-1", u8"اولین دانلود"},
        {"vpn-1", u8"اولین اتصال"},        {"imp-1", u8"وارد کردن کانفیگ"},
        {"buy-1", u8"اولین خرید"},         {"inv-1", u8"دعوت دوست"},
        {"theme-1", u8"اولین تم"},         {"radio-1", u8"رادیو"},
        {"chart-1", u8"چارت"},             {"news-1", u8"خبر"},
        {"joke-fan", u8"جوک"},
    };
    return rows;
}

std::optional<std::int64_t> volume_amount(const QString& typed) { return amount_or_one(typed); }

bool earns_joke_fan(const Reply& rating) {
    if (!rating.ok() || !rating.payload || !rating.payload->is_object()) return false;
    const Json* a = member(*rating.payload, "achievement");
    return a && a->is_string() && a->get<std::string>() == "joke-fan";
}

QStringList news_titles(const Json& payload) {
    QStringList titles;
    const Json* items = payload.is_object() ? member(payload, "items") : nullptr;
    if (!items || !items->is_array()) return titles;
    // Counts every entry, also those skipped below: twelve entries without a usable title end the
    // search, even if a thirteenth has one.
    int seen = 0;
    for (const Json& item : *items) {
        if (seen++ == 12) break;
        if (!item.is_object()) continue;
        const QString title = shown_value(member(item, "title"), SHOWN_TEXT_MAX);
        if (!title.isEmpty()) titles << title;
    }
    return titles;
}

// Callers pass the result of member straight in, so the pointer may be null; the truthy test has
// to come before any dereference.
QString value_text(const Json* value) {
    if (!truthy(value)) return QString();
    if (value->is_string()) return qs(value->get<std::string>());
    return qs(text_form(*value));
}

QString shown_value(const Json* value, int n) {
    if (!truthy(value)) return QString();
    return trim_ws(shown_head(*value, n));
}

Json pair_json(const Reply& reply) {
    return Json::array({reply.status, reply.payload ? *reply.payload : Json::object()});
}

Reply pair_of(const Json* pair) {
    Reply r;
    r.payload = Json::object();
    // The payload is set before this test, so callers may dereference it on every path. [200,
    // {"a": 1}] comes back whole, [200, [1]] as 200 with an empty object, and ["200", {}] as
    // status 0.
    if (!pair || !pair->is_array() || pair->size() != 2 || !(*pair)[0].is_number_integer()) return r;
    r.status = (*pair)[0].get<int>();
    r.payload = (*pair)[1].is_object() ? (*pair)[1] : Json::object();
    return r;
}

}  // namespace daza::daily
