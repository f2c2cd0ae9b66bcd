#ifndef _WIN32
#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <mutex>
#include <sys/prctl.h>
#include <sys/stat.h>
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

// Sends the start failure's errno from the child to the parent through a pipe that
// closes on exec; nothing arrives when the program started.
[[noreturn]] void child_fails(int report_fd, int err) {
    ssize_t ignored = ::write(report_fd, &err, sizeof(err));
    (void)ignored;
    ::_exit(127);
}

// Everything the child needs, made before the fork: after it the child may only make
// async-signal-safe calls.
struct ChildPlan {
    const char* program = nullptr;
    char* const* argv = nullptr;
    const char* workdir = nullptr;  // null: the parent's
    int out_fd = -1;                // write end of the output pipe
    bool discard_stderr = false;
    int report_fd = -1;             // write end of the start report pipe
    pid_t parent = -1;
};

[[noreturn]] void run_child(const ChildPlan& plan) {
    // The child dies with us, also when we are killed; a parent that died before this
    // line was reached leaves the child adopted, so it ends at once instead.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) child_fails(plan.report_fd, errno);
    if (::getppid() != plan.parent) ::_exit(127);
    int null_in = ::open("/dev/null", O_RDONLY);
    if (null_in < 0 || ::dup2(null_in, 0) < 0) child_fails(plan.report_fd, errno);
    if (::dup2(plan.out_fd, 1) < 0) child_fails(plan.report_fd, errno);
    if (plan.discard_stderr) {
        int null_out = ::open("/dev/null", O_WRONLY);
        if (null_out < 0 || ::dup2(null_out, 2) < 0) child_fails(plan.report_fd, errno);
    } else if (::dup2(plan.out_fd, 2) < 0) {
        child_fails(plan.report_fd, errno);
    }
    if (plan.workdir && ::chdir(plan.workdir) != 0) child_fails(plan.report_fd, errno);
    // The child starts with no blocked signals and default actions, whatever this
    // process holds back for its console thread: terminate must reach it.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(plan.program, plan.argv, environ);
    child_fails(plan.report_fd, errno);
}

// The child's death signal follows the thread that forked it, not the process: a child
// forked on a job's thread would be killed when that job ends. Every fork therefore
// happens on this one thread, which lives as long as the process.
class Launcher {
public:
    static Launcher& get() {
        static Launcher* const one = new Launcher();  // never freed: the thread outlives statics
        return *one;
    }
    // Runs `work` on the launcher thread and waits for it.
    void run(const std::function<void()>& work) {
        std::lock_guard<std::mutex> one_call(call_mu_);
        std::unique_lock<std::mutex> hold(mu_);
        work_ = &work;
        done_ = false;
        cv_.notify_all();
        cv_.wait(hold, [this] { return done_; });
        work_ = nullptr;
    }

private:
    Launcher() {
        std::thread([this] { loop(); }).detach();
    }
    [[noreturn]] void loop() {
        for (;;) {
            std::unique_lock<std::mutex> hold(mu_);
            cv_.wait(hold, [this] { return work_ != nullptr && !done_; });
            (*work_)();
            done_ = true;
            cv_.notify_all();
        }
    }
    std::mutex call_mu_;
    std::mutex mu_;
    std::condition_variable cv_;
    const std::function<void()>* work_ = nullptr;
    bool done_ = false;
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
    int rep[2];
    if (::pipe2(rep, O_CLOEXEC) != 0) {
        error = kind_of(errno);
        return nullptr;
    }
    Fd report_rd(rep[0]), report_wr(rep[1]);

    std::vector<std::string> argv_s;
    argv_s.push_back(opts.program);
    argv_s.insert(argv_s.end(), opts.args.begin(), opts.args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);

    ChildPlan plan;
    plan.program = opts.program.c_str();
    plan.argv = argv.data();
    plan.workdir = opts.workdir.empty() ? nullptr : opts.workdir.c_str();
    plan.out_fd = wr.fd;
    plan.discard_stderr = opts.discard_stderr;
    plan.report_fd = report_wr.fd;
    plan.parent = ::getpid();

    pid_t pid = -1;
    int fork_err = 0;
    Launcher::get().run([&] {
        pid = ::fork();
        if (pid == 0) run_child(plan);
        if (pid < 0) fork_err = errno;
    });
    if (pid < 0) {
        error = kind_of(fork_err);
        return nullptr;
    }
    report_wr.reset();
    int child_err = 0;
    ssize_t got;
    do {
        got = ::read(report_rd.fd, &child_err, sizeof(child_err));
    } while (got < 0 && errno == EINTR);
    if (got > 0) {
        // The program never ran: reap the child here, it has already exited.
        int st = 0;
        while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
        error = kind_of(got == static_cast<ssize_t>(sizeof(child_err)) ? child_err : EIO);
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

namespace {

// The file a running process executes, "" when it cannot be seen (another user's
// process, one that has ended, a kernel thread).
std::string exe_of(const std::string& pid_dir) {
    char buf[PATH_MAX + 16];
    ssize_t n = ::readlink((pid_dir + "/exe").c_str(), buf, sizeof(buf) - 1);
    if (n <= 0) return {};
    std::string path(buf, static_cast<size_t>(n));
    // A file replaced or removed while it runs is shown with this mark.
    const std::string gone = " (deleted)";
    if (path.size() > gone.size() && path.compare(path.size() - gone.size(), gone.size(), gone) == 0)
        path.resize(path.size() - gone.size());
    return path;
}

// True while the process exists and has not ended (a zombie has ended).
bool alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!stat || !std::getline(stat, line)) return false;
    const size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return false;
    const char state = line[close + 2];
    return state != 'Z' && state != 'X';
}

}  // namespace

int end_processes_of(const std::string& program, const std::vector<long long>& spare, double seconds) {
    char resolved[PATH_MAX];
    if (!::realpath(program.c_str(), resolved)) return 0;  // no such file: nothing runs it
    const std::string target(resolved);
    const pid_t self = ::getpid();
    std::vector<pid_t> ended;
    DIR* proc = ::opendir("/proc");
    if (!proc) return 0;
    while (dirent* entry = ::readdir(proc)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (pid == self || std::find(spare.begin(), spare.end(), pid) != spare.end()) continue;
        // Another user's copy of the program is theirs, even where we could see it.
        struct stat owner {};
        if (::stat(("/proc/" + name).c_str(), &owner) != 0 || owner.st_uid != ::getuid()) continue;
        if (exe_of("/proc/" + name) != target) continue;
        ::kill(pid, SIGKILL);
        ended.push_back(pid);
    }
    ::closedir(proc);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int left = 0;
        for (pid_t pid : ended)
            if (alive(pid)) ++left;
        if (left == 0 || std::chrono::steady_clock::now() >= deadline) return left;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace daza
#endif
