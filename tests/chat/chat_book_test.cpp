// Reading the chat book: truthiness, numbers standing for their text, the own name, the
// friend and room rows, and the bubbles of a direct thread and of a room.
#include "chat/chat_book.h"
#include "service/ops_chat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace daza;
using namespace daza::chat;

namespace {

// Malformed text throws here, so a slip in a literal fails its test instead of passing as an empty
// book.
Json parse(const char* text) { return Json::parse(text); }

// Keeps order and duplicates, so comparing with a list checks the sequence as well as the content.
// The mine flag is dropped and has to be checked on the bubble itself.
QStringList texts(const std::vector<Bubble>& bubbles) {
    QStringList out;
    for (const Bubble& b : bubbles) out << b.text;
    return out;
}

// Without a stamp the "at" key is left out, not stored as null. The stamp is a Json so that a case
// can give it as a number (5) or as a text ("17").
Json msg(const char* from, const char* to, const std::string& text, const Json& at = Json()) {
    Json m = {{"from", from}, {"to", to}, {"text", text}};
    if (!at.is_null()) m["at"] = at;
    return m;
}

}  // namespace

TEST(ChatBook, EmptyValuesReadAsTheEmptyTextAndNumbersAsTheirDigits) {
    struct Case {
        const char* value;
        const char* want;
    };
    // Blanks are not stripped here: " a " comes back with both spaces. The number 0 reads as empty
    // while 7 gives "7", and true gives "True" with a capital.
    const Case cases[] = {
        {"null", ""},  {"false", ""},     {"0", ""},     {"\"\"", ""},     {"[]", ""},
        {"{}", ""},    {"7", "7"},        {"\"x\"", "x"}, {"\" a \"", " a "}, {"true", "True"},
    };
    for (const Case& c : cases) {
        const Json obj = {{"v", parse(c.value)}};
        EXPECT_EQ(text_of(obj, "v"), QString::fromUtf8(c.want)) << c.value;
    }
    // A null QString equals an empty one in Qt, so these two checks accept either. What counts is
    // that a missing key and a list at the root give no text and do not throw.
    EXPECT_EQ(text_of(Json::object(), "v"), QString()) << "absent";
    EXPECT_EQ(text_of(parse("[1]"), "v"), QString()) << "not an object";
}

TEST(ChatBook, OwnNamePrefersTheBookAndIsLowerCased) {
    struct Case {
        const char* book;
        const char* signed_in;
        const char* want;
    };
    // The choice falls to the signed-in name whenever the book's name reads as empty: absent, "",
    // false, or a book that is no object. The number 42 is not empty, so it wins over "ali" as the
    // text "42". With both names empty the result is empty.
    const Case cases[] = {
        {R"({"me": "Sara"})", "ali", "sara"},  // the book's name wins
        {R"({})", "Ali", "ali"},               // else the signed-in name
        {R"({"me": ""})", "ALI", "ali"},
        {R"({"me": false})", "", ""},
        {R"({"me": 42})", "ali", "42"},
        {R"([])", "Reza", "reza"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(own_name(parse(c.book), QString::fromUtf8(c.signed_in)), QString::fromUtf8(c.want)) << c.book;
}

TEST(ChatBook, FriendNamesKeepUsableEntriesInOrder) {
    const Json book = parse(R"({"friends": ["sara", {"username": "Ali"}, {"username": "", "name": "Nima"},
                                            "   ", 7, {"name": ""}, {"username": 42}, " reza ", "sara"]})");
    // Nine entries go in and six come out. The blank text, the bare 7 and the object with an empty
    // name drop out. An empty username falls back to the name (Nima), a username of 42 becomes
    // text, " reza " loses its blanks, and the second "sara" stays because duplicates are not
    // merged.
    EXPECT_EQ(friend_names(book), (QStringList{"sara", "Ali", "Nima", "42", "reza", "sara"}));
    // A text or an object under "friends" is not taken for a list of one, and a book that is
    // itself a number has no friends either.
    for (const char* none : {R"({})", R"({"friends": false})", R"({"friends": "sara"})", R"({"friends": {"a": 1}})", "7"})
        EXPECT_TRUE(friend_names(parse(none)).isEmpty()) << none;
}

