// Every way a request can fail on its way to the service, met by the pages that load or act:
// the user reads the lost-network text in their own language, never the words of the HTTP
// client, a path or a status code.
#include "base/text.h"
#include "daily/board_page.h"
#include "fake_window.h"
#include "gifts/gifts_page.h"
#include "gifts/rewards_page.h"
#include "lang/i18n.h"
#include "standin/standin.h"
#include "test_env.h"
#include "transport/http.h"
#include "vpn_page/fake_engine.h"
#include "vpn_page/vpn_page.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace daza;

namespace {

// Members are destroyed in reverse order, so the desk goes before the two servers its requests may
// still be using.
struct Env {
    std::unique_ptr<standin::StandIn> server;  // trusted
    std::unique_ptr<standin::StandIn> stranger;  // a certificate nobody trusts
    std::unique_ptr<test::FakeWindow> desk;
    test::FakeEngine engine;
};

// A way to fail: what it does to the request for `path`, and the address a page that takes
// an address (the VPN page's subscription) is given.
struct Failure {
    const char* name;
    // Runs before the action, so that a scripted answer is already waiting when the request for
    // the path arrives.
    std::function<QString(Env&, const std::string& path)> arrange;
};

// A page action: builds its page, acts, and gives what the user reads once it is over.
struct Action {
    const char* name;
    std::string path;
    std::function<QString(Env&, const QString& address)> run;
};

// The status is read only after the desk has settled, because the failure is told once the page's
// work is over.
QString page_status_after(Env& env, DazaPage& page) {
    EXPECT_TRUE(env.desk->settle());
    return page.status->text();
}

TEST(TransportFailures, EveryPageTellsThemInTheUsersLanguage) {
    test::fresh_appdata();
    set_lang(QStringLiteral("fa"));
    Env env;
    standin::Options trusted;
    trusted.tls = true;
    // The client is given this authority's file, so the first server passes the certificate check.
    // The second server gets no authority from the test and stays unknown to the client.
    trusted.authority = std::make_shared<standin::TestAuthority>();
    set_test_ca_file(QString::fromStdString(trusted.authority->ca_file()));
    env.server = std::make_unique<standin::StandIn>(trusted);
    ASSERT_TRUE(env.server->start());
    standin::Options untrusted;
    untrusted.tls = true;
    env.stranger = std::make_unique<standin::StandIn>(untrusted);
    ASSERT_TRUE(env.stranger->start());
    // Set before the desk is built and signs in, so that the login reaches the working server. The
    // failures begin only once there is a session.
    setenv("DAZA_BASE_OVERRIDE", env.server->origin().c_str(), 1);
    env.desk = std::make_unique<test::FakeWindow>();
    env.desk->api().login(QStringLiteral("ali"), QStringLiteral("ali-demo-pass"));
    ASSERT_TRUE(env.desk->api().signed_in());

    // Points the service at origin; gives the address of path there.
    auto via = [](const std::string& origin, const std::string& path) {
        setenv("DAZA_BASE_OVERRIDE", origin.c_str(), 1);
        return QString::fromStdString(origin + path);
    };
    const std::vector<Failure> failures = {
        {"refused",
         [via](Env&, const std::string& path) {
             return via("https://127.0.0.1:" + std::to_string(standin::closed_port()), path);
         }},
        {"cut short",
         [via](Env& e, const std::string& path) {
             // The body stops inside a JSON string, so a page that tried to read what did arrive
             // would find no complete object.
             e.server->script(path, standin::Answer::cut_short(R"({"ok":true,"link":"https://velk.example/i)"));
             return via(e.server->origin(), path);
         }},
        {"not HTTP",
         [via](Env& e, const std::string& path) {
             // The bytes do arrive, but the first line is no HTTP status line, so the failure
             // comes from reading the reply and not from connecting.
             e.server->script(path, standin::Answer::raw_bytes("HTXP/9 nonsense\r\n\r\n"));
             return via(e.server->origin(), path);
         }},
        {"no reply: closed after the request",
         [via](Env& e, const std::string& path) {
             standin::Answer closed;
             // Unlike the refused case, the connection is made and the request sent before it
             // ends.
             closed.close_without_reply = true;
             e.server->script(path, closed);
             return via(e.server->origin(), path);
         }},
        {"TLS: a certificate nobody trusts",
         [via](Env& e, const std::string& path) { return via(e.stranger->origin(), path); }},
    };

    const std::vector<Action> actions = {
        {"gifts load", "/api/gifts/catalog",
         [](Env& e, const QString&) {
             GiftsPage page(e.desk.get());
             page._load();
             return page_status_after(e, page);
         }},
        {"gift send", "/api/gifts/send",
         [](Env& e, const QString&) {
             GiftsPage page(e.desk.get());
             GiftsPage::run_dialog = [](QDialog& d) {
                 d.findChild<QPushButton*>(QStringLiteral("gift_named"))->click();
                 return d.result();
             };
             page.to_box->setText(QStringLiteral("sara"));
             page._ask(Json{{"id", "a"}, {"name", "Rose"}, {"coins", 5}});
             // Puts the real modal run back before the page goes, so that later gift pages do not
             // inherit the automatic click.
             GiftsPage::run_dialog = [](QDialog& d) { return d.exec(); };
             return page_status_after(e, page);
         }},
        {"invite load", "/api/phone/invite",
         [](Env& e, const QString&) {
             RewardsPage page(e.desk.get());
             page._load();
             return page_status_after(e, page);
         }},
        {"daily prize claim", "/api/rewards/daily/claim",
         [](Env& e, const QString&) {
             DailyPage page(e.desk.get());
             page._claim();
             return page_status_after(e, page);
         }},
        {"VPN subscription import", "/sub/ali",
         [](Env& e, const QString& address) {
             VpnPage page(e.desk.get(), &e.engine);
             // The desk is shared by all the pairs, so messages from earlier ones are dropped;
             // otherwise an import that said nothing could pass on an old text.
             e.desk->statuses.clear();
             page.import_box->setText(address);
             page.import_btn->click();
             EXPECT_TRUE(e.desk->settle());
             // This page tells its result through the desk and not a label of its own. The
             // placeholder differs from the expected text, so silence fails the comparison.
             return e.desk->statuses.isEmpty() ? QStringLiteral("<nothing told>") : e.desk->statuses.last().first;
         }},
    };

    // Five actions against five failures make 25 pairs, each with a newly built page on the same
    // desk.
    for (const Action& a : actions) {
        for (const Failure& f : failures) {
            SCOPED_TRACE(std::string(a.name) + " × " + f.name);
            // An answer that the previous pair left unused must not be served to this one, so
            // clearing comes before arranging.
            env.server->clear_scripts();
            const QString address = f.arrange(env, a.path);
            EXPECT_EQ(a.run(env, address), t("net_down"));
            // The refused and untrusted cases leave the variable pointing away from the working
            // server.
            setenv("DAZA_BASE_OVERRIDE", env.server->origin().c_str(), 1);
        }
    }

    // Work still running ends while the servers are up, and the desk goes before its settings do.
    // The variable and the authority file hold for the whole process, so both are cleared for the
    // tests that follow.
    env.desk->settle();
    env.desk.reset();
    unsetenv("DAZA_BASE_OVERRIDE");
    set_test_ca_file(QString());
}

}  // namespace
