#include "transport/token.h"

#include "base/text.h"
#include "platform/token_protect.h"

#include <QTextCodec>

namespace daza {

QString _protect(const QString& text) {
    const QByteArray plain = text.toUtf8();
    if (plain.isEmpty()) return {};
    std::string sealed;
    if (!protect_for_user(plain.toStdString(), sealed)) return {};
    return QString::fromLatin1(QByteArray::fromStdString(sealed).toBase64());
}

QString _unprotect(const QString& text) {
    // A character outside ASCII fails wherever it stands, also after the final padding.
    for (QChar c : text)
        if (c.unicode() >= 0x80) throw std::invalid_argument("not base64");
    const std::optional<QByteArray> raw = b64_lenient(text);
    if (!raw) throw std::invalid_argument("not base64");
    if (raw->isEmpty()) return {};
    std::string plain;
    if (!unprotect_for_user(raw->toStdString(), plain)) throw ProtectError();
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);  // a leading U+FEFF is part of the token
    const QString out = QTextCodec::codecForMib(106)->toUnicode(plain.data(), static_cast<int>(plain.size()), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0) throw ProtectError();
    return out;
}

}  // namespace daza