// A long book is read whole: every friend with its mark from the presence, every room.
TEST(ChatBook, ALongBookIsReadWholeWithEveryMark) {
    Json whole = Json::object();
    whole["presence"] = Json::object();
    for (int i = 0; i < 10000; ++i) {
        whole["friends"].push_back("f" + std::to_string(i));
        // The presence in another order than the friends.
        whole["presence"]["f" + std::to_string(9999 - i)] = (9999 - i) % 2 == 0;
        // The "rooms" member does not exist before the first round; push_back turns the null it
        // finds into a list. The same holds for "friends" above.
        whole["rooms"].push_back({{"id", "r" + std::to_string(i)}});
    }
    const QStringList names = friend_names(whole);
    ASSERT_EQ(names.size(), 10000);
    EXPECT_EQ(names.last(), QStringLiteral("f9999"));
    EXPECT_EQ(room_rows(whole).size(), 10000u);
    const People people = people_of(whole);
    ASSERT_EQ(people.friends.size(), 10000u);
    // The samples are neighbours in pairs, one even and one odd. Even numbers are online, so a
    // mark shifted by one row would be wrong in both. is_online has to agree with the mark that
    // people_of gave the same friend.
    for (int i : {0, 1, 1000, 1001, 9998, 9999}) {
        EXPECT_EQ(people.friends[std::size_t(i)].name, QStringLiteral("f%1").arg(i));
        EXPECT_EQ(people.friends[std::size_t(i)].online, i % 2 == 0) << i;
        EXPECT_EQ(is_online(whole, QStringLiteral("f%1").arg(i)), i % 2 == 0) << i;
    }
    EXPECT_EQ(people.rooms.size(), 10000u);
    EXPECT_EQ(people.rooms.back().id, QStringLiteral("r9999"));
    EXPECT_TRUE(people.room_section);
}

TEST(ChatBook, PresenceIsTheTruthOfTheExactName) {
    const Json book = parse(R"({"presence": {"sara": true, "Ali": 0, "reza": "yes"}})");
    EXPECT_TRUE(is_online(book, "sara"));
    // Ali has an entry, but its value is 0. The value decides, not the presence of the key, which
    // is also why the text "yes" counts as online for reza.
    EXPECT_FALSE(is_online(book, "Ali"));
    EXPECT_TRUE(is_online(book, "reza"));
    EXPECT_FALSE(is_online(book, "Sara")) << "letter case counts";
    EXPECT_FALSE(is_online(book, "nima")) << "no entry";
    EXPECT_FALSE(is_online(parse(R"({"presence": ["sara"]})"), "sara")) << "not an object";
}

TEST(ChatBook, RoomRowsNeedAnIdAndCutTheirTitle) {
    const std::string fifty(50, 'T');
    Json book = parse(R"({"rooms": [5, {"title": "no id"}, {"id": 0}, {"id": 5}, {"id": "r1", "title": "Team"},
                                    {"id": "r2", "title": false}]})");
    book["rooms"].push_back({{"id", "r3"}, {"title", fifty}});
    const std::vector<RoomRow> rows = room_rows(book);
    // Seven entries give four rows. The bare 5, the room without an id and the one with id 0 are
    // dropped, since 0 reads as empty. Id 5 is kept as the text "5".
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].id, "5");
    EXPECT_EQ(rows[0].label, "5");
    EXPECT_EQ(rows[1].label, "Team");
    // A title of false reads as empty, so the id stands in as the label, as it does for the room
    // "5" that has no title.
    EXPECT_EQ(rows[2].label, "r2");
    // The fifty letters are cut to 40, with no ellipsis added.
    EXPECT_EQ(rows[3].label, QString(40, 'T'));

    // This looks at the raw list, not at usable rows: a list holding just the number 1 counts as
    // having entries, although a bare number makes no row in room_rows.
    EXPECT_TRUE(has_room_entries(parse(R"({"rooms": [1]})")));
    EXPECT_FALSE(has_room_entries(parse(R"({"rooms": []})")));
    EXPECT_FALSE(has_room_entries(parse(R"({})")));
    EXPECT_TRUE(room_rows(parse(R"({"rooms": {"id": "r1"}})")).empty());
}

TEST(ChatBook, RoomTitleCutCountsCodePoints) {
    // 39 letters and an emoji outside the BMP: 40 code points, kept whole.
    Json book = {{"rooms", Json::array({{{"id", "r"}, {"title", std::string(39, 'a') + "\xF0\x9F\x98\x80" + "zz"}}})}};
    const std::vector<RoomRow> rows = room_rows(book);
    ASSERT_EQ(rows.size(), 1u);
    // The expected label is 41 UTF-16 units long, because the emoji takes two of them in a
    // QString. A cut at 40 units would split that pair and leave half a character; counting code
    // points keeps it and drops "zz".
    EXPECT_EQ(rows[0].label, QString(39, 'a') + QString::fromUtf8("\xF0\x9F\x98\x80"));
}

