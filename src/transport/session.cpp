#include "transport/session.h"

#include "base/text.h"
#include "platform/private_file.h"
#include "transport/data_dir.h"
#include "transport/device_id.h"
#include "transport/token.h"

#include <QFile>
#include <QFileInfo>

#include <mutex>
#include <stdexcept>

namespace daza {

namespace {

// One save at a time: every save writes the same session.json.part.
std::mutex g_save_mutex;

// The text of a member: empty for a missing or empty value, the text form otherwise.
QString member_text(const Json& s, const char* key) {
    const Json* v = member(s, key);
    return truthy(v) ? qs(text_form(*v)) : QString();
}

std::string file_name(const QString& path) { return path.toUtf8().toStdString(); }

enum class Read { missing, unreadable, damaged, ok };

Read read_session(const QString& path, Json& out) {
    QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return Read::missing;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return Read::unreadable;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) return Read::unreadable;
    std::optional<Json> v = parse_strict(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    if (!v || !v->is_object()) return Read::damaged;
    out = std::move(*v);
    return Read::ok;
}

}  // namespace

Json load_session() {
    Json s = Json::object();
    QString path;
    Read state = Read::missing;
    try {
        path = session_path();
        state = read_session(path, s);
    } catch (const std::exception&) {
        // No data folder: start empty; the save below reports the failure.
    }
    // A file that is there but cannot be read now is left alone: writing a fresh one
    // would destroy settings that a later start could still read.
    if (state == Read::unreadable) return Json::object();

    bool set_aside = state == Read::damaged;
    auto save_now = [&] {
        if (set_aside) {
            // Keep what the damaged file held for the user to recover.
            std::lock_guard<std::mutex> lock(g_save_mutex);
            std::string err = replace_file(file_name(path), file_name(path + QStringLiteral(".bad")));
            if (!err.empty()) throw std::runtime_error(err);
            set_aside = false;
        }
        save_session(s);
    };

    QString plain = member_text(s, "key");
    QString blob = member_text(s, "key_dpapi");
    if (!plain.isEmpty() && blob.isEmpty()) {
        s["key_dpapi"] = ss(_protect(plain));
        s.erase("key");
        save_now();
        blob = member_text(s, "key_dpapi");
    }
    if (!blob.isEmpty()) {
        try {
            s["key"] = ss(_unprotect(blob));
        } catch (...) {
            // Not ours to open (another user, another key, damaged): signed out.
            s.erase("key");
        }
    }
    if (trim_ws(member_text(s, "mid")).isEmpty()) {
        s["mid"] = ss(fresh_mid());
        save_now();
    }
    return s;
}

void save_session(const Json& data) {
    if (!data.is_object()) throw std::invalid_argument("the session is not an object");
    std::lock_guard<std::mutex> lock(g_save_mutex);
    Json copy = data;
    const QString plain = member_text(copy, "key");
    copy.erase("key");
    const Json* rm = member(copy, "remember_me");
    const bool remember = !(rm && is_false(*rm));
    if (!plain.isEmpty() && remember) {
        copy["key_dpapi"] = ss(_protect(plain));
    } else if (!remember) {
        copy.erase("key_dpapi");
    }
    const QString path = session_path();
    const std::string part = file_name(path + QStringLiteral(".part"));
    std::string err = write_private_file(part, dump_session(copy));
    if (err.empty()) err = replace_file(part, file_name(path));
    if (!err.empty()) throw std::runtime_error(err);
}

}  // namespace daza
