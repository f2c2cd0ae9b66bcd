/*
 * Exercises the backup of the user's proxy settings and the recovery that puts them back after a
 * run that ended without doing so. remember writes the backup, read_backup reads it and forget
 * deletes it. recover_if_stuck weighs that backup against the current settings and the state of
 * the ports, then writes, drops the backup or leaves everything alone. It reaches settings and
 * ports through three callbacks, which the tests replace to set up any situation and count the
 * writes. The backup file is the state that carries over from one call to the next.
 */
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

#include <optional>
#include <stdexcept>

using namespace daza;
using daza::test::read_text;
using daza::test::write_text;

namespace {

// remember does not overwrite an existing backup, so one left by an earlier test would silently
// replace the values of the next. A fresh data folder rules that out.
struct ProxyGuard : ::testing::Test {
    void SetUp() override { daza::test::fresh_appdata(); }
};

// Records what the recovery asked of its callbacks.
struct Calls {
    // By default our proxy is in force and nobody listens, which is the state that calls for
    // recovery. A test changes only what it is about.
    ProxyRecord now{1, QStringLiteral("http=127.0.0.1:10809;https=127.0.0.1:10809;socks=127.0.0.1:10808"),
                    QStringLiteral("<local>")};
    bool get_fails = false;
    bool listening = false;
    bool listening_fails = false;
    bool set_fails = false;
    // Counts completed writes: the callback throws before it gets here when set_fails is on.
    int sets = 0;
    ProxyRecord written;

    // The callbacks read the fields at the moment they are called, so a test can change a flag and
    // recover again with the same object.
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
                if (listening_fails) throw std::runtime_error("ports cannot be probed");
                return listening;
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
    // The process id and the time differ from run to run, so their form is matched and not their
    // value. The member names and their order are fixed.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(
                                       R"(^\{"enable": 1, "server": "corp:8080", "override": "\*\.corp", )"
                                       R"("pid": \d+, "time": \d+\.\d+\}$)"))
                    .match(first)
                    .hasMatch())
        << first.toStdString();
    // Without the fourth argument an existing backup wins. Otherwise a second call made while our
    // proxy is set would replace the user's values with ours.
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
    // Two of these are valid JSON but not objects, one is cut short, and one has a byte order mark
    // before the object. All four count as no backup.
    for (const QByteArray& bad : {QByteArray("[1, 2]"), QByteArray("{broken"), QByteArray("\xEF\xBB\xBF{}"),
                                  QByteArray("\"text\"")}) {
        write_text(backup_path(), bad);
        EXPECT_FALSE(read_backup()) << bad.toStdString();
    }
    // One member is enough for a backup to count; the absent ones are filled in when it is used.
    write_text(backup_path(), R"({"enable": 1})");
    ASSERT_TRUE(read_backup());
    forget();
    EXPECT_FALSE(QFile::exists(backup_path()));
}

