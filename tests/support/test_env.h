#pragma once
// Shared test set-up: a private data folder and per-user folder for every test binary.

#include <QString>

namespace daza::test {

// Called first thing in a test main, before any thread starts: points APPDATA and
// DAZA_USER_DIR at fresh temporary folders, clears proxy variables and sets the
// offscreen platform.
void prepare_environment();

// The temporary root created by prepare_environment.
QString temp_root();

// Gives this test a fresh, empty APPDATA (and returns the data folder path).
QString fresh_appdata();

}  // namespace daza::test
