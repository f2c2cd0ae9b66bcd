// The VPN page's link sources and side tools against the local stand-in over HTTPS: link
// import (pasted, subscription, QR picture), the public server status, the lane pretest and
// the WireGuard hand-off.
#include "base/text.h"
#include "cpu_clock.h"
#include "fake_engine.h"
#include "fake_window.h"
#include "pages_base/qr.h"
#include "lang/i18n.h"
#include "standin/standin.h"
#include "support/fresh_process.h"
#include "support/picture_bomb.h"
#include "support/test_files.h"
#include "test_env.h"
#include "transport/data_dir.h"
#include "transport/http.h"
#include "transport/session.h"
#include "vpn/lanes.h"
#include "vpn/loopback_server.h"
#include "vpn/qstring_print.h"
#include "vpn_page/link_import.h"
#include "vpn_page/pretest.h"
#include "vpn_page/vpn_page.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QUuid>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace daza;
using daza::test::FakeEngine;
using daza::test::FakeWindow;

namespace {

// Tests the page through its buttons and also through the functions behind them, such as
// import_lines, remember_imports, read_qr_file and pretest_lanes. Each test has its own server,
// window, page and tools folder. A test scripts the server's answer for a path, clicks, waits for
// the job with settle(), then reads the detail line, the last status and the session file. The
// search path, CA file, language and hidden-reader flag belong to the whole process, so TearDown
// sets them again. The sample link made here carries its number in both id and name, so a lost or
// moved link shows.
QString vless(int i) {
    return QStringLiteral("vless://00000000-0000-4000-8000-%1@127.0.0.1:443?type=ws&security=tls#n%2")
        .arg(i, 12, 10, QLatin1Char('0'))
        .arg(i);
}

// Numbers run from 0 to n - 1, so vless_list(40) equals the first 40 entries of vless_list(45).
// The tests of the cap rely on that.
QStringList vless_list(int n) {
    QStringList out;
    for (int i = 0; i < n; ++i) out << vless(i);
    return out;
}

// The text ends in a line break before it is encoded, so the importer also meets an empty last
// line.
std::string b64_lines(const QStringList& links) { return (links.join(QLatin1Char('\n')) + "\n").toUtf8().toBase64().toStdString(); }

// Reads the file anew on each call, so a test sees what was really saved and not what the client
// holds in memory. A file that cannot be opened or parsed gives an empty Json.
Json session_on_disk() {
    QFile f(session_path());
    if (!f.open(QIODevice::ReadOnly)) return Json();
    return parse_strict(f.readAll().toStdString()).value_or(Json());
}

// Keeps order and duplicates, so comparing with this array checks the order of the stored links as
// well as their number.
Json list_of(const QStringList& links) {
    Json list = Json::array();
    for (const QString& l : links) list.push_back(ss(l));
    return list;
}

struct Sources : ::testing::Test {
    void SetUp() override {
        test::fresh_appdata();
        set_lang(QStringLiteral("en"));
        standin::Options options;
        // The server speaks TLS with an authority created for this test. Its CA file is handed to
        // the transport, as the client's HTTPS calls would otherwise meet a certificate from an
        // unknown issuer.
        options.tls = true;
        options.authority = std::make_shared<standin::TestAuthority>();
        set_test_ca_file(QString::fromStdString(options.authority->ca_file()));
        server = std::make_unique<standin::StandIn>(options);
        ASSERT_TRUE(server->start());
        // Set before the window, its client and the page are built, so they start with the local
        // address in place.
        setenv("DAZA_BASE_OVERRIDE", server->origin().c_str(), 1);
        desk = std::make_unique<FakeWindow>();
        page = std::make_unique<VpnPage>(desk.get(), &engine);
        // A random name for each test keeps the scripts and the start record of one test out of
        // the next one's search path.
        tools = test::temp_root() + QStringLiteral("/tools-") + QUuid::createUuid().toString(QUuid::Id128);
        QDir().mkpath(tools);
        record = tools + QStringLiteral("/started.txt");
        saved_path = qgetenv("PATH");
    }
    void TearDown() override {
        // Jobs may still be using the page, the window or the server, so they are waited for
        // before any of these goes. The page goes before the window whose pointer it was given.
        desk->settle();
        page.reset();
        desk.reset();
        server.reset();
        unsetenv("DAZA_BASE_OVERRIDE");
        set_test_ca_file(QString());
        qputenv("PATH", saved_path);
        set_qr_reader_hidden(false);
        set_lang(QStringLiteral("fa"));
    }
    QString url(const char* path) { return server->url(path); }
    QPair<QString, bool> last_status() const {
        return desk->statuses.isEmpty() ? QPair<QString, bool>() : desk->statuses.last();
    }
    void sign_in() { desk->client->login(QStringLiteral("ali"), QStringLiteral("ali-demo-pass")); }
    // A client script on the search path that writes its name and argument count.
    void fake_client(const QString& name) {
        const QString path = tools + QLatin1Char('/') + name;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("#!/bin/sh\necho \"${0##*/} $#\" >> '" + record + "'\n").toUtf8());
        f.close();
        // Without the execute permission the script could not be started as a program.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Replaces the whole search path, so a WireGuard client installed on the machine can neither
    // be started by a test nor change its result.
    void only_tools_on_path() { qputenv("PATH", tools.toUtf8()); }
    // An empty result means that no client has written its line yet; the tests poll on this.
    QString started() {
        QFile f(record);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    }

