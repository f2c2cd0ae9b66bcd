#ifndef _WIN32
#include "platform/private_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace daza {

namespace {

std::string failure(const char* what, const std::string& path, int err) {
    return std::string(what) + " " + path + ": " + std::strerror(err);
}

}  // namespace

std::string write_private_file(const std::string& path, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return failure("cannot open", path, errno);
    // An older file may have looser bits; tighten them before any byte is written.
    if (::fchmod(fd, 0600) != 0) {
        int err = errno;
        ::close(fd);
        return failure("cannot protect", path, err);
    }
    const char* p = bytes.data();
    size_t n = bytes.size();
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            int err = w < 0 ? errno : EIO;
            ::close(fd);
            return failure("cannot write", path, err);
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    // The rename that follows must not publish a file whose bytes are still in flight.
    if (::fsync(fd) != 0) {
        int err = errno;
        ::close(fd);
        return failure("cannot write", path, err);
    }
    if (::close(fd) != 0) return failure("cannot write", path, errno);
    return {};
}

std::string replace_file(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return failure("cannot replace", to, errno);
    return {};
}

}  // namespace daza
#endif
