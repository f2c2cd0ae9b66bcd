/*
 * Runs the local proof of the core against a fake one and checks its answer: "ok", "missing", or
 * "exit " followed by a short note. Each test first sets the scene through environment variables,
 * a removed binary or an occupied port, then calls prove_local. Afterwards it looks for leftovers
 * such as the prove.json file, held ports and spawned processes.
 */
#include "core_fixture.h"

#include "transport/data_dir.h"
#include "vpn/local_checks.h"
#include "vpn/proof_run.h"
#include "vpn/vpn_core.h"

#include <QDir>
#include <QFile>

using namespace daza;
using namespace daza::test;

namespace {

QString prove_file() { return QDir(daza_dir()).filePath(QStringLiteral("xray/prove.json")); }

struct ProofRun : EngineRun {};

}  // namespace

TEST_F(ProofRun, AWorkingCoreIsOkAndLeavesNothingBehind) {
    EXPECT_EQ(prove_local(), QStringLiteral("ok"));
    EXPECT_FALSE(QFile::exists(prove_file()));
    EXPECT_TRUE(core_ports_free(1000));
    EXPECT_EQ(spawned().size(), 1u);
    // The run is its own: the engine's process and log are untouched.
    EXPECT_FALSE(core().proc.get());
    EXPECT_TRUE(core().lines.get().isEmpty());
}

TEST_F(ProofRun, WithoutACoreItIsMissingAndWritesNothing) {
    QFile::remove(core_path);
    EXPECT_EQ(prove_local(), QStringLiteral("missing"));
    // Not even the folder is made, so the search for the core has to come before any writing.
    EXPECT_FALSE(QDir(QDir(daza_dir()).filePath(QStringLiteral("xray"))).exists());
}

TEST_F(ProofRun, ACoreThatEndsGivesExitWithItsRedactedOutput) {
    // In the last case the 800 bytes are 700 a and 100 b, so the final 180 characters are 80 a and
    // 100 b.
    struct Case {
        QByteArray line;
        QString result;
    } cases[] = {
        {"failed: vless://secret@host:1", QStringLiteral("exit core note hidden")},
        {" ", QStringLiteral("exit ")},
        {"cut \xE2\x82 short", QStringLiteral("exit cut \uFFFD short")},
        // Only the first 800 bytes are read; the note keeps their last 180 characters.
        {QByteArray(700, 'a') + QByteArray(300, 'b'),
         QStringLiteral("exit ") + QString(80, QLatin1Char('a')) + QString(100, QLatin1Char('b'))},
    };
    setenv("DAZA_FAKE_FAIL_PORTS", "all", 1);
    for (const auto& c : cases) {
        setenv("DAZA_FAKE_FAIL_LINE", c.line.constData(), 1);
        EXPECT_EQ(prove_local(), c.result) << c.line.left(40).toStdString();
        EXPECT_FALSE(QFile::exists(prove_file()));
    }
}

TEST_F(ProofRun, ACoreThatNeverOpensBothPortsIsKilledAfterFourSeconds) {
    setenv("DAZA_FAKE_ONLY_SOCKS", "1", 1);
    // The note is what the core printed before it was killed.
    EXPECT_EQ(prove_local(), QStringLiteral("exit Xray 1.8.24 (fake) started"));
    EXPECT_TRUE(core_ports_free(1000));
}

TEST_F(ProofRun, AForeignListenerIsNamedAndNoCoreStarts) {
    LoopbackServer foreign(HTTP_PORT);
    ASSERT_TRUE(foreign.ok());
    EXPECT_EQ(prove_local(), QStringLiteral("exit ") + port_taken_note(HTTP_PORT));
    EXPECT_TRUE(spawned().empty());
    EXPECT_FALSE(QFile::exists(prove_file()));
}