    // Declared before the page, which is given its address, so it is destroyed after the page.
    FakeEngine engine;
    std::unique_ptr<standin::StandIn> server;
    std::unique_ptr<FakeWindow> desk;
    std::unique_ptr<VpnPage> page;
    QString tools, record;
    // Kept as raw bytes, so the search path goes back exactly as it was read.
    QByteArray saved_path;
};

// ---- import ----

TEST_F(Sources, ImportLinesTable) {
    server->script("/subs/Many", standin::Answer::text(200, b64_lines(vless_list(45))));
    // This list is not encoded and uses Windows line ends, so both forms of a subscription body
    // are covered.
    server->script("/subs/Plain", standin::Answer::text(200, ss(vless(1) + "\r\n" + vless(2))));
    server->script("/subs/gone", standin::Answer::text(404, "no"));
    // Two lines have unsupported schemes and fall away. The indented link is trimmed and its
    // repeat stays, while TROJAN in capitals is accepted and kept as typed.
    const QString pasted_mix = "https://example.org/page\nwireguard://x@y:1\n" + vless(1) + "\n  " + vless(1) +
                               "  \nTROJAN://p@127.0.0.1:8443#t";
    struct Case {
        const char* name;
        QString text;
        QStringList links;
        // How many requests the server must have received; 0 proves that the text was handled
        // without fetching anything.
        int requests;
    };
    // A fetch happens when the trimmed text is a single https address. With a second line below
    // it, the address is just another pasted line of an unsupported scheme, so only vless(7)
    // remains.
    const std::vector<Case> cases = {
        {"45 pasted keep 40", vless_list(45).join('\n'), vless_list(40), 0},
        {"supported lines only, duplicates stay", pasted_mix,
         {vless(1), vless(1), QStringLiteral("TROJAN://p@127.0.0.1:8443#t")}, 0},
        {"Base64 pasted", qs(b64_lines({vless(3), vless(4)})), {vless(3), vless(4)}, 0},
        {"subscription of 45 keeps 40", "  " + url("/subs/Many") + "  ", vless_list(40), 1},
        {"capital HTTPS is fetched with the typed path", url("/subs/Plain").replace("https://", "HTTPS://"),
         {vless(1), vless(2)}, 1},
        {"an address with a second line is not fetched", url("/subs/Many") + "\n" + vless(7), {vless(7)}, 0},
        {"a refused subscription gives nothing", url("/subs/gone"), {}, 1},
        {"plain http is not fetched", url("/subs/Many").replace("https://", "http://"), {}, 0},
        {"blank", "   ", {}, 0},
    };
    for (const Case& c : cases) {
        // Emptied before each case, so the count belongs to that case alone.
        server->clear_received();
        EXPECT_EQ(import_lines(c.text), c.links) << c.name;
        EXPECT_EQ(static_cast<int>(server->received().size()), c.requests) << c.name;
    }
    // The scheme matches in any case, but the path must go out as typed: a lowercased
    // "/subs/plain" would be a different address.
    server->clear_received();
    import_lines(url("/subs/Plain").replace("https://", "HTTPS://"));
    ASSERT_EQ(server->received().size(), 1u);
    EXPECT_EQ(server->received()[0].path, "/subs/Plain");
    EXPECT_EQ(server->received()[0].method, "GET");

    // The optional second argument receives the reason in the current language, here the
    // sub_status sentence filled with 404.
    QString why;
    EXPECT_TRUE(import_lines(url("/subs/gone"), &why).isEmpty());
    EXPECT_EQ(why, fill(t("sub_status"), {{QStringLiteral("code"), QStringLiteral("404")}}));
}

TEST_F(Sources, ImportSavesAndAFailedImportKeepsWhatWasSaved) {
    // The steps below share one page and one session file: these three links must outlast a
    // refused subscription, pasted junk and a blank box.
    const QStringList three{vless(1), vless(2), vless(3)};
    server->script("/subs/three", standin::Answer::text(200, b64_lines(three)));

    page->import_box->setText(url("/subs/three"));
    page->import_btn->click();
    ASSERT_TRUE(desk->settle());
    // Saved: the box is free for the next one.
    EXPECT_TRUE(page->import_box->text().isEmpty());
    EXPECT_EQ(page->more->text(), QStringLiteral("3 configs saved"));
    EXPECT_EQ(session_on_disk()["imports"], list_of(three));

    // The subscription goes away: the message shows and the saved configs stay.
    server->script("/subs/three", standin::Answer::text(404, "gone"));
    page->import_box->setText(url("/subs/three"));
    page->import_btn->click();
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(page->more->text(), QStringLiteral("That config could not be read"));
    EXPECT_EQ(last_status(), qMakePair(QStringLiteral("The subscription address answered with error 404 instead of links."), true));
    EXPECT_EQ(page->import_box->text(), url("/subs/three"));  // to try again without typing it anew
    EXPECT_EQ(session_on_disk()["imports"], list_of(three));
    // The client's memory is checked besides the file, since a failed import could empty the one
    // and leave the other.
    EXPECT_EQ(desk->client->session_get("imports"), list_of(three));

    // Pasted junk: the same.
    page->import_box->setText(QStringLiteral("hello there"));
    page->import_btn->click();
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(page->more->text(), QStringLiteral("That config could not be read"));
    EXPECT_EQ(session_on_disk()["imports"], list_of(three));

    // Blank: the box is cleared and nothing starts.
    const int jobs = desk->started;
    page->import_box->setText(QStringLiteral("   "));
    page->import_btn->click();
    EXPECT_TRUE(page->import_box->text().isEmpty());
    EXPECT_EQ(desk->started, jobs);
    EXPECT_EQ(page->more->text(), QStringLiteral("That config could not be read"));
}

TEST_F(Sources, AUrlSafeSubscriptionImportsAsManyLinksAsItsStandardForm) {
    // Remarks whose Base64 needs "+" and "/", so the URL-safe alphabet shows.
    QStringList links;
    for (int i = 0; i < 12; ++i) links << vless(i) + QStringLiteral("?\?\?>>>~");
    const QByteArray raw = links.join(QLatin1Char('\n')).toUtf8();
    const std::string standard = raw.toBase64().toStdString();
    // These checks guard the test data. Without "+" and "/" the two alphabets would give the same
    // text, and without a closing "=" the padded and the bare form would not differ.
    ASSERT_NE(standard.find('+'), std::string::npos);
    ASSERT_NE(standard.find('/'), std::string::npos);
    ASSERT_EQ(standard.back(), '=');
    server->script("/subs/standard", standin::Answer::text(200, standard));
    server->script("/subs/padded", standin::Answer::text(200, raw.toBase64(QByteArray::Base64UrlEncoding).toStdString()));
    server->script("/subs/bare", standin::Answer::text(
                                     200, raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString()));
    // The standard form is checked against the original links first and then serves as the measure
    // for the other two.
    const QStringList from_standard = import_lines(url("/subs/standard"));
    ASSERT_EQ(from_standard, links);
    for (const char* path : {"/subs/padded", "/subs/bare"}) {
        EXPECT_EQ(import_lines(url(path)), from_standard) << path;
        page->import_box->setText(url(path));
        page->import_btn->click();
        ASSERT_TRUE(desk->settle());
        EXPECT_EQ(page->more->text(), QStringLiteral("12 configs saved")) << path;
    }
}

TEST_F(Sources, ShadowsocksLinksBehindAPluginAreLeftOutWithTheReason) {
    // The plugin option is percent-encoded: %3B is a semicolon and %3D an equals sign, so it reads
    // "obfs-local;obfs=http;obfs-host=hidden.example". The reason names just the part before the
    // first semicolon.
    const QString plugin = QStringLiteral("ss://YWVzLTI1Ni1nY206cHc@127.0.0.1:8388/?plugin=obfs-local%3Bobfs%3Dhttp%3Bobfs-host%3Dhidden.example#p");
    const QString reason =
        QStringLiteral("An ss link that needs the plugin \"obfs-local\" was left out: this app cannot run ss plugins.");
    QString why;
    // The reason is filled in although two links were imported, so a caller cannot take a
    // non-empty reason for a failed import.
    EXPECT_EQ(import_lines(vless(1) + "\n" + plugin + "\n" + vless(2), &why), (QStringList{vless(1), vless(2)}));
    EXPECT_EQ(why, reason);

    // Two such links still give the one sentence. The status is flagged as an error even though
    // the other link was saved.
    page->import_box->setText(vless(1) + "\n" + plugin + "\n" + plugin);
    page->import_btn->click();
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(page->more->text(), QStringLiteral("1 configs saved"));
    EXPECT_EQ(last_status(), qMakePair(reason, true));
    EXPECT_EQ(session_on_disk()["imports"], list_of({vless(1)}));

    // Nothing else: nothing is saved, and the reason is the one given.
    page->import_box->setText(plugin);
    page->import_btn->click();
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(page->more->text(), QStringLiteral("That config could not be read"));
    EXPECT_EQ(last_status(), qMakePair(reason, true));
    EXPECT_EQ(session_on_disk()["imports"], list_of({vless(1)}));
}

TEST_F(Sources, OneLinkInPersianShowsAPersianDigit) {
    // The language changes after the page was built, so the count must take its digits from the
    // language in force when the import ends.
    set_lang(QStringLiteral("fa"));
    page->import_box->setText(vless(1));
    page->_import();
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(page->more->text(), QString::fromUtf8("۱ کانفیگ ذخیره شد"));
    EXPECT_EQ(session_on_disk()["imports"], list_of({vless(1)}));
}

TEST_F(Sources, RememberImportsFiltersAndCaps) {
    QStringList given = vless_list(45);
    // These two lines land among the first 40, which then hold just 38 links. Cutting to 40 before
    // filtering would save 38, so the expected 40 shows that the filter comes first.
    given.insert(1, QStringLiteral("https://example.org"));
    given.insert(2, QStringLiteral("wireguard://x"));
    EXPECT_EQ(remember_imports(*desk->client, given), 40);
    EXPECT_EQ(session_on_disk()["imports"], list_of(vless_list(40)));
    // A list with no supported link returns 0 and leaves the stored imports alone instead of
    // emptying them.
    EXPECT_EQ(remember_imports(*desk->client, {QStringLiteral("http://x")}), 0);
    EXPECT_EQ(session_on_disk()["imports"], list_of(vless_list(40)));
}

TEST_F(Sources, LinesThatAreNoLinkAreNeitherStoredNorCounted) {
    // Splices the port into the JSON as raw text, so "0" becomes a number and "\"0\"" a string.
    // Both spellings of port 0 must be refused.
    auto vmess = [](const char* port) {
        return QStringLiteral("vmess://") +
               QString::fromLatin1(QByteArray(R"({"v":"2","ps":"v","add":"127.0.0.1","port":)" + QByteArray(port) +
                                              R"(,"id":"0c7f2a1e-1111-4222-8333-444455556666","net":"tcp"})")
                                       .toBase64());
    };
    const QString earlier = vless(9);
    struct Case {
        const char* name;
        QString pasted;
        QStringList saved;  // empty: nothing saved, what was saved before stays
        const char* shown;
    };
    // Each of the first five cases puts bad lines beside one good link, so the count would be too
    // high if a bad line were counted. The last case has no good line at all.
    const Case cases[] = {
        {"a bare scheme beside a link", "vless://\n" + vless(1), {vless(1)}, "1 configs saved"},
        {"a vmess link with port 0 beside a link", vmess("0") + "\n" + vless(2), {vless(2)}, "1 configs saved"},
        {"a vmess link with the port \"0\" as text", vmess("\"0\"") + "\n" + vmess("443"), {vmess("443")},
         "1 configs saved"},
        {"a vless link with port 0 or none", "vless://id@127.0.0.1:0#z\nvless://id@127.0.0.1#n\n" + vless(3), {vless(3)},
         "1 configs saved"},
        {"a trojan link without a host", "trojan://pw@:443#t\n" + vless(4), {vless(4)}, "1 configs saved"},
        {"only lines that are no link", "vless://\nvmess://\n" + vmess("0") + "\nss://", {}, "That config could not be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts one known link in the store before each case, so nothing saved by an earlier case
        // can make a later one pass.
        ASSERT_EQ(remember_imports(*desk->client, {earlier}), 1);
        page->import_box->setText(c.pasted);
        page->import_btn->click();
        ASSERT_TRUE(desk->settle());
        EXPECT_EQ(page->more->text(), QString::fromUtf8(c.shown));
        const QStringList want = c.saved.isEmpty() ? QStringList{earlier} : c.saved;
        EXPECT_EQ(session_on_disk()["imports"], list_of(want));
        // The parser is checked on its own too: in the last case it must return nothing, while the
        // file still holds the earlier link.
        EXPECT_EQ(import_lines(c.pasted), c.saved);
    }
    // Handed a list straight, the store counts the same way.
    EXPECT_EQ(remember_imports(*desk->client, {QStringLiteral("vless://"), vmess("0"), vless(5)}), 1);
    EXPECT_EQ(session_on_disk()["imports"], list_of({vless(5)}));
}

// Long links are bounded as they are kept: the session file stays within its size, so a
// later setting (a theme) still reaches the disk, and the user hears what was left out.
TEST_F(Sources, LongImportsAreBoundedAsKeptAndLaterSavesGoThrough) {
    // Added at the end of a link, the padding only lengthens the name after "#", so the links stay
    // valid and are judged by their size alone.
    const QString pad(20000, QLatin1Char('a'));
    QStringList forty;
    for (int i = 0; i < 40; ++i) forty << vless(i) + pad;
    struct Case {
        const char* name;
        QStringList links;
        QStringList kept;  // empty: nothing kept, the earlier imports stay
        int left_out;
    };
    // Taken from the limit itself, so the expected number follows when SESSION_IMPORTS_MAX
    // changes. The first link has 82 characters of its own and 20000 of padding, so the limit is
    // divided by 20090.
    const int fit = int(SESSION_IMPORTS_MAX / (forty[0].size() + 8));
    // The oversized link comes first: it must be skipped and must not end the import, so the short
    // link after it is still kept.
    const QStringList big{vless(1) + QString(600000, QLatin1Char('b')), vless(2)};
    const std::vector<Case> cases{
        {"forty of 20 KB", forty, forty.mid(0, fit), 40 - fit},
        {"one of 600 KB among short ones", big, {vless(2)}, 1},
        {"only one of 600 KB", {big[0]}, {}, 1},
    };
    // With a limit that held none or all of the 40 links, the first case would not test a partial
    // import.
    ASSERT_GT(fit, 0);
    ASSERT_LT(fit, 40);
    // Follows what the file should hold from case to case. The third case keeps nothing, so the
    // file must still hold vless(2) from the second.
    QStringList saved{vless(7)};
    ASSERT_EQ(remember_imports(*desk->client, saved), 1);
    // Neighbouring entries differ, so a theme that did not reach the disk shows up as the one from
    // the round before.
    const QStringList themes{QStringLiteral("tovrin"), QStringLiteral("daza"), QStringLiteral("tovrin")};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        server->script("/subs/long", standin::Answer::text(200, c.links.join(QLatin1Char('\n')).toStdString()));
        page->import_box->setText(url("/subs/long"));
        page->import_btn->click();
        ASSERT_TRUE(desk->settle());
        // This message is flagged as an error even when some links were saved; the detail line
        // tells the two outcomes apart.
        const QString left = QString::number(c.left_out) + QStringLiteral(" configs were too long to save and were left out.");
        EXPECT_EQ(last_status(), qMakePair(left, true));
        // With nothing kept, what was saved before stays.
        if (!c.kept.isEmpty()) saved = c.kept;
        const QStringList on_disk = saved;
        if (c.kept.isEmpty()) {
            EXPECT_EQ(page->more->text(), QStringLiteral("That config could not be read"));
        } else {
            EXPECT_EQ(page->more->text(), QString::number(c.kept.size()) + QStringLiteral(" configs saved"));
        }
        EXPECT_EQ(session_on_disk()["imports"], list_of(on_disk));
        // The next setting is saved as usual.
        desk->client->session_set("theme", ss(themes[int(i)]));
        desk->client->save();
        EXPECT_EQ(session_on_disk()["theme"], ss(themes[int(i)]));
        EXPECT_EQ(session_on_disk()["imports"], list_of(on_disk));
    }
}

TEST_F(Sources, QrPictureWithTwoCodesFillsTheBox) {
    if (!qr_reader_built()) GTEST_SKIP() << "built without ZBar";
    // The check below needs a process in which no earlier test has read a picture, since a loaded
    // library would still be mapped.
    if (!daza::test::in_fresh_process()) return;
    // ZBar is not loaded with the program: the first picture read loads it.
    auto zbar_loaded = [] {
        // On Linux this file lists what is mapped into the running process, so a loaded shared
        // library appears in it by name.
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libzbar.so");
    };
    EXPECT_FALSE(zbar_loaded());
    const QString a = vless(1), b = QStringLiteral("trojan://p@127.0.0.1:8443#t");
    const QImage qa = QImage::fromData(*qr_png(a)), qb = QImage::fromData(*qr_png(b));
    // Wide enough for both codes side by side and as high as the taller one. The white fill
    // matters because a new QImage starts with undefined pixels.
    QImage both(qa.width() + qb.width(), std::max(qa.height(), qb.height()), QImage::Format_RGB32);
    both.fill(Qt::white);
    {
        // The inner block ends the painter before the picture is saved.
        QPainter p(&both);
        p.drawImage(0, 0, qa);
        p.drawImage(qa.width(), 0, qb);
    }
    const QString png = tools + QStringLiteral("/two.png");
    ASSERT_TRUE(both.save(png, "PNG"));
    QString asked_filter;
    // Replaces the file dialog, so no window waits for a user, and records the filter the page
    // asked for.
    page->seams.open_file = [&](QWidget*, const QString&, const QString&, const QString& filter) {
        asked_filter = filter;
        return png;
    };
    page->qr_btn->click();
    ASSERT_TRUE(desk->settle());
    EXPECT_TRUE(zbar_loaded());
    EXPECT_EQ(asked_filter, QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp)"));
    const QStringList got = page->import_box->text().split('\n');
    // The reader may report the codes in either order, so they are compared as sets. A set would
    // hide a repeated line, hence the check of the count as well.
    EXPECT_EQ(QSet<QString>(got.begin(), got.end()), (QSet<QString>{a, b}));
    EXPECT_EQ(got.size(), 2);
    EXPECT_EQ(last_status(), qMakePair(QStringLiteral("The link is in the box. It is not saved yet."), false));

    // Reading a picture fills the box and saves nothing; it takes this second click to store the
    // two lines.
    page->import_btn->click();
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(page->more->text(), QStringLiteral("2 configs saved"));
}

TEST_F(Sources, QrNotAPictureAndNoReader) {
    const QString junk = tools + QStringLiteral("/junk.png");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    page->seams.open_file = [&](QWidget*, const QString&, const QString&, const QString&) { return junk; };
    page->import_box->setText(QStringLiteral("kept"));
    if (qr_reader_built()) {
        // The function is asked directly first, then the page, which must turn "bad" into a plain
        // message without the error flag.
        EXPECT_EQ(read_qr_file(junk).state, QStringLiteral("bad"));
        page->_read_qr();
        ASSERT_TRUE(desk->settle());
        EXPECT_EQ(last_status(), qMakePair(QStringLiteral("No link was read from that image."), false));
        EXPECT_EQ(page->import_box->text(), QStringLiteral("kept"));
    }
    // A small file stating 30000 x 30000 pixels is refused unread, off the window's thread.
    const QString bomb = tools + QStringLiteral("/bomb.png");
    test::put_bytes(bomb, test::shared_png_bomb());
    if (qr_reader_built()) {
        // Measures processor time and not waiting time, so a busy machine does not fail the limit.
        test::CpuClock clock;
        EXPECT_EQ(read_qr_file(bomb).state, QStringLiteral("bad"));
        EXPECT_LT(clock.elapsed(), 1500);
        page->seams.open_file = [&](QWidget*, const QString&, const QString&, const QString&) { return bomb; };
        page->_read_qr();
        ASSERT_TRUE(desk->settle());
        EXPECT_EQ(last_status(), qMakePair(QStringLiteral("No link was read from that image."), false));
        EXPECT_EQ(page->import_box->text(), QStringLiteral("kept"));
        page->seams.open_file = [&](QWidget*, const QString&, const QString&, const QString&) { return junk; };
    }
    // The same junk file that read as "bad" now gives "missing": the reader's absence is reported
    // ahead of anything about the file. The page shows this at once, without a job to wait for.
    set_qr_reader_hidden(true);
    EXPECT_EQ(read_qr_file(junk).state, QStringLiteral("missing"));
    EXPECT_FALSE(read_qr_file(junk).text.has_value());
    page->_read_qr();
    EXPECT_EQ(last_status(), qMakePair(QStringLiteral("No QR reader is installed. Paste the link."), false));
    EXPECT_EQ(page->import_box->text(), QStringLiteral("kept"));

    // No file chosen: nothing at all.
    const int shown = desk->statuses.size();
    page->seams.open_file = [](QWidget*, const QString&, const QString&, const QString&) { return QString(); };
    page->_read_qr();
    EXPECT_EQ(desk->statuses.size(), shown);
}

// A QR picture the user picks that is a bomb reads as no link at all, as a file that is no
// picture does: the box keeps what it held and nothing is decoded anywhere in the program.
TEST_F(Sources, QrPictureBombsReadAsNoLinkLikeAFileThatIsNoPicture) {
    if (!qr_reader_built()) GTEST_SKIP() << "built without ZBar";
    struct Case {
        std::string name;
        QString file;
        QByteArray bytes;
        QString status;
        QString box;  // what the import box holds afterwards
    };
    const QString link = vless(7);
    const QString none = QStringLiteral("No link was read from that image.");
    // The honest picture goes through the same limits as the others, so a reader that refused
    // everything would fail here.
    std::vector<Case> cases = {
        {"an honest QR picture", QStringLiteral("honest.png"), *qr_png(link),
         QStringLiteral("The link is in the box. It is not saved yet."), link},
        {"a file that is no picture", QStringLiteral("junk.png"), QByteArray("not a picture"), none,
         QStringLiteral("kept")},
    };
    // Each bomb is written under its own suffix and must end just like the junk file, with the box
    // untouched.
    for (const test::PictureBomb& b : test::picture_bombs())
        cases.push_back({b.name, QStringLiteral("bomb.") + QLatin1String(b.suffix), b.bytes, none,
                         QStringLiteral("kept")});
    // Peak memory does not fall when memory is freed, so comparing it before and after the loop
    // also catches a picture that was decoded and thrown away at once.
    const long memory_before = test::peak_memory_mb();
    for (const Case& c : cases) {
        const QString path = tools + QLatin1Char('/') + c.file;
        test::put_bytes(path, c.bytes);
        page->seams.open_file = [&](QWidget*, const QString&, const QString&, const QString&) { return path; };
        // The honest picture replaces the text, so the box is set again for each case. The
        // statuses are cleared too, or the message of the case before could pass for this one.
        page->import_box->setText(QStringLiteral("kept"));
        desk->statuses.clear();
        // Counts the whole process, because the picture is read in a job and a clock for this
        // thread alone could miss that work.
        test::CpuClock cpu(test::CpuOf::WholeProcess);
        page->qr_btn->click();
        ASSERT_TRUE(desk->settle()) << c.name;
        EXPECT_EQ(last_status(), qMakePair(c.status, false)) << c.name;
        EXPECT_EQ(page->import_box->text(), c.box) << c.name;
        // Decoding any of the bombs costs seconds of processor time and gigabytes.
        EXPECT_LT(cpu.elapsed(), 1500) << c.name;
    }
    EXPECT_LT(test::peak_memory_mb() - memory_before, 300);
}

// ---- server status ----

TEST_F(Sources, ServerStatusFillsTheDetailLine) {
    page->status_btn->click();
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(page->more->text(), QStringLiteral("ok True\nservers 2\nload 0.42\nnote All fine"));

    // An empty object is a valid answer with nothing to list, so the page says so in a sentence
    // instead of showing a blank line.
    server->script("/api/servers/status", standin::Answer::json(200, Json::object()));
    page->_server_status();
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(page->more->text(), QStringLiteral("No public status arrived"));

    // The server's own error text is shown whole: all 90 characters must arrive uncut.
    const std::string long_error(90, 'e');
    server->script("/api/servers/status", standin::Answer::json(500, {{"error", long_error}}));
    page->_server_status();
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(page->more->text(), qs(long_error));

    // Neither a status nor an error text arrives here, so the detail line must be emptied. The
    // long text from the step before would show if it were not.
    server->script("/api/servers/status", standin::Answer::empty(502));
    page->_server_status();
    ASSERT_TRUE(desk->settle());
    EXPECT_TRUE(page->more->text().isEmpty());

    // With the server stopped there is no reply at all. The failure then goes to the status line,
    // flagged as an error, and the detail line stays empty.
    server->stop();
    page->_server_status();
    ASSERT_TRUE(desk->settle());
    EXPECT_TRUE(last_status().second);
    EXPECT_TRUE(page->more->text().isEmpty());
}

// ---- lane pretest ----

TEST_F(Sources, PretestPrefersTheAnsweringLaneAndConnectSavedStartsWithIt) {
    // Accepts connections on its own port for as long as the test runs, so one lane answers while
    // the closed port refuses.
    test::LoopbackServer listener;
    const QString answering =
        QStringLiteral("trojan://p@127.0.0.1:%1?type=grpc&security=tls#up").arg(listener.port());
    const QString refused =
        QStringLiteral("vless://00000000-0000-4000-8000-000000000001@127.0.0.1:%1?type=ws&security=tls#down")
            .arg(standin::closed_port());
    const QString proxy_port = QStringLiteral("vless://id@127.0.0.1:1080?type=xhttp#proxy");
    // With equal classes there would be one row for the two links, and the preference could not
    // choose between them.
    ASSERT_NE(lane_of(answering).cls, lane_of(refused).cls);

    // Without a plan the page reports an error and starts no job.
    page->_pretest();
    EXPECT_EQ(last_status(), qMakePair(t("no_plan"), true));
    EXPECT_EQ(desk->started, 0);

    // Shortened so that a lane without an answer cannot hold up the test for long.
    page->pretest_timeout_ms = 300;
    page->show_plan(Json{{"links", list_of({refused, answering, proxy_port})}, {"active", true}}, Json::object());
    page->test_btn->click();
    ASSERT_TRUE(desk->settle());
    // The rows follow the order of the plan and not the speed: the answering lane stays second,
    // after one that failed.
    const QStringList lines = page->more->text().split('\n');
    ASSERT_EQ(lines.size(), 3) << page->more->text().toStdString();
    EXPECT_EQ(lines[0], lane_of(refused).label + QStringLiteral(": No answer"));
    // The time differs from run to run, so any number is accepted. The label is escaped because it
    // may hold characters with a meaning in a pattern.
    EXPECT_TRUE(QRegularExpression(QRegularExpression::escape(lane_of(answering).label) + QStringLiteral(": \\d+ ms$"))
                    .match(lines[1])
                    .hasMatch())
        << lines[1].toStdString();
    EXPECT_EQ(lines[2], lane_of(proxy_port).label + QStringLiteral(": No answer"));
    // The class is what gets remembered on disk; the label is just for the user's eyes.
    EXPECT_EQ(session_on_disk()["prefer_cls"], ss(lane_of(answering).cls));
    EXPECT_EQ(last_status(), qMakePair(QStringLiteral("Prefer ") + lane_of(answering).label, false));

    // The saved configs go to the engine with the answering lane first.
    desk->client->session_set("imports", list_of({refused, answering}));
    engine.results.push_back(QStringLiteral("none worked"));
    page->saved_btn->click();
    ASSERT_TRUE(desk->settle());
    ASSERT_FALSE(engine.set_calls.isEmpty());
    EXPECT_EQ(engine.set_calls.last().first(), answering);

    // Nobody answers: the lines say so and the remembered lane stays.
    const int shown = desk->statuses.size();
    page->show_plan(Json{{"links", list_of({refused})}, {"active", true}}, Json::object());
    page->_pretest();
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(page->more->text(), lane_of(refused).label + QStringLiteral(": No answer"));
    EXPECT_EQ(desk->statuses.size(), shown);
    EXPECT_EQ(session_on_disk()["prefer_cls"], ss(lane_of(answering).cls));
}

TEST_F(Sources, PretestProbesTwelveLinksAndEightClassesAtMost) {
    // Classes vary by transport word and route: build ten classes among the first 12 links.
    QStringList links;
    // Four transports times three routes make exactly the 12 links that are looked at.
    const QStringList kinds{"ws", "grpc", "xhttp", "tcp"};
    const QStringList routes{"", "tr-", "velk-de"};
    for (const QString& route : routes)
        for (const QString& kind : kinds)
            links << QStringLiteral("vless://id@127.0.0.1:%1?type=%2&security=tls#%3x")
                         .arg(standin::closed_port())
                         .arg(kind, route);
    QStringList classes;
    for (const QString& l : links.mid(0, 12))
        if (!classes.contains(lane_of(l).cls)) classes << lane_of(l).cls;
    // With eight classes or fewer, getting eight rows would not show that there is a cap.
    ASSERT_GE(classes.size(), 9);
    // The ports are closed, so no lane answers, yet each probed class still has its row, in the
    // order in which the classes first appear.
    const QList<PretestRow> rows = pretest_lanes(links, 200);
    ASSERT_EQ(rows.size(), 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(rows[i].cls, classes[i]);

    // All of one class: one row, for the first link; the 13th link is never looked at.
    QStringList same;
    for (int i = 0; i < 12; ++i) same << links[0];
    same << links[5];
    const QList<PretestRow> one = pretest_lanes(same, 200);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].cls, lane_of(links[0]).cls);
    // No list at all counts as nothing to test and gives no rows.
    EXPECT_TRUE(pretest_lanes(std::nullopt).isEmpty());
}

