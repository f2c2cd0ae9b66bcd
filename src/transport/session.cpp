#include "transport/session.h"

#include "base/json_text.h"
#include "base/rows.h"
#include "base/text.h"
#include "platform/private_file.h"
#include "transport/data_dir.h"
#include "transport/device_id.h"
#include "transport/token.h"

#include <QFile>
#include <QFileInfo>

#include <mutex>
#include <optional>
#include <stdexcept>

namespace daza {

namespace {

// One save at a time: every save writes the same session.json.part.
std::mutex g_save_mutex;
// A session file that was there but could not be read at load (guarded by g_save_mutex):
// the first save moves it aside before putting a new one in its place.
QString g_unread_path;
// Where the latest damaged or unread session file was kept (guarded by g_save_mutex), until
// the window takes it to tell the user.
QString g_kept_aside;
// Told of each file kept aside (guarded by g_hook_mutex; called without g_save_mutex held).
std::mutex g_hook_mutex;
std::function<void(const QString&)> g_kept_aside_hook;

// Tells the hook of a file kept aside; the caller no longer holds g_save_mutex.
void tell_kept_aside(const QString& aside) {
    if (aside.isEmpty()) return;
    std::function<void(const QString&)> hook;
    {
        std::lock_guard<std::mutex> lock(g_hook_mutex);
        hook = g_kept_aside_hook;
    }
    if (!hook) return;
    try {
        hook(aside);
    } catch (...) {
        // Telling the user must not undo the save.
    }
}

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
    // The session keeps service replies a few levels down: it may nest deeper than a reply.
    std::optional<Json> v =
        parse_strict(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), JSON_FILE_DEPTH);
    if (!v || !v->is_object()) return Read::damaged;
    out = std::move(*v);
    return Read::ok;
}

// Moves the session file aside under a name of its own (aside_path), so no copy kept
// earlier is replaced; the caller holds g_save_mutex.
QString set_aside_as_bad(const QString& path) {
    const QString aside = aside_path(path);
    std::string err = replace_file(file_name(path), file_name(aside));
    if (!err.empty()) throw std::runtime_error(err);
    g_kept_aside = aside;
    log(QStringLiteral("WRITTEN — session file that could not be read kept aside: ") + aside);
    return aside;
}

// The session's copies of service replies, the summary of the last sync first: what a
// save leaves out first when the file is too large.
constexpr const char* KEPT_TEXTS[] = {"username", "email", "shop_order"};

// A text cut for a kept summary: enough for a line of the header or the account card.
constexpr int SUMMARY_TEXT_MAX = 200;

// The value with every text cut to SUMMARY_TEXT_MAX characters and every list to its first
// SERVICE_ROWS_MAX entries, at any depth. A list cut under a key keeps the count of what was
// left out beside it (rows_more_key), so the summary still says how many there were.
Json summary_bounded(const Json& v) {
    if (v.is_string()) {
        if (v.get_ref<const std::string&>().size() <= std::size_t(SUMMARY_TEXT_MAX)) return v;
        return ss(text_head(v, SUMMARY_TEXT_MAX));
    }
    if (v.is_array()) {
        Json out = Json::array();
        for (const Json* row : limited_rows(v).rows) out.push_back(summary_bounded(*row));
        return out;
    }
    if (v.is_object()) {
        Json out = Json::object();
        for (auto it = v.begin(); it != v.end(); ++it) out[it.key()] = summary_bounded(it.value());
        for (auto it = v.begin(); it != v.end(); ++it)
            if (it.value().is_array() && it.value().size() > SERVICE_ROWS_MAX)
                out[rows_more_key(it.key().c_str())] = rows_total(v, it.key().c_str()) - SERVICE_ROWS_MAX;
        return out;
    }
    return v;
}

// Adds the bytes v's texts and names take written out, quotes included, to sum, and stops
// as soon as sum passes max: what a written form takes at least.
bool texts_over(const Json& v, std::size_t max, std::size_t& sum) {
    if (v.is_string()) {
        sum += v.get_ref<const std::string&>().size() + 2;
    } else if (v.is_array()) {
        for (const Json& row : v) {
            if (texts_over(row, max, sum)) return true;
        }
    } else if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            sum += it.key().size() + 2;
            if (texts_over(it.value(), max, sum)) return true;
        }
    } else {
        sum += 1;
    }
    return sum > max;
}

// Whether v written out takes more than max bytes. A value whose texts alone pass max is
// settled without writing it out: a sync of hundreds of thousands of rows costs a walk up
// to max bytes, not a few megabytes of text at every save.
bool dumps_over(const Json& v, std::size_t max) {
    std::size_t sum = 0;
    if (texts_over(v, max, sum)) return true;
    return dump_session(v).size() > max;
}

// The session's sync summary as a save keeps it: as it is when it is within its size,
// bounded when that brings it within, and none otherwise.
std::optional<Json> kept_sync(const Json& sync) {
    if (!dumps_over(sync, SESSION_SYNC_MAX)) return sync;
    Json smaller = summary_bounded(sync);
    if (dumps_over(smaller, SESSION_SYNC_MAX)) {
        log("FAILED — session: the sync summary is too large to keep");
        return std::nullopt;
    }
    return smaller;
}

