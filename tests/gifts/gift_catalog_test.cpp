// The gift catalogue's rows and its local copy in the data folder.
#include "gifts/gift_catalog.h"
#include "amount_cases.h"

#include "base/text.h"
#include "test_env.h"
#include "transport/data_dir.h"
#include "test_files.h"
#include "support/small_stack.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace daza;

namespace {

Json j(const char* text) { return Json::parse(text); }

std::string rows_text(const QList<GiftRow>& rows) {
    Json a = Json::array();
    for (const GiftRow& r : rows) a.push_back(r);
    return a.dump();
}

using test::file_bytes;
using test::put_bytes;

struct RowCase {
    const char* raw;
    const char* rows;  // the expected rows as compact JSON
};

TEST(GiftRows, CleansEntriesOfEveryCatalogueShape) {
    const std::vector<RowCase> cases = {
        {R"({"items":[{"id":"a","name":"A","kind":"gem","coins":5}]})", R"([{"id":"a","name":"A","kind":"gem","coins":5}])"},
        {R"({"gifts":[{"id":"a","name":"A","coins":5}]})", R"([{"id":"a","name":"A","kind":"gem","coins":5}])"},
        {R"({"catalog":[{"id":"a","name":"A","coins":5}]})", R"([{"id":"a","name":"A","kind":"gem","coins":5}])"},
        // An empty "gifts" is passed over; a non-array one ends the search.
        {R"({"gifts":[],"items":[{"id":"a"}]})", R"([{"id":"a","name":"a","kind":"gem","coins":0}])"},
        {R"({"gifts":{"x":1},"items":[{"id":"a"}]})", "[]"},
        {"[]", "[]"},
        {"5", "[]"},
        {R"("gifts")", "[]"},
        {"{}", "[]"},
        // Elements that are not objects are skipped, the rest still read.
        {R"({"gifts":[[1],"x",{"id":"b"}]})", R"([{"id":"b","name":"b","kind":"gem","coins":0}])"},
        // Unusable ids drop the element; a number becomes its digits; blanks are trimmed.
        {R"({"gifts":[{"id":0},{"id":false},{"id":null},{"name":"n"},{"id":""},{"id":"  "},{"id":7},{"id":" r "}]})",
         R"([{"id":"7","name":"7","kind":"gem","coins":0},{"id":"r","name":"r","kind":"gem","coins":0}])"},
        // Price: "coins" 0 wins over "price"; null or "" falls back; a text is read as an amount,
        // and a value that is no amount is -1, no price.
        {R"({"gifts":[{"id":"a","coins":0,"price":50},{"id":"b","coins":null,"price":50},{"id":"c","coins":"","price":50},{"id":"d"},{"id":"e","coins":"120"},{"id":"f","coins":"lots"}]})",
         R"([{"id":"a","name":"a","kind":"gem","coins":0},{"id":"b","name":"b","kind":"gem","coins":50},{"id":"c","name":"c","kind":"gem","coins":50},{"id":"d","name":"d","kind":"gem","coins":0},{"id":"e","name":"e","kind":"gem","coins":120},{"id":"f","name":"f","kind":"gem","coins":-1}])"},
        // Name falls back to the title, then the id, and is not trimmed; kind defaults to "gem".
        {R"({"gifts":[{"id":"a","name":"","title":"T"},{"id":"b","name":" N ","kind":"coin"},{"id":"c","kind":""},{"id":"d","kind":"Coin"}]})",
         R"([{"id":"a","name":"T","kind":"gem","coins":0},{"id":"b","name":" N ","kind":"coin","coins":0},{"id":"c","name":"c","kind":"gem","coins":0},{"id":"d","name":"d","kind":"Coin","coins":0}])"},
        // Duplicates stay, in catalogue order.
        {R"({"gifts":[{"id":"a"},{"id":"a"}]})",
         R"([{"id":"a","name":"a","kind":"gem","coins":0},{"id":"a","name":"a","kind":"gem","coins":0}])"},
    };
    for (const RowCase& c : cases) EXPECT_EQ(rows_text(gift_rows(j(c.raw))), j(c.rows).dump()) << c.raw;
    EXPECT_TRUE(gift_rows(std::optional<Json>()).isEmpty());
}

TEST(GiftRows, PricesAreReadAsReceivedAmounts) {
    for (const test::AmountCase& c : test::amount_cases()) {
        Json raw = {{"gifts", Json::array({{{"id", "a"}, {"coins", c.value}, {"price", 50}}})}};
        const QList<GiftRow> rows = gift_rows(raw);
        ASSERT_EQ(rows.size(), 1) << c.name;
        EXPECT_EQ(rows[0]["coins"], c.shown ? Json(std::stoll(c.shown)) : Json(-1)) << c.name;
    }
}

TEST(GiftRows, KeepsMemberOrder) {
    const QList<GiftRow> rows = gift_rows(j(R"({"gifts":[{"coins":3,"kind":"k","name":"n","id":"i"}]})"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].dump(), R"({"id":"i","name":"n","kind":"k","coins":3})");
}

TEST(GiftCache, WritesOneExactLineAndReadsItBack) {
    test::fresh_appdata();
    const QList<GiftRow> rows = gift_rows(j(
        R"({"gifts":[{"id":"rose","name":"گل \"سرخ\"","coins":5},{"id":"m","name":"Month","kind":"coin","coins":-2}]})"));
    save_gift_cache(rows);
    const QString path = gift_cache_path();
    EXPECT_EQ(QFileInfo(path).fileName(), "gift_catalog.json");
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(daza_dir()).absoluteFilePath());
    const QByteArray want = QByteArray(u8"{\"gifts\": [{\"id\": \"rose\", \"name\": \"گل \\\"سرخ\\\"\", \"kind\": \"gem\", "
                                       u8"\"coins\": 5}, {\"id\": \"m\", \"name\": \"Month\", \"kind\": \"coin\", \"coins\": -1}]}");
    EXPECT_EQ(file_bytes(path), want);
    EXPECT_EQ(rows_text(read_gift_cache()), rows_text(rows));

    // A later save replaces the whole file.
    save_gift_cache(gift_rows(j(R"({"gifts":[{"id":"x"}]})")));
    EXPECT_EQ(file_bytes(path), QByteArray(R"({"gifts": [{"id": "x", "name": "x", "kind": "gem", "coins": 0}]})"));
    EXPECT_FALSE(QDir(daza_dir()).entryList(QDir::Files).join(" ").contains(".tmp"));
}