TEST_F(Sources, ProbeTrimsTheLinkAndTimesOut) {
    test::LoopbackServer listener;
    // The spaces at both ends are deliberate: the link must be trimmed before its scheme and port
    // are read.
    const QString link = QStringLiteral("  trojan://p@127.0.0.1:%1?security=tls#x  ").arg(listener.port());
    // 0 is a valid result, since a local connection can take less than a millisecond. Failure is
    // -1, so callers must not treat 0 as no answer.
    EXPECT_GE(_probe_ms(link, 1000), 0);
    EXPECT_EQ(_probe_ms(QStringLiteral("trojan://p@127.0.0.1:%1#x").arg(standin::closed_port()), 1000), -1);
    EXPECT_EQ(_probe_ms(QStringLiteral("trojan://p@127.0.0.1:3128#x"), 1000), -1);
    EXPECT_EQ(_probe_ms(QStringLiteral("trojan://p@127.0.0.1:7#x"), 1000), -1);
}

// ---- WireGuard / AmneziaWG ----

TEST_F(Sources, AwgSignedOutOpensTheCard) {
    page->awg_btn->click();
    // The click opens the sign-in card in place of a request, so no job may have started.
    EXPECT_EQ(desk->gates, 1);
    EXPECT_EQ(desk->started, 0);
}

