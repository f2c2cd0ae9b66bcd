/*
 * Keeps the program's sign-in command as one string value under the user's Run key. Each call
 * opens the key with just the right it needs and closes it again, so no handle is held between
 * calls. Refusals come back as false or as no value.
 */
#ifdef _WIN32
#include "platform/run_at_login.h"

#include "platform/win_text.h"

#include <windows.h>

#include <string>

namespace daza {

namespace {

using win::widen;
using win::narrow;

const wchar_t* const kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t* const kValue = L"VelkVDaza";

class RunKey : public RunAtLogin {
public:
    bool set(const std::string& command) override {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return false;
        const std::wstring data = widen(command);
        // The byte count covers the terminating null, which REG_SZ data is expected to include.
        const LONG rc = RegSetValueExW(key, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                       static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
        const LONG closed = RegCloseKey(key);
        return rc == ERROR_SUCCESS && closed == ERROR_SUCCESS;
    }
    bool remove() override {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return false;
        const LONG rc = RegDeleteValueW(key, kValue);
        const LONG closed = RegCloseKey(key);
        // A value that was not there counts as removed; a Run key that cannot be opened does not.
        return (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) && closed == ERROR_SUCCESS;
    }
    std::optional<std::string> get() const override {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return std::nullopt;
        DWORD type = 0;
        DWORD size = 0;
        std::optional<std::string> out;
        if (RegQueryValueExW(key, kValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ &&
            size > 0) {
            // The registry does not guarantee a terminating null, so one zeroed character is
            // added: 6 bytes give a buffer of 3 + 1. size still holds the 6, so the query cannot
            // overwrite the last one.
            std::wstring buf(size / sizeof(wchar_t) + 1, L'\0');
            if (RegQueryValueExW(key, kValue, nullptr, &type, reinterpret_cast<BYTE*>(&buf[0]), &size) ==
                ERROR_SUCCESS) {
                // Cuts the text at its first null, dropping the stored terminator and the spare
                // character.
                buf.resize(wcsnlen(buf.c_str(), buf.size()));
                out = narrow(buf);
            }
        }
        RegCloseKey(key);
        return out;
    }
};

}  // namespace

RunAtLogin::~RunAtLogin() = default;

RunAtLogin& system_run_at_login() {
    static RunKey store;
    return store;
}

}  // namespace daza
#endif
