/*
 * Shapes the arguments of each gift and daily-board request into a small JSON object, where there
 * are any, and passes it to send with the matching entry of ops. Nothing is checked or refused
 * here, so callers must look at the status of the reply themselves.
 */
#include "service/ops_gifts.h"

#include "base/text.h"

namespace daza {

Reply gift_catalog(const DazaApi& api) { return send(api, ops::GIFT_CATALOG); }

Reply gift_send(const DazaApi& api, const Json& extra) {
    return send(api, ops::GIFT_SEND, extra.is_object() ? extra : Json::object());
}

Reply gift_list(const DazaApi& api, const Text& username) {
    Json f = Json::object();
    const QString name = trim_ws(text_or_empty(username));
    // A blank username leaves the field out altogether instead of sending an empty one.
    if (!name.isEmpty()) f["username"] = ss(name);
    return send(api, ops::GIFT_LIST, f);
}

Reply gift_hide(const DazaApi& api, const Text& gift_id, bool hidden) {
    Json f = Json::object();
    f["id"] = json_text(gift_id);
    // Sent as a boolean either way, so the same call with false asks for the opposite.
    f["hidden"] = hidden;
    return send(api, ops::GIFT_HIDE, f);
}

Reply rewards_daily(const DazaApi& api) { return send(api, ops::REWARDS_DAILY); }
Reply rewards_claim(const DazaApi& api) { return send(api, ops::REWARDS_CLAIM); }
Reply referral_stats(const DazaApi& api) { return send(api, ops::REFERRAL_STATS); }
Reply phone_invite(const DazaApi& api) { return send(api, ops::PHONE_INVITE); }
Reply joke_daily(const DazaApi& api) { return send(api, ops::JOKE_DAILY); }

Reply joke_rate(const DazaApi& api, const Text& joke_id, bool up) {
    Json f = Json::object();
    f["id"] = ss(first_chars(text_or_empty(joke_id), 40));
    f["up"] = up;
    return send(api, ops::JOKE_RATE, f);
}

Reply news_top(const DazaApi& api, const Json& since, const Text& level) {
    // A read: both items travel in the body as texts.
    Json f = Json::object();
    // The test comes before the conversion, so a since of 0 travels as an empty text and not as
    // "0".
    f["since"] = truthy(since) ? text_form(since) : std::string();
    f["level"] = ss(first_chars(text_or_empty(level), 8));
    return send(api, ops::NEWS_TOP, f);
}

Reply news_audio(const DazaApi& api) { return send(api, ops::NEWS_AUDIO); }

Reply achievement_claim(const DazaApi& api, const Text& ach_id) {
    Json f = Json::object();
    f["id"] = json_text(ach_id);
    return send(api, ops::ACHIEVEMENT_CLAIM, f);
}

}  // namespace daza
