#include "transport/session.h"

#include "base/paths.h"
#include "base/rows.h"
#include "base/text.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "transport/data_dir.h"
#include "transport/device_id.h"
#include "transport/token.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using daza::Json;

namespace {

using daza::test::kept_copies;

std::string read_bytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "<unreadable>";
    return f.readAll().toStdString();
}

void write_bytes(const QString& path, const std::string& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

std::vector<std::string> keys_of(const Json& o) {
    std::vector<std::string> k;
    for (auto it = o.begin(); it != o.end(); ++it) k.push_back(it.key());
    return k;
}

Json file_json() {
    auto v = daza::parse_strict(read_bytes(daza::session_path()), daza::JSON_FILE_DEPTH);
    return v ? *v : Json();
}

bool is_device_id(const Json* v) {
    return v && v->is_string() &&
           QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(daza::qs(v->get<std::string>())).hasMatch();
}

void replace_all(std::string& s, const std::string& from, const std::string& to) {
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
}

std::string nested_session(int depth) {
    std::string s = "{\"mid\": \"M1\", \"deep\": ";
    for (int i = 0; i < depth; ++i) s += "[";
    for (int i = 0; i < depth; ++i) s += "]";
    return s + "}";
}

// Runs `fn` with the per-user folder pointed elsewhere, so the token key is another one.
template <class F>
auto with_user_dir(const QString& dir, F fn) {
    const QByteArray old = qgetenv("DAZA_USER_DIR");
    setenv("DAZA_USER_DIR", QFile::encodeName(dir).constData(), 1);
    struct Restore {
        QByteArray v;
        ~Restore() { setenv("DAZA_USER_DIR", v.constData(), 1); }
    } restore{old};
    return fn();
}

QString scratch_dir() {
    QString d = daza::test::temp_root() + QStringLiteral("/scratch-") + QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(d);
    return d;
}

// A per-user folder that cannot exist (a regular file stands in its parent's place):
// no key can be made there, so protection is refused.
QString refusing_user_dir() {
    QString d = scratch_dir();
    write_bytes(d + QStringLiteral("/file"), "x");
    return d + QStringLiteral("/file/user");
}

class SessionFile : public ::testing::Test {
protected:
    void SetUp() override {
        data_dir = daza::test::fresh_appdata();
        daza::take_kept_aside();  // nothing told by an earlier test
    }
    QString data_dir;
};

// ---------------------------------------------------------------------------------------------
// Loading: one table over the file's possible states.

struct LoadCase {
    const char* name;
    std::optional<std::string> file;       // nullopt: no session file; {MINE}/{OTHER}: blobs of this/another key
    std::vector<std::string> dict_keys;    // members of the loaded dictionary, in order
    std::optional<std::string> token;      // the plain token in memory
    std::vector<std::string> file_keys;    // members of session.json afterwards, in order
    bool file_unchanged = false;           // the load wrote nothing
    bool set_aside = false;                // the damaged file was kept aside under its own name
};

const std::string persian_name = u8"علی";

const std::vector<LoadCase> load_cases = {
    {"no file", std::nullopt, {"mid"}, std::nullopt, {"mid"}},
    {"array", "[1, 2]", {"mid"}, std::nullopt, {"mid"}, false, true},
    {"bare number", "42", {"mid"}, std::nullopt, {"mid"}, false, true},
    {"json text", "\"x\"", {"mid"}, std::nullopt, {"mid"}, false, true},
    {"null", "null", {"mid"}, std::nullopt, {"mid"}, false, true},
    {"not json", "{\"lang\": \"en\",", {"mid"}, std::nullopt, {"mid"}, false, true},
    {"empty file", "", {"mid"}, std::nullopt, {"mid"}, false, true},
    {"byte-order mark", "\xEF\xBB\xBF{\"lang\": \"en\"}", {"mid"}, std::nullopt, {"mid"}, false, true},
    {"invalid utf-8", "{\"username\": \"\xC3\x28\"}", {"mid"}, std::nullopt, {"mid"}, false, true},
    {"plain token converted",
     "{\"key\": \"tok\", \"username\": \"" + persian_name + "\"}",
     {"username", "key_dpapi", "key", "mid"}, "tok", {"username", "key_dpapi", "mid"}},
    {"plain token not remembered",
     "{\"key\": \"tok\", \"remember_me\": false}",
     {"remember_me", "key_dpapi", "key", "mid"}, "tok", {"remember_me", "mid"}},
    {"protected token of this user", "{\"key_dpapi\":\"{MINE}\",\"mid\":\"M1\"}",
     {"key_dpapi", "mid", "key"}, "tok", {"key_dpapi", "mid"}, true},
    {"protected token of another key", "{\"key_dpapi\":\"{OTHER}\",\"mid\":\"M1\"}",
     {"key_dpapi", "mid"}, std::nullopt, {"key_dpapi", "mid"}, true},
    {"protected token not base64", "{\"key_dpapi\":\"\xC3\xA9\",\"mid\":\"M1\"}",
     {"key_dpapi", "mid"}, std::nullopt, {"key_dpapi", "mid"}, true},
    {"plain and protected token: protected wins", "{\"key\":\"old\",\"key_dpapi\":\"{MINE}\",\"mid\":\"M1\"}",
     {"key", "key_dpapi", "mid"}, "tok", {"key", "key_dpapi", "mid"}, true},
    {"plain token beside a foreign blob is dropped", "{\"key\":\"old\",\"key_dpapi\":\"{OTHER}\",\"mid\":\"M1\"}",
     {"key_dpapi", "mid"}, std::nullopt, {"key", "key_dpapi", "mid"}, true},
    {"blank mid replaced", "{\"mid\":\" \\t \",\"lang\":\"en\"}", {"mid", "lang"}, std::nullopt, {"mid", "lang"}},
    {"null mid replaced", "{\"mid\":null}", {"mid"}, std::nullopt, {"mid"}},
    {"zero mid replaced", "{\"mid\":0}", {"mid"}, std::nullopt, {"mid"}},
    {"odd mid kept", "{\"mid\":\"abc\",\"theme\":\"x\"}", {"mid", "theme"}, std::nullopt, {"mid", "theme"}, true},
    {"numeric mid kept", "{\"mid\":5}", {"mid"}, std::nullopt, {"mid"}, true},
    // Nesting: a reply kept a few levels down reads back; a hostile depth is damage.
    {"a reply kept inside", nested_session(daza::JSON_MAX_DEPTH + 2), {"mid", "deep"}, std::nullopt, {"mid", "deep"},
     true},
    {"100,000 levels deep", nested_session(100000), {"mid"}, std::nullopt, {"mid"}, false, true},
    {"50 MB of junk", std::string(50u << 20, '{'), {"mid"}, std::nullopt, {"mid"}, false, true},
};

TEST_F(SessionFile, LoadHandlesEveryFileState) {
    const QString other = with_user_dir(scratch_dir(), [] { return daza::_protect(QStringLiteral("tok")); });
    const QString mine = daza::_protect(QStringLiteral("tok"));
    ASSERT_FALSE(other.isEmpty());
    ASSERT_FALSE(mine.isEmpty());

    for (const LoadCase& c : load_cases) {
        SCOPED_TRACE(c.name);
        daza::test::fresh_appdata();
        const QString path = daza::session_path();
        std::string original;
        if (c.file) {
            original = *c.file;
            replace_all(original, "{MINE}", daza::ss(mine));
            replace_all(original, "{OTHER}", daza::ss(other));
            write_bytes(path, original);
        }

        const Json s = daza::load_session();

        EXPECT_EQ(keys_of(s), c.dict_keys);
        if (c.token) {
            EXPECT_EQ(daza::str_of(s, "key", "<none>"), *c.token);
        } else {
            EXPECT_EQ(daza::member(s, "key"), nullptr);
        }

        const Json f = file_json();
        EXPECT_EQ(keys_of(f), c.file_keys);
        if (c.file_unchanged) {
            EXPECT_EQ(read_bytes(path), original);
        } else {
            EXPECT_EQ(daza::member(f, "key"), nullptr);  // a file the load wrote never holds the plain token
        }
        EXPECT_TRUE(daza::member(f, "mid"));
        EXPECT_EQ(*daza::member(f, "mid"), *daza::member(s, "mid"));
        if (!c.file_unchanged) {
            EXPECT_TRUE(is_device_id(daza::member(f, "mid")));
            EXPECT_EQ(daza::str_of(f, "mid"), daza::ss(daza::fresh_mid()));
        }
        const QStringList kept = kept_copies(path);
        EXPECT_EQ(kept.size(), c.set_aside ? 1 : 0);
        const QString told = daza::take_kept_aside();
        if (c.set_aside && kept.size() == 1) {
            EXPECT_TRUE(read_bytes(kept.first()) == original);
            EXPECT_EQ(QFileInfo(told), QFileInfo(kept.first()));
        } else {
            EXPECT_TRUE(told.isEmpty());
        }
        EXPECT_TRUE(daza::take_kept_aside().isEmpty());  // told once
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".part")));

        // The protected form on disk always opens to the token of this run.
        if (c.token && daza::member(f, "key_dpapi")) {
            EXPECT_EQ(daza::_unprotect(daza::qs(daza::str_of(f, "key_dpapi"))), daza::qs(*c.token));
        }
    }
}