TEST_F(ProxyGuard, RecoveryWritesTheBackupBackOnlyOverWhatARunOfOursLeft) {
    const QString kOurs = QStringLiteral("http=127.0.0.1:10809;https=127.0.0.1:10809;socks=127.0.0.1:10808");
    const ProxyRecord user{1, QStringLiteral("corp:8080"), QStringLiteral("*.corp")};
    const ProxyRecord off_by_hand{0, QStringLiteral("corp:8080"), QStringLiteral("*.corp")};
    struct Case {
        const char* name;
        ProxyRecord now;
        std::optional<ProxyRecord> written;  // none: nothing written
    };
    // A write is due when the server is ours, or when the server is the user's but the bypass list
    // is still ours. The switch goes back as 1 only if it is 1 both in the backup and now. With
    // {0, kOurs, _BYPASS()} and a backup of 1, the server and bypass list come back and the switch
    // stays 0.
    const Case cases[] = {
        // A run may die between any two of its writes: each of these is what one leaves.
        {"our proxy in force", {1, kOurs, _BYPASS()}, user},
        {"our server written, the rest still the user's", {1, kOurs, QStringLiteral("*.corp")}, user},
        {"our server and bypass written, the switch still the user's", {1, kOurs, _BYPASS()}, user},
        {"the user's switch and server back, our bypass left", {1, QStringLiteral("corp:8080"), _BYPASS()}, user},
        // The user switched the proxy off by hand after the crash: it stays off, and the
        // rest of their values come back.
        {"our proxy switched off by hand", {0, kOurs, _BYPASS()}, off_by_hand},
        {"our server switched off by hand", {0, kOurs, QStringLiteral("*.corp")}, off_by_hand},
        {"the user's server beside our bypass, switched off by hand", {0, QStringLiteral("corp:8080"), _BYPASS()},
         off_by_hand},
        // What the user set by hand since stays.
        {"another proxy set by hand", {1, QStringLiteral("other:3128"), QString()}, std::nullopt},
        {"another proxy typed over ours, our bypass list kept", {1, QStringLiteral("other:3128"), _BYPASS()},
         std::nullopt},
        {"our ports under another host", {1, QStringLiteral("localhost:10808"), QStringLiteral("<local>")},
         std::nullopt},
        {"the proxy switched off by hand and emptied", {0, QString(), QString()}, std::nullopt},
        {"the user's proxy switched off by hand", off_by_hand, std::nullopt},
        {"another bypass list beside the user's server", {1, QStringLiteral("corp:8080"), QStringLiteral("<local>")},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The recovery in the round before removed the backup, so each round has to write its own.
        remember(user.enable, user.server, user.override);
        Calls calls;
        calls.now = c.now;
        // The message appears only when something was written back. An empty text means the user
        // has nothing to be told.
        EXPECT_EQ(calls.recover(), c.written ? t("proxy_leftover") : QString());
        EXPECT_EQ(calls.sets, c.written ? 1 : 0);
        if (c.written) {
            EXPECT_EQ(calls.written.enable, c.written->enable);
            EXPECT_EQ(calls.written.server, c.written->server);
            EXPECT_EQ(calls.written.override, c.written->override);
        }
        // Either way the old copy is done with.
        EXPECT_FALSE(QFile::exists(backup_path()));
    }
}

TEST_F(ProxyGuard, ABackupOfASwitchedOffProxyComesBackSwitchedOff) {
    // Our switch-on leaves 1 in the registry; the user's own 0 is what goes back.
    remember(0, QStringLiteral("old:3128"), QStringLiteral("<local>"));
    Calls calls;
    calls.now = ProxyRecord{1, QStringLiteral("http=127.0.0.1:10809;https=127.0.0.1:10809;socks=127.0.0.1:10808"),
                            _BYPASS()};
    EXPECT_EQ(calls.recover(), t("proxy_leftover"));
    EXPECT_EQ(calls.written.enable, 0);
    EXPECT_EQ(calls.written.server, QStringLiteral("old:3128"));
    EXPECT_EQ(calls.written.override, QStringLiteral("<local>"));
}

TEST_F(ProxyGuard, ARegistryThatAlreadyHoldsTheBackupOnlyLosesTheBackup) {
    // Killed after the backup was written and before the first write, or after the last.
    remember(0, QStringLiteral("old:3128"), QString());
    Calls calls;
    // Equal to the backup in all three values, and the server is not ours, so there is nothing to
    // give back and the file has served its purpose.
    calls.now = ProxyRecord{0, QStringLiteral("old:3128"), QString()};
    EXPECT_EQ(calls.recover(), QString());
    EXPECT_EQ(calls.sets, 0);
    EXPECT_FALSE(QFile::exists(backup_path()));
}

TEST_F(ProxyGuard, RecoveryLeavesEverythingAloneWithoutABackupOrWhileSomethingListens) {
    struct Case {
        const char* name;
        QByteArray backup;  // empty: no file
        // A plain function pointer is enough because the lambdas capture nothing and change the
        // Calls object they are handed.
        void (*tweak)(Calls&);
    } cases[] = {
        {"no backup", QByteArray(), [](Calls&) {}},
        {"backup is an array", "[1]", [](Calls&) {}},
        {"backup is an empty object", "{}", [](Calls&) {}},
        {"registry cannot be read", R"({"enable": 1})", [](Calls& c) { c.get_fails = true; }},
        {"something answers on our ports", R"({"enable": 1})", [](Calls& c) { c.listening = true; }},
        {"our ports cannot be probed", R"({"enable": 1})", [](Calls& c) { c.listening_fails = true; }},
        // Even a proxy set by hand since is not a reason to drop the backup while the ports answer.
        {"something answers, the proxy set by hand", R"({"enable": 1})",
         [](Calls& c) {
             c.listening = true;
             c.now = ProxyRecord{1, QStringLiteral("other:3128"), QString()};
         }},
    };
    for (const auto& c : cases) {
        // The recovery keeps the file in the cases that have one, so it has to be cleared before
        // the next case starts.
        forget();
        if (!c.backup.isEmpty()) write_text(backup_path(), c.backup);
        Calls calls;
        c.tweak(calls);
        EXPECT_EQ(calls.recover(), QString()) << c.name;
        EXPECT_EQ(calls.sets, 0) << c.name;
        // A doubtful state must not cost the user their saved settings, so the file is there
        // afterwards exactly when the case wrote one. That holds even for "[1]" and "{}", which
        // cannot be used.
        EXPECT_EQ(QFile::exists(backup_path()), !c.backup.isEmpty()) << c.name;
    }
}

TEST_F(ProxyGuard, RecoveryTakesMissingOrOddBackupValuesAsZeroAndEmpty) {
    // enable is absent and becomes 0, server is null and becomes empty, and override is usable and
    // kept. The write happens because the default current server is ours.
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
    // The registry's error reaches the caller. The backup may be deleted only after the write has
    // succeeded, or the user's values would be lost here.
    EXPECT_THROW(calls.recover(), RegistryError);
    EXPECT_TRUE(read_backup());
    calls.set_fails = false;
    EXPECT_EQ(calls.recover(), t("proxy_leftover"));
}

// The answer 0 tells Windows that the event was not handled, so the next console handler gets its
// turn. An exception from the routine must not escape, and the count of 2 shows that the throwing
// one was run as well.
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
