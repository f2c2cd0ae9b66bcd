// Gifts (catalogue, sending with gold, received list), the daily board (rewards with a
// streak, the joke of the day and its rating, news and its audio brief, achievements)
// and invites with their referral numbers.
#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <cstdint>
#include <cctype>
#include <string>
#include <vector>

#include <cstdlib>

#include "routes.h"
#include "routes_areas.h"
#include "standin.h"

namespace daza::standin {

using namespace areas;

namespace {

// Answers the gift, daily reward, joke, news, achievement and invite requests from state shared by
// all handlers. Sending a gift takes its catalogue price from the sender's gold and appends a row
// to the recipient's list in the "gifts" area, which the list and hide handlers then read and
// change. Claimed days, achievements and the rating flag live in a "board" inside each account's
// money record, and the streak and week calendar are worked out from those days. The POST handlers
// hold the state mutex throughout; seed_demo_gifts locks the same mutex itself, so it must not be
// called with it held.
Json catalog() {
    return Json::array({
        {{"id", "rose"}, {"name", "Rose"}, {"kind", "gem"}, {"coins", 5}},
        {{"id", "star"}, {"name", "Star"}, {"kind", "gem"}, {"coins", 8}},
        {{"id", "month"}, {"name", "Monthly coin"}, {"kind", "coin"}, {"coins", 20}},
    });
}

// The claim handler accepts only these ids. "joke-fan" is also named in the joke rating reply, so
// the two spellings must agree.
const std::vector<std::string> ACHIEVEMENTS = {"prof-done", "prof-avatar", "story-1", "gift-out", "chat-1", "group-1",
                                               "music-1",   "dl-1",        "vpn-1",   "imp-1",    "buy-1",  "inv-1",
                                               "theme-1",   "radio-1",     "chart-1", "news-1",   "joke-fan"};

// The account's own daily record: claimed days (local dates), granted achievements.
Json& board(Account& a) {
    Json& x = money(a);
    // All three fields are made together because the handlers read them without checking that they
    // exist.
    if (!x.contains("board")) x["board"] = {{"claimed", Json::array()}, {"achievements", Json::array()}, {"rated", false}};
    return x["board"];
}

// Claims are stored and compared as this text, so changing the format would make every stored day
// look unclaimed.
std::string day_text(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")).toStdString(); }

// Takes a board that already has its "claimed" list, as board() guarantees, and compares the day's
// text with each entry.
bool claimed_on(const Json& b, const QDate& d) {
    const std::string day = day_text(d);
    for (const Json& c : b["claimed"])
        if (c == day) return true;
    return false;
}

// Counts unbroken claimed days backwards. If today is not claimed yet, counting starts from
// yesterday, so a streak survives until the day is over. With Monday to Wednesday claimed,
// Thursday shows 3 before its claim and 4 after it; if Thursday is missed, Friday shows 0.
int streak_of(const Json& b) {
    QDate d = QDate::currentDate();
    if (!claimed_on(b, d)) d = d.addDays(-1);
    int n = 0;
    while (claimed_on(b, d)) {
        ++n;
        d = d.addDays(-1);
    }
    return n;
}

// Makes an empty list on first use. The same area also holds the "@seeded" and "@hidden_extra"
// entries beside the user names, so code that walks the whole area must skip those.
Json& gifts_of(DemoState& s, const std::string& user) {
    Json& g = area(s, "gifts");
    if (!g.contains(user)) g[user] = Json::array();
    return g[user];
}

// Half a second of silence as a WAV file (8 kHz, 8-bit mono): the news brief the player
// fetches. Its type is sniffed, so the ".mp3" name does not matter.
std::string silence_wav() {
    // 4000 samples at 8000 a second last half a second. Each sample is one byte, so this is also
    // the size of the data in bytes.
    const std::uint32_t samples = 4000;
    std::string w = "RIFF";
    // WAV numbers are stored low byte first: 8000 is 0x1F40 and is written as 40 1F 00 00.
    auto u32 = [&w](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) w += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [&w](std::uint16_t v) {
        w += static_cast<char>(v & 0xFF);
        w += static_cast<char>(v >> 8);
    };
    // The RIFF size leaves out the first 8 bytes of the file: 4 for "WAVE", 24 for the format
    // chunk and 8 for the data header make 36, plus 4000 samples gives 4036.
    u32(36 + samples);
    w += "WAVEfmt ";
    // Length of the PCM format fields that follow: 2 + 2 + 4 + 4 + 2 + 2 bytes.
    u32(16);
    u16(1);     // PCM
    u16(1);     // mono
    u32(8000);  // samples a second
    u32(8000);  // bytes a second
    u16(1);     // block
    u16(8);     // bits
    w += "data";
    u32(samples);
    // 8-bit WAV samples are unsigned, so silence is the midpoint 0x80 and not zero.
    w += std::string(samples, static_cast<char>(0x80));
    return w;
}

}  // namespace

// Does nothing unless both demo accounts exist, since each gift below needs them as sender or
// recipient.
void seed_demo_gifts(DemoState& state) {
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.account_by_name("ali") || !state.account_by_name("sara")) return;
    Json& g = area(state, "gifts");
    // A state read back from its file was seeded on its first run already.
    if (g.value("@seeded", false)) return;
    // The flag sits in the same area as the gifts, so the two are kept together and a second call
    // adds no duplicates.
    g["@seeded"] = true;
    // An empty sender marks the gift as anonymous. The lambda counts on the lock taken above.
    auto give = [&state](const std::string& to, const std::string& from, const char* name, const char* note,
                         bool hidden) {
        gifts_of(state, to).push_back({{"id", next_id(state, "g_")},
                                       {"from", from},
                                       {"anon", from.empty()},
                                       {"name", name},
                                       {"message", note},
                                       {"hidden", hidden}});
    };
    // The rows cover the cases a list has to show: a gift with a message, an anonymous one and a
    // hidden one.
    give("ali", "sara", "Rose", u8"تولدت مبارک!", false);
    give("ali", "", "Star", "", false);
    give("ali", "sara", "Monthly coin", "", true);
    give("sara", "ali", "Star", "Thanks for the playlist", false);
}

void add_gift_routes(StandIn& server) {
    server.route("GET", "/media/brief.mp3", [](Call&) { return Answer::bytes(200, silence_wav(), "audio/wav"); });

    // Where an invite link leads.
    server.route("GET", "/i/{code}", [](Call& call) {
        return Answer::text(200, "Invited with " + call.params["code"] + ". Get Velk V.");
    });

    // Public: no identity travels with it.
    server.route("GET", "/api/gifts/catalog", [](Call&) { return Answer::json(200, {{"gifts", catalog()}}); });

    server.route("POST", "/api/gifts/send", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = caller(call);
        if (!a) return sign_in_first();
        const std::string gift_id = call.field("gift");
        const Json* gift = nullptr;
        // Static so that the pointer taken in the loop below stays valid for the rest of the
        // handler.
        static const Json rows = catalog();
        for (const Json& r : rows)
            if (r["id"] == gift_id) gift = &r;
        if (!gift) return refuse(422, "Pick a gift first.");
        Account* peer = call.state.account_by_name(call.field("to"));
        if (!peer) return refuse(422, "No such user.");
        const std::int64_t price = (*gift)["coins"].get<std::int64_t>();
        Json& x = money(*a);
        // Every refusal comes before the gold is touched, so a failed send costs nothing and the
        // balance cannot go below zero. A rose at 5 leaves 15 of 20 gold; with 4 gold the answer
        // is 402.
        if (x["gold"].get<std::int64_t>() < price) return refuse(402, "Not enough gold for this gift.", "low_balance");
        x["gold"] = x["gold"].get<std::int64_t>() - price;
        const bool anon = call.body && truthy(member(*call.body, "anon"));
        // An anonymous row stores an empty sender, so the list handler has no name to give away.
        // The sender's own history below still records the recipient.
        Json row = {{"id", next_id(call.state, "g_")},
                    {"from", anon ? "" : a->username},
                    {"anon", anon},
                    {"name", (*gift)["name"]},
                    {"message", call.field("message")},
                    {"hidden", false}};
        gifts_of(call.state, peer->username).push_back(row);
        add_history(*a, {{"kind", "other"}, {"gold", price}, {"peer", peer->username}});
        return ok({{"gold", x["gold"]}});
    });

