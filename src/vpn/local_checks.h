#pragma once
// Small checks of the engine: a local port probe, the tunnel check through the core's
// HTTP inbound, redaction of core output, and the core's version line.

#include <QString>

namespace daza {

// True when something accepts a TCP connection on 127.0.0.1:port within 0.25 s; the
// connection is closed at once.
bool _port_open(int port);

// PORT or HTTP_PORT when something already listens there (asked again for a moment, so a
// core we just ended has let go of its ports), else 0.
int taken_local_port();
// The note of a run that found one of our local ports taken by another program.
QString port_taken_note(int port);

// One plain-HTTP GET of the connectivity check's /generate_204 through the HTTP proxy
// at 127.0.0.1:HTTP_PORT (6 s, redirects followed): true for a final 204 or 200.
bool _probe_tunnel();

// The same check through the HTTP proxy at 127.0.0.1:proxy_port, with the given time-out
// for the connection and for each wait for data.
bool probe_via_proxy(int proxy_port, double timeout_s);

// The connectivity-check address that the probe asks for.
extern const char* const CHECK_URL;

// A core output line made safe to keep and show: white space folded, "core note hidden"
// for links and credential words, else the last 180 characters.
QString _redact(const QString& line);

// The core's version line (at most 56 characters), or "Xray" when the core cannot be
// run; cached per path for the life of the process.
QString _version_of(const QString& path);

}  // namespace daza
