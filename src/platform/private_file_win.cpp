/*
 * Writes the bytes through an exclusively opened handle and flushes them, so that a later
 * replace_file moves a complete file into place. Each step that fails returns at once with the
 * path and the Windows error number, and the Handle closes the file on every way out.
 */
#ifdef _WIN32
#include "platform/private_file.h"

#include <windows.h>

#include <memory>
#include <type_traits>

namespace daza {

namespace {

struct HandleCloser {
    void operator()(HANDLE h) const {
        if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};
using Handle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

std::wstring wide(const std::string& s) {
    if (s.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

std::string failure(const char* what, const std::string& path, DWORD err) {
    return std::string(what) + " " + path + ": error " + std::to_string(err);
}

}  // namespace

// The file lives in the user's profile, whose default access is the user's own.
std::string write_private_file(const std::string& path, const std::string& bytes) {
    // Share mode 0 keeps others from opening the file until the handle closes.
    Handle h(CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (h.get() == INVALID_HANDLE_VALUE) return failure("cannot open", path, GetLastError());
    const char* p = bytes.data();
    size_t n = bytes.size();
    while (n > 0) {
        // WriteFile takes a 32-bit count, so larger data goes out in pieces of at most 1 GiB: 2.5
        // GiB takes at least three rounds.
        DWORD chunk = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
        DWORD written = 0;
        if (!WriteFile(h.get(), p, chunk, &written, nullptr) || written == 0)
            return failure("cannot write", path, GetLastError());
        p += written;
        n -= written;
    }
    if (!FlushFileBuffers(h.get())) return failure("cannot write", path, GetLastError());
    return {};
}

std::string replace_file(const std::string& from, const std::string& to) {
    // Without the copy flag a move to another volume fails instead of turning into a copy;
    // write-through returns only once the move is on disk.
    if (!MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return failure("cannot replace", to, GetLastError());
    return {};
}

}  // namespace daza
#endif
