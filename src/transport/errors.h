#pragma once
// The error types of the transport: failures shown to the user, and broken replies.

#include <QString>

#include <stdexcept>
#include <string>

namespace daza {

class DazaError : public std::runtime_error {
public:
    explicit DazaError(const QString& text) : std::runtime_error(text.toStdString()) {}
    explicit DazaError(const std::string& text) : std::runtime_error(text) {}
    explicit DazaError(const char* text) : std::runtime_error(text) {}
    // The message as shown to the user.
    QString text() const { return QString::fromUtf8(what()); }
};

// A reply body longer than its kind's cap (http.h): the transfer was stopped there. Its
// text is t("reply_too_big"); callers that treat such a reply like a broken one catch it.
class ReplyTooBig : public DazaError {
public:
    using DazaError::DazaError;
};

// A reply that breaks HTTP (a body cut short, a malformed status line) or an address the
// transport cannot use; not a lost network. Carries the HTTP client's own message.
class ProtocolError : public std::runtime_error {
public:
    explicit ProtocolError(const std::string& text) : std::runtime_error(text) {}
};

// The request went out but no reply came back (a time-out, a connection closed or reset
// before the reply): the peer may have carried it out. Its text is t("net_down") like any
// other network failure; a plain DazaError with that text means nothing went out (a refused
// connection, no such host, a failed handshake), so the peer did nothing.
class ReplyLost : public DazaError {
public:
    using DazaError::DazaError;
};

// Whether a failed request may still have been carried out by the peer: its reply was lost
// (ReplyLost) or came back broken (ProtocolError). Any other failure means it was not.
inline bool outcome_unknown(const std::exception& e) {
    return dynamic_cast<const ReplyLost*>(&e) != nullptr || dynamic_cast<const ProtocolError*>(&e) != nullptr;
}

}  // namespace daza
