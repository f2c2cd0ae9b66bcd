// The saved lists file: reading and repairing what is on disk, the exact bytes written,
// and the replacing write that never leaves a half-written file.
#include "charts/playlists.h"

#include "base/text.h"
#include "test_env.h"
#include "test_files.h"
#include "support/small_stack.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace daza;

namespace {

using test::file_bytes;
using test::put_bytes;

std::string rows_bytes(const QList<PlaylistRow>& rows) { return playlists_bytes(rows); }

// Checks the type first because get<std::string>() throws on a JSON value that is not a string,
// while a wrong id should only fail the expectation. The size test fixes the length and the
// pattern the alphabet, so capital hex digits are refused too.
bool is_hex_id(const Json& id, int n) {
    if (!id.is_string()) return false;
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]+$"));
    const QString s = qs(id.get<std::string>());
    return s.size() == n && hex.match(s).hasMatch();
}

QString repeat(const char* piece, int n) { return QString::fromUtf8(piece).repeated(n); }

// Works in a data folder prepared afresh before each test, so a file or ".part" left by one test
// is not there for the next. The tests put bytes at path themselves and call the playlist
// functions without passing it, so path has to name the same file those functions use.
struct PlaylistsFileTest : ::testing::Test {
    void SetUp() override {
        dir = test::fresh_appdata();
        // mkpath also succeeds when the folder already exists, so the tests can write straight
        // into it either way.
        QDir().mkpath(dir);
        path = dir + QStringLiteral("/playlists.json");
    }
    QString dir;
    QString path;
};

}  // namespace

TEST_F(PlaylistsFileTest, FilesThatHoldNoListsReadAsNone) {
    const QByteArray bom("\xEF\xBB\xBF");
    // Well-formed on its own, so the two cases that embed it are refused for what surrounds it: an
    // enclosing object, or the three bytes in front.
    const QByteArray valid(R"([{"id": "a", "name": "Mix", "tracks": [], "best": ""}])");
    struct Case {
        const char* name;
        std::optional<QByteArray> bytes;  // no value: no file
        PlaylistsFile state;
    };
    // The states tell apart files that all give zero rows. Zero bytes is empty, but three blank
    // bytes are already foreign, and "[]" is a proper file that happens to hold no lists. A single
    // bad byte sequence inside a name makes the whole file foreign; the list around it is not
    // rescued.
    const std::vector<Case> cases = {
        {"no file", std::nullopt, PlaylistsFile::missing},
        {"empty file", QByteArray(), PlaylistsFile::empty},
        {"an object", QByteArray(R"({"id": "a", "name": "Mix"})"), PlaylistsFile::foreign},
        {"an object wrapping the lists", QByteArray(R"({"lists": )") + valid + "}", PlaylistsFile::foreign},
        {"a byte-order mark before a valid array", bom + valid, PlaylistsFile::foreign},
        {"invalid UTF-8 inside a name", QByteArray("[{\"id\": \"a\", \"name\": \"\xFF\xFE\"}]"), PlaylistsFile::foreign},
        {"broken JSON", QByteArray(R"([{"id": "a", "name": )"), PlaylistsFile::foreign},
        {"a number", QByteArray("5"), PlaylistsFile::foreign},
        {"only blanks", QByteArray("  \n"), PlaylistsFile::foreign},
        {"an empty array", QByteArray("[]"), PlaylistsFile::lists},
    };
    for (const Case& c : cases) {
        // Clears what the previous case wrote; without this the case with no bytes would find an
        // old file instead of none.
        QFile::remove(path);
        if (c.bytes) put_bytes(path, *c.bytes);
        const PlaylistsRead read = read_playlists();
        EXPECT_TRUE(read.rows.isEmpty()) << c.name;
        EXPECT_EQ(read.state, c.state) << c.name;
        // load_playlists gives rows without a state, so its callers see the same empty result for
        // a missing file and a foreign one.
        EXPECT_TRUE(load_playlists().isEmpty()) << c.name;
    }
}