TEST_F(SessionFile, EveryDamagedFileKeepsACopyOfItsOwn) {
    const QString path = daza::session_path();
    // A copy kept by an older version under the plain name stays as it is.
    write_bytes(path + QStringLiteral(".bad"), "oldest damage");
    write_bytes(path, "[\"older damage\"]");
    daza::load_session();
    write_bytes(path, "[\"newer damage\"]");
    daza::load_session();  // within the same second, as often as not
    const QStringList kept = kept_copies(path);
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(read_bytes(kept[0]), "[\"older damage\"]");
    EXPECT_EQ(read_bytes(kept[1]), "[\"newer damage\"]");
    EXPECT_EQ(QFileInfo(daza::take_kept_aside()), QFileInfo(kept[1]));
    EXPECT_EQ(read_bytes(path + QStringLiteral(".bad")), "oldest damage");
}

TEST_F(SessionFile, FileThatCannotBeReadIsKeptAsideBeforeTheFirstSave) {
    // A folder in the file's place: it exists but cannot be read as a file.
    const QString path = daza::session_path();
    ASSERT_TRUE(QDir().mkpath(path));
    write_bytes(path + QStringLiteral("/inside"), "what the user had");
    const Json s = daza::load_session();
    // The device id is there for the requests, but the load wrote nothing.
    EXPECT_EQ(keys_of(s), std::vector<std::string>{"mid"});
    EXPECT_TRUE(is_device_id(daza::member(s, "mid")));
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_TRUE(kept_copies(path).isEmpty());
    EXPECT_TRUE(daza::take_kept_aside().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".part")));
    // The start can tell the user at once, and the log has it.
    EXPECT_EQ(QFileInfo(daza::unread_session()), QFileInfo(path));
    EXPECT_NE(read_bytes(daza::log_path()).find("session file could not be read"), std::string::npos);

    // The first save keeps the unread file aside, then writes the new one.
    Json changed = s;
    changed["lang"] = "en";
    daza::save_session(changed);
    EXPECT_EQ(file_json(), changed);
    QStringList kept = kept_copies(path);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(read_bytes(kept.first() + QStringLiteral("/inside")), "what the user had");
    EXPECT_EQ(QFileInfo(daza::take_kept_aside()), QFileInfo(kept.first()));
    EXPECT_TRUE(daza::unread_session().isEmpty());

    // Only once: the next save simply replaces the new file.
    changed["lang"] = "fa";
    daza::save_session(changed);
    EXPECT_EQ(file_json(), changed);
    EXPECT_EQ(kept_copies(path), kept);
    EXPECT_TRUE(daza::take_kept_aside().isEmpty());
}

