#include "vpn_page/link_import.h"

#include "base/json.h"
#include "base/text.h"
#include "lang/i18n.h"
#include "platform/late_library.h"
#include "transport/data_dir.h"
#include "service/daza_api.h"
#include "transport/errors.h"
#include "transport/http.h"
#include "transport/session.h"
#include "vpn/share_links.h"
#include "window/picture.h"

#include <QImage>

#include <atomic>

#ifdef DAZA_HAVE_ZBAR
#include <zbar.h>
#endif

namespace daza {

namespace {

std::atomic<bool> g_qr_hidden{false};

// A line saved and counted as a config: one that names a server the core can reach (a host
// and a port from 1 to 65535, and what its scheme needs besides), exactly the links that
// show a row. "vless://" alone or a vmess body with port 0 is no link.
bool usable_link(const QString& link) { return describe(link).has_value(); }

#ifdef DAZA_HAVE_ZBAR
// ZBar is opened when the first picture is read, not with the program: the window does not
// need it to appear. The library the program was built against, by its versioned name.
#ifdef DAZA_ZBAR_SONAME
constexpr const char* ZBAR_SONAME = DAZA_ZBAR_SONAME;
#else
constexpr const char* ZBAR_SONAME = "libzbar.so.0";
#endif

struct ZBar {
    bool loaded = false;
    decltype(&zbar::zbar_image_scanner_create) scanner_create = nullptr;
    decltype(&zbar::zbar_image_scanner_destroy) scanner_destroy = nullptr;
    decltype(&zbar::zbar_image_scanner_set_config) scanner_set_config = nullptr;
    decltype(&zbar::zbar_image_create) image_create = nullptr;
    decltype(&zbar::zbar_image_destroy) image_destroy = nullptr;
    decltype(&zbar::zbar_image_set_format) image_set_format = nullptr;
    decltype(&zbar::zbar_image_set_size) image_set_size = nullptr;
    decltype(&zbar::zbar_image_set_data) image_set_data = nullptr;
    decltype(&zbar::zbar_scan_image) scan_image = nullptr;
    decltype(&zbar::zbar_image_first_symbol) image_first_symbol = nullptr;
    decltype(&zbar::zbar_symbol_next) symbol_next = nullptr;
    decltype(&zbar::zbar_symbol_get_data) symbol_get_data = nullptr;
    decltype(&zbar::zbar_symbol_get_data_length) symbol_get_data_length = nullptr;
};

#ifdef _WIN32
// Windows links ZBar in the usual way.
const ZBar& zbar_lib() {
    static const ZBar z{true,
                        &zbar::zbar_image_scanner_create,
                        &zbar::zbar_image_scanner_destroy,
                        &zbar::zbar_image_scanner_set_config,
                        &zbar::zbar_image_create,
                        &zbar::zbar_image_destroy,
                        &zbar::zbar_image_set_format,
                        &zbar::zbar_image_set_size,
                        &zbar::zbar_image_set_data,
                        &zbar::zbar_scan_image,
                        &zbar::zbar_image_first_symbol,
                        &zbar::zbar_symbol_next,
                        &zbar::zbar_symbol_get_data,
                        &zbar::zbar_symbol_get_data_length};
    return z;
}
#else
// Loaded once, by the first reader, while any others wait; `loaded` stays false when the
// library cannot be opened, and pictures are then reported as unreadable for want of it.
const ZBar& zbar_lib() {
    static const ZBar z = [] {
        ZBar k;
        void* lib = open_late(ZBAR_SONAME);
        if (!lib) return k;
        k.loaded = take_symbol(lib, "zbar_image_scanner_create", k.scanner_create) &&
                   take_symbol(lib, "zbar_image_scanner_destroy", k.scanner_destroy) &&
                   take_symbol(lib, "zbar_image_scanner_set_config", k.scanner_set_config) &&
                   take_symbol(lib, "zbar_image_create", k.image_create) &&
                   take_symbol(lib, "zbar_image_destroy", k.image_destroy) &&
                   take_symbol(lib, "zbar_image_set_format", k.image_set_format) &&
                   take_symbol(lib, "zbar_image_set_size", k.image_set_size) &&
                   take_symbol(lib, "zbar_image_set_data", k.image_set_data) &&
                   take_symbol(lib, "zbar_scan_image", k.scan_image) &&
                   take_symbol(lib, "zbar_image_first_symbol", k.image_first_symbol) &&
                   take_symbol(lib, "zbar_symbol_next", k.symbol_next) &&
                   take_symbol(lib, "zbar_symbol_get_data", k.symbol_get_data) &&
                   take_symbol(lib, "zbar_symbol_get_data_length", k.symbol_get_data_length);
        return k;
    }();
    return z;
}
#endif
#endif

}  // namespace

QStringList import_lines(const std::optional<QString>& text, QString* why) {
    const QString raw = trim_ws(text.value_or(QString()));
    if (raw.isEmpty()) return {};
    const bool address = raw.toLower().startsWith(QLatin1String("https://")) &&
                         !raw.contains(QLatin1Char('\n')) && !raw.contains(QLatin1Char('\r'));
    QString body = raw;
    if (address) {
        try {
            const TextReply got = request_text(QStringLiteral("GET"), raw, std::nullopt, {}, 20);
            if (got.status < 200 || got.status > 299) {
                log(QStringLiteral("FAILED — subscription fetch: HTTP ") + QString::number(got.status));
                if (why) *why = fill(t("sub_status"), {{QStringLiteral("code"), fa_digits(got.status)}});
                return {};
            }
            body = got.text;
        } catch (const DazaError& e) {
            if (why) *why = e.text();
            return {};
        }
    }
    // Links the core cannot carry are left out, each kind of reason named once.
    QStringList links;
    QStringList reasons;
    for (const QString& link : decode_subscription(body)) {
        const QString refused = refusal_of(link);
        if (!refused.isEmpty()) {
            if (!reasons.contains(refused)) reasons << refused;
        } else if (usable_link(link)) {
            links << link;
        }
    }
    if (why && !reasons.isEmpty()) *why = reasons.join(QLatin1Char(' '));
    return links.mid(0, IMPORTS_KEPT);
}

int remember_imports(DazaApi& api, const QStringList& links, int* too_long) {
    QStringList kept;
    for (const QString& link : links)
        if (usable_link(link)) kept << link;
    kept = kept.mid(0, IMPORTS_KEPT);
    Json list = Json::array();
    for (const QString& link : kept) list.push_back(ss(link));
    // Bounded as it is kept, so the session file never grows past its size and every later
    // save of a setting still goes through; what was left out is counted for the user.
    list = bounded_imports(list, too_long);
    // Nothing usable came in: what the user saved before stays, on disk too.
    if (list.empty()) return 0;
    api.session_set("imports", list);
    // Stored in memory either way: connecting with saved links works in this run, and a
    // failed save is told by the client.
    api.save_told();
    return int(list.size());
}

bool qr_reader_built() {
#ifdef DAZA_HAVE_ZBAR
    return true;
#else
    return false;
#endif
}

void set_qr_reader_hidden(bool hidden) { g_qr_hidden = hidden; }

QrRead read_qr_file(const QString& path) {
    if (!qr_reader_built() || g_qr_hidden) return {std::nullopt, QStringLiteral("missing")};
#ifdef DAZA_HAVE_ZBAR
    const ZBar& z = zbar_lib();
    if (!z.loaded) return {std::nullopt, QStringLiteral("missing")};
    // A picture over the pixel limit is refused before it is decoded, like one that is no picture.
    const std::optional<QImage> picture = read_picture_file(path);
    if (!picture) return {std::nullopt, QStringLiteral("bad")};
    const QImage gray = picture->convertToFormat(QImage::Format_Grayscale8);
    const int w = gray.width();
    const int h = gray.height();
    QByteArray pixels;
    pixels.reserve(w * h);
    for (int y = 0; y < h; ++y) pixels.append(reinterpret_cast<const char*>(gray.constScanLine(y)), w);

    zbar::zbar_image_scanner_t* scanner = z.scanner_create();
    zbar::zbar_image_t* image = z.image_create();
    if (!scanner || !image) {
        if (image) z.image_destroy(image);
        if (scanner) z.scanner_destroy(scanner);
        return {std::nullopt, QStringLiteral("bad")};
    }
    // Payloads come as their bytes; they are read as UTF-8 below.
    z.scanner_set_config(scanner, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);
    z.image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    z.image_set_size(image, static_cast<unsigned>(w), static_cast<unsigned>(h));
    z.image_set_data(image, pixels.constData(), static_cast<unsigned long>(pixels.size()), nullptr);
    const int found = z.scan_image(scanner, image);
    QStringList texts;
    if (found > 0) {
        for (const zbar::zbar_symbol_t* s = z.image_first_symbol(image); s;
             s = z.symbol_next(s)) {
            const char* data = z.symbol_get_data(s);
            const unsigned length = z.symbol_get_data_length(s);
            const QString text = data ? trim_ws(decode_utf8(QByteArray(data, static_cast<int>(length)))) : QString();
            if (!text.isEmpty()) texts << text;
        }
    }
    z.image_destroy(image);
    z.scanner_destroy(scanner);
    if (found < 0) return {std::nullopt, QStringLiteral("bad")};
    if (texts.isEmpty()) return {std::nullopt, QStringLiteral("empty")};
    return {texts.join(QLatin1Char('\n')), QStringLiteral("ok")};
#else
    (void)path;
    return {std::nullopt, QStringLiteral("missing")};
#endif
}

}  // namespace daza
