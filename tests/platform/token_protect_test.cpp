#include "platform/token_protect.h"

#include "base/paths.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Each test gets its own per-user folder, so it starts without a key.
class UserKey : public ::testing::Test {
protected:
    void SetUp() override {
        dir = daza::test::temp_root() + QStringLiteral("/user-") + QUuid::createUuid().toString(QUuid::Id128);
        setenv("DAZA_USER_DIR", QFile::encodeName(dir).constData(), 1);
        key_file = daza::user_state_dir() + QStringLiteral("/token.key");
    }
    QString dir, key_file;
};

TEST_F(UserKey, FirstSealCreatesAPrivateRandomKey) {
    std::string plain;
    EXPECT_FALSE(daza::unprotect_for_user(std::string(40, 'x'), plain));
    EXPECT_FALSE(QFileInfo::exists(key_file));  // opening never makes a key

    std::string sealed;
    ASSERT_TRUE(daza::protect_for_user("tok", sealed));
    QFileInfo info(key_file);
    ASSERT_TRUE(info.isFile());
    EXPECT_EQ(info.size(), 32);
    EXPECT_EQ(info.permissions() & 0x0077, QFile::Permissions());
    EXPECT_EQ(sealed.size(), 12 + 3 + 16u);

    QFile f(key_file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray key = f.readAll();
    f.close();
    EXPECT_NE(key, QByteArray(32, '\0'));

    // The key stays; a second seal uses it.
    std::string again;
    ASSERT_TRUE(daza::protect_for_user("tok", again));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), key);
    EXPECT_NE(again, sealed);
    ASSERT_TRUE(daza::unprotect_for_user(sealed, plain));
    EXPECT_EQ(plain, "tok");
}

TEST_F(UserKey, DamagedOrForeignBytesDoNotOpen) {
    std::string sealed;
    ASSERT_TRUE(daza::protect_for_user("a token", sealed));
    std::string plain = "left over";
    for (size_t i : {size_t(0), size_t(12), sealed.size() - 1}) {
        std::string bad = sealed;
        bad[i] = static_cast<char>(bad[i] ^ 0x01);
        EXPECT_FALSE(daza::unprotect_for_user(bad, plain)) << "byte " << i;
        EXPECT_TRUE(plain.empty());
    }
    EXPECT_FALSE(daza::unprotect_for_user(sealed.substr(0, 27), plain));
    EXPECT_FALSE(daza::unprotect_for_user(sealed.substr(0, sealed.size() - 1), plain));

    // A new key (the old one deleted) cannot open what the old one sealed.
    ASSERT_TRUE(QFile::remove(key_file));
    std::string fresh;
    ASSERT_TRUE(daza::protect_for_user("other", fresh));
    EXPECT_FALSE(daza::unprotect_for_user(sealed, plain));
}

TEST_F(UserKey, UnusableKeyFileRefusesInsteadOfBeingReplaced) {
    QDir().mkpath(daza::user_state_dir());
    QFile f(key_file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("short");
    f.close();
    std::string sealed;
    EXPECT_FALSE(daza::protect_for_user("tok", sealed));
    EXPECT_TRUE(sealed.empty());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("short"));
}

}  // namespace