TEST(ChatBook, AtReadsWholeNumbersAndTheirTexts) {
    struct Case {
        const char* value;
        long long want;
    };
    // Texts are stripped before they are read, so " 12 " gives 12. A fraction loses its decimals
    // (12.7 gives 12), a negative number is kept, and what is no number reads as 0, the same as no
    // stamp.
    const Case cases[] = {{"17", 17}, {"\"9\"", 9}, {"\" 12 \"", 12}, {"null", 0},   {"false", 0},
                          {"\"\"", 0}, {"\"abc\"", 0}, {"[3]", 0},    {"12.7", 12}, {"-4", -4}};
    for (const Case& c : cases) EXPECT_EQ(at_of(Json{{"at", parse(c.value)}}), c.want) << c.value;
    EXPECT_EQ(at_of(Json::object()), 0);
}

TEST(ChatBook, DirectThreadKeepsTheOpenFriendsMessages) {
    Json book = {{"msgs", Json::array({
                              msg("SARA", "ali", "hi from sara", 1),
                              msg("ali", "Sara", "hi back", 2),
                              msg("sara", "reza", "not for ali", 3),
                              msg("reza", "ali", "other friend", 4),
                              "a text entry",
                              msg("sara", "ali", "   ", 5),
                          })}};
    // Added by hand because msg() sets a text in every message. This one has no "text" key, and it
    // shows as "(photo)" just like the blank text stamped 5.
    book["msgs"].push_back({{"from", "sara"}, {"to", "ali"}, {"at", 6}});
    const std::vector<Bubble> known = direct_bubbles(book, "sara", "ali");
    // Names match without regard to letter case, so "SARA" and "Sara" both belong to the thread.
    // The message to reza drops out because ali is neither its sender nor its receiver, reza's
    // because sara is neither, and the text entry because it is no object.
    EXPECT_EQ(texts(known), (QStringList{"hi from sara", "hi back", "(photo)", "(photo)"}));
    ASSERT_EQ(known.size(), 4u);
    EXPECT_FALSE(known[0].mine);
    EXPECT_TRUE(known[1].mine);

    // Without an own name only the friend test applies.
    EXPECT_EQ(texts(direct_bubbles(book, "Sara", "")),
              (QStringList{"hi from sara", "hi back", "not for ali", "(photo)", "(photo)"}));
    // A sender with other letter case than the own name is still the account itself.
    book["msgs"] = Json::array({msg("ALI", "sara", "mine", 1)});
    // The size is asserted first because the next line indexes the first bubble.
    ASSERT_EQ(direct_bubbles(book, "sara", "ali").size(), 1u);
    EXPECT_TRUE(direct_bubbles(book, "sara", "ali")[0].mine);
}

TEST(ChatBook, DirectThreadOrderAndTheNewestEighty) {
    Json book = {{"msgs", Json::array()}};
    // 100 messages given newest first: the 80 highest stamps remain, oldest at the top.
    for (int i = 100; i >= 1; --i) book["msgs"].push_back(msg("sara", "ali", "m" + std::to_string(i), i));
    const std::vector<Bubble> shown = direct_bubbles(book, "sara", "ali");
    ASSERT_EQ(shown.size(), 80u);
    // The 20 lowest stamps, 1 to 20, fall off, so m21 is at the top. Cutting the list before
    // sorting it would have kept other messages than sorting first.
    EXPECT_EQ(shown.front().text, "m21");
    EXPECT_EQ(shown.back().text, "m100");

    // Stamps given as text sort by their number: "9" comes before "17", which a text comparison
    // would turn round. A missing stamp and "soon" both count as 0 and lead the thread. Equal
    // stamps keep their list order, so the sort has to be stable.
    book["msgs"] = Json::array({msg("sara", "ali", "seventeen", "17"), msg("sara", "ali", "nine", "9"),
                                msg("sara", "ali", "first equal", 5), msg("sara", "ali", "second equal", 5),
                                msg("sara", "ali", "no stamp"), msg("sara", "ali", "odd stamp", "soon")});
    EXPECT_EQ(texts(direct_bubbles(book, "sara", "ali")),
              (QStringList{"no stamp", "odd stamp", "first equal", "second equal", "nine", "seventeen"}));
}

