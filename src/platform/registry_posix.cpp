/*
 * Keeps the Internet Settings values in a JSON file and plays the failures that tests ask for.
 * Reads parse the file afresh and writes replace it whole, so no value is cached between calls.
 * One mutex covers the file and the switches within this process. The key object only remembers
 * how it was opened; its setters meet in checked_put, which applies the switches before storing,
 * while put and peek go straight to the file.
 */
#ifndef _WIN32
#include "platform/registry.h"

#include "base/json.h"
#include "base/paths.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace daza {

namespace fs = std::filesystem;

namespace {

// The stand-in keeps each value as {"dword": n}, {"sz": "text"} or {"other": true}.
std::mutex g_mu;
// g_mu guards the state below and the file access. Helpers ending in _locked need the caller to
// hold it and must not lock it themselves, since std::mutex is not recursive.
bool g_present = true;
bool g_available = true;
bool g_read_fails = false;
int g_fail_at = 0;  // countdown to a failing write
int g_fail_from = 0;  // countdown to the first of the failing writes
bool g_failing = false;  // every write fails
int g_die_after = 0;  // countdown to a write after which the process is killed
int g_accesses = 0;

fs::path store_path() { return fs::u8path(user_state_dir().toStdString()) / "inet_settings.json"; }

// A missing, unparsable or non-object file reads as a key without values.
Json load_locked() {
    std::ifstream in(store_path(), std::ios::binary);
    if (!in) return Json::object();
    std::stringstream buf;
    buf << in.rdbuf();
    auto v = parse_strict(buf.str());
    return (v && v->is_object()) ? *v : Json::object();
}

void save_locked(const Json& all) {
    fs::path p = store_path();
    // The text goes to a sibling file first and the rename then replaces the store in one step, so
    // a reader in another process finds the old content or the new, not half of it.
    fs::path part = p;
    part += ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << dump_line(all);
        out.close();  // a failure while flushing counts too
        if (!out) throw RegistryError("stand-in store cannot be written", 5);
    }
    std::error_code ec;
    fs::rename(part, p, ec);
    if (ec) throw RegistryError("stand-in store cannot be written", 5);
}

// The first matching member decides: {"dword": 1} becomes Dword 1. A negative or fractional number
// is not unsigned and falls through; with none of the three members the value reads as Absent.
RegValue decode(const Json* v) {
    if (!v || !v->is_object()) return {};
    if (auto d = member(*v, "dword"); d && d->is_number_unsigned())
        return RegValue::of_dword(static_cast<std::uint32_t>(d->get<std::uint64_t>()));
    if (auto s = member(*v, "sz"); s && s->is_string()) return RegValue::of_string(s->get<std::string>());
    if (member(*v, "other")) return RegValue{RegValue::Kind::Other, 0, {}};
    return {};
}

Json encode(const RegValue& v) {
    switch (v.kind) {
    case RegValue::Kind::Dword:
        return Json{{"dword", v.dword}};
    case RegValue::Kind::String:
        return Json{{"sz", v.text}};
    case RegValue::Kind::Other:
        return Json{{"other", true}};
    case RegValue::Kind::Absent:
        break;
    }
    return nullptr;
}

void put_locked(const std::string& name, const RegValue& value) {
    Json all = load_locked();
    if (value.kind == RegValue::Kind::Absent)
        all.erase(name);
    else
        all[name] = encode(value);
    save_locked(all);
}

}  // namespace

struct InetSettingsKey::Impl {
    Access access;
};

bool registry_available() {
    std::lock_guard<std::mutex> hold(g_mu);
    return g_available;
}

InetSettingsKey::InetSettingsKey(Access access) {
    std::lock_guard<std::mutex> hold(g_mu);
    // Counted before the checks, so a refused opening shows in access_count() too.
    ++g_accesses;
    if (!g_present) throw RegistryError("[WinError 2] The system cannot find the file specified", 2);
    if (access == Access::Read && g_read_fails) throw RegistryError("[WinError 5] Access is denied", 5);
    impl_ = std::make_unique<Impl>(Impl{access});
}

InetSettingsKey::~InetSettingsKey() = default;

