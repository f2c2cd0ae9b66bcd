/*
 * Answers each question from what the system exposes: a machine id file, the address files under
 * /sys/class/net, gethostname and uname. Both file-based answers go through read_file, and
 * hardware_node then has parse_mac turn the text into a number. Nothing is cached, so a repeated
 * call reads again.
 */
#ifndef _WIN32
#include "platform/machine_id.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace daza {

namespace {

bool read_file(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    // The trailing newline stays in the text: machine_guid passes it on, parse_mac skips it.
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return !f.bad();
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "aa:bb:cc:dd:ee:ff" as a 48-bit number; no value for another form.
std::optional<std::uint64_t> parse_mac(const std::string& s) {
    std::uint64_t v = 0;
    int digits = 0;
    for (char c : s) {
        if (c == ':' || c == '\n') continue;
        int h = hex_value(c);
        if (h < 0) return std::nullopt;
        v = (v << 4) | static_cast<std::uint64_t>(h);
        ++digits;
    }
    // "00:1a:2b:3c:4d:5e" gives 12 digits and 0x001a2b3c4d5e. A longer address shifts its top
    // digits out of v, but the count rejects it.
    if (digits != 12) return std::nullopt;
    return v;
}

}  // namespace

std::optional<std::string> machine_guid() {
    // The systemd machine id stands in for the Windows machine GUID; tests name their own file.
    const char* over = std::getenv("DAZA_MACHINE_ID_FILE");
    std::string text;
    if (!read_file(over && *over ? over : "/etc/machine-id", text)) return std::nullopt;
    return text;
}

std::optional<std::uint64_t> hardware_node() {
    // The first adapter, in name order, with a real hardware address.
    std::vector<std::string> names;
    if (DIR* d = ::opendir("/sys/class/net")) {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != ".." && n != "lo") names.push_back(n);
        }
        ::closedir(d);
    }
    // readdir promises no order; sorting keeps the choice stable for the same set of adapters.
    std::sort(names.begin(), names.end());
    for (const auto& n : names) {
        std::string text;
        if (!read_file("/sys/class/net/" + n + "/address", text)) continue;
        auto mac = parse_mac(text);
        // An all-zero address identifies no adapter, so the search goes on.
        if (mac && *mac != 0) return mac;
    }
    return std::nullopt;
}

std::string host_name() {
    // Zeroed and one byte longer than the call is told, so the name is terminated even if cut
    // short.
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0) return {};
    return buf;
}

std::string processor_arch() {
    utsname u{};
    if (::uname(&u) != 0) return {};
    const std::string m = u.machine;
    if (m == "x86_64" || m == "amd64") return "AMD64";
    if (m == "aarch64" || m == "arm64") return "ARM64";
    if (m == "i386" || m == "i486" || m == "i586" || m == "i686") return "x86";
    // Catches names such as "armv7l"; "arm64" has the same prefix and must be tested earlier.
    if (m.rfind("arm", 0) == 0) return "ARM";
    return m;
}

}  // namespace daza
#endif