TEST_F(PlaylistsFileTest, AFolderInPlaceOfTheFileIsUnreadable) {
    // Makes a folder named playlists.json. Something is there but cannot be read as a file, which
    // must not be reported as missing.
    ASSERT_TRUE(QDir().mkpath(path));
    const PlaylistsRead read = read_playlists();
    EXPECT_TRUE(read.rows.isEmpty());
    EXPECT_EQ(read.state, PlaylistsFile::unreadable);
}

TEST_F(PlaylistsFileTest, ReadingRepairsListsAndTracks) {
    // With the emoji added this is 40 code points but 41 UTF-16 units, as the emoji takes two. A
    // cut at 40 units would split the emoji in half; the right cut keeps it whole and drops only
    // the "b" after it.
    const QString a39 = repeat("a", 39);
    struct Case {
        const char* name;
        QString file;
        QString written;  // what the next save writes of the repaired lists
    };
    const std::vector<Case> cases = {
        {"members come back in their order; others are dropped",
         QStringLiteral(R"([{"best": "t1", "color": "red", "tracks": [{"url": "https://x/a.mp3", "extra": 1, "artist": "B", "title": "A", "id": "t1"}], "name": "Mix", "id": "L1"}])"),
         QStringLiteral(R"([{"id": "L1", "name": "Mix", "tracks": [{"id": "t1", "title": "A", "artist": "B", "url": "https://x/a.mp3"}], "best": "t1"}])")},
        {"tracks stay only with an address beginning with lower-case http",
         QStringLiteral(R"([{"id": "L", "name": "N", "tracks": [{"id": "1", "url": "https://a"}, {"id": "2", "url": "http://b"}, {"id": "3", "url": "httpx"}, {"id": "4", "url": "HTTP://c"}, {"id": "5", "url": "ftp://d"}, {"id": "6", "url": ""}, {"id": "7"}, {"id": "8", "url": 5}, "https://e", [1], {"id": "9", "url": " https://f"}], "best": ""}])"),
         QStringLiteral(R"([{"id": "L", "name": "N", "tracks": [{"id": "1", "title": "", "artist": "", "url": "https://a"}, {"id": "2", "title": "", "artist": "", "url": "http://b"}, {"id": "3", "title": "", "artist": "", "url": "httpx"}], "best": ""}])")},
        {"tracks that are not an array give none; the list keeps its place",
         QStringLiteral(R"([{"id": "A", "tracks": "https://x"}, {"id": "B", "tracks": {"url": "https://x"}}, {"id": "C", "tracks": 3}, {"id": "D", "tracks": true}, {"id": "E", "tracks": null}, {"id": "F", "tracks": [{"url": "ftp://x"}]}])"),
         QStringLiteral(R"([{"id": "A", "name": "List", "tracks": [], "best": ""}, {"id": "B", "name": "List", "tracks": [], "best": ""}, {"id": "C", "name": "List", "tracks": [], "best": ""}, {"id": "D", "name": "List", "tracks": [], "best": ""}, {"id": "E", "name": "List", "tracks": [], "best": ""}, {"id": "F", "name": "List", "tracks": [], "best": ""}])")},
        {"names: empty ones become List, others their text, cut to 40 code points",
         QStringLiteral(R"([{"id": "a", "name": ""}, {"id": "b", "name": 0}, {"id": "c", "name": false}, {"id": "d", "name": 7}, {"id": "e", "name": "%1"}, {"id": "f", "name": "%2"}, {"id": "g", "name": " x "}])")
             .arg(repeat("n", 50), a39 + QStringLiteral("\U0001F600b")),
         QStringLiteral(R"([{"id": "a", "name": "List", "tracks": [], "best": ""}, {"id": "b", "name": "List", "tracks": [], "best": ""}, {"id": "c", "name": "List", "tracks": [], "best": ""}, {"id": "d", "name": "7", "tracks": [], "best": ""}, {"id": "e", "name": "%1", "tracks": [], "best": ""}, {"id": "f", "name": "%2", "tracks": [], "best": ""}, {"id": "g", "name": " x ", "tracks": [], "best": ""}])")
             .arg(repeat("n", 40), a39 + QStringLiteral("\U0001F600"))},
        {"ids and best are never cut; other values become their text",
         QStringLiteral(R"([{"id": "%1", "best": "%2"}, {"id": 5, "best": 12}, {"id": "x", "best": null}])").arg(repeat("i", 100), repeat("b", 100)),
         QStringLiteral(R"([{"id": "%1", "name": "List", "tracks": [], "best": "%2"}, {"id": "5", "name": "List", "tracks": [], "best": "12"}, {"id": "x", "name": "List", "tracks": [], "best": ""}])").arg(repeat("i", 100), repeat("b", 100))},
        {"track texts are cut in code points: id 80, title and artist 120, address 500",
         QStringLiteral(R"([{"id": "L", "tracks": [{"id": "%1", "title": "%2", "artist": "%3", "url": "%4"}]}])")
             .arg(repeat("d", 79) + QStringLiteral("\U0001F3B5z"), repeat("t", 119) + QStringLiteral("\U0001F3B5z"),
                  repeat("r", 121), QStringLiteral("https://") + repeat("u", 600)),
         QStringLiteral(R"([{"id": "L", "name": "List", "tracks": [{"id": "%1", "title": "%2", "artist": "%3", "url": "%4"}], "best": ""}])")
             .arg(repeat("d", 79) + QStringLiteral("\U0001F3B5"), repeat("t", 119) + QStringLiteral("\U0001F3B5"),
                  repeat("r", 120), QStringLiteral("https://") + repeat("u", 492))},
        {"a track without id keeps the empty text; number members become text",
         QStringLiteral(R"([{"id": "L", "tracks": [{"title": 3.5, "artist": true, "url": "https://a"}]}])"),
         QStringLiteral(R"([{"id": "L", "name": "List", "tracks": [{"id": "", "title": "3.5", "artist": "True", "url": "https://a"}], "best": ""}])")},
        {"Persian text and characters JSON must escape",
         QStringLiteral(R"([{"id": "L", "name": "آهنگ‌های شب \"x\" \\ \t"}])"),
         QStringLiteral(R"([{"id": "L", "name": "آهنگ‌های شب \"x\" \\ \t", "tracks": [], "best": ""}])")},
    };
    for (const Case& c : cases) {
        put_bytes(path, c.file.toUtf8());
        const PlaylistsRead read = read_playlists();
        // Repairs do not change the state: a file whose outer value is an array of lists counts as
        // lists even when tracks or members in it were dropped.
        EXPECT_EQ(read.state, PlaylistsFile::lists) << c.name;
        // Comparing the written text as a whole also checks member order, spacing and escaping,
        // which a member by member comparison would miss.
        EXPECT_EQ(qs(rows_bytes(read.rows)), c.written) << c.name;
    }
}

TEST_F(PlaylistsFileTest, ListsWithoutAnIdGetANewOne) {
    // Elements that are not objects are skipped; empty ids are replaced, each afresh.
    put_bytes(path, R"([1, "text", {}, {"id": 0, "name": "zero"}, {"id": "", "name": "blank"}, null, {"id": " ", "name": "space"}])");
    const QList<PlaylistRow> rows = load_playlists();
    // Seven elements go in and 1, "text" and null fall out, leaving four; the empty object still
    // counts as a list. ASSERT stops the test here, before the indexing below could run past the
    // end.
    ASSERT_EQ(rows.size(), 4);
    const std::vector<std::string> names = {"List", "zero", "blank", "space"};
    // Stops before the fourth row, whose id of one space is kept and so is not hex.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(is_hex_id(rows[i]["id"], 12)) << rows[i].dump();
        EXPECT_EQ(rows[i]["name"], names[static_cast<size_t>(i)]);
        EXPECT_EQ(rows[i]["tracks"], Json::array());
        EXPECT_EQ(rows[i]["best"], "");
    }
    // These two lists came in with the ids 0 and "", both treated as no id. If they shared a new
    // id, the lists could not be told apart by it.
    EXPECT_NE(rows[1]["id"], rows[2]["id"]);
    // A blank id is a text, so it stays.
    EXPECT_EQ(rows[3]["id"], " ");
    // Reading changes nothing on disk.
    EXPECT_EQ(file_bytes(path),
              QByteArray(R"([1, "text", {}, {"id": 0, "name": "zero"}, {"id": "", "name": "blank"}, null, {"id": " ", "name": "space"}])"));
}

TEST_F(PlaylistsFileTest, NewIdsAreTwelveLowerCaseHexDigits) {
    const QString a = new_playlist_id();
    EXPECT_TRUE(is_hex_id(ss(a), 12)) << a.toStdString();
    EXPECT_NE(a, new_playlist_id());
}

TEST_F(PlaylistsFileTest, SaveWritesOneLineOfUtf8WithoutAFinalBreak) {
    // The members are set in the order in which the file is expected to show them: id, name,
    // tracks, best.
    PlaylistRow row = Json::object();
    row["id"] = "0a1b2c3d4e5f";
    row["name"] = "شب‌ها";
    // The inner braces hold pairs that begin with a string, so they build an object; Json::array
    // wraps it into a list of one track.
    row["tracks"] = Json::array({Json{{"id", "t1"}, {"title", "Tom & Jerry"}, {"artist", "آ"}, {"url", "https://m/1.mp3"}}});
    row["best"] = "t1";
    PlaylistRow empty = Json::object();
    empty["id"] = "ffffffffffff";
    empty["name"] = "List";
    empty["tracks"] = Json::array();
    empty["best"] = "";
    save_playlists({row, empty});
    EXPECT_EQ(file_bytes(path),
              QStringLiteral(R"([{"id": "0a1b2c3d4e5f", "name": "شب‌ها", "tracks": [{"id": "t1", "title": "Tom & Jerry", "artist": "آ", "url": "https://m/1.mp3"}], "best": "t1"}, {"id": "ffffffffffff", "name": "List", "tracks": [], "best": ""}])")
                  .toUtf8());
    // The new content goes to the ".part" name first and is then moved over the real one, so after
    // a good save nothing may remain there.
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".part")));
    // What was written reads back the same.
    EXPECT_EQ(qs(rows_bytes(load_playlists())), QString::fromUtf8(file_bytes(path)));

    // Saving no lists replaces the earlier content with "[]" rather than zero bytes, so the next
    // read gives the state lists and not empty.
    save_playlists({});
    EXPECT_EQ(file_bytes(path), QByteArray("[]"));
}

TEST_F(PlaylistsFileTest, AFailedWriteLeavesTheOldFileWhole) {
    const QByteArray old(R"([{"id": "old", "name": "Kept", "tracks": [], "best": ""}])");
    PlaylistRow row = Json::object();
    row["id"] = "new";
    row["name"] = "New";
    row["tracks"] = Json::array();
    row["best"] = "";
    const QString part = path + QStringLiteral(".part");

    // The temporary file cannot be made: a folder holds its name.
    put_bytes(path, old);
    // With a folder under the ".part" name the save fails at its first step, before the real file
    // has been touched.
    ASSERT_TRUE(QDir().mkpath(part));
    EXPECT_THROW(save_playlists({row}), std::runtime_error);
    EXPECT_EQ(file_bytes(path), old);
    // Frees the name again, as the next step needs the temporary file to be written in full.
    ASSERT_TRUE(QDir(part).removeRecursively());

    // The content is complete but cannot be moved into place: it stays under ".part", and
    // what holds the name is untouched.
    QFile::remove(path);
    // A folder with something in it cannot be replaced by moving a file onto its name, so this
    // save gets through the writing and fails at the move.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
    EXPECT_THROW(save_playlists({row}), std::runtime_error);
    EXPECT_EQ(file_bytes(part), QByteArray(playlists_bytes({row}).c_str()));
    EXPECT_TRUE(QFileInfo(path + QStringLiteral("/inside")).isDir());
    // Removes the obstacle so that the last save can complete its move.
    ASSERT_TRUE(QDir(path).removeRecursively());

    // A ".part" left behind is simply replaced by the next save.
    put_bytes(part, "[{\"id\": \"half");
    save_playlists({row});
    // The exact match shows that the stale half was discarded and not added to: any of its bytes
    // left over would appear in the moved file.
    EXPECT_EQ(file_bytes(path), QByteArray(playlists_bytes({row}).c_str()));
    EXPECT_FALSE(QFileInfo::exists(part));
}

TEST_F(PlaylistsFileTest, SavingFailsWhenTheDataFolderCannotBeMade) {
    // Puts a plain file where the data folder belongs, so neither the folder nor anything below it
    // can be created.
    ASSERT_TRUE(QDir(dir).removeRecursively());
    put_bytes(dir, "not a folder");
    EXPECT_THROW(save_playlists({}), std::runtime_error);
    // No playlists.json exists here, yet the answer is unreadable and not missing, because the
    // place it should be in cannot be looked into.
    EXPECT_EQ(read_playlists().state, PlaylistsFile::unreadable);
    EXPECT_EQ(file_bytes(dir), QByteArray("not a folder"));
}

TEST_F(PlaylistsFileTest, KeepingAsideGivesEveryCopyItsOwnName) {
    // A copy an older version kept under the plain name stays as it is.
    put_bytes(path + QStringLiteral(".bad"), "oldest");
    // The hex escape ends at "[" because that is not a hex digit; a letter from a to f or a digit
    // straight after it would be taken into the escape.
    put_bytes(path, "\xEF\xBB\xBF[]");
    const QString first = keep_playlists_aside();
    // The file is moved, not copied, which frees the name for a new one.
    EXPECT_FALSE(QFileInfo::exists(path));
    put_bytes(path, "{\"second\": 1}");
    const QString second = keep_playlists_aside();  // within the same second, as often as not
    // Lists both copies in the order they were made, and leaves out the plain ".bad" file, so the
    // returned names must differ from that one as well as from each other.
    EXPECT_EQ(daza::test::kept_copies(path), (QStringList{first, second}));
    EXPECT_EQ(file_bytes(first), QByteArray("\xEF\xBB\xBF[]"));
    EXPECT_EQ(file_bytes(second), QByteArray("{\"second\": 1}"));
    EXPECT_EQ(file_bytes(path + QStringLiteral(".bad")), QByteArray("oldest"));
    // Nothing to move is a failure the caller hears of.
    EXPECT_THROW(keep_playlists_aside(), std::runtime_error);
}

// Readers of hostile lists files: a deep, a huge or a cut-off file is foreign (kept aside at
// the next save), never a crash.
TEST_F(PlaylistsFileTest, HostileFilesReadAsForeign) {
    // Has no "best" member and is still accepted as a list, since reading fills that in.
    const QByteArray row(R"({"id": "a", "name": "N", "tracks": []})");
    QByteArrayList many;
    for (int i = 0; i < 10000; ++i) many << row;
    const struct Case {
        const char* name;
        QByteArray bytes;
        PlaylistsFile state;
        int rows;
    } cases[] = {
        {"100,000 levels deep", QByteArray(100000, '[') + QByteArray(100000, ']'), PlaylistsFile::foreign, 0},
        {"50 MB of brackets", QByteArray(50 << 20, '['), PlaylistsFile::foreign, 0},
        {"cut short", "[" + row + ", " + row.left(10), PlaylistsFile::foreign, 0},
        {"10,000 lists", "[" + many.join(", ") + "]", PlaylistsFile::lists, 10000},
    };
    for (const Case& c : cases) {
        put_bytes(path, c.bytes);
        // The read runs inside this call so that a reader using some stack for each level of
        // brackets would run out on the deep cases, where a roomy stack might hide it.
        daza::test::run_on_small_stack([&] {
            const PlaylistsRead read = read_playlists();
            EXPECT_EQ(read.state, c.state) << c.name;
            EXPECT_EQ(read.rows.size(), c.rows) << c.name;
        });
    }
}

TEST(PlaylistTracks, ListTracksBecomePlayerTracks) {
    // The three tracks cover the choices for an id: one of its own, an empty one with a title, and
    // an empty one with no title either.
    PlaylistRow row = Json::parse(R"({"id": "L", "name": "N", "tracks": [
        {"id": "t1", "title": "One", "artist": "A", "url": "https://m/1"},
        {"id": "", "title": "Two", "artist": "", "url": "https://m/2"},
        {"id": "", "title": "", "artist": "B", "url": "https://m/3"}], "best": ""})");
    const QList<Track> tracks = tracks_from_playlist(row);
    ASSERT_EQ(tracks.size(), 3);
    EXPECT_EQ(tracks[0].id, "t1");
    EXPECT_EQ(tracks[0].title, "One");
    EXPECT_EQ(tracks[0].artist, "A");
    EXPECT_EQ(tracks[0].url, "https://m/1");
    // Without an id the title stands in, else eight fresh hex digits.
    EXPECT_EQ(tracks[1].id, "Two");
    EXPECT_TRUE(is_hex_id(ss(tracks[2].id), 8)) << tracks[2].id.toStdString();
    // Converting the same row twice gives the third track a different id each time, so such an id
    // cannot be used to find the track again after another conversion.
    EXPECT_NE(tracks_from_playlist(row)[2].id, tracks[2].id);
    for (const Track& t : tracks) {
        // The source is the same fixed text for each track, and the fields a list does not store
        // come out empty.
        EXPECT_EQ(t.source, "Library");
        EXPECT_TRUE(t.photo.isEmpty() && t.duration.isEmpty() && t.title_en.isEmpty() && t.artist_en.isEmpty());
    }
    // Neither "name" nor "best" is present, so the conversion must manage without them.
    EXPECT_TRUE(tracks_from_playlist(Json::parse(R"({"id": "L", "tracks": []})")).isEmpty());
}

TEST(PlaylistTracks, QueueRowsKeepPlayableTracksCut) {
    // Fills in a photo and a source on purpose: they are absent from the expected rows, which
    // shows that queue_rows leaves them out.
    auto track = [](const QString& id, const QString& title, const QString& url) {
        Track t;
        t.id = id;
        t.title = title;
        t.artist = QStringLiteral("Ar");
        t.url = url;
        t.photo = QStringLiteral("https://c/p.jpg");
        t.source = QStringLiteral("Tonight");
        return t;
    };
    struct Case {
        const char* name;
        QList<Track> queue;
        std::string rows;
    };
    const std::vector<Case> cases = {
        {"empty queue", {}, "[]"},
        {"a local file only", {track("f", "F", QStringLiteral("file:///tmp/a.mp3"))}, "[]"},
        {"only http addresses stay, in queue order",
         {track("1", "One", QStringLiteral("https://m/1")), track("2", "Two", QStringLiteral("HTTPS://m/2")),
          track("3", "", QStringLiteral("http://m/3")), track("4", "Four", QString())},
         R"([{"id": "1", "title": "One", "artist": "Ar", "url": "https://m/1"}, {"id": "3", "title": "", "artist": "Ar", "url": "http://m/3"}])"},
    };
    for (const Case& c : cases) {
        // Gathers the rows into one array so that their number, order and members are compared as
        // a single text.
        Json a = Json::array();
        for (const PlaylistTrackRow& r : queue_rows(c.queue)) a.push_back(r);
        EXPECT_EQ(dump_line(a, false), c.rows) << c.name;
    }
    // Goes past three limits at once: 90 becomes 80 for the id, 130 becomes 120 for the title and
    // 608 becomes 500 for the address. These are the limits reading applies, so a saved queue is
    // not cut again when it is loaded.
    const QList<PlaylistTrackRow> cut = queue_rows(
        {track(repeat("i", 90), repeat("t", 130), QStringLiteral("https://") + repeat("u", 600))});
    ASSERT_EQ(cut.size(), 1);
    EXPECT_EQ(qs(cut[0]["id"].get<std::string>()), repeat("i", 80));
    EXPECT_EQ(qs(cut[0]["title"].get<std::string>()), repeat("t", 120));
    EXPECT_EQ(char_count(qs(cut[0]["url"].get<std::string>())), 500);
}
