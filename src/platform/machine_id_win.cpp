/*
 * Answers the same questions through the registry, the RPC runtime and the Win32 system calls.
 * Both texts, the GUID and the host name, are fetched in two calls, one for the size and one for
 * the data, and then pass through to_utf8. The node is cut out of a freshly made UUID.
 */
#ifdef _WIN32
#include "platform/machine_id.h"

#include <windows.h>
#include <rpc.h>

#include <memory>
#include <type_traits>
#include <vector>

namespace daza {

namespace {

struct KeyCloser {
    void operator()(HKEY k) const {
        if (k) RegCloseKey(k);
    }
};
using RegKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

// Takes a length without the terminator, so the result holds none either; a failed conversion
// gives an empty text.
std::string to_utf8(const wchar_t* s, int n) {
    if (n <= 0) return {};
    int len = WideCharToMultiByte(CP_UTF8, 0, s, n, nullptr, 0, nullptr, nullptr);
    if (len <= 0) return {};
    std::string out(static_cast<size_t>(len), '\0');
    WideCharToMultiByte(CP_UTF8, 0, s, n, out.data(), len, nullptr, nullptr);
    return out;
}

}  // namespace

std::optional<std::string> machine_guid() {
    HKEY raw = nullptr;
    // A 64-bit process reads the 64-bit view without a view flag.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", 0, KEY_READ, &raw) != ERROR_SUCCESS)
        return std::nullopt;
    RegKey key(raw);
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key.get(), L"MachineGuid", nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
    // Sizes are in bytes: 36 characters and a terminator are 74 bytes, so the buffer gets 38
    // elements, one spare.
    std::vector<wchar_t> buf(size / sizeof(wchar_t) + 1, L'\0');
    DWORD got = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key.get(), L"MachineGuid", nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &got) !=
        ERROR_SUCCESS)
        return std::nullopt;
    // The stored terminator counts too: 74 bytes give 37, and the loop trims that to 36.
    size_t n = got / sizeof(wchar_t);
    while (n > 0 && buf[n - 1] == L'\0') --n;
    return to_utf8(buf.data(), static_cast<int>(n));
}

std::optional<std::uint64_t> hardware_node() {
    UUID u{};
    // RPC_S_UUID_LOCAL_ONLY means no adapter address went into the UUID.
    if (UuidCreateSequential(&u) != RPC_S_OK) return std::nullopt;
    // Data4 holds two clock sequence bytes, then the six node bytes, highest first: 00 1A 2B 3C 4D
    // 5E becomes 0x001A2B3C4D5E.
    std::uint64_t node = 0;
    for (int i = 2; i < 8; ++i) node = (node << 8) | u.Data4[i];
    return node;
}

std::string host_name() {
    DWORD n = 0;
    // This call fails by design and sets n to the size with terminator; the second sets it to the
    // length without, so "PC01" gives 5, then 4.
    GetComputerNameExW(ComputerNamePhysicalDnsHostname, nullptr, &n);
    if (n == 0) return {};
    std::vector<wchar_t> buf(n + 1, L'\0');
    if (!GetComputerNameExW(ComputerNamePhysicalDnsHostname, buf.data(), &n)) return {};
    return to_utf8(buf.data(), static_cast<int>(n));
}

std::string processor_arch() {
    SYSTEM_INFO si{};
    // Unlike GetSystemInfo, this gives a 32-bit build on 64-bit x86 Windows AMD64, not x86.
    GetNativeSystemInfo(&si);
    switch (si.wProcessorArchitecture) {
        case PROCESSOR_ARCHITECTURE_AMD64: return "AMD64";
        case PROCESSOR_ARCHITECTURE_ARM64: return "ARM64";
        case PROCESSOR_ARCHITECTURE_INTEL: return "x86";
        case PROCESSOR_ARCHITECTURE_ARM: return "ARM";
        case PROCESSOR_ARCHITECTURE_IA64: return "IA64";
        default: return {};
    }
}

}  // namespace daza
#endif
