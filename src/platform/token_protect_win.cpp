#ifdef _WIN32
#include "platform/token_protect.h"

#include <windows.h>
#include <wincrypt.h>
#include <dpapi.h>

#include <memory>

namespace daza {

namespace {

struct LocalFreer {
    void operator()(BYTE* p) const {
        if (p) LocalFree(p);
    }
};
using LocalBytes = std::unique_ptr<BYTE, LocalFreer>;

// DPAPI wants a writable input buffer: give it a copy this call owns.
bool run(bool seal, const std::string& in, std::string& out) {
    out.clear();
    std::string buffer(in);
    DATA_BLOB input{static_cast<DWORD>(buffer.size()), reinterpret_cast<BYTE*>(buffer.data())};
    DATA_BLOB output{0, nullptr};
    // No entropy and flags 0: the blob is bound to the Windows user account alone.
    BOOL ok = seal ? CryptProtectData(&input, nullptr, nullptr, nullptr, nullptr, 0, &output)
                   : CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr, 0, &output);
    if (!ok) return false;
    LocalBytes owned(output.pbData);  // released on every path, also if the copy throws
    out.assign(reinterpret_cast<const char*>(output.pbData), output.cbData);
    return true;
}

}  // namespace

bool protect_for_user(const std::string& plain, std::string& sealed) { return run(true, plain, sealed); }

bool unprotect_for_user(const std::string& sealed, std::string& plain) { return run(false, sealed, plain); }

}  // namespace daza
#endif
