#pragma once
// Shared test set-up: a private data folder and per-user folder for every test binary, the
// sanitizers' settings, and the machine-wide lock of the tests that need one.

#include <QString>

#include <string>

// The machine-wide resource this program's tests need, named by its build (LOCK of
// daza_test_dir), or none.
#ifndef DAZA_TEST_MACHINE_LOCK_NAME
#define DAZA_TEST_MACHINE_LOCK_NAME nullptr
#endif

namespace daza::test {

// Called first thing in a test main, before any thread starts: points APPDATA and
// DAZA_USER_DIR at fresh temporary folders, clears proxy variables, sets the offscreen
// platform and hands the sanitizers' settings on to the programs the tests start. With a
// `machine_lock`, the tests run only while this process holds that lock (see test_env.cpp).
void prepare_environment(const char* machine_lock = nullptr);

// The temporary root created by prepare_environment.
QString temp_root();

// Gives this test a fresh, empty APPDATA (and returns the data folder path).
QString fresh_appdata();

// The lock file of a machine-wide resource; scripts/bench.sh takes the same file.
std::string machine_lock_path(const char* name);

}  // namespace daza::test
