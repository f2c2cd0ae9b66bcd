#pragma once
// File transfer between users: the inbox, one file, rejection, the announcement and the
// multipart upload of a file's bytes.

#include <QByteArray>
#include <cstdint>

#include "service/ops_table.h"

namespace daza {

// The default and the largest upload cap, in bytes.
inline constexpr std::int64_t UPLOAD_DEFAULT_CAP = 52428800;
inline constexpr std::int64_t UPLOAD_MAX_CAP = 209715200;

Reply file_inbox(const DazaApi& api);
Reply file_get(const DazaApi& api, const Text& file_id);
Reply file_reject(const DazaApi& api, const Text& file_id);
// Announces a file by name; a ".apk" name is refused (t("file_blocked")) before sending.
Reply file_send(const DazaApi& api, const Text& to, const Text& name);

// The cap an upload limit gives: 0 for none, then at least 1 and at most UPLOAD_MAX_CAP.
std::int64_t upload_cap(std::optional<std::int64_t> limit);

// Sends the file's bytes to a user as a multipart form. Refused before sending: an
// Android package (t("file_blocked")), no bytes (null) or more than the cap (t("file_big")).
Reply file_upload(const DazaApi& api, const Text& to, const Text& name, const std::optional<QByteArray>& raw,
                  const Text& mime = QStringLiteral("application/octet-stream"),
                  std::optional<std::int64_t> limit = UPLOAD_DEFAULT_CAP);

// The form body of an upload under a boundary (for the upload and its tests).
QByteArray upload_form(const QString& boundary, const QString& mark, const QString& mid, const QString& key,
                       const QString& to, const QString& name, const QString& type, const QByteArray& raw);

}  // namespace daza