TEST(GiftCache, BrokenCopiesReadAsNoRowsAndStayUntouched) {
    const std::vector<QByteArray> broken = {
        QByteArray(),
        QByteArray("{"),
        QByteArray("{\"gifts\": [{\"id\": \"a\xff\"}]}"),
        QByteArray("\xEF\xBB\xBF{\"gifts\": [{\"id\": \"a\"}]}"),
        QByteArray("[{\"id\": \"a\"}]"),
        QByteArray("{\"gifts\": [{\"id\": \"a\"}"),
        // Hostile copies: nested far too deep, or 50 MB of an unfinished document.
        "{\"gifts\": " + QByteArray(100000, '[') + QByteArray(100000, ']') + "}",
        "{\"gifts\": [" + QByteArray(50 << 20, '{'),
    };
    for (const QByteArray& bytes : broken) {
        test::fresh_appdata();
        put_bytes(gift_cache_path(), bytes);
        // On a 1 MB stack, as the reader may run on Windows.
        test::run_on_small_stack([] { EXPECT_TRUE(read_gift_cache().isEmpty()); });
        EXPECT_TRUE(file_bytes(gift_cache_path()) == bytes) << bytes.left(40).toStdString();
    }
    test::fresh_appdata();
    EXPECT_TRUE(read_gift_cache().isEmpty());
    EXPECT_FALSE(QFile::exists(gift_cache_path()));
}

TEST(GiftCache, UnwritableCopyIsIgnoredQuietly) {
    test::fresh_appdata();
    // A folder where the file should be: nothing can be written or read there.
    ASSERT_TRUE(QDir().mkpath(gift_cache_path()));
    save_gift_cache(gift_rows(j(R"({"gifts":[{"id":"a"}]})")));
    EXPECT_TRUE(read_gift_cache().isEmpty());
    EXPECT_TRUE(QFileInfo(gift_cache_path()).isDir());

    // A file where the data folder should be: no folder can be made.
    const QString dir = test::fresh_appdata();
    put_bytes(dir, "x");
    save_gift_cache(gift_rows(j(R"({"gifts":[{"id":"a"}]})")));
    EXPECT_TRUE(read_gift_cache().isEmpty());
    EXPECT_EQ(file_bytes(dir), QByteArray("x"));
}

}  // namespace