RegValue InetSettingsKey::get(const std::string& name) const {
    std::lock_guard<std::mutex> hold(g_mu);
    ++g_accesses;
    // A key opened for writing cannot be read, as with KEY_SET_VALUE on Windows; the caller gets
    // Absent, not an exception.
    if (impl_->access != Access::Read) return {};
    Json all = load_locked();
    return decode(member(all, name));
}

namespace {
// The program run by hand can be started with the stand-in refusing writes:
// DAZA_REGISTRY_FAIL_WRITES_FROM=n refuses the n-th value write of the run and every one
// after it (1: all of them). Read once, at the first write; the caller holds g_mu.
void take_env_switch_locked() {
    // reset() leaves this set, so the variable is taken at most once per process. A countdown or
    // failure already set through fail_writes_from wins over it.
    static bool taken = false;
    if (taken) return;
    taken = true;
    const char* from = std::getenv("DAZA_REGISTRY_FAIL_WRITES_FROM");
    const int n = from ? std::atoi(from) : 0;
    if (n > 0 && g_fail_from == 0 && !g_failing) g_fail_from = n;
}

void checked_put(InetSettingsKey::Access access, const std::string& name, const RegValue& value) {
    std::lock_guard<std::mutex> hold(g_mu);
    take_env_switch_locked();
    ++g_accesses;
    if (access != InetSettingsKey::Access::Write) throw RegistryError("[WinError 5] Access is denied", 5);
    // With g_fail_from at 2, the first write lowers it to 1 and passes; the second lowers it to 0,
    // sets g_failing and is refused below, as are later ones. This runs before the g_fail_at
    // check, so a write refused there still counts here.
    if (g_fail_from > 0 && --g_fail_from == 0) g_failing = true;
    if (g_fail_at > 0 && --g_fail_at == 0) throw RegistryError("[WinError 5] Access is denied", 5);
    if (g_failing) throw RegistryError("[WinError 5] Access is denied", 5);
    put_locked(name, value);
    // Refused writes threw earlier, so only stored ones lower this countdown.
    if (g_die_after > 0 && --g_die_after == 0) ::kill(::getpid(), SIGKILL);
}
}  // namespace

void InetSettingsKey::set_dword(const std::string& name, std::uint32_t value) {
    checked_put(impl_->access, name, RegValue::of_dword(value));
}

void InetSettingsKey::set_string(const std::string& name, const std::string& value) {
    checked_put(impl_->access, name, RegValue::of_string(value));
}

namespace registry_standin {

void set_key_present(bool present) {
    std::lock_guard<std::mutex> hold(g_mu);
    g_present = present;
}

void set_read_fails(bool fails) {
    std::lock_guard<std::mutex> hold(g_mu);
    g_read_fails = fails;
}

void fail_write_at(int n) {
    std::lock_guard<std::mutex> hold(g_mu);
    g_fail_at = n < 0 ? 0 : n;
}

void fail_writes_from(int n) {
    std::lock_guard<std::mutex> hold(g_mu);
    g_fail_from = n < 0 ? 0 : n;
    // Clearing this as well lets a call with 0 end refusals already under way.
    g_failing = false;
}

void die_after_write(int n) {
    std::lock_guard<std::mutex> hold(g_mu);
    g_die_after = n < 0 ? 0 : n;
}

void set_available(bool available) {
    std::lock_guard<std::mutex> hold(g_mu);
    g_available = available;
}

int access_count() {
    std::lock_guard<std::mutex> hold(g_mu);
    return g_accesses;
}

void reset() {
    std::lock_guard<std::mutex> hold(g_mu);
    g_present = true;
    g_available = true;
    g_read_fails = false;
    g_fail_at = 0;
    g_fail_from = 0;
    g_failing = false;
    g_die_after = 0;
    g_accesses = 0;
    std::error_code ec;
    fs::remove(store_path(), ec);
}

void put(const std::string& name, const RegValue& value) {
    std::lock_guard<std::mutex> hold(g_mu);
    put_locked(name, value);
}

RegValue peek(const std::string& name) {
    std::lock_guard<std::mutex> hold(g_mu);
    Json all = load_locked();
    return decode(member(all, name));
}

}  // namespace registry_standin

}  // namespace daza
#endif
