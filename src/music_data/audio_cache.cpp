/*
 * Fetches songs into files of the audio cache, and small bodies such as pictures into memory. A
 * download writes to a .part file beside its target and renames it only after the transfer and the
 * size checks have passed, so other code can tell finished songs from unfinished ones by name.
 * Callbacks given to request_stream stop a transfer by throwing, and download turns its own
 * failure types into a log line, a cleanup and a DazaError for the user. Time limits and the size
 * cap are shared atomics, read when a transfer starts.
 */
#include "music_data/audio_cache.h"

#include "base/text.h"
#include "music_data/music_hosts.h"
#include "lang/i18n.h"
#include "transport/constants.h"
#include "transport/data_dir.h"
#include "transport/errors.h"
#include "transport/http.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <stdexcept>

namespace daza {

namespace {

std::atomic<double> g_download_wait{40.0};
std::atomic<double> g_fetch_wait{12.0};
std::atomic<double> g_fetch_total{FETCH_TOTAL_SECONDS};
std::atomic<qint64> g_download_cap{DOWNLOAD_BODY_MAX};

// Failures of the guarded transfer, each with the name logged after "FAILED — open: ".
struct NotAudio {};
struct TooBig {};
// kind is the short reason that goes to the log; the user gets one general message for all of
// these.
struct TransferBroke {
    QString kind;
};

void open_done() { banner(QStringLiteral("OPEN"), QStringLiteral("COMPLETE")); }

// Goes through UTF-16 so that names outside ASCII survive on Windows, where a narrow string would
// be read in the local code page.
std::filesystem::path fs_path(const QString& p) { return std::filesystem::path(p.toStdU16String()); }

}  // namespace

// The same URL gives the same name, which is what makes a cache hit possible. The name is the
// first 24 of the 64 hex digits of the hash. The ending is .m4a when that text stands anywhere in
// the URL, also before a query, and .mp3 otherwise.
QString cache_file(const QString& url) {
    const QByteArray digest = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex();
    const QString ext = url.toLower().contains(QLatin1String(".m4a")) ? QStringLiteral(".m4a") : QStringLiteral(".mp3");
    return QDir(cache_dir()).filePath(QString::fromLatin1(digest.left(24)) + ext);
}

// The error_code form does not throw when the file is missing or locked, so this can run in the
// middle of handling another failure.
void _silent_remove(const QString& path) {
    std::error_code ignored;
    std::filesystem::remove(fs_path(path), ignored);
}

bool is_partial_file(const QString& name) { return name.endsWith(QLatin1String(".part")); }

void remove_partial_files() {
    try {
        // A cache folder that is not there holds nothing, and is not made for this.
        const QDir dir(QDir(daza_dir()).filePath(QStringLiteral("cache")));
        if (!dir.exists()) return;
        const QStringList names = dir.entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden | QDir::System);
        // Qt's name filter ignores case by default; is_partial_file then keeps only names with the
        // exact lower case ending.
        for (const QString& name : names)
            if (is_partial_file(name)) _silent_remove(dir.filePath(name));
    } catch (const std::exception&) {
        // No cache folder: nothing was left behind.
    }
}

// The quitting flag goes up before the sweep, since a transfer begun after it could leave a new
// partial file behind.
void end_downloads() {
    set_transport_quitting(true);
    remove_partial_files();
}

// True only for a path directly inside the cache folder: a file in a subfolder or a .part file
// gives false. Whether the file exists is not checked.
bool in_audio_cache(const QString& path) {
    if (path.isEmpty()) return false;
    try {
        const QFileInfo file(path);
        return QFileInfo(file.absolutePath()) == QFileInfo(cache_dir()) && !is_partial_file(file.fileName());
    } catch (const std::exception&) {
        return false;
    }
}

void set_download_cap(qint64 bytes) { g_download_cap.store(bytes); }

void set_audio_timeouts(double download_seconds, double fetch_seconds, double fetch_total) {
    g_download_wait.store(download_seconds);
    g_fetch_wait.store(fetch_seconds);
    g_fetch_total.store(fetch_total);
}