// A copy of the session to write, with each kept reply within its size. The sync summary is
// bounded as it is copied, so a large one is never copied whole.
Json bounded_copy(const Json& data) {
    Json copy = Json::object();
    for (auto it = data.begin(); it != data.end(); ++it) {
        if (it.key() != "sync") {
            copy[it.key()] = it.value();
        } else if (std::optional<Json> sync = kept_sync(it.value())) {
            copy[it.key()] = std::move(*sync);
        }
    }
    if (const Json* imports = member(copy, "imports")) copy["imports"] = bounded_imports(*imports);
    for (const char* key : KEPT_TEXTS) {
        const Json* v = member(copy, key);
        if (v && v->is_string() && v->get_ref<const std::string&>().size() > SESSION_TEXT_MAX) copy.erase(key);
    }
    return copy;
}

// The text of the session file: kept replies bounded, and within SESSION_FILE_MAX bytes;
// no value when even without them the session is larger.
std::optional<std::string> bounded_dump(Json& copy) {
    std::string text = dump_session(copy);
    if (text.size() <= SESSION_FILE_MAX) return text;
    copy.erase("sync");
    for (const char* key : KEPT_TEXTS) copy.erase(key);
    text = dump_session(copy);
    if (text.size() <= SESSION_FILE_MAX) return text;
    return std::nullopt;
}

}  // namespace

Json bounded_imports(const Json& links, int* left_out) {
    if (left_out) *left_out = 0;
    if (!links.is_array()) return links;
    Json kept = Json::array();
    // Two brackets, then each entry with its separator and the file's indent.
    std::size_t used = 2;
    for (const Json& link : links) {
        std::size_t sum = 0;
        const std::size_t size = texts_over(link, SESSION_IMPORTS_MAX, sum) ? SESSION_IMPORTS_MAX + 1
                                                                             : dump_session(link).size() + 8;
        if (used + size > SESSION_IMPORTS_MAX) {
            if (left_out) ++*left_out;
            continue;
        }
        used += size;
        kept.push_back(link);
    }
    return kept;
}

Json bounded_sync(const Json& summary) {
    if (!dumps_over(summary, SESSION_SYNC_MAX)) return summary;
    return summary_bounded(summary);
}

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
    bool newly_unread = false;
    {
        std::lock_guard<std::mutex> lock(g_save_mutex);
        newly_unread = state == Read::unreadable && g_unread_path != path;
        g_unread_path = state == Read::unreadable ? path : QString();
    }
    if (state == Read::unreadable) {
        // Logged once, though the start loads the file twice (its language, then the client).
        if (newly_unread)
            log(QStringLiteral("FAILED — session file could not be read; kept until the next save sets it aside: ") + path);
        // A file that is there but cannot be read now is not replaced at load. The device
        // id is made in memory; the first save keeps the unread file aside, as a damaged
        // one is kept, before it writes the new one.
        s = Json::object();
        s["mid"] = ss(fresh_mid());
        return s;
    }

    bool set_aside = state == Read::damaged;
    auto save_now = [&] {
        if (set_aside) {
            // Keep what the damaged file held for the user to recover.
            QString aside;
            {
                std::lock_guard<std::mutex> lock(g_save_mutex);
                aside = set_aside_as_bad(path);
            }
            set_aside = false;
            tell_kept_aside(aside);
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
    s = bounded_copy(s);
    if (trim_ws(member_text(s, "mid")).isEmpty()) {
        s["mid"] = ss(fresh_mid());
        save_now();
    }
    return s;
}

QString unread_session() {
    std::lock_guard<std::mutex> lock(g_save_mutex);
    return g_unread_path;
}

QString take_kept_aside() {
    std::lock_guard<std::mutex> lock(g_save_mutex);
    QString kept;
    kept.swap(g_kept_aside);
    return kept;
}

void set_kept_aside_hook(std::function<void(const QString&)> hook) {
    std::lock_guard<std::mutex> lock(g_hook_mutex);
    g_kept_aside_hook = std::move(hook);
}

void save_session(const Json& data) {
    if (!data.is_object()) throw std::invalid_argument("the session is not an object");
    // Declared before the lock, so the user hears of a file kept aside once it is released,
    // whether the save then succeeds or not.
    QString aside;
    struct Tell {
        const QString& aside;
        ~Tell() { tell_kept_aside(aside); }
    } tell{aside};
    std::lock_guard<std::mutex> lock(g_save_mutex);
    Json copy = bounded_copy(data);
    const QString plain = member_text(copy, "key");
    copy.erase("key");
    const Json* rm = member(copy, "remember_me");
    const bool remember = !(rm && is_false(*rm));
    if (!plain.isEmpty() && remember) {
        copy["key_dpapi"] = ss(_protect(plain));
    } else if (!remember) {
        copy.erase("key_dpapi");
    }
    const std::optional<std::string> text = bounded_dump(copy);
    if (!text) throw std::runtime_error("the session is larger than its file may be");
    const QString path = session_path();
    if (!g_unread_path.isEmpty() && g_unread_path == path) {
        // Nothing of a file that could not be read is lost: it is kept aside first. When
        // that fails the save fails too, and the file stays where it is.
        aside = set_aside_as_bad(path);
        g_unread_path.clear();
    }
    const std::string part = file_name(path + QStringLiteral(".part"));
    std::string err = write_private_file(part, *text);
    if (err.empty()) err = replace_file(part, file_name(path));
    if (!err.empty()) throw std::runtime_error(err);
}

}  // namespace daza