TEST_F(SessionFile, UnreadFileIsKeptBesideCopiesKeptEarlier) {
    const QString path = daza::session_path();
    ASSERT_TRUE(QDir().mkpath(path));
    daza::load_session();
    // Whatever holds the old plain name, even a folder, is left alone: the copy takes a
    // name of its own.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral(".bad/older")));
    daza::save_session(Json{{"mid", "M"}});
    EXPECT_TRUE(QFileInfo(path + QStringLiteral(".bad/older")).isDir());
    EXPECT_EQ(kept_copies(path).size(), 1);
    EXPECT_EQ(file_json(), (Json{{"mid", "M"}}));
    daza::take_kept_aside();
}

TEST_F(SessionFile, ALaterReadableLoadForgetsTheUnreadFile) {
    const QString path = daza::session_path();
    ASSERT_TRUE(QDir().mkpath(path));
    daza::load_session();
    ASSERT_TRUE(QDir(path).removeRecursively());
    write_bytes(path, "{\"mid\": \"M1\", \"lang\": \"en\"}");
    EXPECT_EQ(daza::load_session(), (Json{{"mid", "M1"}, {"lang", "en"}}));
    daza::save_session(Json{{"mid", "M1"}, {"lang", "fa"}});
    EXPECT_TRUE(kept_copies(path).isEmpty());
}

