/*
 * Drives InetSettingsKey through the registry_standin functions, which plant values, hide the key,
 * fail a chosen write and count accesses. That state is shared by the tests of one process, so the
 * fixture resets it before and after each of them. Values are compared as RegValue, so the kind
 * counts as well as the content. The last test needs no registry and checks the order in which
 * option numbers are recorded.
 */
#include "platform/inet_refresh.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

using namespace daza;

namespace {
struct RegistryStandin : ::testing::Test {
    void SetUp() override { registry_standin::reset(); }
    void TearDown() override { registry_standin::reset(); }
};
}  // namespace

TEST_F(RegistryStandin, KeepsDwordsApartFromStringsAndAbsentApartFromEmpty) {
    {
        InetSettingsKey key(InetSettingsKey::Access::Write);
        key.set_dword("ProxyEnable", 1);
        key.set_string("ProxyServer", "");
        key.set_string("ProxyOverride", "*.corp;<local>");
    }
    InetSettingsKey key(InetSettingsKey::Access::Read);
    EXPECT_EQ(key.get("ProxyEnable"), RegValue::of_dword(1));
    EXPECT_EQ(key.get("ProxyServer"), RegValue::of_string(""));
    EXPECT_EQ(key.get("ProxyOverride"), RegValue::of_string("*.corp;<local>"));
    EXPECT_EQ(key.get("AutoConfigURL").kind, RegValue::Kind::Absent);

    // The key opened above stays open, so get has to read the present value and not one remembered
    // from the opening.
    registry_standin::put("ProxyEnable", RegValue::of_string("1"));
    EXPECT_EQ(key.get("ProxyEnable"), RegValue::of_string("1"));
    // A default RegValue takes the name away again, so it reads as absent and not as empty.
    registry_standin::put("ProxyEnable", RegValue{});
    EXPECT_EQ(key.get("ProxyEnable").kind, RegValue::Kind::Absent);
}

TEST_F(RegistryStandin, AMissingKeyFailsToOpenAndIsNotCreated) {
    registry_standin::set_key_present(false);
    EXPECT_THROW(InetSettingsKey(InetSettingsKey::Access::Write), RegistryError);
    EXPECT_THROW(InetSettingsKey(InetSettingsKey::Access::Read), RegistryError);
    registry_standin::set_key_present(true);
    InetSettingsKey key(InetSettingsKey::Access::Read);
    EXPECT_EQ(key.get("ProxyEnable").kind, RegValue::Kind::Absent);
}

TEST_F(RegistryStandin, TheChosenWriteFailsAndEarlierWritesStay) {
    // Writes are counted from 1: ProxyEnable is the first and passes, ProxyServer is the second
    // and throws.
    registry_standin::fail_write_at(2);
    InetSettingsKey key(InetSettingsKey::Access::Write);
    key.set_dword("ProxyEnable", 0);
    EXPECT_THROW(key.set_string("ProxyServer", "x"), RegistryError);
    key.set_string("ProxyOverride", "y");  // only the one write fails
    EXPECT_EQ(registry_standin::peek("ProxyEnable"), RegValue::of_dword(0));
    EXPECT_EQ(registry_standin::peek("ProxyServer").kind, RegValue::Kind::Absent);
    EXPECT_EQ(registry_standin::peek("ProxyOverride"), RegValue::of_string("y"));
}

TEST_F(RegistryStandin, AccessesAreCounted) {
    EXPECT_EQ(registry_standin::access_count(), 0);
    registry_standin::put("ProxyServer", RegValue::of_string("a"));
    EXPECT_EQ(registry_standin::access_count(), 0);
    InetSettingsKey key(InetSettingsKey::Access::Read);
    key.get("ProxyServer");
    // Opening the key and the one get make 2; put adds nothing to the count.
    EXPECT_EQ(registry_standin::access_count(), 2);
}

TEST(InetRefreshStandin, RecordsTheOptionsInOrder) {
    clear_inet_options_seen();
    inet_set_option(39);
    inet_set_option(37);
    EXPECT_EQ(inet_options_seen(), (std::vector<unsigned>{39, 37}));
}
