/*
 * Moves files between users and makes its refusals before anything is sent. The inbox, fetch,
 * reject and announce requests go through send, while file_upload builds a multipart body with
 * upload_form and gives it to send_form. file_send and file_upload both run the name through
 * _safe_name first, so is_package tests the same name that goes out.
 */
#include "service/ops_files.h"

#include <QUuid>

#include "base/text.h"
#include "lang/i18n.h"
#include "transport/constants.h"
#include "transport/errors.h"

namespace daza {

namespace {

// Either sign is enough, in any letter case: "App.APK" is caught by its name, and a renamed
// package by its type. file_send knows no type and passes an empty one, so there the name decides
// alone.
bool is_package(const QString& clean_name, const QString& type) {
    return clean_name.toLower().endsWith(QLatin1String(".apk")) ||
           type.toLower().contains(QLatin1String("android.package"));
}

QString recipient(const Text& to) { return first_chars(text_or_empty(to), 32); }

// One plain field: the boundary line, its header, the blank line that ends the headers, then the
// value. The name goes into the quotes as it is, so pass literals only.
void text_part(QByteArray& out, const QByteArray& dash_boundary, const char* name, const QString& value) {
    out += dash_boundary + "\r\n";
    out += QByteArray("Content-Disposition: form-data; name=\"") + name + "\"\r\n";
    out += "\r\n";
    out += value.toUtf8() + "\r\n";
}

}  // namespace

Reply file_inbox(const DazaApi& api) { return send(api, ops::FILE_INBOX); }

Reply file_get(const DazaApi& api, const Text& file_id) {
    return send(api, ops::FILE_GET, Json::object(), id_segment(file_id));
}

Reply file_reject(const DazaApi& api, const Text& file_id) {
    // The suffix is added after id_segment, which sees the id alone.
    return send(api, ops::FILE_REJECT, Json::object(), id_segment(file_id) + QStringLiteral("/reject"));
}

Reply file_send(const DazaApi& api, const Text& to, const Text& name) {
    const QString clean = _safe_name(text_or_empty(name));
    if (is_package(clean, QString())) throw DazaError(t("file_blocked"));
    Json f = Json::object();
    f["to"] = ss(recipient(to));
    f["name"] = ss(clean);
    return send(api, ops::FILE_SEND, f);
}

std::int64_t upload_cap(std::optional<std::int64_t> limit) {
    const std::int64_t n = limit.value_or(0);
    // No limit becomes 0 and then 1, so passing null allows one byte and not the default cap. A
    // limit of 300000000 comes down to UPLOAD_MAX_CAP.
    return std::min(std::max<std::int64_t>(n, 1), UPLOAD_MAX_CAP);
}

QByteArray upload_form(const QString& boundary, const QString& mark, const QString& mid, const QString& key,
                       const QString& to, const QString& name, const QString& type, const QByteArray& raw) {
    // Inside the body each boundary line starts with two extra dashes, and the closing one also
    // ends with two. The request's content type carries the boundary without them.
    const QByteArray dash = "--" + boundary.toUtf8();
    const QByteArray file_name = name.toUtf8();
    QByteArray out;
    // Room for the bytes, the headers and the file name, which is written twice. This is only a
    // capacity, so longer fields still fit by growing the array.
    out.reserve(raw.size() + 1024 + 3 * file_name.size());
    text_part(out, dash, "mark", mark);
    text_part(out, dash, "mid", mid);
    text_part(out, dash, "key", key);
    text_part(out, dash, "to", to);
    text_part(out, dash, "name", name);
    out += dash + "\r\n";
    out += "Content-Disposition: form-data; name=\"file\"; filename=\"" + file_name + "\"\r\n";
    out += "Content-Type: " + type.toUtf8() + "\r\n";
    out += "\r\n";
    out += raw;
    out += "\r\n" + dash + "--\r\n";
    return out;
}

Reply file_upload(const DazaApi& api, const Text& to, const Text& name, const std::optional<QByteArray>& raw,
                  const Text& mime, std::optional<std::int64_t> limit) {
    const QString clean = _safe_name(text_or_empty(name));
    QString type = text_or_empty(mime);
    if (type.isEmpty()) type = QStringLiteral("application/octet-stream");
    // The type is written into a header line of the form, where a line break would end that line
    // early. Stripping comes before is_package so that it tests the final text.
    type.remove(QLatin1Char('\r'));
    type.remove(QLatin1Char('\n'));
    if (is_package(clean, type)) throw DazaError(t("file_blocked"));
    // No bytes at all (null) is refused; an empty file is still a file and goes out.
    if (!raw || raw->size() > upload_cap(limit)) throw DazaError(t("file_big"));
    // The bytes are not encoded, so the boundary must not occur in them; a fresh random one per
    // upload makes that practically impossible.
    const QString boundary = QStringLiteral("----VelkV") + QUuid::createUuid().toString(QUuid::Id128).toLower();
    // Read once, so the form's "key" field and the token given to send_form are the same.
    const QString token = api.key();
    const QByteArray body = upload_form(boundary, MARK, api.mid(), token, recipient(to), clean, type, *raw);
    return send_form(ops::FILE_UPLOAD, body, QStringLiteral("multipart/form-data; boundary=") + boundary, token);
}

}  // namespace daza
