#include "base/json.h"

#include "support/cpu_clock.h"
#include "support/small_stack.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>
#include <vector>

using daza::Json;

TEST(JsonForms, SessionFormIsIndentedWithCrLfAndRawUtf8) {
    Json s = Json::object();
    s["mid"] = "3BD7FA860C2FD9C88D99BE50F5091962";
    s["username"] = u8"علی";
    s["notify"] = {{"vpn", true}, {"quota", false}};
    s["imports"] = Json::array();
    s["empty"] = Json::object();
    EXPECT_EQ(daza::dump_session(s),
              "{\r\n  \"mid\": \"3BD7FA860C2FD9C88D99BE50F5091962\",\r\n  \"username\": \"" + std::string(u8"علی") +
                  "\",\r\n  \"notify\": {\r\n    \"vpn\": true,\r\n    \"quota\": false\r\n  },\r\n"
                  "  \"imports\": [],\r\n  \"empty\": {}\r\n}");
}

TEST(JsonForms, OneLineFormEscapesNonAsciiWithSurrogatePairs) {
    Json b = Json::object();
    b["mark"] = "m";
    b["text"] = u8"سلام \U0001F600";
    b["e"] = u8"é\n\"/\x01";
    b["n"] = 4611686018427387903LL;
    b["r"] = 12.0;
    b["list"] = {1, "a", nullptr};
    EXPECT_EQ(daza::dump_line(b),
              "{\"mark\": \"m\", \"text\": \"\\u0633\\u0644\\u0627\\u0645 \\ud83d\\ude00\", "
              "\"e\": \"\\u00e9\\n\\\"/\\u0001\", \"n\": 4611686018427387903, \"r\": 12.0, \"list\": [1, \"a\", null]}");
    EXPECT_EQ(daza::dump_line(Json::object()), "{}");
    EXPECT_EQ(daza::dump_line(b["text"], false), "\"" + std::string(u8"سلام \U0001F600") + "\"");
}

TEST(JsonForms, ReplacedKeyKeepsItsPlaceAndReaddedKeyGoesLast) {
    Json o = Json::object();
    o["a"] = 1;
    o["b"] = 2;
    o["a"] = 3;
    EXPECT_EQ(daza::dump_line(o), "{\"a\": 3, \"b\": 2}");
    o.erase("a");
    o["a"] = 4;
    EXPECT_EQ(daza::dump_line(o), "{\"b\": 2, \"a\": 4}");
}

TEST(JsonForms, StrictReaderRefusesBomInvalidUtf8AndJunk) {
    struct Case {
        std::string in;
        bool ok;
    } cases[] = {
        {"{\"a\": 1}", true},
        {"\xEF\xBB\xBF{\"a\": 1}", false},
        {"{\"a\": \"\xff\"}", false},
        {"{\"a\": ", false},
        {"", false},
        {"[1, 2]", true},
        {"\"\\ud800\"", false},
        {"1e400", false},
        // Nothing but white space may follow the value; a NUL byte ends nothing.
        {" {\"a\": 1} \r\n\t", true},
        {"{\"a\": 1} x", false},
        {"{\"a\": 1}{}", false},
        {std::string("{\"a\": 1}\0garbage", 16), false},
        {std::string("{\"a\": 1}\0", 9), false},
        {std::string("[1]\0", 4), false},
        {std::string("\0", 1), false},
        {std::string("{\"a\": \"x\0y\"}", 12), false},
        {"{\"a\": \"x\\u0000y\"}", true},
    };
    for (const auto& c : cases) EXPECT_EQ(daza::parse_strict(c.in).has_value(), c.ok) << c.in;
    auto big = daza::parse_strict("{\"since\": 4611686018427387903, \"r\": 1e5}");
    ASSERT_TRUE(big);
    EXPECT_TRUE((*big)["since"].is_number_integer());
    EXPECT_EQ((*big)["since"].get<std::int64_t>(), 4611686018427387903LL);
    EXPECT_TRUE((*big)["r"].is_number_float());
}

TEST(JsonValues, TruthinessFollowsTheProgramRules) {
    for (const char* falsy : {"null", "false", "0", "0.0", "\"\"", "[]", "{}"})
        EXPECT_FALSE(daza::truthy(Json::parse(falsy))) << falsy;
    for (const char* set : {"true", "1", "-1", "0.5", "\"0\"", "\"false\"", "[0]", "{\"a\":null}"})
        EXPECT_TRUE(daza::truthy(Json::parse(set))) << set;
    EXPECT_FALSE(daza::truthy(static_cast<const Json*>(nullptr)));
    EXPECT_TRUE(daza::is_true(Json(true)));
    EXPECT_FALSE(daza::is_true(Json(1)));
    EXPECT_FALSE(daza::is_true(Json("true")));
    EXPECT_TRUE(daza::is_false(Json(false)));
    EXPECT_FALSE(daza::is_false(Json(0)));
}

