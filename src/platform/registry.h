#pragma once
// The current user's Internet Settings key (ProxyEnable, ProxyServer, ProxyOverride).
//
// On Windows this is HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings.
// Elsewhere a stand-in store with the same value semantics (a DWORD apart from a string,
// an absent value apart from an empty one) lives in a small file in user_state_dir(), so
// that another process of the same user sees the same values.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace daza {

// An operating-system failure to open the key or to set a value.
class RegistryError : public std::runtime_error {
public:
    RegistryError(const std::string& what, long code) : std::runtime_error(what), code_(code) {}
    long code() const { return code_; }

private:
    long code_;
};

struct RegValue {
    enum class Kind { Absent, Dword, String, Other };
    Kind kind = Kind::Absent;
    std::uint32_t dword = 0;
    std::string text;  // UTF-8, for Kind::String

    static RegValue of_dword(std::uint32_t v) { return RegValue{Kind::Dword, v, {}}; }
    static RegValue of_string(std::string s) { return RegValue{Kind::String, 0, std::move(s)}; }
    bool operator==(const RegValue& o) const { return kind == o.kind && dword == o.dword && text == o.text; }
};

// False where the program cannot reach a per-user proxy setting at all.
bool registry_available();

// The Internet Settings key, opened (never created) and closed with the object.
class InetSettingsKey {
public:
    enum class Access { Read, Write };
    // Throws RegistryError when the key cannot be opened.
    explicit InetSettingsKey(Access access);
    ~InetSettingsKey();
    InetSettingsKey(const InetSettingsKey&) = delete;
    InetSettingsKey& operator=(const InetSettingsKey&) = delete;

    // The value, or Kind::Absent when it is missing or cannot be read.
    RegValue get(const std::string& name) const;
    // Throw RegistryError when the value cannot be set.
    void set_dword(const std::string& name, std::uint32_t value);
    void set_string(const std::string& name, const std::string& value);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

#ifndef _WIN32
// Controls of the stand-in store, for tests and the local demo.
namespace registry_standin {
// Whether the key exists at all: opening it fails while it does not.
void set_key_present(bool present);
// Opening the key for reading fails while set (writing still works).
void set_read_fails(bool fails);
// The n-th value write from now (1 = the next) fails; 0 turns this off.
void fail_write_at(int n);
// The n-th value write from now and every one after it fail, until this is called with 0
// or the store is reset.
void fail_writes_from(int n);
// The process kills itself (SIGKILL) right after the n-th value write from now has been
// stored (1 = the next); 0 turns this off. Shows what a crash between two writes leaves.
void die_after_write(int n);
// Reports the program's proxy setting as unreachable (registry_available() false).
void set_available(bool available);
// Number of times the key was opened, read or written, since the last reset.
int access_count();
// Puts the store back to an empty, present, writable key and zeroes the count.
void reset();
// Direct access that bypasses the controls and the count.
void put(const std::string& name, const RegValue& value);
RegValue peek(const std::string& name);
}  // namespace registry_standin
#endif

}  // namespace daza