TEST_F(Sources, AwgTrThenOpenWireGuardStartsTheClientAndStopsTheEngine) {
    sign_in();
    page->awg_tr->click();
    ASSERT_TRUE(desk->settle());
    EXPECT_TRUE(page->more->text().startsWith(QString::fromUtf8("ok · tr · expires 2030-01-01"))) << page->more->text().toStdString();
    // The private key must not appear on the screen; the page shows a summary and holds the full
    // text in _awg_conf.
    EXPECT_FALSE(page->more->text().contains(QStringLiteral("PrivateKey")));
    ASSERT_TRUE(page->_awg_conf.contains(QStringLiteral("Endpoint = 127.0.0.1:51821")));

    // Both clients are on the path here, and "wireguard" must be the one chosen.
    fake_client(QStringLiteral("wireguard"));
    fake_client(QStringLiteral("awg"));
    only_tools_on_path();
    engine.state.running = true;
    page->awg_open->click();
    // Read straight after the click without settle(), so the hand-off has to finish inside the
    // click.
    EXPECT_EQ(last_status(), qMakePair(QStringLiteral("xray stopped and WireGuard opened"), false));
    EXPECT_EQ(engine.stops, 1);
    // The client is a separate process that writes its line some time after the start, so the test
    // waits for it, up to 30 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !started().isEmpty(); }, 30000));
    EXPECT_EQ(started(), QStringLiteral("wireguard 0"));
    const QString folder = QDir(daza_dir()).filePath(QStringLiteral("awg"));
    const QString conf = folder + QStringLiteral("/velk.conf");
    // Qt reports the rights of the owner and of the current user separately. A file with mode 0600
    // owned by this user reads as 0x6600 under this mask, so any right for group or others fails
    // the comparison.
    EXPECT_EQ(QFileInfo(conf).permissions() & QFile::Permissions(0x7777), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther),
              QFile::Permissions());
    QFile f(conf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), page->_awg_conf);
    // No partly written file may remain beside the finished one.
    EXPECT_FALSE(QFile::exists(conf + QStringLiteral(".part")));

    // With only "awg" on the path, it is the one started; the file is replaced.
    QFile::remove(tools + QStringLiteral("/wireguard"));
    page->_open_awg();
    // The record now holds both starts, so this looks for the new line instead of comparing the
    // whole text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return started().contains(QStringLiteral("awg 0")); }, 30000));
    EXPECT_EQ(engine.stops, 2);
}

