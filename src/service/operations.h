#pragma once
// One description per service operation: how its request is sent. The operation's own
// fields (in their order) are built by the DazaApi method that uses the description.

namespace daza {

enum class Form {
    Write,  // the identity fields, then the operation's fields (null fields left out)
    Read,   // the identity fields, "op": "get", then the query items as texts
};

struct Operation {
    const char* method;  // "POST" for every JSON body
    const char* path;    // begins with "/"; appended to BASE()
    double timeout;      // seconds
    bool drop_auth;      // whether a refused token signs the user out
    Form form;
};

namespace ops {
// Sign-in never triggers the automatic sign-out (the transport skips its path).
inline constexpr Operation LOGIN{"POST", "/api/phone/login", 30, true, Form::Write};
inline constexpr Operation LOGOUT{"POST", "/api/phone/logout", 12, true, Form::Write};
// The account sync, in the order it runs.
inline constexpr Operation PULSE{"POST", "/api/phone/pulse", 25, true, Form::Write};
inline constexpr Operation WALLET{"POST", "/api/phone/wallet", 25, true, Form::Write};
inline constexpr Operation BALANCE{"POST", "/api/wallet/balance", 20, true, Form::Write};
// Snapshot and progress are extras of the sync: a refusal there must not sign anyone out.
inline constexpr Operation SNAPSHOT{"POST", "/api/account/snapshot", 20, false, Form::Write};
inline constexpr Operation PROGRESS{"POST", "/api/phone/progress", 20, false, Form::Write};
inline constexpr Operation FRIENDS{"POST", "/api/phone/friends", 30, true, Form::Write};
inline constexpr Operation V2RAY{"POST", "/api/phone/v2ray", 30, true, Form::Write};
}  // namespace ops

}  // namespace daza
