#ifndef _WIN32
#include "platform/process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace daza {

namespace {

// Closes a descriptor when it goes out of scope.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    void reset(int f = -1) {
        if (fd >= 0) ::close(fd);
        fd = f;
    }
    int release() {
        int f = fd;
        fd = -1;
        return f;
    }
};

std::string kind_of(int err) {
    if (err == ENOENT || err == ENOTDIR) return "FileNotFoundError";
    if (err == EACCES || err == EPERM) return "PermissionError";
    return "OSError";
}

// Owns the spawn attribute objects for the duration of one start.
struct SpawnActions {
    posix_spawn_file_actions_t fa;
    posix_spawnattr_t attr;
    bool ok = false;
    bool attr_ok = false;
    SpawnActions() {
        ok = posix_spawn_file_actions_init(&fa) == 0;
        attr_ok = posix_spawnattr_init(&attr) == 0;
    }
    ~SpawnActions() {
        if (ok) posix_spawn_file_actions_destroy(&fa);
        if (attr_ok) posix_spawnattr_destroy(&attr);
    }
};

}  // namespace

struct Process::Impl {
    pid_t pid = -1;
    Fd out;  // read end of the joined output pipe
    std::mutex mu;
    bool reaped = false;
    int status = 0;

    // The one place that reaps; call with `mu` held.
    void reap_locked(bool block) {
        if (reaped) return;
        int st = 0;
        pid_t r;
        do {
            r = ::waitpid(pid, &st, block ? 0 : WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r == pid) {
            reaped = true;
            status = WIFEXITED(st) ? WEXITSTATUS(st) : (WIFSIGNALED(st) ? -WTERMSIG(st) : -1);
        } else if (r < 0) {
            // Nobody else reaps our children; treat a lost child as ended.
            reaped = true;
            status = -1;
        }
    }
    void signal(int sig) {
        std::lock_guard<std::mutex> hold(mu);
        reap_locked(false);
        if (!reaped) ::kill(pid, sig);
    }
};

Process::Process(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Process::~Process() {
    // A handle dropped while its child still runs must not leave an orphan or a zombie.
    std::lock_guard<std::mutex> hold(impl_->mu);
    impl_->reap_locked(false);
    if (!impl_->reaped) {
        ::kill(impl_->pid, SIGKILL);
        impl_->reap_locked(true);
    }
}

std::shared_ptr<Process> Process::start(const Options& opts, std::string& error) {
    error.clear();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = kind_of(errno);
        return nullptr;
    }
    Fd rd(fds[0]), wr(fds[1]);
    SpawnActions sa;
    if (!sa.ok || !sa.attr_ok) {
        error = "OSError";
        return nullptr;
    }
    posix_spawn_file_actions_addopen(&sa.fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&sa.fa, wr.fd, 1);
    if (opts.discard_stderr)
        posix_spawn_file_actions_addopen(&sa.fa, 2, "/dev/null", O_WRONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&sa.fa, wr.fd, 2);
    if (!opts.workdir.empty()) posix_spawn_file_actions_addchdir_np(&sa.fa, opts.workdir.c_str());
    // The child starts with no blocked signals and default actions, whatever this
    // process holds back for its console thread: terminate must reach it.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&sa.attr, &none);
    posix_spawnattr_setsigdefault(&sa.attr, &defaults);
    posix_spawnattr_setflags(&sa.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argv_s;
    argv_s.push_back(opts.program);
    argv_s.insert(argv_s.end(), opts.args.begin(), opts.args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, opts.program.c_str(), &sa.fa, &sa.attr, argv.data(), environ);
    if (rc != 0) {
        error = kind_of(rc);
        return nullptr;
    }
    wr.reset();  // only the child writes; the reader sees the end when it exits
    auto impl = std::make_unique<Impl>();
    impl->pid = pid;
    impl->out.reset(rd.release());
    return std::shared_ptr<Process>(new Process(std::move(impl)));
}

long long Process::pid() const { return impl_->pid; }

bool Process::running() {
    std::lock_guard<std::mutex> hold(impl_->mu);
    impl_->reap_locked(false);
    return !impl_->reaped;
}

std::optional<int> Process::exit_code() {
    std::lock_guard<std::mutex> hold(impl_->mu);
    impl_->reap_locked(false);
    if (!impl_->reaped) return std::nullopt;
    return impl_->status;
}

void Process::terminate() { impl_->signal(SIGTERM); }

void Process::kill() { impl_->signal(SIGKILL); }

bool Process::wait_for(double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (!running()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::size_t Process::read_some(char* buf, std::size_t size) {
    if (impl_->out.fd < 0 || size == 0) return 0;
    for (;;) {
        ssize_t n = ::read(impl_->out.fd, buf, size);
        if (n < 0 && errno == EINTR) continue;
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
}

}  // namespace daza
#endif
