#include "core_fixture.h"

#include "platform/process.h"
#include "platform/registry.h"
#include "lang/i18n.h"
#include "vpn/local_checks.h"
#include "vpn/proxy_guard.h"
#include "vpn/proxy_writer.h"
#include "vpn/vpn_core.h"

#include <QFile>

#include <csignal>
#include <string>

using namespace daza;
using namespace daza::test;

namespace {

const std::string kOurs = "http=127.0.0.1:10809;https=127.0.0.1:10809;socks=127.0.0.1:10808";

// Another process of the same user, connected through its own engine.
struct ConnectedProcess : EngineRun {
    LoopbackServer server;
    std::shared_ptr<Process> helper;
    // Starts the helper and waits until it is connected; with `exit_after_connect` it then
    // returns from main.
    void connect_helper(bool exit_after_connect = false) {
        // The user's values must be in place before the helper starts, since connecting replaces
        // them.
        registry_standin::put("ProxyEnable", RegValue::of_dword(1));
        registry_standin::put("ProxyServer", RegValue::of_string("corp:8080"));
        registry_standin::put("ProxyOverride", RegValue::of_string("*.corp"));
        Process::Options o;
        o.program = DAZA_BINARY_DIR "/tests/vpn/ports/daza_engine_helper";
        // Switches go before the link: the helper stops looking for them at its first other
        // argument.
        if (exit_after_connect) o.args.push_back("--exit");
        o.args.push_back(vless_to(server.port()).toStdString());
        std::string err;
        helper = Process::start(o, err);
        ASSERT_TRUE(helper) << err;
        std::string out;
        char buf[256];
        // Its log lines come first on the same output.
        while (out.find("RESULT ") == std::string::npos || out.back() != '\n') {
            std::size_t n = helper->read_some(buf, sizeof(buf));
            if (!n) break;
            out.append(buf, n);
        }
        ASSERT_NE(out.find("RESULT connected\n"), std::string::npos) << out;
        // With --exit the helper may already have put the user's proxy back, so the value is not
        // checked.
        if (!exit_after_connect) {
            ASSERT_EQ(registry_standin::peek("ProxyServer"), RegValue::of_string(kOurs));
        }
    }
    void TearDown() override {
        // Goes first because the base TearDown expects the ports to be free, and the helper's core
        // may still hold them. The pointer is null if the start failed.
        if (helper) helper->kill();
        EngineRun::TearDown();
    }
    static void expect_user_proxy() {
        EXPECT_EQ(registry_standin::peek("ProxyEnable"), RegValue::of_dword(1));
        EXPECT_EQ(registry_standin::peek("ProxyServer"), RegValue::of_string("corp:8080"));
        EXPECT_EQ(registry_standin::peek("ProxyOverride"), RegValue::of_string("*.corp"));
    }
};

}  // namespace

TEST_F(ConnectedProcess, AfterAKillTheNextStartWritesTheUsersProxyBack) {
    ASSERT_NO_FATAL_FAILURE(connect_helper());
    helper->kill();
    ASSERT_TRUE(helper->wait_for(5));
    ASSERT_TRUE(core_ports_free());  // its core ended with it, by itself
    // A kill gives the helper no chance to clean up: our address is still set, and the backup is
    // what the repair works from.
    EXPECT_EQ(registry_standin::peek("ProxyServer"), RegValue::of_string(kOurs));
    ASSERT_TRUE(read_backup());

    QString note = repair_at_start();
    EXPECT_EQ(note, t("proxy_leftover"));
    expect_user_proxy();
    EXPECT_FALSE(read_backup());
}

TEST_F(ConnectedProcess, TerminateRestoresTheProxyBeforeTheProcessEnds) {
    ASSERT_NO_FATAL_FAILURE(connect_helper());
    helper->terminate();
    ASSERT_TRUE(helper->wait_for(10));
    EXPECT_EQ(helper->exit_code(), -SIGTERM);  // the default action still ends it
    expect_user_proxy();
    EXPECT_FALSE(read_backup());
    EXPECT_TRUE(core_ports_free());
}

TEST_F(ConnectedProcess, ANormalExitRestoresTheProxyThroughTheExitHook) {
    ASSERT_NO_FATAL_FAILURE(connect_helper(true));
    ASSERT_TRUE(helper->wait_for(10));
    EXPECT_EQ(helper->exit_code(), 0);
    expect_user_proxy();
    EXPECT_FALSE(read_backup());
    EXPECT_TRUE(core_ports_free());
}