    server.route("POST", "/api/gifts/list", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = caller(call);
        if (!a) return sign_in_first();
        // Without a username the caller's own list is returned, hidden gifts included; for another
        // user's list the hidden ones are left out.
        const std::string who = call.field("username", a->username);
        Json out = Json::array();
        for (const Json& g : gifts_of(call.state, who))
            if (who == a->username || !g["hidden"].get<bool>()) out.push_back(g);
        // A hostile service: a history far longer than any person's (ids "x<n>"), kept short
        // on the wire so that 100,000 of them stay within a reply's size.
        if (const int n = call.server.options().gifts; n > 0 && who == a->username) {
            // The made-up gifts are not stored, only their hidden flags are. Until one has been
            // hidden this entry is null, which is why it is tested for being an object before it
            // is read.
            const Json& hidden = area(call.state, "gifts")["@hidden_extra"];
            for (int i = 0; i < n; ++i) {
                const std::string id = "x" + std::to_string(i);
                Json g = {{"id", id}, {"name", "G" + std::to_string(i)}};
                if (hidden.is_object() && hidden.value(id, false)) g["hidden"] = true;
                out.push_back(std::move(g));
            }
        }
        return Answer::json(200, {{"gifts", out}});
    });

    server.route("POST", "/api/gifts/hide", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = caller(call);
        if (!a) return sign_in_first();
        // Hiding is the default: a missing body or a missing "hidden" field hides the gift, and
        // only a false value shows it again.
        const bool hide = !(call.body && is_false((*call.body).value("hidden", Json(true))));
        for (Json& g : gifts_of(call.state, a->username))
            if (g["id"] == call.field("id")) {
                g["hidden"] = hide;
                return ok();
            }
        const std::string id = call.field("id");
        if (const int n = call.server.options().gifts; n > 0 && id.size() > 1 && id[0] == 'x') {
            char* end = nullptr;
            const long k = std::strtol(id.c_str() + 1, &end, 10);
            // The whole rest of the id must be a number within the made-up range. With 50 such
            // gifts "x12" is accepted, while "x12a" and "x50" fall through to the refusal.
            if (end && !*end && k >= 0 && k < n) {
                area(call.state, "gifts")["@hidden_extra"][id] = hide;
                return ok();
            }
        }
        return refuse(422, "No such gift.");
    });

    server.route("POST", "/api/rewards/daily", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = caller(call);
        if (!a) return sign_in_first();
        const Json& b = board(*a);
        // The week so far, Saturday first.
        const QDate today = QDate::currentDate();
        // Qt numbers days from Monday = 1 to Sunday = 7, so this gives Saturday 0, Sunday 1 and
        // Friday 6.
        const int from_saturday = (today.dayOfWeek() + 1) % 7;
        Json calendar = Json::array();
        for (int i = 0; i < 7; ++i) {
            // On a Monday the offset is 2, so the cells run from two days back to four days ahead.
            // Days still to come simply show as not claimed.
            const QDate d = today.addDays(i - from_saturday);
            Json cell = {{"on", claimed_on(b, d)}};
            if (d == today) cell["today"] = true;
            calendar.push_back(cell);
        }
        return Answer::json(200,
                            {{"streak", streak_of(b)}, {"today_claimed", claimed_on(b, today)}, {"calendar", calendar}});
    });

    server.route("POST", "/api/rewards/daily/claim", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = caller(call);
        if (!a) return sign_in_first();
        Json& b = board(*a);
        // Refusing a second claim keeps each date in the list once and pays the silver once a day.
        if (claimed_on(b, QDate::currentDate())) return refuse(409, "Already claimed today");
        b["claimed"].push_back(day_text(QDate::currentDate()));
        // Counted after today's date is added, so a first claim gives 1.
        const int streak = streak_of(b);
        Json& x = money(*a);
        x["silver"] = x["silver"].get<std::int64_t>() + 5;
        // This copy changes only when a claim is made; the daily handler counts again from the
        // dates.
        x["streak"] = streak;
        return Answer::json(200, {{"detail", "+5 silver"}, {"streak", streak}});
    });

    server.route("POST", "/api/zizu/joke/daily", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        if (!caller(call)) return sign_in_first();
        return Answer::json(200, {{"id", "j_17"}, {"text", "چرا کامپیوتر سرما خورد؟ چون پنجره‌اش باز بود! 🪟"}});
    });

    server.route("POST", "/api/zizu/joke/rate", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = caller(call);
        if (!a) return sign_in_first();
        if (call.field("id").empty()) return refuse(422, "Which joke?");
        Json& b = board(*a);
        Json reply = {{"ok", true}, {"detail", "Thanks for rating"}};
        // The first rating earns the joke fan badge.
        if (!b["rated"].get<bool>()) reply["achievement"] = "joke-fan";
        // Later ratings are still thanked but name no badge. Nothing is paid or recorded as an
        // achievement here; the claim handler does that.
        b["rated"] = true;
        return Answer::json(200, reply);
    });

    server.route("POST", "/api/news/top", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        if (!caller(call)) return sign_in_first();
        // Titles are refreshed every day; "since" is taken lightly so a reload still shows them.
        return Answer::json(200, {{"items",
                                   {{{"title", "Demo headline: the stand-in is up"}},
                                    {{"title", "Weather: clear skies over the loopback"}},
                                    {{"title", "Music: three new tracks on the shelf"}}}}});
    });

    server.route("POST", "/api/news/daily-audio", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        if (!caller(call)) return sign_in_first();
        // A full address on this same server, served by the brief route at the top of this
        // function.
        return Answer::json(200, {{"url", call.server.origin() + "/media/brief.mp3"}});
    });

    server.route("POST", "/api/achievements/claim", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = caller(call);
        if (!a) return sign_in_first();
        const std::string id = call.field("id");
        if (std::find(ACHIEVEMENTS.begin(), ACHIEVEMENTS.end(), id) == ACHIEVEMENTS.end())
            return refuse(422, "No such achievement.");
        Json& got = board(*a)["achievements"];
        // Checked before the id is added and the silver paid, so each achievement pays once per
        // account.
        if (std::find(got.begin(), got.end(), Json(id)) != got.end()) return refuse(409, "Already claimed");
        got.push_back(id);
        Json& x = money(*a);
        x["silver"] = x["silver"].get<std::int64_t>() + 5;
        return Answer::json(200, {{"reward", 5}});
    });

    server.route("POST", "/api/phone/invite", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = caller(call);
        if (!a) return sign_in_first();
        std::string code = a->username;
        // toupper needs a value in the unsigned char range; a negative char would be undefined
        // behaviour. User "sara" gets a link ending in "SARA123".
        for (char& ch : code) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return Answer::json(200, {{"link", call.server.origin() + "/i/" + code + "123"}});
    });

    server.route("POST", "/api/referral/stats", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = caller(call);
        if (!a) return sign_in_first();
        const Json& x = money(*a);
        // Figures missing from the money record default to 3 invited and 1 bought, which leaves 2
        // pending.
        return Answer::json(200, {{"invited", x.value("invited", 3)}, {"bought", x.value("bought", 1)},
                                  {"pending", x.value("invited", 3) - x.value("bought", 1)}});
    });
}

}  // namespace daza::standin