TEST_F(SessionFile, LoadFailsWhenItsOwnSaveFails) {
    // A regular file where the data folder's parent should be: no folder, no save.
    const QString base = scratch_dir() + QStringLiteral("/blocked");
    write_bytes(base, "x");
    setenv("APPDATA", QFile::encodeName(base).constData(), 1);
    EXPECT_ANY_THROW(daza::load_session());
}

TEST_F(SessionFile, LosingTheKeySignsOutAndKeepsEverythingElse) {
    write_bytes(daza::session_path(), "{\"key\": \"tok\", \"username\": \"" + persian_name + "\", \"lang\": \"en\"}");
    Json first = daza::load_session();
    ASSERT_EQ(daza::str_of(first, "key"), "tok");
    const std::string mid = daza::str_of(first, "mid");
    const std::string stored = read_bytes(daza::session_path());
    EXPECT_NE(stored.find(persian_name), std::string::npos);  // raw UTF-8, not escapes

    ASSERT_TRUE(QFile::remove(daza::user_state_dir() + QStringLiteral("/token.key")));
    Json second = daza::load_session();
    EXPECT_EQ(daza::member(second, "key"), nullptr);
    EXPECT_EQ(daza::str_of(second, "username"), persian_name);
    EXPECT_EQ(daza::str_of(second, "lang"), "en");
    EXPECT_EQ(daza::str_of(second, "mid"), mid);
    EXPECT_EQ(read_bytes(daza::session_path()), stored);

    // Signing in again makes a new key and a blob that opens under it.
    second["key"] = "tok2";
    daza::save_session(second);
    EXPECT_EQ(daza::str_of(daza::load_session(), "key"), "tok2");
}

TEST_F(SessionFile, RefusedProtectionLosesTheTokenButNothingElse) {
    write_bytes(daza::session_path(), "{\"key\": \"tok\", \"lang\": \"en\"}");
    const Json s = with_user_dir(refusing_user_dir(), [] { return daza::load_session(); });
    EXPECT_EQ(daza::member(s, "key"), nullptr);
    EXPECT_EQ(daza::str_of(s, "key_dpapi", "<none>"), "");
    const Json f = file_json();
    EXPECT_EQ(keys_of(f), (std::vector<std::string>{"lang", "key_dpapi", "mid"}));
    EXPECT_EQ(daza::str_of(f, "key_dpapi", "<none>"), "");

    // A save while refused: signed in for this run, written as "".
    Json live = Json{{"key", "tok"}, {"mid", "M"}};
    with_user_dir(refusing_user_dir(), [&] { daza::save_session(live); return 0; });
    EXPECT_EQ(file_json(), (Json{{"mid", "M"}, {"key_dpapi", ""}}));
}

