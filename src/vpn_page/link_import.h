#pragma once
// Share links the user brings: pasted text, one subscription address, or the codes of a
// QR picture. What is kept goes to the session under "imports" (at most 40 links).

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace daza {

class DazaApi;

// Links per import and links kept.
constexpr int IMPORTS_KEPT = 40;

// The links in a pasted text, at most 40. A single line starting with "https://" (any
// letter case) is a subscription address and is fetched as typed (20 s); a failed or
// refused fetch gives no links, with the reason in `why` when asked for. Any other text
// is decoded as it stands. Links the core cannot carry (refusal_of) are left out, and
// their reasons go to `why`; lines that name no usable server (no row) are left out too.
// Blocks: run it on a job.
QStringList import_lines(const std::optional<QString>& text, QString* why = nullptr);

// Keeps the usable links among `links` (those that show a row; at most 40) as the session's
// "imports" and saves the session; gives how many were kept. Links that would make the kept
// list pass its size in the session file (bounded_imports) are left out and counted in
// `too_long`. With none to keep, the saved imports and the session file are left as they are
// and 0 is given. UI thread.
int remember_imports(DazaApi& api, const QStringList& links, int* too_long = nullptr);

// The codes of a QR picture: their texts joined by "\n" with state "ok"; no text and
// "missing" (no QR reader), "bad" (the picture cannot be opened or read) or "empty" (no
// code with text).
struct QrRead {
    std::optional<QString> text;
    QString state;
};
QrRead read_qr_file(const QString& path);

// Whether this build can read QR codes at all.
bool qr_reader_built();
// Test seam: while set, the reader counts as missing even when it is built in.
void set_qr_reader_hidden(bool hidden);

}  // namespace daza
