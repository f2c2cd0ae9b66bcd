#include "vpn/proxy_guard.h"

#include "platform/registry.h"
#include "lang/i18n.h"
#include "support/test_env.h"
#include "vpn/engine_reset.h"
#include "vpn/proxy_writer.h"
#include "vpn/qstring_print.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include <stdexcept>

using namespace daza;
using daza::test::read_text;
using daza::test::write_text;

namespace {

struct ProxyGuard : ::testing::Test {
    void SetUp() override { daza::test::fresh_appdata(); }
};

// Records what the recovery asked of its callbacks.
struct Calls {
    ProxyRecord now{1, QStringLiteral("http=127.0.0.1:10809;https=127.0.0.1:10809;socks=127.0.0.1:10808"),
                    QStringLiteral("<local>")};
    bool get_fails = false;
    bool core_runs = false;
    bool core_check_fails = false;
    bool set_fails = false;
    int sets = 0;
    ProxyRecord written;

    QString recover() {
        return recover_if_stuck(
            [this] {
                if (get_fails) throw RegistryError("[WinError 2] missing", 2);
                return now;
            },
            [this](long long e, const QString& s, const QString& o) {
                if (set_fails) throw RegistryError("[WinError 5] Access is denied", 5);
                ++sets;
                written = ProxyRecord{e, s, o};
            },
            [this] {
                if (core_check_fails) throw std::runtime_error("process list unreadable");
                return core_runs;
            });
    }
};

}  // namespace