TEST_F(Sources, AwgWithoutAClientWritesNothingAndKeepsTheVpn) {
    sign_in();
    page->awg_btn->click();
    ASSERT_TRUE(desk->settle());
    ASSERT_FALSE(page->_awg_conf.isEmpty());
    // No client script was made, so the search path leads to an empty folder.
    only_tools_on_path();
    engine.state.running = true;
    page->_open_awg();
    EXPECT_EQ(last_status(), qMakePair(QStringLiteral("WireGuard is not installed on this Windows"), true));
    // The search for a client has to come before the file is written and the engine stopped;
    // otherwise the user would lose the running VPN and get nothing for it.
    EXPECT_EQ(engine.stops, 0);
    EXPECT_FALSE(QFile::exists(QDir(daza_dir()).filePath(QStringLiteral("awg/velk.conf"))));
}

TEST_F(Sources, AwgWriteFailureIsReportedAndTheEngineKeepsRunning) {
    sign_in();
    page->_awg(QStringLiteral("de"));
    ASSERT_TRUE(desk->settle());
    fake_client(QStringLiteral("wireguard"));
    only_tools_on_path();
    // A file where the folder should be.
    QFile block(QDir(daza_dir()).filePath(QStringLiteral("awg")));
    ASSERT_TRUE(block.open(QIODevice::WriteOnly));
    block.close();
    page->_open_awg();
    // In the user's words, without the folder's path.
    EXPECT_EQ(last_status(), qMakePair(t("awg_write_failed"), true));
    // The engine may be stopped only once the file is written, so a failed write must leave the
    // count at 0.
    EXPECT_EQ(engine.stops, 0);
    // A wrongly started client would write its line a little later, so the test waits before it
    // trusts the empty record.
    QTest::qWait(300);
    EXPECT_TRUE(started().isEmpty());
}