TEST(JsonValues, MemberLookupNeverInserts) {
    const Json o = {{"a", 1}};
    EXPECT_EQ(daza::member(o, "zzz"), nullptr);
    EXPECT_EQ(o.size(), 1u);
    EXPECT_EQ(daza::str_of(o, "a", "fb"), "fb");
}

TEST(JsonValues, TextFormOfEveryKind) {
    struct Case {
        Json v;
        std::string out;
    } cases[] = {
        {Json("x"), "x"},           {Json(12), "12"},
        {Json(12.0), "12.0"},       {Json(0.42), "0.42"},
        {Json(1e15), "1000000000000000.0"},
        {Json(1e16), "1e+16"},      {Json(0.0001), "0.0001"},
        {Json(1e-5), "1e-05"},      {Json(90000.7), "90000.7"},
        {Json(-3.25e-7), "-3.25e-07"},
        {Json(true), "True"},       {Json(false), "False"},
        {Json(nullptr), "None"},    {Json::parse("[1, \"b\"]"), "[1, \"b\"]"},
        {Json(-7), "-7"},           {Json(0.0), "0.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(daza::text_form(c.v), c.out) << c.v.dump();
}

namespace {

std::string nested(int depth, const std::string& open, const std::string& core, const std::string& close) {
    std::string s;
    s.reserve((open.size() + close.size()) * size_t(depth) + core.size());
    for (int i = 0; i < depth; ++i) s += open;
    s += core;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
}

}  // namespace

// Nesting is bounded before anything is built: a hostile document deep enough to exhaust
// the stack in copies and writers is simply unreadable, like any broken one.
TEST(JsonDepth, ReaderRefusesNestingBeyondTheLimit) {
    const int limit = daza::JSON_MAX_DEPTH;
    struct Case {
        const char* name;
        std::string in;
        bool ok;
    } cases[] = {
        {"arrays at the limit", nested(limit, "[", "1", "]"), true},
        {"arrays one past", nested(limit + 1, "[", "1", "]"), false},
        {"objects at the limit", nested(limit, "{\"a\": ", "1", "}"), true},
        {"objects one past", nested(limit + 1, "{\"a\": ", "1", "}"), false},
        {"100,000 arrays", nested(100000, "[", "", "]"), false},
        {"100,000 objects", nested(100000, "{\"k\":", "null", "}"), false},
        // A member after a deep value made the old reader copy the deep value recursively.
        {"deep value then a member", "{\"a\": " + nested(90000, "[", "", "]") + ", \"b\": 1}", false},
        {"deep but cut short", nested(100000, "[", "", ""), false},
        // Brackets inside texts are text, escaped quotes included.
        {"brackets in a text", "{\"a\": \"" + std::string(100000, '[') + "\\\"[[\"}", true},
        {"shallow siblings", "[" + nested(limit - 1, "[", "", "]") + ", " + nested(limit - 1, "{\"x\":", "0", "}") + "]",
         true},
        {"more closing than opening", "[1]]", false},
    };
    for (const Case& c : cases) {
        const std::optional<Json> v = daza::parse_strict(c.in);
        EXPECT_EQ(v.has_value(), c.ok) << c.name;
    }
    // The program's own files may nest deeper, still within their own bound.
    EXPECT_TRUE(daza::parse_strict(nested(limit + 3, "[", "", "]"), daza::JSON_FILE_DEPTH));
    EXPECT_FALSE(daza::parse_strict(nested(daza::JSON_FILE_DEPTH + 1, "[", "", "]"), daza::JSON_FILE_DEPTH));
}

// The same on a 1 MB stack (the Windows default): reading, copying and writing out the
// deepest accepted value fit, and the deepest hostile input does not crash.
namespace {

// An object of n members "k0": 0, "k1": 1, ...
std::string object_of(std::size_t n) {
    std::string out = "{";
    for (std::size_t i = 0; i < n; ++i) out += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    return out + "}";
}

}  // namespace

// Every member is read, in its order: a presence of 1,200 names marks the 1,200th online.
TEST(JsonMembers, AnObjectKeepsEveryMemberInOrder) {
    struct Case {
        const char* name;
        std::string in;
        std::string path;  // JSON pointer of the object looked at
        std::size_t members;
    };
    const std::vector<Case> cases = {
        {"1,200 names", object_of(1200), "", 1200},
        {"nested, counted apart", "{\"a\": " + object_of(1005) + ", \"b\": 1}", "/a", 1005},
        {"the outer one", "{\"a\": " + object_of(1005) + ", \"b\": 1}", "", 2},
        {"objects in a list each count alone", "[" + object_of(1001) + "," + object_of(3) + "]", "/0", 1001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Json> v = daza::parse_strict(c.in);
        ASSERT_TRUE(v.has_value());
        const Json& obj = v->at(Json::json_pointer(c.path));
        EXPECT_EQ(obj.size(), c.members);
    }
    const std::optional<Json> all = daza::parse_strict(object_of(1200));
    ASSERT_TRUE(all);
    std::size_t i = 0;
    for (auto it = all->begin(); it != all->end(); ++it, ++i) {
        ASSERT_EQ(it.key(), "k" + std::to_string(i));
        ASSERT_EQ(it.value(), i);
    }
    EXPECT_EQ((*all)["k1199"], 1199);
    std::string long_list = "[";
    for (int n = 0; n < 5000; ++n) long_list += n ? ",1" : "1";
    EXPECT_EQ(daza::parse_strict(long_list + "]")->size(), 5000u);
}

// A name given twice keeps its first place and its last value, in a small object and in a
// large one alike (they are checked in different ways).
TEST(JsonMembers, ARepeatedNameKeepsItsFirstPlaceAndItsLastValue) {
    std::string large = "{\"z\": 0";
    for (int n = 0; n < 40; ++n) large += ",\"k" + std::to_string(n) + "\": " + std::to_string(n);
    large += ",\"z\": 9, \"k3\": \"x\"}";
    struct Case {
        const char* name;
        std::string in;
        std::string keys;  // the names in order
        std::string z;     // the value of "z" in its one-line form
    };
    const std::vector<Case> cases = {
        {"small", R"({"z": 1, "a": 2, "z": 3})", "za", "3"},
        {"small, three times", R"({"z": 1, "z": {"q": 1}, "a": 2, "z": [4]})", "za", "[4]"},
        {"nested", R"({"a": {"z": 1, "z": 2}, "z": 0})", "az", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Json> v = daza::parse_strict(c.in);
        ASSERT_TRUE(v);
        std::string keys;
        for (auto it = v->begin(); it != v->end(); ++it) keys += it.key();
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(daza::dump_line((*v)["z"]), c.z);
    }
    EXPECT_EQ(daza::parse_strict(R"({"a": {"z": 1, "z": 2}})")->at("a"), Json({{"z", 2}}));
    const std::optional<Json> v = daza::parse_strict(large);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->size(), 41u);
    EXPECT_EQ(v->begin().key(), "z");
    EXPECT_EQ(v->begin().value(), 9);
    EXPECT_EQ((*v)["k3"], "x");
    EXPECT_EQ(std::next(v->begin(), 4).key(), "k3");
    EXPECT_EQ(v->rbegin().key(), "k39");
}

// An object of 100,000 names (a few MB) is read whole in a moment; looking each name up
// among those before it took minutes.
TEST(JsonMembers, AHundredThousandMembersAreReadWholeQuickly) {
    const std::string text = object_of(100000);
    daza::test::CpuClock clock;
    const std::optional<Json> v = daza::parse_strict(text);
    const long long took = clock.elapsed();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->size(), 100000u);
    EXPECT_EQ(std::prev(v->end()).key(), "k99999");
    // Well under a second in a plain build; the bound leaves room for the sanitizers.
    EXPECT_LT(took, 4000);
}

TEST(JsonDepth, SmallThreadStackSurvivesDeepInput) {
    daza::test::run_on_small_stack([] {
        for (const std::string& open : {std::string("["), std::string("{\"a\":")}) {
            const std::string close = open == "[" ? "]" : "}";
            EXPECT_FALSE(daza::parse_strict(nested(100000, open, "0", close)));
            EXPECT_FALSE(daza::parse_strict(nested(12000, open, "0", close)));
            const std::optional<Json> v =
                daza::parse_strict(nested(daza::JSON_FILE_DEPTH, open, "0", close), daza::JSON_FILE_DEPTH);
            ASSERT_TRUE(v);
            const Json copy = *v;
            EXPECT_EQ(copy, *v);
            EXPECT_EQ(daza::dump_line(copy), daza::text_form(copy));
            EXPECT_FALSE(daza::dump_session(copy).empty());
        }
    });
}
