/*
 * Reads and writes the user's Internet Settings through the Windows registry API. The constructor
 * opens the key with rights for either reading or setting values, and Impl owns the handle until
 * the object goes. Failures to open or set become RegistryError with the system's code and
 * message, while a failed read just gives Absent.
 */
#ifdef _WIN32
#include "platform/registry.h"

#include "platform/win_text.h"

#include <windows.h>

#include <string>
#include <vector>

namespace daza {

namespace {

using win::widen;
using win::narrow;

const wchar_t* const kKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

std::string message_of(LONG code) {
    wchar_t* buf = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    // The system allocated buf, so the text is copied before LocalFree releases it.
    std::wstring text = n && buf ? std::wstring(buf, n) : std::wstring();
    if (buf) LocalFree(buf);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
    return "[WinError " + std::to_string(code) + "] " + narrow(text);
}

}  // namespace

struct InetSettingsKey::Impl {
    HKEY key = nullptr;
    ~Impl() {
        if (key) RegCloseKey(key);
    }
};

bool registry_available() { return true; }

InetSettingsKey::InetSettingsKey(Access access) : impl_(std::make_unique<Impl>()) {
    // KEY_SET_VALUE carries no right to query, so get() on a key opened for writing returns
    // Absent.
    REGSAM sam = access == Access::Read ? KEY_READ : KEY_SET_VALUE;
    LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, sam, &impl_->key);
    if (rc != ERROR_SUCCESS) {
        // impl_ is destroyed when the constructor throws, and a null key keeps ~Impl from closing
        // a handle that was never opened.
        impl_->key = nullptr;
        throw RegistryError(message_of(rc), rc);
    }
}

InetSettingsKey::~InetSettingsKey() = default;

RegValue InetSettingsKey::get(const std::string& name) const {
    std::wstring wname = widen(name);
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(impl_->key, wname.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return {};
    // The first query only asked for the size. If the value grows before the second, that call
    // fails and the result is Absent.
    std::vector<BYTE> data(size + sizeof(wchar_t));
    DWORD got = size;
    if (RegQueryValueExW(impl_->key, wname.c_str(), nullptr, &type, data.data(), &got) != ERROR_SUCCESS) return {};
    if (type == REG_DWORD && got >= sizeof(DWORD)) {
        DWORD v = 0;
        memcpy(&v, data.data(), sizeof(v));
        return RegValue::of_dword(v);
    }
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        // Stored strings may or may not end in a null, so the length comes from the byte count: 6
        // bytes give 3 characters, and trailing nulls are then dropped.
        std::wstring w(reinterpret_cast<const wchar_t*>(data.data()), got / sizeof(wchar_t));
        while (!w.empty() && w.back() == L'\0') w.pop_back();
        return RegValue::of_string(narrow(w));
    }
    return RegValue{RegValue::Kind::Other, 0, {}};
}

void InetSettingsKey::set_dword(const std::string& name, std::uint32_t value) {
    DWORD v = value;
    LONG rc = RegSetValueExW(impl_->key, widen(name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v),
                             sizeof(v));
    if (rc != ERROR_SUCCESS) throw RegistryError(message_of(rc), rc);
}

void InetSettingsKey::set_string(const std::string& name, const std::string& value) {
    std::wstring w = widen(value);
    // The size is in bytes and includes the terminating null: "ab" is stored as (2 + 1) * 2 = 6
    // bytes.
    LONG rc = RegSetValueExW(impl_->key, widen(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(w.c_str()),
                             static_cast<DWORD>((w.size() + 1) * sizeof(wchar_t)));
    if (rc != ERROR_SUCCESS) throw RegistryError(message_of(rc), rc);
}

}  // namespace daza
#endif
