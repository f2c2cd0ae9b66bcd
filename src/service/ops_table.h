#pragma once
// Every service endpoint beyond the account's own, described once: method, path,
// time-out, whether a refused token signs the user out, and how the body is carried.
// The operations (ops_<area>.h) build their own fields in order and send them through
// `send`, so no request code is repeated per endpoint.

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

#include "base/json.h"
#include "service/daza_api.h"
#include "service/operations.h"
#include "transport/http.h"

namespace daza {

// A text argument the caller may leave out (null): a left-out field is not sent.
using Text = std::optional<QString>;

// How a request carries its body.
enum class Carry {
    Identity,   // the identity fields, then the operation's (Operation::form: write or read)
    Nothing,    // no body at all: public reads that name nobody
    FieldsOnly, // the operation's fields alone, without the identity
    Multipart,  // a form the operation builds itself
};

struct Endpoint {
    Operation op;
    Carry carry = Carry::Identity;
};

namespace ops {
using F = Form;
// Friends, rooms, stories, chat media and calls.
inline constexpr Endpoint FRIENDS_CHAT{{"POST", "/api/phone/friends", 30, true, F::Write}};
inline constexpr Endpoint STORIES{{"POST", "/api/phone/stories", 20, true, F::Write}};
inline constexpr Endpoint CHAT_MEDIA{{"POST", "/api/phone/chatmedia", 40, true, F::Write}};
// The assistant chat and reports to support.
inline constexpr Endpoint VUZOR{{"POST", "/api/agent/chat", 45, true, F::Write}};
inline constexpr Endpoint REPORT{{"POST", "/api/agent/feedback", 30, true, F::Write}};
// Shop and wallet.
inline constexpr Endpoint SHOP_PLANS{{"POST", "/api/shop/plans", 25, true, F::Write}};
inline constexpr Endpoint DISCOUNT_CHECK{{"POST", "/api/shop/discount/check", 12, true, F::Write}};
inline constexpr Endpoint SHOP_BUY{{"POST", "/api/shop/buy", 40, true, F::Write}};
inline constexpr Endpoint SHOP_ORDER{{"POST", "/api/shop/order", 25, true, F::Write}};
inline constexpr Endpoint SHOP_RECEIPT{{"POST", "/api/shop/receipt", 40, true, F::Write}};
inline constexpr Endpoint SHOP_RENEW{{"POST", "/api/shop/renew", 12, true, F::Write}};
inline constexpr Endpoint AGENT_PLANS{{"POST", "/api/agent/plans", 25, true, F::Write}};
inline constexpr Endpoint AGENT_BUY{{"POST", "/api/agent/buy", 25, true, F::Write}};
inline constexpr Endpoint WALLET_BALANCE{{"POST", "/api/wallet/balance", 25, true, F::Write}};
inline constexpr Endpoint PHONE_WALLET{{"POST", "/api/phone/wallet", 25, true, F::Write}};
inline constexpr Endpoint WALLET_CONVERT{{"POST", "/api/wallet/convert", 25, true, F::Write}};
inline constexpr Endpoint SILVER_TO_VOLUME{{"POST", "/api/wallet/silver-to-volume", 25, true, F::Write}};
inline constexpr Endpoint GOLD_BUY{{"POST", "/api/phone/gold/buy", 40, true, F::Write}};
inline constexpr Endpoint GOLD_GIFT{{"POST", "/api/phone/gold/gift", 25, true, F::Write}};
// Gifts, daily rewards, invites and jokes. The catalogue is public: no body at all.
inline constexpr Endpoint GIFT_CATALOG{{"GET", "/api/gifts/catalog", 20, false, F::Write}, Carry::Nothing};
inline constexpr Endpoint GIFT_SEND{{"POST", "/api/gifts/send", 12, true, F::Write}};
inline constexpr Endpoint GIFT_LIST{{"POST", "/api/gifts/list", 12, true, F::Write}};
inline constexpr Endpoint GIFT_HIDE{{"POST", "/api/gifts/hide", 12, true, F::Write}};
inline constexpr Endpoint REWARDS_DAILY{{"POST", "/api/rewards/daily", 20, true, F::Read}};
inline constexpr Endpoint REWARDS_CLAIM{{"POST", "/api/rewards/daily/claim", 25, true, F::Write}};
inline constexpr Endpoint REFERRAL_STATS{{"POST", "/api/referral/stats", 20, true, F::Read}};
inline constexpr Endpoint PHONE_INVITE{{"POST", "/api/phone/invite", 25, true, F::Write}};
inline constexpr Endpoint JOKE_DAILY{{"POST", "/api/zizu/joke/daily", 20, true, F::Read}};
inline constexpr Endpoint JOKE_RATE{{"POST", "/api/zizu/joke/rate", 25, true, F::Write}};
// News, achievements and the assistant page.
inline constexpr Endpoint NEWS_TOP{{"POST", "/api/news/top", 20, true, F::Read}};
inline constexpr Endpoint NEWS_AUDIO{{"POST", "/api/news/daily-audio", 20, true, F::Read}};
inline constexpr Endpoint ACHIEVEMENT_CLAIM{{"POST", "/api/achievements/claim", 12, true, F::Write}};
inline constexpr Endpoint ASSISTANT_STATUS{{"POST", "/api/assistant/status", 25, true, F::Write}};
inline constexpr Endpoint ASSISTANT_ASK{{"POST", "/api/assistant/ask", 40, true, F::Write}};
inline constexpr Endpoint ASSISTANT_UPLOAD{{"POST", "/api/assistant/upload", 25, true, F::Write}};
// Support tickets (the id goes after the path) and the profile. The password reset
// names nobody and must never sign anyone out.
inline constexpr Endpoint SUPPORT_TICKET{{"POST", "/api/support/ticket", 25, true, F::Write}};
inline constexpr Endpoint SUPPORT_TICKETS{{"POST", "/api/support/tickets", 20, true, F::Read}};
inline constexpr Endpoint SUPPORT_TICKET_GET{{"POST", "/api/support/ticket/", 20, true, F::Read}};
inline constexpr Endpoint SUPPORT_REPLY{{"POST", "/api/support/ticket/", 25, true, F::Write}};
inline constexpr Endpoint SUPPORT_CLOSE{{"POST", "/api/support/ticket/", 25, true, F::Write}};
inline constexpr Endpoint SUPPORT_REPORT{{"POST", "/api/support/report", 12, true, F::Write}};
inline constexpr Endpoint ID_STYLES{{"POST", "/api/phone/id-styles", 25, true, F::Write}};
inline constexpr Endpoint ID_STYLE{{"POST", "/api/phone/id-style", 25, true, F::Write}};
inline constexpr Endpoint PASSWORD_RESET{{"POST", "/api/password/reset", 25, false, F::Write}, Carry::FieldsOnly};
inline constexpr Endpoint PASSWORD_CHANGE{{"POST", "/api/password/change", 25, true, F::Write}};
// File transfer (the id goes after the path). The upload always counts as signed.
inline constexpr Endpoint FILE_INBOX{{"POST", "/api/files/inbox", 20, true, F::Read}};
inline constexpr Endpoint FILE_GET{{"POST", "/api/files/", 20, true, F::Read}};
inline constexpr Endpoint FILE_REJECT{{"POST", "/api/files/", 25, true, F::Write}};
inline constexpr Endpoint FILE_SEND{{"POST", "/api/files/send", 25, true, F::Write}};
inline constexpr Endpoint FILE_UPLOAD{{"POST", "/api/files/send", 120, true, F::Write}, Carry::Multipart};
// VPN servers: the public status read and the WireGuard configuration.
inline constexpr Endpoint SERVER_STATUS{{"GET", "/api/servers/status", 15, false, F::Write}, Carry::Nothing};
inline constexpr Endpoint PHONE_AWG{{"POST", "/api/phone/awg", 30, true, F::Write}};
}  // namespace ops

// The request body of an endpoint carried with the identity: the identity fields, for a
// read "op": "get", then the fields in their order (null ones left out; a field named
// like an identity field replaces it in place; a read sends its values as texts).
Json request_body(const DazaApi& api, const Endpoint& e, const Json& fields = Json::object());

// One request as its description says. `tail` follows the path (the caller encodes it).
// Gives the reply pair whatever the status; only a network failure throws.
Reply send(const DazaApi& api, const Endpoint& e, const Json& fields = Json::object(), const QString& tail = {});
// The same with a body already built (for work handed to another thread).
Reply send_body(const Endpoint& e, const std::optional<Json>& body, const QString& tail = {});
// A ready-made form body (Carry::Multipart) that carries the sign-in token `token`.
Reply send_form(const Endpoint& e, const QByteArray& body, const QString& content_type, const QString& token);

// An id that goes into a request path: cut to 40 characters and encoded as one path
// segment, so an id can never name another route.
QString id_segment(const Text& id);

// Tests: called with each description just before its request goes out (empty: none).
void set_send_watch(std::function<void(const Endpoint&, const QString& url)> watch);
// Tests: every operation's time-out is at most this many seconds (0 or less: none set), so a
// reply that never comes is given up on within a test's time.
void set_timeout_cap_for_tests(double seconds);

// Small argument helpers shared by the operations.
QString text_or_empty(const Text& t);
// The text as a JSON value, null when left out.
Json json_text(const Text& t);

}  // namespace daza