// Returns dest once the whole song is there. on_progress may be empty; it gets values from 1 to
// 100, and is not called on a cache hit or when the length is unknown.
QString download(const QString& url, const QString& dest, const std::function<void(int)>& on_progress,
                 const QString& tag) {
    banner(QStringLiteral("OPEN"), QStringLiteral("START"));
    const QFileInfo have(dest);
    if (have.exists() && have.size() > CACHE_MIN_BYTES) {
        log("FOUND — cache: hit");
        open_done();
        return dest;
    }
    // The tag keeps two downloads of one song apart as long as their tags differ: "a.mp3" with tag
    // "x" is written to "a.mp3.x.part".
    const QString part_path = dest + QLatin1Char('.') + tag + QStringLiteral(".part");
    const Headers headers{{QStringLiteral("Referer"), MUSIC_REFERER()}, {QStringLiteral("Accept"), QStringLiteral("*/*")}};

    QFile part(part_path);
    qint64 total = 0;
    qint64 got = 0;
    auto on_head = [&](const StreamHead& head) {
        if (head.status < 200 || head.status > 299) throw TransferBroke{QStringLiteral("http ") + QString::number(head.status)};
        const QString raw = head.content_length.trimmed();
        // Without a length total stays 0, which turns off both the progress calls and the check
        // for a body cut short.
        if (!raw.isEmpty()) {
            bool digits = true;
            for (QChar c : raw) digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
            const std::optional<long long> n = digits ? whole_number(raw) : std::nullopt;
            if (!n) throw std::runtime_error("Content-Length is not a whole number");
            total = *n;
        }
        // Opened only after the status has passed, so a refused request creates no file.
        // Truncating drops what an earlier try with the same tag left.
        if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw TransferBroke{QStringLiteral("disk")};
    };
    auto on_piece = [&](const char* data, std::size_t n) {
        if (n == 0) return;
        // A body that opens with one of these characters is a web page or JSON, not sound. Only
        // the first byte of the body is tested, before anything is written; the return above makes
        // sure there is one.
        if (got == 0 && (data[0] == '<' || data[0] == '{' || data[0] == '[')) throw NotAudio{};
        if (part.write(data, qint64(n)) != qint64(n)) throw TransferBroke{QStringLiteral("disk")};
        got += qint64(n);
        if (on_progress && total != 0) {
            qint64 p = got * 100 / total;
            // Whole division gives 0 for 1 byte of 1000, which is raised to 1.
            on_progress(int(std::clamp<qint64>(p, 1, 100)));
        }
    };

    // Closes the file before removing it, because Windows does not delete a file that is held
    // open. It does not throw; each handler below follows it with its own message.
    auto give_up = [&](const QString& kind) {
        part.close();
        _silent_remove(part_path);
        log(QStringLiteral("FAILED — open: ") + kind);
        open_done();
    };
    try {
        const StreamEnd end = request_stream(url, headers, g_download_wait.load(), on_head, on_piece, g_download_cap.load());
        if (!end.ok && end.kind == QLatin1String("too big")) throw TooBig{};
        if (!end.ok) throw TransferBroke{end.kind};
        // A body that stopped short of its announced length is a broken transfer, even when
        // the connection closed cleanly.
        if (total > 0 && got < total) throw TransferBroke{QStringLiteral("cut short")};
        // QFile buffers its writes, so a full disk may show only at this flush.
        if (part.isOpen() && !part.flush()) throw TransferBroke{QStringLiteral("disk")};
        part.close();
    } catch (const NotAudio&) {
        give_up(QStringLiteral("not audio"));
        throw DazaError(QStringLiteral("That link was not a song."));
    } catch (const TooBig&) {
        give_up(QStringLiteral("too big"));
        throw DazaError(t("song_too_big"));
    } catch (const TransferBroke& broke) {
        give_up(broke.kind);
        throw DazaError(QStringLiteral("The song did not come through."));
    }
    part.close();

    if (QFileInfo(part_path).size() < CACHE_MIN_BYTES || !QFileInfo::exists(part_path)) {
        _silent_remove(part_path);
        log("FAILED — open: short file");
        open_done();
        throw DazaError(QStringLiteral("The song came back too small to play."));
    }
    // The rename comes last and stays within one folder, so dest appears complete or not at all.
    // It also replaces a dest that was too small to count as a hit.
    std::filesystem::rename(fs_path(part_path), fs_path(dest));
    log(QStringLiteral("WRITTEN — audio: ") + QFileInfo(dest).fileName());
    open_done();
    return dest;
}

// Returns at most limit bytes. A longer body is cut there without an error, so a caller that needs
// the whole of it must allow for that.
QByteArray fetch_bytes(const QString& url, qint64 limit) {
    struct Enough {};
    const Headers headers{{QStringLiteral("Referer"), MUSIC_REFERER()},
                          {QStringLiteral("Accept"), QStringLiteral("image/*,*/*")}};
    QByteArray out;
    auto on_head = [](const StreamHead& head) {
        if (head.status < 200 || head.status > 299)
            throw std::runtime_error("HTTP status " + std::to_string(head.status));
    };
    auto on_piece = [&](const char* data, std::size_t n) {
        // With a limit of 100 and 90 bytes held, a piece of 30 adds only 10, and Enough then ends
        // the transfer.
        const qint64 room = limit - out.size();
        out.append(data, int(std::min<qint64>(room, qint64(n))));
        if (out.size() >= limit) throw Enough{};
    };
    try {
        const StreamEnd end =
            request_stream(url, headers, g_fetch_wait.load(), on_head, on_piece, DOWNLOAD_BODY_MAX, g_fetch_total.load());
        if (!end.ok) throw DazaError(t("net_down"));
    } catch (const Enough&) {
    }
    return out;
}

}  // namespace daza
