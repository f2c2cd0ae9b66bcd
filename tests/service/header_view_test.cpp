/*
 * Checks how several service replies are merged into the one set of fields a header shows, and the
 * helpers that filter and read single values. The merge takes its sources in a fixed order, and a
 * later one replaces an earlier one only where it has a real value. Results are mostly compared as
 * dumped text, so the order of the fields is tested together with their values.
 */
#include "service/header_view.h"

#include <gtest/gtest.h>

using daza::Json;

namespace {

// A null argument leaves the source out altogether, which is how the cases below build a bundle
// with a missing reply.
Json bundle(Json pulse, Json snapshot, Json progress) {
    Json b = Json::object();
    if (!pulse.is_null()) b["pulse"] = pulse;
    if (!snapshot.is_null()) b["snapshot"] = snapshot;
    if (!progress.is_null()) b["progress"] = progress;
    return b;
}

}  // namespace

TEST(HeaderView, LaterSourcesWinAndEmptyValuesNeverErase) {
    struct Case {
        const char* name;
        Json b;
        Json want;
    };
    // Empty text and null are no values, but 0 and false are. In the first case the pulse's 3
    // therefore outlives both later sources. An override of 7 is kept under its own name and also
    // fills "level", as no source gave one.
    const Case cases[] = {
        {"empty values keep the pulse's level",
         bundle(Json{{"level", 3}}, Json{{"level", ""}}, Json{{"level", nullptr}}), Json{{"level", 3}}},
        {"progress wins over pulse", bundle(Json{{"level", 3}}, nullptr, Json{{"level", 5}}), Json{{"level", 5}}},
        {"zero is a value", bundle(Json{{"level", 0}}, nullptr, nullptr), Json{{"level", 0}}},
        {"override fills a missing level", bundle(nullptr, Json{{"level_override", 7}}, nullptr),
         Json{{"level_override", 7}, {"level", 7}}},
        {"false is a value", bundle(Json{{"staff", false}}, nullptr, nullptr), Json{{"staff", false}}},
        {"a refused pulse counts for nothing",
         Json{{"pulse_note", "pulse 503"}, {"snapshot", {{"gold", 2}}}, {"progress", {{"xp", 9}}}},
         Json{{"gold", 2}, {"xp", 9}}},
        {"a source that is not an object is skipped", Json{{"pulse", "x"}, {"progress", {{"gold", 1}}}},
         Json{{"gold", 1}}},
        {"keys come in header order, other fields are not copied",
         bundle(Json{{"staff", true}, {"gold", 4}, {"title", "x"}}, nullptr, nullptr),
         Json{{"gold", 4}, {"staff", true}}},
    };
    for (const auto& c : cases) {
        const Json got = daza::header_view(c.b);
        EXPECT_EQ(got.dump(), c.want.dump()) << c.name;
    }
}

TEST(HeaderView, BalanceFallsBackToTheBalanceReply) {
    // The balance inside "progress" wins, so 1000 beats 2000. The separate balance reply is used
    // only when the sources have none, and an empty one adds no field.
    EXPECT_EQ(daza::header_view(Json{{"balance", 2000}, {"progress", {{"balance", 1000}}}})["balance"], 1000);
    EXPECT_EQ(daza::header_view(Json{{"balance", 2000}, {"progress", {{"xp", 1}}}})["balance"], 2000);
    EXPECT_FALSE(daza::header_view(Json{{"balance", ""}}).contains("balance"));
}

TEST(HeaderView, ScalarsDropSecretAndBulkyFields) {
    const Json reply = Json::parse(
        R"({"Config": "c", "PEER": "p", "gold": 1, "obj": {"a": 1}, "list": [1], "none": null, "Token": "t"})");
    // Names are matched without regard to case, so "PEER" and "Token" go as well. "obj" and "list"
    // go because they are not scalars; null stays.
    EXPECT_EQ(daza::_scalars(reply).dump(), R"({"gold":1,"none":null})");
}

TEST(HeaderView, MergedScalarsLetLaterGroupsWin) {
    EXPECT_EQ(daza::_merge_scalars(
                  Json::parse(R"({"gold": 1, "account": {"gold": 2}, "wallet": {"gold": 3, "links": ["x"]}})"))
                  .dump(),
              R"({"gold":3})");
    EXPECT_EQ(daza::_merge_scalars(Json::parse(R"({"user": "ann", "fields": [1]})")).dump(), R"({"user":"ann"})");
    EXPECT_EQ(daza::_merge_scalars(Json::array({1, 2})).dump(), "{}");
    EXPECT_EQ(daza::_merge_scalars(Json()).dump(), "{}");
}

TEST(HeaderView, WholeNumberReadings) {
    struct Case {
        Json v;
        std::int64_t want;
    };
    // The -1 results are the fallback passed in below. Fractions are cut towards zero, so -3.9
    // gives -3 and not -4. The value 4611686018427387903 is 2^62 - 1, which a double cannot hold
    // exactly, so whole numbers must not pass through one.
    const Case cases[] = {
        {3.9, 3},
        {"-2.5", -2},
        {" 12 ", 12},
        {"abc", -1},
        {nullptr, -1},
        {"nan", -1},
        {"inf", -1},
        {-3.9, -3},
        {"1e3", 1000},
        {true, -1},
        {Json::array(), -1},
        {"4611686018427387903", 4611686018427387903LL},
        {4611686018427387903LL, 4611686018427387903LL},
        {1e300, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(daza::_num(c.v, -1), c.want) << c.v.dump();
}
