// The fixed friends operations: their verdicts, their texts and their message ids.
#include <QRegularExpression>
#include <functional>

#include "service/ops_chat.h"
#include "service_fixture.h"
#include "transport/errors.h"

using namespace daza;
using daza::standin::Answer;
using daza::test::ServiceTest;
using daza::test::failure_of;
using daza::test::q;

namespace {

class Friends : public ServiceTest {};

}  // namespace

TEST_F(Friends, RefusalsGiveTheServiceMessageOrTheFixedSentence) {
    sign_in_as_ann();
    struct Case {
        const char* name;
        Answer answer;
        QString list, send;  // "" when it goes through
    };
    // Reading needs a body, so an empty 200 is a failure for the list and the thread, while
    // sending is content with the status. An array passes for both. A detail from the service is
    // shown as it is; otherwise each operation has its own sentence with the status in it.
    const Case cases[] = {
        {"empty success", Answer::empty(200), q("Chat did not open (200)."), {}},
        {"array success", Answer::text(200, "[1]", "application/json"), {}, {}},
        {"refusal with a detail", Answer::json(404, {{"detail", "No chat here"}}), q("No chat here"), q("No chat here")},
        {"refusal without a message", Answer::json(404, {{"x", 1}}), q("Chat did not open (404)."),
         q("The message stayed here (404).")},
        {"server error", Answer::empty(503), q("Chat did not open (503)."), q("The message stayed here (503).")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->script("/api/phone/friends", c.answer);
        EXPECT_EQ(failure_of([&] { friends_list(*api); }), c.list);
        EXPECT_EQ(failure_of([&] { friends_thread(*api, q("sara")); }), c.list);
        EXPECT_EQ(failure_of([&] { friends_send(*api, q("sara"), q("hi")); }), c.send);
    }
}

TEST_F(Friends, MessagesAreTrimmedCutAndCarryFreshIds) {
    sign_in_as_ann();
    // 4,000 characters after trimming: an emoji straddles the cut.
    const QString long_text = q("  ") + QString(3999, QLatin1Char('m')) + q("\U0001F600tail  ");
    // The emoji is the 4,000th character but takes two QChars. A cut at 4,000 QChars would split
    // it and leave half a surrogate pair, so the limit has to count whole characters; the kept
    // text is 4,001 QChars long.
    friends_send(*api, q("sara"), long_text);
    // A missing text is sent as an empty one, so the field is still in the body.
    friends_send(*api, q("sara"), std::nullopt);
    const auto sent = server->received();
    ASSERT_EQ(sent.size(), 2u);
    const Json first = *sent[0].json();
    const Json second = *sent[1].json();
    EXPECT_EQ(qs(first.at("text").get<std::string>()), QString(3999, QLatin1Char('m')) + q("\U0001F600"));
    EXPECT_EQ(second.at("text"), "");
    const QRegularExpression hex24(QStringLiteral("^[0-9a-f]{24}$"));
    for (const Json& b : {first, second})
        EXPECT_TRUE(hex24.match(qs(b.at("cid").get<std::string>())).hasMatch()) << b.at("cid");
    EXPECT_NE(first.at("cid"), second.at("cid"));
    EXPECT_TRUE(has(log_text(), "WRITTEN — chat: sent"));
    // The log may say that a message went out but must not quote it; a short run of its letters is
    // enough to tell.
    EXPECT_FALSE(has(log_text(), "mmmm"));
}

TEST_F(Friends, GenericOperationsKeepTheCallersFieldsAndOrder) {
    sign_in_as_ann();
    // The caller's fields win over the operation name: "cmd" replaces "say" and "mine" replaces
    // the usual mark, each in its old place. The null field is left out.
    friends_op(*api, q("say"), {{"op", "cmd"}, {"id", "r1"}, {"mark", "mine"}, {"gone", nullptr}});
    auto got = server->last();
    ASSERT_TRUE(got);
    EXPECT_EQ(names_of(*got), (std::vector<std::string>{"mark", "mid", "client", "key", "op", "id"}));
    EXPECT_EQ(got->json()->at("op"), "cmd");
    EXPECT_EQ(got->json()->at("mark"), "mine");

    // With no operation name and none among the fields, "op" is missing from the body and not sent
    // empty.
    friends_op(*api, std::nullopt, {{"id", "r1"}});
    EXPECT_EQ(names_of(*server->last()), (std::vector<std::string>{"mark", "mid", "client", "key", "id"}));

    // A null Json counts as no fields, which leaves the bare identity.
    chat_media(*api, Json());
    EXPECT_EQ(names_of(*server->last()), (std::vector<std::string>{"mark", "mid", "client", "key"}));
}