// ---------------------------------------------------------------------------------------------
// Saving: one table over the token's states.

enum class Blob { absent, fresh, kept };

struct SaveCase {
    const char* name;
    Json dict;
    std::vector<std::string> file_keys;
    Blob blob;
};

TEST_F(SessionFile, SaveWritesTheTokenOnlyProtectedAndOnlyWhenRemembered) {
    const std::vector<SaveCase> cases = {
        {"remembered", Json{{"key", "tok"}, {"remember_me", true}, {"key_dpapi", "OLD"}, {"mid", "M"}},
         {"remember_me", "key_dpapi", "mid"}, Blob::fresh},
        {"new blob goes last", Json{{"key", "tok"}, {"mid", "M"}, {"lang", "fa"}}, {"mid", "lang", "key_dpapi"},
         Blob::fresh},
        {"remember_me null", Json{{"key", "tok"}, {"remember_me", nullptr}}, {"remember_me", "key_dpapi"}, Blob::fresh},
        {"remember_me 0", Json{{"key", "tok"}, {"remember_me", 0}}, {"remember_me", "key_dpapi"}, Blob::fresh},
        {"remember_me text", Json{{"key", "tok"}, {"remember_me", "false"}}, {"remember_me", "key_dpapi"},
         Blob::fresh},
        {"not remembered", Json{{"key", "tok"}, {"remember_me", false}, {"key_dpapi", "OLD"}, {"mid", "M"}},
         {"remember_me", "mid"}, Blob::absent},
        {"no token keeps the blob", Json{{"key_dpapi", "OLD"}, {"mid", "M"}}, {"key_dpapi", "mid"}, Blob::kept},
        {"empty token keeps the blob", Json{{"key", ""}, {"key_dpapi", "OLD"}}, {"key_dpapi"}, Blob::kept},
        {"no token, not remembered", Json{{"key_dpapi", "OLD"}, {"remember_me", false}}, {"remember_me"},
         Blob::absent},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Json before = c.dict;
        daza::save_session(c.dict);
        EXPECT_EQ(c.dict, before);  // the caller's dictionary is never changed

        const Json f = file_json();
        EXPECT_EQ(keys_of(f), c.file_keys);
        EXPECT_EQ(daza::member(f, "key"), nullptr);
        const std::string blob = daza::str_of(f, "key_dpapi", "<none>");
        switch (c.blob) {
            case Blob::absent: EXPECT_EQ(blob, "<none>"); break;
            case Blob::kept: EXPECT_EQ(blob, "OLD"); break;
            case Blob::fresh:
                EXPECT_NE(blob, "OLD");
                EXPECT_EQ(daza::_unprotect(daza::qs(blob)), QStringLiteral("tok"));
                break;
        }
        EXPECT_EQ(read_bytes(daza::session_path()).find("tok"), std::string::npos);
    }
}

TEST_F(SessionFile, SessionFileIsWrittenByteForByte) {
    Json s = Json::object();
    s["mid"] = "3BD7FA860C2FD9C88D99BE50F5091962";
    s["username"] = persian_name;
    s["notify"] = {{"vpn", true}, {"quota", false}};
    s["imports"] = Json::array();
    s["geo"] = Json::object();
    s["volume"] = 0.5;
    s["gold_idem"] = 4611686018427387903LL;
    s["key_dpapi"] = "AQAAAN";
    s["mid"] = "3BD7FA860C2FD9C88D99BE50F5091962";  // a changed value keeps its place
    daza::save_session(s);
    EXPECT_EQ(read_bytes(daza::session_path()),
              "{\r\n  \"mid\": \"3BD7FA860C2FD9C88D99BE50F5091962\",\r\n  \"username\": \"" + persian_name +
                  "\",\r\n  \"notify\": {\r\n    \"vpn\": true,\r\n    \"quota\": false\r\n  },\r\n"
                  "  \"imports\": [],\r\n  \"geo\": {},\r\n  \"volume\": 0.5,\r\n"
                  "  \"gold_idem\": 4611686018427387903,\r\n  \"key_dpapi\": \"AQAAAN\"\r\n}");
    // What was written reads back as it was.
    EXPECT_EQ(daza::load_session(), s);
}