TEST(ChatBook, DirectThreadWithOddMessageLists) {
    for (const char* odd : {R"({})", R"({"msgs": false})", R"({"msgs": {"from": "sara"}})", R"({"msgs": "sara"})"})
        EXPECT_TRUE(direct_bubbles(parse(odd), "sara", "ali").empty()) << odd;
}

TEST(ChatBook, CurrentRoomMatchesTheIdExactly) {
    const Json book = parse(R"({"rooms": [7, {"id": "R1", "title": "upper"}, {"id": "r1", "title": "lower"},
                                           {"id": "r1", "title": "second"}, {"id": 5, "title": "five"}]})");
    // "R1" stands before "r1" in the list, so a match that ignored letter case would return
    // "upper". Of the two rooms called "r1" the first wins.
    EXPECT_EQ(current_room(book, "r1")["title"], "lower");
    // The stored id is the number 5 and the wanted one a text; they match because the id is
    // compared as text.
    EXPECT_EQ(current_room(book, "5")["title"], "five");
    // No match gives an empty object, not null.
    EXPECT_EQ(current_room(book, "r9"), Json::object());
    EXPECT_EQ(current_room(parse(R"({"rooms": false})"), "r1"), Json::object());
}

TEST(ChatBook, RoomLinesNeedASenderAndAText) {
    const Json room = parse(R"({"lines": [{"user": "sara", "text": " hello "}, {"user": "", "text": "no sender"},
                                          {"user": "ali", "text": ""}, {"user": "Ali", "text": "   "}, "line",
                                          {"user": 7, "text": 8}]})");
    const std::vector<Bubble> shown = room_bubbles(room, "ali");
    // Emptiness is tested before stripping. Ali's "" drops the line, while "   " passes the test
    // and is then stripped, which leaves "Ali: ". Sender 7 and text 8 are read as their digits.
    EXPECT_EQ(texts(shown), (QStringList{"sara: hello", "Ali: ", "7: 8"}));
    EXPECT_FALSE(shown[0].mine);
    EXPECT_TRUE(shown[1].mine);
    EXPECT_TRUE(room_bubbles(parse(R"({"lines": {"user": "a"}})"), "ali").empty());
}

TEST(ChatBook, RoomShowsItsLastEightyLinesInListOrder) {
    Json room = {{"lines", Json::array()}};
    // Stamps, if any, are ignored: room lines keep their list order.
    for (int i = 1; i <= 120; ++i)
        room["lines"].push_back({{"user", "sara"}, {"text", "l" + std::to_string(i)}, {"at", 1000 - i}});
    const std::vector<Bubble> shown = room_bubbles(room, "ali");
    ASSERT_EQ(shown.size(), 80u);
    // Of 120 lines the first 40 fall off, so l41 opens. The stamps fall from 999 to 880 as the
    // list goes on; sorting by them would show the lines in reverse.
    EXPECT_EQ(shown.front().text, "sara: l41");
    EXPECT_EQ(shown.back().text, "sara: l120");
}

// What a bubble shows of a message: stripped, whole up to 4,000 characters, else the first
// 4,000 and an ellipsis.
TEST(ChatBook, ABubbleShowsAMessageToWhatItHolds) {
    // The last letter takes two bytes in UTF-8, so this text has 4,000 characters but 4,001 bytes.
    // A limit counted in bytes would cut it.
    const std::string four = std::string(3999, 'a') + "\xD8\xB3";  // 4,000 characters, the last Persian
    struct Case {
        const char* name;
        Json text;
        QString want;
    };
    // Stripping comes before counting: the case with blanks is 4,005 characters long as given and
    // still shows whole. A cut text ends up 4,001 long, because the ellipsis is added after the
    // 4,000 characters.
    const Case cases[] = {
        {"stripped", Json("  hi  "), QStringLiteral("hi")},
        {"a number", Json(42), QStringLiteral("42")},
        {"absent", Json(), QString()},
        {"4,000 characters whole", Json(four), QString::fromStdString(four)},
        {"4,000 and blanks", Json("  " + four + "   "), QString::fromStdString(four)},
        {"4,001 cut", Json(four + "b"), QString::fromStdString(four) + QChar(0x2026)},
        {"megabytes cut", Json(std::string(3900000, 'x')), QString(4000, QLatin1Char('x')) + QChar(0x2026)},
    };
    // An absent text is handed over as a null pointer, not as a pointer to a null Json.
    for (const Case& c : cases) EXPECT_EQ(bubble_text(c.text.is_null() ? nullptr : &c.text), c.want) << c.name;
}
