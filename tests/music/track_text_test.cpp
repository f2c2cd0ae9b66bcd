/*
 * Checks two text helpers through tables of cases, with no server or data folder. Track::blob()
 * joins a track's titles and artists into one lower-cased text, and clock() turns a JSON duration
 * into minutes and seconds, or into empty text when the value is unusable.
 */
#include "music_data/track_text.h"
#include "transport/constants.h"

#include <gtest/gtest.h>

#include <limits>

using daza::Json;
using daza::Track;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

TEST(TrackBlob, JoinsTheFourFieldsLowerCased) {
    struct Case {
        const char *title, *artist, *title_en, *artist_en, *blob;
    } cases[] = {
        {"A", "", "B C", "D", "a b c d"},
        {"", "", "", "", ""},
        {" x", "", "", "Y ", " x y "},  // blanks are kept, only empty fields go
        {"Same", "", "Same", "", "same same"},
        {u8"شب مهتاب", u8"سارا", "Moonlit NIGHT", "Sara", u8"شب مهتاب سارا moonlit night sara"},
        {"ÄÖ", "", "", "", u8"äö"},
    };
    for (const Case& c : cases) {
        Track t;
        t.title = u(c.title);
        t.artist = u(c.artist);
        t.title_en = u(c.title_en);
        t.artist_en = u(c.artist_en);
        // The url and id are filled in to show that they stay out of the blob.
        t.url = QStringLiteral("http://127.0.0.1/a.mp3");
        t.id = QStringLiteral("not part of it");
        EXPECT_EQ(t.blob(), u(c.blob)) << c.title << "|" << c.artist;
    }
}

TEST(Clock, TurnsSecondsIntoMinutesAndSeconds) {
    const double inf = std::numeric_limits<double>::infinity();
    // Minutes are not folded into hours: 3725 is 62 * 60 + 5, so "62:05". Fractions are cut, not
    // rounded, so 59.9 gives "0:59" and 0.9 gives nothing. Text is trimmed and may use an
    // exponent, "1e2" being 100 seconds, but hex, infinities, overflow and booleans give empty
    // text.
    struct Case {
        Json in;
        const char* out;
    } cases[] = {
        {215, "3:35"},   {"215", "3:35"}, {5, "0:05"},       {60, "1:00"},     {3600, "60:00"},
        {3725, "62:05"}, {59.9, "0:59"},  {1, "0:01"},       {" 61 ", "1:01"}, {"1e2", "1:40"},
        {"+75.5", "1:15"},                 {0.9, ""},         {0, ""},          {-5, ""},
        {-0.7, ""},      {nullptr, ""},   {"", ""},          {"x", ""},        {"nan", ""},
        {"inf", ""},     {"-inf", ""},    {"1e999", ""},     {inf, ""},        {"3:35", ""},
        {"0x10", ""},    {true, ""},      {false, ""},       {Json::array({215}), ""},
        {Json::object({{"s", 215}}), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(daza::clock(c.in), QString::fromUtf8(c.out)) << c.in.dump();
}

}  // namespace
