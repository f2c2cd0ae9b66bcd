#pragma once
// The program's one error type for failures shown to the user.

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

}  // namespace daza