TEST_F(Sources, AwgSaveAndWhatDropsTheHeldConfiguration) {
    page->_save_awg();
    EXPECT_EQ(last_status(), qMakePair(QStringLiteral("No config to save"), true));

    sign_in();
    page->_awg(QStringLiteral("de"));
    ASSERT_TRUE(desk->settle());
    const QString target = tools + QStringLiteral("/mine.conf");
    QString proposed;
    // Stands in for the save dialog: it notes the proposed file name and answers with a path in
    // the tools folder.
    page->seams.save_file = [&](QWidget*, const QString&, const QString& name, const QString&) {
        proposed = name;
        return target;
    };
    page->awg_save->click();
    EXPECT_EQ(proposed, QStringLiteral("amnezia.conf"));
    EXPECT_EQ(last_status(), qMakePair(QStringLiteral("File saved"), false));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), page->_awg_conf);

    // Cancelled dialog: nothing.
    const int shown = desk->statuses.size();
    page->seams.save_file = [](QWidget*, const QString&, const QString&, const QString&) { return QString(); };
    page->_save_awg();
    EXPECT_EQ(desk->statuses.size(), shown);

    // A refused reply drops the held configuration.
    server->script("/api/phone/awg", standin::Answer::json(403, {{"detail", "No plan."}}));
    page->_awg(QStringLiteral("de"));
    ASSERT_TRUE(desk->settle());
    EXPECT_TRUE(page->_awg_conf.isEmpty());
    EXPECT_EQ(page->more->text(), QStringLiteral("No plan."));
    server->script("/api/phone/awg", standin::Answer::empty(500));
    page->_awg(QStringLiteral("de"));
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(page->more->text(), QStringLiteral("The server did not answer"));

    // Leaving the page drops it too.
    server->clear_scripts();
    page->_awg(QStringLiteral("de"));
    ASSERT_TRUE(desk->settle());
    ASSERT_FALSE(page->_awg_conf.isEmpty());
    // Hiding drops the text and showing the page does not bring it back, so opening then reports
    // that there is nothing to save.
    page->on_hide();
    page->on_show();
    page->_open_awg();
    EXPECT_EQ(last_status(), qMakePair(QStringLiteral("No config to save"), true));
}

}  // namespace
