// The assistant: the in-window chat with its personas, and the assistant page (status,
// questions with the page's state, announced files).
#include <cctype>
#include <string>

#include "routes.h"
#include "routes_areas.h"
#include "standin.h"

namespace daza::standin {

using namespace areas;

namespace {

// Answers assistant questions by looking for keywords in the text and choosing a canned reply,
// with the remaining volume worked out from the caller's own numbers. Each handler takes the state
// lock first and turns away a caller without an account before it looks at anything else in the
// request. Keywords are tried in a fixed order and the first match decides the reply.
bool has_word(std::string text, const char* word) {
    // tolower is undefined for negative values other than EOF, and bytes of UTF-8 text can be
    // negative in a plain char, hence the cast to unsigned char.
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // This is a substring match, so the word also counts inside a longer one; word itself must be
    // given in lower case.
    return text.find(word) != std::string::npos;
}

}  // namespace

void add_assistant_routes(StandIn& server) {
    server.route("POST", "/api/agent/chat", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        Account* a = caller(call);
        if (!a) return sign_in_first();
        const std::string text = call.field("text");
        const std::string who = call.field("who", "velk");
        if (text.empty()) return refuse(422, "Ask me something first.");
        const Json& x = money(*a);
        std::string reply;
        if (has_word(text, "volume") || has_word(text, "gb")) {
            // With the demo defaults, 50000000000 - 12345678901 leaves 37654321099 bytes, which is
            // 37.65 after the division and 37 after the cast to int.
            const double left = static_cast<double>(x["quota_bytes"].get<std::int64_t>() -
                                                    x["used_bytes"].get<std::int64_t>()) / 1e9;
            reply = "You have about " + std::to_string(static_cast<int>(left)) + " GB left.";
        } else if (has_word(text, "vpn") || has_word(text, "connect")) {
            reply = "Try the Germany lane first.";
        } else {
            reply = "(" + who + ") I heard: " + text;
        }
        return Answer::json(200, {{"reply", reply}, {"chips", {"Show my volume", "Open the shop", "Connect"}}});
    });

    server.route("POST", "/api/assistant/status", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        if (!caller(call)) return sign_in_first();
        return Answer::json(200, {{"msg", "Assistant is online"}});
    });

    server.route("POST", "/api/assistant/ask", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        if (!caller(call)) return sign_in_first();
        const std::string text = call.field("text");
        if (text.empty()) return refuse(422, "Ask me something first.");
        Json reply = {{"reply", "Here is what I can do from this screen."}, {"msg", "Answered"}};
        // Json::array keeps the single action inside a list. When no keyword matches, the reply
        // has no actions member at all.
        if (has_word(text, "volume")) reply["actions"] = Json::array({{{"id", "show_volume"}, {"label", "Open the wallet"}}});
        else if (has_word(text, "gift")) reply["actions"] = Json::array({{{"id", "open_gifts"}, {"label", "Open gifts"}}});
        else if (has_word(text, "connect")) reply["actions"] = Json::array({{{"id", "connect_best"}, {"label", "Connect"}}});
        else if (has_word(text, "shop")) reply["actions"] = Json::array({{{"id", "open_shop"}, {"label", "Open the shop"}}});
        return Answer::json(200, reply);
    });

    server.route("POST", "/api/assistant/upload", [](Call& call) {
        std::lock_guard<std::mutex> lock(call.state.mutex);
        if (!caller(call)) return sign_in_first();
        // Only the announced size is looked at. Exactly 2000000 passes, and so does a request
        // without a readable size, since it counts as -1.
        if (num_field(call, "bytes", -1) > 2000000) return refuse(413, "That file is over the limit.");
        return ok();
    });
}

}  // namespace daza::standin