TEST(Ours, IsAPlainSubstringTestOnTheTwoAddresses) {
    struct Case {
        QString server;
        bool ours;
    } cases[] = {
        {QString(), false},
        {QStringLiteral(""), false},
        {QStringLiteral("http=127.0.0.1:10809;https=127.0.0.1:10809;socks=127.0.0.1:10808"), true},
        {QStringLiteral("socks=127.0.0.1:10808"), true},
        {QStringLiteral("127.0.0.1:108090"), true},
        {QStringLiteral("localhost:10808"), false},
        {QStringLiteral("corp:8080"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(ours(c.server), c.ours) << c.server.toStdString();
}

TEST_F(ProxyGuard, RememberWritesTheOneLineFormOnceAndNeverOverwrites) {
    remember(1, QStringLiteral("corp:8080"), QStringLiteral("*.corp"));
    QString first = read_text(backup_path());
    EXPECT_TRUE(QRegularExpression(QStringLiteral(
                                       R"(^\{"enable": 1, "server": "corp:8080", "override": "\*\.corp", )"
                                       R"("pid": \d+, "time": \d+\.\d+\}$)"))
                    .match(first)
                    .hasMatch())
        << first.toStdString();
    remember(0, QStringLiteral("other:1"), QString());
    EXPECT_EQ(read_text(backup_path()), first);
    EXPECT_FALSE(QFile::exists(backup_path() + QStringLiteral(".part")));
    // Brought up to date only when asked to.
    remember(0, QStringLiteral("other:1"), QString(), true);
    EXPECT_TRUE(read_text(backup_path()).startsWith(QStringLiteral(R"({"enable": 0, "server": "other:1", "override": "", )")));
}

TEST_F(ProxyGuard, RememberEscapesNonAsciiAndTakesNoServerAsEmpty) {
    remember(0, QString(), QString::fromUtf8("\xD9\xBE"));  // پ
    EXPECT_TRUE(read_text(backup_path()).startsWith(QStringLiteral(R"({"enable": 0, "server": "", "override": "\u067e", )")));
}

TEST_F(ProxyGuard, ForgetAndReadBackupTolerateEverything) {
    forget();  // nothing there
    EXPECT_FALSE(read_backup());
    for (const QByteArray& bad : {QByteArray("[1, 2]"), QByteArray("{broken"), QByteArray("\xEF\xBB\xBF{}"),
                                  QByteArray("\"text\"")}) {
        write_text(backup_path(), bad);
        EXPECT_FALSE(read_backup()) << bad.toStdString();
    }
    write_text(backup_path(), R"({"enable": 1})");
    ASSERT_TRUE(read_backup());
    forget();
    EXPECT_FALSE(QFile::exists(backup_path()));
}

TEST_F(ProxyGuard, RecoveryWritesTheBackupBackOnlyOverWhatARunOfOursLeft) {
    const QString kOurs = QStringLiteral("http=127.0.0.1:10809;https=127.0.0.1:10809;socks=127.0.0.1:10808");
    struct Case {
        const char* name;
        ProxyRecord now;
        bool restored;
    };
    const Case cases[] = {
        // A run may die between any two of its writes: each of these is what one leaves.
        {"our proxy in force", {1, kOurs, _BYPASS()}, true},
        {"our server written, the rest still the user's", {0, kOurs, QStringLiteral("*.corp")}, true},
        {"our server and bypass written, the switch still the user's", {0, kOurs, _BYPASS()}, true},
        {"the user's switch back, our server and bypass left", {1, kOurs, _BYPASS()}, true},
        {"the user's switch and server back, our bypass left", {1, QStringLiteral("corp:8080"), _BYPASS()}, true},
        // What the user set by hand since stays.
        {"another proxy set by hand", {1, QStringLiteral("other:3128"), QString()}, false},
        {"another proxy typed over ours, our bypass list kept", {1, QStringLiteral("other:3128"), _BYPASS()}, false},
        {"our ports under another host", {1, QStringLiteral("localhost:10808"), QStringLiteral("<local>")}, false},
        {"the proxy switched off by hand and emptied", {0, QString(), QString()}, false},
        {"another bypass list beside the user's server", {1, QStringLiteral("corp:8080"), QStringLiteral("<local>")}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        remember(1, QStringLiteral("corp:8080"), QStringLiteral("*.corp"));
        Calls calls;
        calls.now = c.now;
        EXPECT_EQ(calls.recover(), c.restored ? t("proxy_leftover") : QString());
        EXPECT_EQ(calls.sets, c.restored ? 1 : 0);
        if (c.restored) {
            EXPECT_EQ(calls.written.enable, 1);
            EXPECT_EQ(calls.written.server, QStringLiteral("corp:8080"));
            EXPECT_EQ(calls.written.override, QStringLiteral("*.corp"));
        }
        // Either way the old copy is done with.
        EXPECT_FALSE(QFile::exists(backup_path()));
    }
}

TEST_F(ProxyGuard, ARegistryThatAlreadyHoldsTheBackupOnlyLosesTheBackup) {
    // Killed after the backup was written and before the first write, or after the last.
    remember(0, QStringLiteral("old:3128"), QString());
    Calls calls;
    calls.now = ProxyRecord{0, QStringLiteral("old:3128"), QString()};
    EXPECT_EQ(calls.recover(), QString());
    EXPECT_EQ(calls.sets, 0);
    EXPECT_FALSE(QFile::exists(backup_path()));
}

TEST_F(ProxyGuard, RecoveryLeavesEverythingAloneWithoutABackupOrWhileOurCoreRuns) {
    struct Case {
        const char* name;
        QByteArray backup;  // empty: no file
        void (*tweak)(Calls&);
    } cases[] = {
        {"no backup", QByteArray(), [](Calls&) {}},
        {"backup is an array", "[1]", [](Calls&) {}},
        {"backup is an empty object", "{}", [](Calls&) {}},
        {"registry cannot be read", R"({"enable": 1})", [](Calls& c) { c.get_fails = true; }},
        {"a core of ours still runs", R"({"enable": 1})", [](Calls& c) { c.core_runs = true; }},
        {"our cores cannot be looked for", R"({"enable": 1})", [](Calls& c) { c.core_check_fails = true; }},
    };
    for (const auto& c : cases) {
        forget();
        if (!c.backup.isEmpty()) write_text(backup_path(), c.backup);
        Calls calls;
        c.tweak(calls);
        EXPECT_EQ(calls.recover(), QString()) << c.name;
        EXPECT_EQ(calls.sets, 0) << c.name;
        EXPECT_EQ(QFile::exists(backup_path()), !c.backup.isEmpty()) << c.name;
    }
}

TEST_F(ProxyGuard, RecoveryTakesMissingOrOddBackupValuesAsZeroAndEmpty) {
    write_text(backup_path(), R"({"server": null, "override": "*.corp", "pid": 5})");
    Calls calls;
    EXPECT_EQ(calls.recover(), t("proxy_leftover"));
    EXPECT_EQ(calls.written.enable, 0);
    EXPECT_EQ(calls.written.server, QString());
    EXPECT_EQ(calls.written.override, QStringLiteral("*.corp"));
}

TEST_F(ProxyGuard, AFailedWriteBackKeepsTheBackupForTheNextStart) {
    remember(1, QStringLiteral("corp:8080"), QString());
    Calls calls;
    calls.set_fails = true;
    EXPECT_THROW(calls.recover(), RegistryError);
    EXPECT_TRUE(read_backup());
    calls.set_fails = false;
    EXPECT_EQ(calls.recover(), t("proxy_leftover"));
}

TEST(CtrlRestore, RunsTheRoutineAndAlwaysAnswersNotHandled) {
    int runs = 0;
    EXPECT_EQ(_ctrl_restore([&] { ++runs; }), 0);
    EXPECT_EQ(_ctrl_restore([&] {
                  ++runs;
                  throw std::runtime_error("stop failed");
              }),
              0);
    EXPECT_EQ(runs, 2);
}
