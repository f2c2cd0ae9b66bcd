#include "platform/token_protect.h"

#include "base/paths.h"
#include "support/fresh_process.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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

// libcrypto is not loaded with the program: the first seal or opening loads it.
TEST_F(UserKey, LibcryptoArrivesWithTheFirstSealOrOpening) {
    if (!daza::test::in_fresh_process()) return;
    auto loaded = [] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libcrypto.so");
    };
    EXPECT_FALSE(loaded());
    std::string sealed, plain;
    ASSERT_TRUE(daza::protect_for_user("tok", sealed));
    EXPECT_TRUE(loaded());
    ASSERT_TRUE(daza::unprotect_for_user(sealed, plain));
    EXPECT_EQ(plain, "tok");
}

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

TEST_F(UserKey, AnEmptyOrCutKeyFileCountsAsNoKey) {
    // What a crash while the key was first made could leave behind.
    for (const QByteArray& broken : {QByteArray(), QByteArray("short"), QByteArray(33, 'k')}) {
        SCOPED_TRACE(broken.size());
        QDir().mkpath(daza::user_state_dir());
        QFile f(key_file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(broken);
        f.close();

        // Nothing sealed before can be opened with it...
        std::string plain;
        EXPECT_FALSE(daza::unprotect_for_user(std::string(40, 'x'), plain));
        // ...and the next seal makes a whole new key that keeps working.
        std::string sealed;
        ASSERT_TRUE(daza::protect_for_user("tok", sealed));
        EXPECT_EQ(QFileInfo(key_file).size(), 32);
        EXPECT_EQ(QFileInfo(key_file).permissions() & 0x0077, QFile::Permissions());
        std::string later;
        ASSERT_TRUE(daza::protect_for_user("tok", later));
        ASSERT_TRUE(daza::unprotect_for_user(sealed, plain));
        EXPECT_EQ(plain, "tok");
        EXPECT_EQ(QDir(daza::user_state_dir()).entryList(QDir::Files), QStringList{QStringLiteral("token.key")});
    }
}

TEST_F(UserKey, AKeyThatCannotBeReadRefusesInsteadOfBeingReplaced) {
    QDir().mkpath(key_file);  // a folder in the key's place
    std::string sealed;
    EXPECT_FALSE(daza::protect_for_user("tok", sealed));
    EXPECT_TRUE(sealed.empty());
    EXPECT_TRUE(QFileInfo(key_file).isDir());
}

TEST_F(UserKey, AKillWhileTheKeyIsFirstMadeNeverLeavesABrokenKey) {
    // A helper makes first keys in fresh folders, one after another, until it is killed.
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const QString root = dir + QStringLiteral("/round-") + QString::number(round);
        QDir().mkpath(root);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const std::string helper = DAZA_BINARY_DIR "/tests/platform/daza_key_maker";
            ::execl(helper.c_str(), helper.c_str(), QFile::encodeName(root).constData(), nullptr);
            ::_exit(127);
        }
        // Once it is under way (its start-up time varies), at a different moment each round.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!QFileInfo::exists(root + QStringLiteral("/0/token.key")) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::microseconds(500 + 1700 * round));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the helper ended by itself";

        const QStringList made = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        ASSERT_FALSE(made.isEmpty());
        for (const QString& one : made) {
            const QString key = root + QLatin1Char('/') + one + QStringLiteral("/token.key");
            if (QFileInfo::exists(key)) {
                EXPECT_EQ(QFileInfo(key).size(), 32) << one.toStdString();
            }
        }
        // Where the kill landed, staying signed in works from the next start on.
        const QString last = root + QLatin1Char('/') + QString::number(made.size() - 1);
        setenv("DAZA_USER_DIR", QFile::encodeName(last).constData(), 1);
        std::string sealed, plain;
        ASSERT_TRUE(daza::protect_for_user("stay", sealed));
        ASSERT_TRUE(daza::unprotect_for_user(sealed, plain));
        EXPECT_EQ(plain, "stay");
    }
}

}  // namespace
