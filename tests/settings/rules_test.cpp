// What the settings page shows for a saved session, start with the system through a store
// that can fail, the version text, the log excerpt and the version check's judgement.
#include "base/text.h"
#include "base/version_text.h"
#include "settings/log_report.h"
#include "settings/settings_page.h"
#include "settings/startup.h"
#include "settings/version_check.h"
#include "lang/i18n.h"
#include "standin.h"
#include "test_env.h"
#include "support/small_stack.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace daza;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// A store that records what it was asked and can refuse.
struct FakeStore : RunAtLogin {
    bool refuse = false;
    std::optional<std::string> entry;
    // Both count attempts, refused ones included, so a sum of 0 proves that the store was not
    // touched at all.
    int sets = 0, removes = 0;
    bool set(const std::string& command) override {
        ++sets;
        if (refuse) return false;
        entry = command;
        return true;
    }
    bool remove() override {
        ++removes;
        if (refuse) return false;
        entry.reset();
        return true;
    }
    std::optional<std::string> get() const override { return entry; }
};

// Points the package folder at a temporary one, with or without its tools folder.
struct Package {
    QTemporaryDir dir;
    // With a tools folder the run counts as installed, without one as a source checkout. The
    // variable applies to the whole process, so the destructor removes it again.
    explicit Package(bool packaged) {
        if (packaged) QDir(dir.path()).mkpath(QStringLiteral("tools"));
        setenv("DAZA_PACKAGE_DIR", dir.path().toLocal8Bit().constData(), 1);
    }
    ~Package() { unsetenv("DAZA_PACKAGE_DIR"); }
    // Makes the tools folder itself, so it also works on a package built with packaged set to
    // false, which from then on counts as installed.
    void version_file(const QByteArray& text) {
        QDir(dir.path()).mkpath(QStringLiteral("tools"));
        QFile f(dir.filePath(QStringLiteral("tools/velk_v_daza_version.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
};

}  // namespace

TEST(SettingsView, FromSavedSessions) {
    const SettingsView empty = settings_view(Json::object());
    EXPECT_EQ(empty.theme, u("snow_sapphire"));
    EXPECT_EQ(empty.lang, u("fa"));
    EXPECT_EQ(empty.density, u("normal"));
    EXPECT_EQ(empty.motion, 0);
    EXPECT_FALSE(empty.reduced);
    EXPECT_TRUE(empty.close_tray);
    EXPECT_EQ(empty.hot_connect, u("Ctrl+Shift+V"));
    EXPECT_TRUE(empty.note_vpn);
    EXPECT_TRUE(empty.note_quota);
    // A session that is not an object is read like an empty one.
    EXPECT_EQ(settings_view(Json::array()).theme, u("snow_sapphire"));

    // There are twelve motions and whole numbers wrap around: 13 becomes 1, -1 becomes 11 and " -2
    // " becomes 10. A fraction as a number is cut, 3.9 to 3, but as text "3.5" is not a whole
    // number and falls back to 0, as do lists, false and null.
    const std::pair<Json, int> motions[] = {{13, 1},  {-1, 11}, {3.9, 3},       {"7", 7}, {" -2 ", 10},
                                            {"x", 0}, {"3.5", 0}, {Json::array({4}), 0}, {false, 0}, {nullptr, 0}};
    for (const auto& [saved, want] : motions)
        EXPECT_EQ(settings_view(Json{{"motion", saved}}).motion, want) << saved.dump();

    // Names must match exactly, so "Compact" falls back to normal, while blanks around a theme id
    // are dropped. The switches are read loosely: "yes" turns reduced on and 0 turns close_tray
    // off. The notices are stricter: only a real false silences one, so vpn with 0 stays on.
    const SettingsView odd = settings_view(Json{{"lang", "de"},
                                                {"density", "Compact"},
                                                {"reduced_motion", "yes"},
                                                {"close_tray", 0},
                                                {"hot_connect", ""},
                                                {"theme", "  matrix_green "},
                                                {"notify", {{"vpn", 0}, {"quota", false}}}});
    EXPECT_EQ(odd.lang, u("fa"));
    EXPECT_EQ(odd.density, u("normal"));
    EXPECT_TRUE(odd.reduced);
    EXPECT_FALSE(odd.close_tray);
    EXPECT_EQ(odd.hot_connect, u("Ctrl+Shift+V"));
    EXPECT_EQ(odd.theme, u("matrix_green"));
    EXPECT_TRUE(odd.note_vpn);
    EXPECT_FALSE(odd.note_quota);

    // A notify value that is not an object is ignored, so "off" leaves both notices on.
    const SettingsView chosen = settings_view(
        Json{{"lang", "en"}, {"density", "compact"}, {"hot_connect", "Ctrl+Alt+K"}, {"notify", "off"}});
    EXPECT_EQ(chosen.lang, u("en"));
    EXPECT_EQ(chosen.density, u("compact"));
    EXPECT_EQ(chosen.hot_connect, u("Ctrl+Alt+K"));
    EXPECT_TRUE(chosen.note_vpn && chosen.note_quota);
}

TEST(ApplyStartup, DevelopmentRunNeverRegisters) {
    Package pkg(false);
    FakeStore store;
    // No command means no registration, which is why the store is not even asked in the next step.
    EXPECT_EQ(startup_command(), QString());
    EXPECT_EQ(apply_startup(true, store), u("dev"));
    EXPECT_EQ(store.sets + store.removes, 0);
    // Removing still works, also when there is nothing to remove.
    EXPECT_EQ(apply_startup(false, store), u("off"));
    // The store is asked to remove even when it holds nothing, and that counts as success.
    EXPECT_EQ(store.removes, 1);
    store.refuse = true;
    EXPECT_EQ(apply_startup(false, store), u("fail"));
    EXPECT_FALSE(startup_registered(store));
}

TEST(ApplyStartup, PackagedRunRegistersItsQuotedPath) {
    Package pkg(true);
    FakeStore store;
    // The quotes keep a path with blanks together as one program name when the system starts it.
    const QString want = u("\"") + QDir::toNativeSeparators(QCoreApplication::applicationFilePath()) + u("\"");
    EXPECT_EQ(startup_command(), want);
    EXPECT_FALSE(startup_registered(store));
    EXPECT_EQ(apply_startup(true, store), u("on"));
    ASSERT_TRUE(store.entry);
    EXPECT_EQ(qs(*store.entry), want);
    EXPECT_TRUE(startup_registered(store));
    EXPECT_EQ(apply_startup(false, store), u("off"));
    EXPECT_FALSE(store.entry);
    EXPECT_FALSE(startup_registered(store));

    // An entry that names another program does not count as registered: the stored command has to
    // be this program's own.
    store.entry = std::string("\"/somewhere/else\"");
    EXPECT_FALSE(startup_registered(store));
    store.refuse = true;
    EXPECT_EQ(apply_startup(true, store), u("fail"));
    EXPECT_EQ(apply_startup(false, store), u("fail"));
    // After both refusals the foreign entry is still there, unchanged.
    EXPECT_EQ(qs(*store.entry), u("\"/somewhere/else\""));
}

TEST(ApplyStartup, AutostartEntryOfThisSystem) {
    QTemporaryDir config;
    // Moves the configuration folder to a temporary one before the store is used, so the autostart
    // folder of the person running the tests is left alone.
    setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    RunAtLogin& store = system_run_at_login();
    const QString file = config.filePath(u("autostart/VelkVDaza.desktop"));
    EXPECT_FALSE(store.get());
    // Removing an entry that does not exist is a success and not an error.
    EXPECT_TRUE(store.remove());
    ASSERT_TRUE(store.set("\"/opt/velk v/velk_v_daza\""));
    EXPECT_TRUE(QFile::exists(file));
    // The command comes back exactly as given, with its quotes and the blank in the path.
    EXPECT_EQ(store.get(), std::optional<std::string>("\"/opt/velk v/velk_v_daza\""));
    EXPECT_TRUE(store.remove());
    EXPECT_FALSE(QFile::exists(file));
    unsetenv("XDG_CONFIG_HOME");
}

TEST(DazaVersion, FileVersionOrPackageVersion) {
    struct Case {
        const char* name;
        std::optional<QByteArray> file;
        const char* want;
    };
    // A missing file, a blank value or a file without FileVersion falls back to 1.6.2. Blanks
    // around the value are dropped, the first of several entries is taken, even over a line break,
    // and stray bytes elsewhere in the file do no harm.
    const Case cases[] = {
        {"no file", std::nullopt, "1.6.2"},
        {"blanks around", QByteArray("StringStruct('FileVersion', ' 1.7.0.3 ')"), "1.7.0.3"},
        {"blank value", QByteArray("StringStruct('FileVersion', '   ')"), "1.6.2"},
        {"first entry counts",
         QByteArray("x\nStringStruct('FileVersion',\n  '2.0.0.1'),\nStringStruct('FileVersion', '3.0')"), "2.0.0.1"},
        {"other entries only", QByteArray("StringStruct('ProductVersion', '9.9')"), "1.6.2"},
        {"not UTF-8 around it", QByteArray("\xff\xfe StringStruct('FileVersion', '1.8')"), "1.8"},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so a version file from the case before cannot be found.
        Package pkg(false);
        if (c.file) pkg.version_file(*c.file);
        EXPECT_EQ(daza_version(), u(c.want)) << c.name;
    }
}

TEST(LogExcerpt, LastEightyLines) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u("daza.log"));
    EXPECT_EQ(log_excerpt(path), QString());
    // An empty excerpt is replaced by a fixed text, so a report is not blank.
    EXPECT_EQ(log_report_text(log_excerpt(path)), u("empty daza.log"));

    auto write = [&](const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    QByteArray ten;
    // Windows line ends are taken off, and the last one does not add an empty eleventh line.
    for (int i = 1; i <= 10; ++i) ten += "line " + QByteArray::number(i) + "\r\n";
    write(ten);
    QStringList want;
    for (int i = 1; i <= 10; ++i) want << u("line ") + QString::number(i);
    EXPECT_EQ(log_excerpt(path), want.join(u("\n")));

    QByteArray many;
    for (int i = 1; i <= 200; ++i) many += "entry " + QByteArray::number(i) + "\n";
    write(many);
    const QStringList got = log_excerpt(path).split(u("\n"));
    ASSERT_EQ(got.size(), 80);
    // 200 lines less the last 80 leaves 120, so the excerpt begins at 121.
    EXPECT_EQ(got.first(), u("entry 121"));
    EXPECT_EQ(got.last(), u("entry 200"));

    write(QByteArray("ok \xff\xfe end\nlast"));
    // Each of the two bytes that are not UTF-8 becomes one replacement character, and a last line
    // without a line end is still kept.
    EXPECT_EQ(log_excerpt(path), u("ok \uFFFD\uFFFD end\nlast"));
}

TEST(LogExcerpt, TheNewestLinesReachSupport) {
    QStringList lines;
    for (int i = 1; i <= 80; ++i) lines << QString(30, QLatin1Char('a' + i % 26)) + QString::number(i);
    const QString text = log_report_text(lines.join(u("\n")) + u("\n  "));
    EXPECT_EQ(text.size(), LOG_REPORT_MAX);
    EXPECT_TRUE(text.endsWith(lines.last()));
    EXPECT_EQ(log_report_text(u("short")), u("short"));
}

TEST(VersionCheck, Relation) {
    struct Case {
        const char *local, *remote, *want;
    };
    // The relation describes the remote version as seen from the local one. Parts are compared as
    // numbers, so 10 is above 2, and a missing or empty part counts as 0. In a part with letters
    // only the digits remain: "2rc1" reads as 21 and so equals the 21 in 1.21.
    const Case cases[] = {
        {"1.6.2", "1.6.10", "newer"}, {"1.6", "1.6.0", "equal"},      {"2", "10", "newer"},
        {"1.6.2", "1.6.1", "older"},  {"1.6.2", "1.6.2-beta", "equal"}, {"1.2rc1", "1.21", "equal"},
        {"", "1", "newer"},           {"", "", "equal"},              {"1..2", "1.0.2", "equal"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(version_relation(u(c.local), u(c.remote)), u(c.want)) << c.local << " / " << c.remote;
}

TEST(VersionCheck, ClassifyAndWords) {
    set_lang(u("en"));
    const Json manifest = Json{{"versionName", "1.6.2"}};
    struct Case {
        const char* error;
        const char* text;
        const char* state;
    };
    // An error decides before the text is looked at, so "{}" beside a timeout is still a timeout.
    // Without an error, any JSON object counts as a version file, even an empty one. Lists,
    // strings, null, no text and HTML are invalid.
    const Case cases[] = {
        {"timeout", "{}", "timeout"}, {"refused", "{}", "offline"}, {"", "", "invalid"},
        {"", "[1]", "invalid"},       {"", "\"x\"", "invalid"},     {"", "null", "invalid"},
        {"", "{}", "android_only"},   {"", "<html>", "invalid"},
    };
    for (const Case& c : cases) {
        const Json r = classify_fetch(u(c.error), u(c.text));
        EXPECT_EQ(r, (Json{{"state", c.state}, {"offer", nullptr}, {"relation", ""}})) << c.error << c.text;
    }
    // A version number in the file changes nothing: the result is still the Android one.
    EXPECT_EQ(manifest_result(manifest)["state"], "android_only");

    EXPECT_EQ(update_text(Json{{"state", "timeout"}}), u("The version check timed out."));
    EXPECT_EQ(update_text(Json{{"state", "offline"}}), u("The version check did not answer."));
    EXPECT_EQ(update_text(Json{{"state", "invalid"}}), u("The version file could not be read."));
    const QString gap = u("That file is the Android release. It has no Windows build.");
    // A missing, empty or unknown state gets the Android text. States are compared by exact case,
    // so "TIMEOUT" does not count as a timeout.
    for (const Json& r : {Json(), Json::object(), Json{{"state", "TIMEOUT"}}, Json{{"state", ""}},
                          Json{{"state", "android_only"}}})
        EXPECT_EQ(update_text(r), gap) << r.dump();
    set_lang(u("fa"));
}

TEST(VersionCheck, PullsTheFileOnce) {
    standin::StandIn server;
    ASSERT_TRUE(server.start());
    setenv("DAZA_VERSION_URL_OVERRIDE", (server.origin() + "/download/version.json").c_str(), 1);
    EXPECT_EQ(pull_manifest()["state"], "android_only");
    // One check makes one request, with no second try or extra probe.
    EXPECT_EQ(server.received().size(), 1u);
    EXPECT_EQ(server.last()->method, "GET");
    EXPECT_TRUE(server.last()->body.empty());

    server.script("/download/version.json", standin::Answer::text(503, "<html>busy</html>", "text/html"));
    EXPECT_EQ(pull_manifest()["state"], "invalid");
    // The HTTP status plays no part. This 500 carries a JSON object and is accepted, while the 503
    // above is invalid because its body is HTML.
    server.script("/download/version.json", standin::Answer::json(500, Json::object()));
    EXPECT_EQ(pull_manifest()["state"], "android_only");

    setenv("DAZA_VERSION_URL_OVERRIDE", ("http://127.0.0.1:" + std::to_string(standin::closed_port()) + "/v.json").c_str(), 1);
    // Nothing listens on that port, so the connection fails before there is any text to judge.
    EXPECT_EQ(pull_manifest()["state"], "offline");
    unsetenv("DAZA_VERSION_URL_OVERRIDE");
}

// A hostile version file (it is read at every start) is only an unreadable one: no crash, no
// hang, nothing held beyond the reply cap. Also on a 1 MB stack.
TEST(VersionCheck, HostileFilesAreInvalidOrNoReply) {
    standin::StandIn server;
    ASSERT_TRUE(server.start());
    setenv("DAZA_VERSION_URL_OVERRIDE", (server.origin() + "/download/version.json").c_str(), 1);
    // The stream opens one list after another and does not finish, so it tests the size limit and
    // the nesting at once.
    standin::Answer endless = standin::Answer::text(200, std::string(65536, '['));
    endless.endless = true;
    // Well-formed JSON, with the last "{}" closing the row of commas. It is still invalid because
    // the outermost value is a list.
    std::string rows = "[";
    for (int i = 0; i < 10000; ++i) rows += "{\"v\": \"1.0\"}, ";
    rows += "{}]";
    // The big file holds 50 times 1,048,576 letters inside a proper object, so its size makes it
    // invalid and not its form. The cut short reply promises 90 bytes and brings 4, which counts
    // as no answer at all, hence offline.
    const struct Case {
        const char* name;
        standin::Answer answer;
        const char* state;
    } cases[] = {
        {"100,000 levels deep", standin::Answer::text(200, std::string(100000, '[') + std::string(100000, ']')), "invalid"},
        {"50 MB", standin::Answer::text(200, "{\"a\": \"" + std::string(50u << 20, 'x') + "\"}"), "invalid"},
        {"without end", endless, "invalid"},
        {"10,000 rows", standin::Answer::text(200, rows), "invalid"},
        {"cut short", standin::Answer::raw_bytes("HTTP/1.1 200 OK\r\nContent-Length: 90\r\nConnection: close\r\n\r\n{\"v\""),
         "offline"},
    };
    for (const Case& c : cases) {
        server.script("/download/version.json", c.answer);
        // The small stack makes a parser that calls itself for each of the 100,000 levels fail
        // here, even where a larger default stack would hide it.
        test::run_on_small_stack([&] { EXPECT_EQ(pull_manifest()["state"], c.state) << c.name; });
    }
    // An override that names another machine is not taken.
    setenv("DAZA_VERSION_URL_OVERRIDE", "https://example.com/download/version.json", 1);
    EXPECT_NE(VERSION_URL(), u("https://example.com/download/version.json"));
    unsetenv("DAZA_VERSION_URL_OVERRIDE");
}
