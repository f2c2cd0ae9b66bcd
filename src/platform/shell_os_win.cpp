#ifdef _WIN32
#include "platform/shell_os.h"

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>

namespace daza::os {

namespace {

struct LibraryCloser {
    void operator()(HMODULE h) const {
        if (h) FreeLibrary(h);
    }
};
using Library = std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryCloser>;

// The single-instance mutex, held until the process ends (the system closes it then).
HANDLE g_single = nullptr;

template <typename Fn>
Fn lookup(HMODULE lib, const char* name) {
    // GetProcAddress gives a generic function pointer; the caller names the real type.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
}

}  // namespace

void set_taskbar_identity() {
    try {
        Library shell32(LoadLibraryW(L"shell32.dll"));
        if (!shell32) return;
        using SetId = HRESULT(WINAPI*)(PCWSTR);
        auto fn = lookup<SetId>(shell32.get(), "SetCurrentProcessExplicitAppUserModelID");
        if (fn) fn(L"Velk.Velk V Daza");
    } catch (...) {
    }
}

void set_dpi_awareness() {
    try {
        Library shcore(LoadLibraryW(L"shcore.dll"));
        if (!shcore) return;
        using SetAwareness = HRESULT(WINAPI*)(int);
        auto fn = lookup<SetAwareness>(shcore.get(), "SetProcessDpiAwareness");
        if (fn) fn(1);  // system DPI aware; the result is not looked at
    } catch (...) {
    }
}

bool already_running() {
    try {
        HANDLE h = CreateMutexW(nullptr, FALSE, L"Local\\VelkVDaza-SingleInstance");
        DWORD err = GetLastError();
        g_single = h;
        if (!h) return false;
        return err == 183;  // ERROR_ALREADY_EXISTS: another copy made it
    } catch (...) {
        return false;
    }
}

bool raise_existing() {
    try {
        HWND w = FindWindowW(nullptr, L"Velk V Daza");
        if (!w) return true;
        ShowWindow(w, 9);  // SW_RESTORE
        SetForegroundWindow(w);
    } catch (...) {
    }
    return true;
}

std::vector<std::string> call_stack(int skip) {
    std::vector<std::string> out;
    void* frames[62];
    USHORT n = CaptureStackBackTrace(static_cast<DWORD>(skip + 1), 62, frames, nullptr);
    for (int i = static_cast<int>(n) - 1; i >= 0; --i) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "  at %p", frames[i]);
        out.emplace_back(buf);
    }
    return out;
}

}  // namespace daza::os
#endif  // _WIN32
