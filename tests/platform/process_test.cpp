#include "platform/process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <pthread.h>
#include <string>
#include <thread>

using namespace daza;

namespace {

std::string read_all(Process& p) {
    std::string out;
    char buf[256];
    while (std::size_t n = p.read_some(buf, sizeof(buf))) out.append(buf, n);
    return out;
}

std::shared_ptr<Process> sh(const std::string& script, std::string& err, const std::string& workdir = {},
                            bool discard_stderr = false) {
    Process::Options o;
    o.program = "/bin/sh";
    o.args = {"-c", script};
    o.workdir = workdir;
    o.discard_stderr = discard_stderr;
    return Process::start(o, err);
}

}  // namespace

TEST(Process, StartRefusalsAreNamedByTheirKind) {
    QTemporaryDir tmp;
    QString plain = tmp.filePath(QStringLiteral("not_executable"));
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("data");
    f.close();
    QFile::setPermissions(plain, QFile::ReadOwner | QFile::WriteOwner);

    struct Case {
        std::string program;
        std::string workdir;
        const char* kind;
    } cases[] = {
        {tmp.filePath(QStringLiteral("gone.exe")).toStdString(), {}, "FileNotFoundError"},
        {tmp.filePath(QStringLiteral("no_dir/xray.exe")).toStdString(), {}, "FileNotFoundError"},
        {"/bin/sh", tmp.filePath(QStringLiteral("missing_folder")).toStdString(), "FileNotFoundError"},
        {tmp.path().toStdString(), {}, "PermissionError"},  // a folder cannot be run
    };
    for (const auto& c : cases) {
        Process::Options o;
        o.program = c.program;
        o.workdir = c.workdir;
        std::string err;
        EXPECT_EQ(Process::start(o, err), nullptr) << c.program;
        EXPECT_EQ(err, c.kind) << c.program;
    }
    // Root may run anything, so the permission case for a plain file only holds for users.
    if (geteuid() != 0) {
        Process::Options o;
        o.program = plain.toStdString();
        std::string err;
        EXPECT_EQ(Process::start(o, err), nullptr);
        EXPECT_EQ(err, "PermissionError");
    }
}

TEST(Process, OutputAndErrorShareOnePipeAndTheChildRunsInItsFolder) {
    QTemporaryDir tmp;
    std::string err;
    auto p = sh("pwd; echo out; echo err >&2", err, tmp.path().toStdString());
    ASSERT_TRUE(p) << err;
    std::string out = read_all(*p);
    EXPECT_EQ(out, QDir(tmp.path()).canonicalPath().toStdString() + "\nout\nerr\n");
    EXPECT_TRUE(p->wait_for(5));
    EXPECT_EQ(p->exit_code(), 0);
}

TEST(Process, DiscardedErrorStaysOutOfTheOutput) {
    std::string err;
    auto p = sh("echo out; echo err >&2; exit 3", err, {}, true);
    ASSERT_TRUE(p);
    EXPECT_EQ(read_all(*p), "out\n");
    EXPECT_TRUE(p->wait_for(5));
    EXPECT_EQ(p->exit_code(), 3);
}

TEST(Process, TerminateFromAnotherThreadEndsTheChild) {
    std::string err;
    auto p = sh("exec sleep 30", err);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->running());
    std::thread([p] { p->terminate(); }).join();
    EXPECT_TRUE(p->wait_for(5));
    EXPECT_FALSE(p->running());
    EXPECT_EQ(p->exit_code(), -15);
    // Asking again after the child was reaped is harmless.
    p->terminate();
    p->kill();
}

TEST(Process, AChildThatIgnoresTerminateNeedsKill) {
    std::string err;
    auto p = sh("trap '' TERM; echo ready; while :; do sleep 0.05; done", err);
    ASSERT_TRUE(p);
    char buf[16];
    ASSERT_GT(p->read_some(buf, sizeof(buf)), 0u);  // the trap is in place
    p->terminate();
    EXPECT_FALSE(p->wait_for(0.5));
    EXPECT_TRUE(p->running());
    p->kill();
    EXPECT_TRUE(p->wait_for(5));
    EXPECT_EQ(p->exit_code(), -9);
}

TEST(Process, ReaderSeesTheEndWhenTheChildEnds) {
    std::string err;
    auto p = sh("printf 'no line feed'", err);
    ASSERT_TRUE(p);
    EXPECT_EQ(read_all(*p), "no line feed");
    char buf[8];
    EXPECT_EQ(p->read_some(buf, sizeof(buf)), 0u);
}

TEST(Process, TheChildStartsWithoutTheSignalsThisProcessHoldsBack) {
    sigset_t term, old;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, &old);
    std::string err;
    auto p = sh("exec sleep 30", err);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ASSERT_TRUE(p);
    p->terminate();
    EXPECT_TRUE(p->wait_for(2));
    EXPECT_EQ(p->exit_code(), -SIGTERM);
}
