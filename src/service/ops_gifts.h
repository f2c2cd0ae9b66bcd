#pragma once
// Gifts, the daily board (rewards, jokes, news, achievements) and invites. Each gives
// the reply pair whatever the status.

#include "service/ops_table.h"

namespace daza {

// Public: sent with no body, so it names nobody and never signs anyone out.
Reply gift_catalog(const DazaApi& api);
// The caller's fields in the caller's order (null ones left out).
Reply gift_send(const DazaApi& api, const Json& extra);
Reply gift_list(const DazaApi& api, const Text& username = QString());
Reply gift_hide(const DazaApi& api, const Text& gift_id, bool hidden = true);
Reply rewards_daily(const DazaApi& api);
Reply rewards_claim(const DazaApi& api);
Reply referral_stats(const DazaApi& api);
Reply phone_invite(const DazaApi& api);
Reply joke_daily(const DazaApi& api);
Reply joke_rate(const DazaApi& api, const Text& joke_id, bool up);

// The top news since a time (a number of milliseconds or a text; null, 0 or empty for
// none), at a level (at most 8 characters).
Reply news_top(const DazaApi& api, const Json& since, const Text& level);
Reply news_audio(const DazaApi& api);
Reply achievement_claim(const DazaApi& api, const Text& ach_id);

}  // namespace daza
