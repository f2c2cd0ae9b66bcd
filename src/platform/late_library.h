#pragma once
// Libraries opened on first use rather than with the program, so that the window does not
// wait for them to appear. Outside Windows only; Windows links them in the usual way.

#ifndef _WIN32
#include <dlfcn.h>

namespace daza {

// The library by its versioned name, open for the rest of the run; null when it is not there.
inline void* open_late(const char* soname) { return dlopen(soname, RTLD_NOW | RTLD_LOCAL); }

// Fills `slot` with the library's function `name`; false when the library has none.
template <typename F>
bool take_symbol(void* lib, const char* name, F& slot) {
    slot = reinterpret_cast<F>(dlsym(lib, name));
    return slot != nullptr;
}

}  // namespace daza
#endif
