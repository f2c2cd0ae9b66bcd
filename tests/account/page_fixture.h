#pragma once
// Pages of this folder against the local stand-in, in English, with the fake window.

#include "fake_window.h"
#include "lang/i18n.h"
#include "lang/themes.h"
#include "standin.h"
#include "test_env.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace daza::test {

struct StandInPage : ::testing::Test {
    void SetUp() override {
        fresh_appdata();
        set_lang(QStringLiteral("en"));
        themes::use(QStringLiteral("tovrin"));
        ASSERT_TRUE(server.start());
        setenv("DAZA_BASE_OVERRIDE", server.origin().c_str(), 1);
        desk = std::make_unique<FakeWindow>();
    }
    void TearDown() override {
        if (desk) desk->settle();
        drop_page();
        desk.reset();
        unsetenv("DAZA_BASE_OVERRIDE");
        server.stop();
        set_lang(QStringLiteral("fa"));
    }
    virtual void drop_page() {}

    void sign_in(const char* who = "sara", const char* password = "sara-demo-pass") {
        desk->client->login(QString::fromUtf8(who), QString::fromUtf8(password));
        ASSERT_TRUE(desk->client->signed_in());
        server.clear_received();
    }
    // Requests that reached a path since the last clear.
    int hits(const std::string& path) const {
        int n = 0;
        for (const auto& r : server.received()) n += r.path == path;
        return n;
    }
    // Generous: under a loaded machine a 1.5 MB upload with its reload takes a while.
    void settle() { ASSERT_TRUE(desk->settle(60000)); }
    // Points the client at a port where nobody listens.
    void service_down() {
        setenv("DAZA_BASE_OVERRIDE", ("http://127.0.0.1:" + std::to_string(standin::closed_port())).c_str(), 1);
    }

    standin::StandIn server;
    std::unique_ptr<FakeWindow> desk;
};

// The texts of the push buttons inside a widget, in layout order.
inline QStringList button_texts(QWidget* host) {
    QStringList out;
    for (auto* b : host->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)) out << b->text();
    return out;
}

}  // namespace daza::test