TEST_F(SessionFile, KeptRepliesStayWithinTheirSizesAndTheFileWithinItsTotal) {
    // A sync of 330,000 friends and a 3 MB pulse text, saved twenty times over.
    Json friends = Json::array();
    for (int i = 0; i < 330000; ++i) friends.push_back("friend" + std::to_string(i));
    const std::string huge(3 * 1024 * 1024, 'p');
    Json s = Json::object();
    s["mid"] = "M";
    s["theme"] = "dark";
    s["username"] = "ali";
    s["email"] = std::string(5000, 'm') + "@x";
    s["sync"] = {{"friends", friends}, {"pulse", {{"title", huge}, {"level", 3}}}, {"wallet", {{"gold", 5}}}};
    for (int round = 0; round < 20; ++round) daza::save_session(s);
    const std::string text = read_bytes(daza::session_path());
    EXPECT_LE(text.size(), daza::SESSION_FILE_MAX);
    const Json back = file_json();
    // What the user set is all there; the sync summary is kept, bounded.
    EXPECT_EQ(back.value("theme", ""), "dark");
    EXPECT_EQ(back.value("username", ""), "ali");
    EXPECT_FALSE(back.contains("email"));
    ASSERT_TRUE(back.contains("sync"));
    EXPECT_LE(daza::dump_session(back["sync"]).size(), daza::SESSION_SYNC_MAX);
    EXPECT_EQ(back["sync"]["friends"].size(), daza::SERVICE_ROWS_MAX);
    EXPECT_EQ(back["sync"]["friends"][0], "friend0");
    // The cut list keeps the count of the whole one beside it.
    EXPECT_EQ(daza::rows_total(back["sync"], "friends"), friends.size());
    EXPECT_EQ(back["sync"]["pulse"]["level"], 3);
    EXPECT_EQ(back["sync"]["pulse"]["title"].get<std::string>().size(), 200u);
    EXPECT_EQ(back["sync"]["wallet"], Json({{"gold", 5}}));

    // A summary too large even bounded is left out, the rest is saved.
    Json wide = Json::object();
    for (int i = 0; i < 2000; ++i) wide["field" + std::to_string(i)] = std::string(100, 'w');
    s["sync"] = wide;
    daza::save_session(s);
    EXPECT_FALSE(file_json().contains("sync"));
    EXPECT_EQ(file_json().value("theme", ""), "dark");

    // A file written before these bounds reads back bounded, and saves small.
    Json old = Json{{"mid", "M"}, {"sync", {{"friends", friends}}}};
    write_bytes(daza::session_path(), daza::dump_session(old));
    const Json loaded = daza::load_session();
    EXPECT_EQ(loaded["sync"]["friends"].size(), daza::SERVICE_ROWS_MAX);
    daza::save_session(loaded);
    EXPECT_LE(read_bytes(daza::session_path()).size(), daza::SESSION_SYNC_MAX + 1024);

    // Imported links are kept within their own size: one too long is left out, the rest and
    // every setting saved.
    Json own = Json{{"mid", "M"},
                    {"theme", "dark"},
                    {"imports", Json::array({std::string(daza::SESSION_FILE_MAX, 'i'), "vless://short"})}};
    daza::save_session(own);
    EXPECT_EQ(file_json()["imports"], Json::array({"vless://short"}));
    EXPECT_EQ(file_json().value("theme", ""), "dark");
    int left_out = 0;
    EXPECT_EQ(daza::bounded_imports(own["imports"], &left_out), Json::array({"vless://short"}));
    EXPECT_EQ(left_out, 1);

    // A session over its total by a member no bound covers is not written: the file stays.
    const std::string before = read_bytes(daza::session_path());
    EXPECT_ANY_THROW(daza::save_session(Json{{"mid", "M"}, {"note", std::string(daza::SESSION_FILE_MAX, 'n')}}));
    EXPECT_EQ(read_bytes(daza::session_path()), before);
}

