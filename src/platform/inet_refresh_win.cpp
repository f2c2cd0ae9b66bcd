#ifdef _WIN32
#include "platform/inet_refresh.h"

#include <windows.h>

namespace daza {

namespace {

using SetOptionFn = BOOL(WINAPI*)(void*, DWORD, void*, DWORD);

// WinINet stays loaded for the life of the process once we needed it.
SetOptionFn set_option_fn() {
    static SetOptionFn fn = []() -> SetOptionFn {
        HMODULE lib = LoadLibraryW(L"wininet.dll");
        if (!lib) return nullptr;
        return reinterpret_cast<SetOptionFn>(reinterpret_cast<void*>(GetProcAddress(lib, "InternetSetOptionW")));
    }();
    return fn;
}

}  // namespace

void inet_set_option(unsigned option) {
    if (SetOptionFn fn = set_option_fn()) fn(nullptr, option, nullptr, 0);
}

}  // namespace daza
#endif
