/*
 * Checks how the three proxy values are written to and read from the registry, and the notice sent
 * to Windows afterwards. The tests work on a test registry that can lose its key or fail at a
 * chosen write, and on a log of the options sent. Both outlive a single test, so the fixture
 * resets them.
 */
#include "vpn/proxy_writer.h"

#include "platform/inet_refresh.h"
#include "platform/registry.h"
#include "vpn/qstring_print.h"

#include <gtest/gtest.h>

using namespace daza;

namespace {
struct ProxyWriter : ::testing::Test {
    void SetUp() override {
        registry_standin::reset();
        clear_inet_options_seen();
    }
    // Reset on the way out too, so that a missing key or an armed failure does not reach tests of
    // other suites.
    void TearDown() override { registry_standin::reset(); }
};
}  // namespace

TEST_F(ProxyWriter, WritesTheThreeValuesWithTheirTypes) {
    _reg_set(1, QStringLiteral("http=127.0.0.1:10809"), QStringLiteral("<local>"));
    EXPECT_EQ(registry_standin::peek("ProxyEnable"), RegValue::of_dword(1));
    EXPECT_EQ(registry_standin::peek("ProxyServer"), RegValue::of_string("http=127.0.0.1:10809"));
    EXPECT_EQ(registry_standin::peek("ProxyOverride"), RegValue::of_string("<local>"));
    _reg_set(false, QString(), QString());
    // Empty texts stay as empty values rather than being deleted.
    EXPECT_EQ(registry_standin::peek("ProxyEnable"), RegValue::of_dword(0));
    EXPECT_EQ(registry_standin::peek("ProxyServer"), RegValue::of_string(""));
    EXPECT_EQ(registry_standin::peek("ProxyOverride"), RegValue::of_string(""));
}

TEST_F(ProxyWriter, AMissingKeyFailsAndIsNotCreated) {
    // The values are not there because the whole key is gone. The writer has to report that and
    // must not create the key itself.
    registry_standin::set_key_present(false);
    EXPECT_THROW(_reg_set(1, QStringLiteral("a"), QStringLiteral("b")), RegistryError);
    EXPECT_EQ(registry_standin::peek("ProxyEnable").kind, RegValue::Kind::Absent);
}

TEST_F(ProxyWriter, AFailedWriteKeepsTheValuesWrittenBeforeIt) {
    // Switching on writes the user's switch last, giving back writes it first.
    struct Case {
        const char* name;
        bool enable_last;
        // Counted from 1 in the order of writing. Giving back goes switch, server, bypass, and
        // switching on goes server, bypass, switch. Failing write 2 thus hits the server in the
        // first case and the bypass list in the second.
        int failing_write;
        RegValue enable, server, override;
    };
    const RegValue absent;
    const Case cases[] = {
        {"back: switch written, server fails", false, 2, RegValue::of_dword(1), RegValue::of_string("user:1"), absent},
        {"on: server written, bypass fails", true, 2, RegValue::of_dword(0), RegValue::of_string("ours"), absent},
        {"on: switch fails", true, 3, RegValue::of_dword(0), RegValue::of_string("ours"),
         RegValue::of_string("bypass")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        registry_standin::reset();
        // The user's state before the write: switch off, their own server and no bypass value.
        // What did not get written must still show these.
        registry_standin::put("ProxyEnable", RegValue::of_dword(0));
        registry_standin::put("ProxyServer", RegValue::of_string("user:1"));
        registry_standin::fail_write_at(c.failing_write);
        EXPECT_THROW(_reg_set(1, QStringLiteral("ours"), QStringLiteral("bypass"), c.enable_last), RegistryError);
        EXPECT_EQ(registry_standin::peek("ProxyEnable"), c.enable);
        EXPECT_EQ(registry_standin::peek("ProxyServer"), c.server);
        EXPECT_EQ(registry_standin::peek("ProxyOverride"), c.override);
    }
}

TEST_F(ProxyWriter, RefreshSendsSettingsChangedThenRefresh) {
    _refresh_inet();
    // 39 announces that the settings changed and 37 asks for them to be read again, so the order
    // matters.
    EXPECT_EQ(inet_options_seen(), (std::vector<unsigned>{39, 37}));
}

// A value that is absent or of another type does not spoil the others. For the switch, the text
// "1" is read as 1, while "yes", an absent value and another type give 0.
TEST_F(ProxyWriter, ReadingTakesEachValueOnItsOwn) {
    struct Case {
        RegValue enable;
        long long expected;
    } cases[] = {
        {RegValue::of_dword(1), 1},
        {RegValue::of_dword(0), 0},
        {RegValue{}, 0},
        {RegValue::of_string("1"), 1},
        {RegValue::of_string("yes"), 0},
        {RegValue{RegValue::Kind::Other, 0, {}}, 0},
    };
    registry_standin::put("ProxyOverride", RegValue::of_string("*.corp"));
    for (const auto& c : cases) {
        registry_standin::put("ProxyEnable", c.enable);
        ProxyRecord rec = _reg_get();
        EXPECT_EQ(rec.enable, c.expected);
        EXPECT_EQ(rec.server, QString());  // absent
        EXPECT_EQ(rec.override, QStringLiteral("*.corp"));
    }
    // Absent values have defaults, but an absent key is an error.
    registry_standin::set_key_present(false);
    EXPECT_THROW(_reg_get(), RegistryError);
}

TEST(Bypass, IsTheExactListOfLocalAndPrivateRanges) {
    EXPECT_EQ(_BYPASS(), QStringLiteral("localhost;127.*;10.*;192.168.*;172.16.*;172.17.*;172.18.*;172.19.*;172.20.*;"
                                        "172.21.*;172.22.*;172.23.*;172.24.*;172.25.*;172.26.*;172.27.*;172.28.*;"
                                        "172.29.*;172.30.*;172.31.*;<local>"));
}