TEST_F(SessionFile, FailedSaveKeepsThePreviousFile) {
    daza::save_session(Json{{"mid", "M"}, {"lang", "en"}});
    const std::string before = read_bytes(daza::session_path());
    // A folder where the temporary file goes: the write fails.
    ASSERT_TRUE(QDir().mkpath(daza::session_path() + QStringLiteral(".part")));
    EXPECT_ANY_THROW(daza::save_session(Json{{"mid", "M"}, {"lang", "fa"}}));
    EXPECT_EQ(read_bytes(daza::session_path()), before);
}

TEST_F(SessionFile, RenameOntoAFolderFails) {
    ASSERT_TRUE(QDir().mkpath(daza::session_path()));
    EXPECT_ANY_THROW(daza::save_session(Json{{"mid", "M"}}));
    EXPECT_TRUE(QFileInfo(daza::session_path()).isDir());
}

TEST_F(SessionFile, FilesAreOwnerOnly) {
    daza::save_session(Json{{"key", "tok"}, {"mid", "M"}});
    EXPECT_EQ(QFileInfo(daza::session_path()).permissions() & 0x0077, QFile::Permissions());
    EXPECT_EQ(QFileInfo(daza::daza_dir()).permissions() & 0x0077, QFile::Permissions());
    EXPECT_EQ(QFileInfo(daza::user_state_dir() + QStringLiteral("/token.key")).permissions() & 0x0077,
              QFile::Permissions());
}

TEST_F(SessionFile, PlainTokenNeverReachesTheLogOrTheDisk) {
    const std::string token = "SeCrEtToKeN-" + QUuid::createUuid().toString(QUuid::Id128).toStdString();
    write_bytes(daza::session_path(), "{\"key\": \"" + token + "\"}");
    daza::log(QStringLiteral("marker line"));
    Json s = daza::load_session();
    ASSERT_EQ(daza::str_of(s, "key"), token);
    s["lang"] = "en";
    daza::save_session(s);
    s["remember_me"] = false;
    daza::save_session(s);

    const std::string log = read_bytes(daza::log_path());
    ASSERT_NE(log.find("marker line"), std::string::npos);
    EXPECT_EQ(log.find(token), std::string::npos);
    for (const QString& name : QDir(data_dir).entryList(QDir::Files | QDir::Hidden))
        EXPECT_EQ(read_bytes(data_dir + QLatin1Char('/') + name).find(token), std::string::npos) << name.toStdString();
}

TEST_F(SessionFile, ConcurrentSavesNeverOverlap) {
    // Every save uses the same temporary name: overlapping saves would interleave it or
    // lose it under each other's rename.
    constexpr int threads = 6, rounds = 15;
    std::vector<std::thread> pool;
    std::vector<int> failures(threads, 0);
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([t, &failures] {
            Json s = Json{{"mid", "M"}, {"writer", t}, {"pad", std::string(20000, char('a' + t))}};
            for (int r = 0; r < rounds; ++r) {
                try {
                    daza::save_session(s);
                } catch (...) {
                    ++failures[t];
                }
            }
        });
    }
    for (auto& th : pool) th.join();
    for (int t = 0; t < threads; ++t) EXPECT_EQ(failures[t], 0) << "writer " << t;
    const Json f = file_json();
    ASSERT_TRUE(f.is_object());
    const Json* w = daza::member(f, "writer");
    ASSERT_TRUE(w && w->is_number_integer());
    EXPECT_EQ(daza::str_of(f, "pad"), std::string(20000, char('a' + w->get<int>())));
    EXPECT_FALSE(QFileInfo::exists(daza::session_path() + QStringLiteral(".part")));
}

}  // namespace
