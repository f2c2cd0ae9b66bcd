/*
 * Each direction calls the system converter twice, first to measure the result and then to fill a
 * string of that size.
 */
#pragma once
// UTF-8 <-> UTF-16 for the Win32 sources of this folder.
#ifdef _WIN32

#include <windows.h>

#include <string>

namespace daza::win {

inline std::wstring widen(const std::string& s) {
    // The converter rejects a zero length, so empty text returns early.
    if (s.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
    return w;
}

inline std::string narrow(const std::wstring& w) {
    if (w.empty()) return std::string();
    // The explicit length keeps a terminator out of n: one surrogate pair, size 2, gives n = 4.
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
    return s;
}

}  // namespace daza::win

#endif
