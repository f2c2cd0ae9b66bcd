// Realistic share links turned into whole core configurations, compared with golden
// documents member by member, in order, and as the one line that is written.

#include "json_walk.h"

#include "vpn/share_links.h"
#include "vpn/xray_document.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

using daza::Json;

namespace {

// Parsed once, on the first call, by the initializer of the function's static; later calls hand
// out the same const object, so no test can alter what the next one reads. The lambda returns a
// value, which rules out ASSERT_TRUE: a file that fails to open is recorded, and the parse of the
// empty text then throws.
const Json& fixture() {
    static const Json j = [] {
        QFile f(QStringLiteral(DAZA_SOURCE_DIR "/tests/vpn/data/golden_configs.json"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return Json::parse(f.readAll().toStdString());
    }();
    return j;
}

// The golden document of one case: the fixed skeleton with the case's outbounds, where
// "direct" and "block" stand for the two fixed outbounds.
Json golden_document(const Json& c) {
    // A copy, since the skeleton is shared by each case and must stay as it was read.
    Json doc = fixture().at("skeleton");
    Json outs = Json::array();
    for (const Json& o : c.at("outbounds")) {
        // An outbound given as an object never equals a string, so it falls to the else branch and
        // is taken over verbatim.
        if (o == "direct" || o == "block")
            outs.push_back(fixture().at(o.get<std::string>()));
        else
            outs.push_back(o);
    }
    doc["outbounds"] = outs;
    return doc;
}

// What the engine writes for a link: the outbound, wrapped, with the fragment hop applied.
std::optional<Json> written_document(const QString& link) {
    std::optional<Json> outbound = daza::build_outbound(link);
    if (!outbound) return std::nullopt;
    Json doc = daza::_document(*outbound);
    // Changes doc in place and also returns it; the tests further down rely on the in-place effect
    // and drop the result.
    return daza::_apply_fragment(doc);
}

}  // namespace

TEST(ConfigDocument, RealisticLinksGiveTheirGoldenDocuments) {
    // Without this floor, a fixture with an empty case list would pass with nothing compared.
    ASSERT_GE(fixture().at("cases").size(), 8u);
    for (const Json& c : fixture().at("cases")) {
        const std::string name = c.at("name").get<std::string>();
        SCOPED_TRACE(name);
        const QString link = QString::fromStdString(c.at("link").get<std::string>());
        const std::optional<Json> got = written_document(link);
        ASSERT_TRUE(got.has_value());
        const Json want = golden_document(c);
        // Run before the text comparison because it names the path of the first differing member,
        // where two unequal lines would only show that something differs.
        EXPECT_EQ(daza::test::first_difference(want, *got), "");
        // The file form: one line, ASCII escapes, the same member order.
        EXPECT_EQ(daza::dump_line(*got), daza::dump_line(want));
        // "_fragment" is an internal member that travels from build_outbound through _document;
        // _apply_fragment has to remove it before the configuration is written.
        EXPECT_EQ(daza::dump_line(*got).find("_fragment"), std::string::npos);

        const std::optional<daza::LinkRow> row = daza::describe(link);
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(daza::test::first_difference(c.at("row"), row->to_json()), "");
    }
}

TEST(ConfigDocument, JunkLinksGiveNoOutboundAndNoRow) {
    for (const Json& j : fixture().at("junk")) {
        const QString link = QString::fromStdString(j.get<std::string>());
        SCOPED_TRACE(j.get<std::string>());
        // Both functions are asked about the same link, so a junk link can't be refused as an
        // outbound and still show up as a row.
        EXPECT_FALSE(daza::build_outbound(link).has_value());
        EXPECT_FALSE(daza::describe(link).has_value());
    }
}

TEST(ConfigDocument, ProofOutboundIsWrappedUnchangedWithDirectAndBlock) {
    const Json proof = Json{{"protocol", "freedom"}, {"tag", "proxy"}, {"settings", Json::object()}};
    Json doc = daza::_document(proof);
    const Json& outs = doc.at("outbounds");
    ASSERT_EQ(outs.size(), 3u);
    EXPECT_EQ(daza::test::first_difference(proof, outs[0]), "");
    EXPECT_EQ(outs[1].at("tag"), "direct");
    EXPECT_EQ(outs[2].at("tag"), "block");
    // This outbound carries no "_fragment", so the call must add no hop and the count stays at
    // three.
    daza::_apply_fragment(doc);
    EXPECT_EQ(doc.at("outbounds").size(), 3u);
}

TEST(ConfigDocument, CallerOutboundIsLeftAsItWasAndDocumentsShareNothing) {
    // The fragment=1 query is what puts "_fragment" into the outbound, giving the later steps a
    // hop to apply.
    Json outbound = *daza::build_outbound(QStringLiteral("vless://id@h.example:443?fragment=1"));
    const Json before = outbound;
    Json a = daza::_document(outbound);
    // Built before a is altered: if the two documents shared any part, the changes to a below
    // would show up in b.
    const Json b = daza::_document(outbound);
    EXPECT_EQ(daza::test::first_difference(before, outbound), "");
    EXPECT_TRUE(a.at("outbounds")[0].contains("_fragment"));

    daza::_apply_fragment(a);
    a["inbounds"][0]["port"] = 1;
    // The three outbounds of _document plus the one added for the fragment hop.
    EXPECT_EQ(a.at("outbounds").size(), 4u);
    EXPECT_EQ(b.at("outbounds").size(), 3u);
    EXPECT_EQ(b.at("inbounds")[0].at("port"), 10808);
    EXPECT_TRUE(b.at("outbounds")[0].contains("_fragment"));
}

TEST(ConfigDocument, ExistingTagIsReplacedInPlace) {
    const Json outbound = Json{{"protocol", "freedom"}, {"tag", "mine"}, {"settings", Json::object()}};
    const Json doc = daza::_document(outbound);
    // Compared as text because order counts: "tag" must stay between "protocol" and "settings",
    // which erasing it and adding it again would break.
    EXPECT_EQ(daza::dump_line(doc.at("outbounds")[0]),
              "{\"protocol\": \"freedom\", \"tag\": \"proxy\", \"settings\": {}}");
}

TEST(ConfigDocument, MuxConcurrencyIsClampedAndOnlyExactSwitchesCount) {
    struct Case {
        const char* query;
        // No value means the outbound must have no "mux" member at all.
        std::optional<int> concurrency;
    };
    // Concurrency is held to 1..128: 300 becomes 128, while 0 and -4 become 1. Text that is no
    // number, or no concurrency at all, gives 8. The long digit string is too big for any built-in
    // integer yet must still end at 128, not at the fallback of 8. The last three rows show that
    // near misses of "1" and "true" leave mux off.
    const Case cases[] = {
        {"mux=1&concurrency=300", 128},
        {"mux=1&concurrency=0", 1},
        {"mux=1&concurrency=-4", 1},
        {"mux=1&concurrency=abc", 8},
        {"mux=1&concurrency=000000000000000000000000000000999999999999999999999999", 128},
        {"mux=true", 8},
        {"mux=1&concurrency=16", 16},
        {"mux=yes", std::nullopt},
        {"mux=on", std::nullopt},
        {"mux=TRUE", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const auto out = daza::build_outbound(QStringLiteral("trojan://pw@t.example:443?") + QLatin1String(c.query));
        ASSERT_TRUE(out.has_value());
        if (!c.concurrency) {
            EXPECT_FALSE(out->contains("mux"));
            // Goes on to the next case, as reading "mux" or the empty optional below would be
            // invalid here.
            continue;
        }
        EXPECT_EQ(daza::dump_line(out->at("mux")),
                  "{\"enabled\": true, \"concurrency\": " + std::to_string(*c.concurrency) + "}");
    }
}
