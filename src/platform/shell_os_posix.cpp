#ifndef _WIN32
#include "platform/shell_os.h"

#include "base/paths.h"

#include <QByteArray>
#include <QString>

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace daza::os {

namespace {
// Held for the life of the process; the kernel drops the lock when the process ends,
// also after a crash, so a stale lock file never blocks the next start.
int g_lock_fd = -1;

std::string demangle_frame(const char* sym) {
    // glibc frames look like "binary(mangled+0x1f) [0xaddr]".
    std::string s(sym);
    auto open = s.find('(');
    auto plus = s.find('+', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || plus == std::string::npos || plus <= open + 1) return s;
    std::string mangled = s.substr(open + 1, plus - open - 1);
    int status = 0;
    char* name = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    if (status != 0 || !name) {
        std::free(name);
        return s;
    }
    std::string out = s.substr(0, open + 1) + name + s.substr(plus);
    std::free(name);
    return out;
}
}  // namespace

void set_taskbar_identity() {}

void set_dpi_awareness() {}

bool already_running() {
    try {
        if (g_lock_fd >= 0) return false;
        QByteArray path = (user_state_dir() + QStringLiteral("/single-instance.lock")).toLocal8Bit();
        int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            g_lock_fd = fd;
            return false;
        }
        bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held;
    } catch (...) {
        return false;
    }
}

bool raise_existing() { return false; }

std::vector<std::string> call_stack(int skip) {
    std::vector<std::string> out;
    void* frames[64];
    int n = ::backtrace(frames, 64);
    char** syms = ::backtrace_symbols(frames, n);
    if (!syms) return out;
    // Leave out this function too.
    for (int i = n - 1; i > skip; --i) out.push_back(demangle_frame(syms[i]));
    std::free(syms);
    return out;
}

}  // namespace daza::os
#endif  // !_WIN32
