/*
 * Runs real child processes to check how they are started, read, waited for and ended on Linux.
 * Most tests start a short shell script through sh(), read its pipe until read_some gives 0, then
 * wait and compare the exit code, where death by a signal shows as the negative signal number. The
 * last two tests go beyond a single child: one follows a grandchild through /proc after its parent
 * is killed, the other ends processes picked by their executable file.
 */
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

// Gives null when the start fails, with the reason in `err`, so callers check the pointer before
// using it.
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
    // Read and write only: the file exists but has no execute permission, which sets this case
    // apart from a missing one.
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
    // The shell may print the real folder while the temporary path leads through a link, so the
    // expected path is resolved first.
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
    // With exec, sleep takes over the shell's process, so the signal reaches sleep itself and no
    // second process is left behind.
    auto p = sh("exec sleep 30", err);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->running());
    std::thread([p] { p->terminate(); }).join();
    EXPECT_TRUE(p->wait_for(5));
    EXPECT_FALSE(p->running());
    // SIGTERM is 15, so the code is -15.
    EXPECT_EQ(p->exit_code(), -15);
    // Asking again after the child was reaped is harmless.
    p->terminate();
    p->kill();
}

TEST(Process, AChildThatIgnoresTerminateNeedsKill) {
    std::string err;
    // The empty trap makes the shell ignore SIGTERM, and the sleeps it starts inherit that, so the
    // loop goes on until SIGKILL.
    auto p = sh("trap '' TERM; echo ready; while :; do sleep 0.05; done", err);
    ASSERT_TRUE(p);
    char buf[16];
    ASSERT_GT(p->read_some(buf, sizeof(buf)), 0u);  // the trap is in place
    p->terminate();
    // Running out of time gives false and leaves the child as it was; it can still be killed and
    // waited for.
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
    // The end stays the end: another read gives 0 again instead of blocking.
    EXPECT_EQ(p->read_some(buf, sizeof(buf)), 0u);
}

TEST(Process, TheChildStartsWithoutTheSignalsThisProcessHoldsBack) {
    sigset_t term, old;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    // A blocked signal stays blocked across fork and exec. If the child inherited this mask,
    // SIGTERM would stay pending, sleep would run on and the wait of 2 seconds below would fail.
    pthread_sigmask(SIG_BLOCK, &term, &old);
    std::string err;
    auto p = sh("exec sleep 30", err);
    // Restored before the first ASSERT, so a failure cannot leave this thread with SIGTERM blocked
    // for later tests.
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ASSERT_TRUE(p);
    p->terminate();
    EXPECT_TRUE(p->wait_for(2));
    EXPECT_EQ(p->exit_code(), -SIGTERM);
}

namespace {

// True while `pid` exists and has not ended (a zombie has ended).
bool alive(long long pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.readAll();
    // The line reads like "123 (sleep) S 1 ...". The name may itself hold spaces or brackets, so
    // the last closing bracket is the one to count from; the state letter stands two places after
    // it.
    const int close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() && line[close + 2] != 'Z';
}

bool ends_within(long long pid, int ms) {
    // Polls because only a parent can wait for a process, and the one watched here was started by
    // another program.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (alive(pid)) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace

TEST(Process, AChildOutlivesTheThreadThatStartedItButNotTheProgram) {
    // The program: starts a child on a short-lived thread, names it, then waits.
    Process::Options o;
    o.program = DAZA_BINARY_DIR "/tests/platform/daza_child_starter";
    std::string err;
    auto program = Process::start(o, err);
    ASSERT_TRUE(program) << err;
    std::string out;
    char buf[64];
    // The line may come in pieces, so reading goes on to the line feed. A read of 0 means the
    // program ended without naming a child, and the test stops there.
    while (out.find('\n') == std::string::npos) {
        std::size_t n = program->read_some(buf, sizeof(buf));
        ASSERT_GT(n, 0u) << out;
        out.append(buf, n);
    }
    const long long child = std::stoll(out);
    ASSERT_GT(child, 0);
    // Leaves time for a death tied to the starting thread to show; checking at once could miss it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(alive(child)) << "the child died with the thread that started it";

    program->kill();  // no chance to clean up
    ASSERT_TRUE(program->wait_for(5));
    // The child would sleep for 60 seconds by itself, so an end within 3 seconds must come from
    // the program's death.
    EXPECT_TRUE(ends_within(child, 3000)) << "the child outlived the program";
}

TEST(Process, LeftoversAreFoundByTheirExecutableAndEnded) {
    QTemporaryDir tmp;
    const QString copy = tmp.filePath(QStringLiteral("bin/xray.exe"));
    QDir().mkpath(tmp.filePath(QStringLiteral("bin")));
    // A copy behaves like sleep but is an executable file of its own, so the search cannot match
    // other sleeps on the machine.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), copy));
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto run = [](const std::string& program) {
        Process::Options o;
        o.program = program;
        o.args = {"30"};
        std::string err;
        auto p = Process::start(o, err);
        // EXPECT, not ASSERT, because ASSERT cannot be used in a function that returns a value;
        // the pointers are checked after all three starts.
        EXPECT_TRUE(p) << err;
        return p;
    };
    auto leftover = run(copy.toStdString());
    auto spared = run(copy.toStdString());
    auto other = run("/bin/sleep");  // the same program under another path
    ASSERT_TRUE(leftover && spared && other);

    // Named through a link to the same file, as a path may well be.
    const QString link = tmp.filePath(QStringLiteral("core-link"));
    ASSERT_TRUE(QFile::link(copy, link));
    // The listed ids are left running even though their executable matches. The result is 0 though
    // one process was ended, so it is not a count of those ended.
    EXPECT_EQ(end_processes_of(link.toStdString(), {spared->pid()}, 3.0), 0);
    EXPECT_TRUE(leftover->wait_for(1));
    EXPECT_EQ(leftover->exit_code(), -SIGKILL);
    EXPECT_TRUE(spared->running());
    EXPECT_TRUE(other->running());

    // A program file that is not there runs nowhere.
    EXPECT_EQ(end_processes_of(tmp.filePath(QStringLiteral("gone.exe")).toStdString(), {}, 1.0), 0);
    EXPECT_TRUE(spared->running());
}
