// The music side: the tonight shelf, the music-search site, audio and covers that point
// back here, a body with test controls, and the radio directory mirrors (each mirror is a
// server of its own on its own port).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "routes.h"
#include "standin.h"
#include "../support/picture_bomb.h"

#include <mutex>

namespace daza::standin {

namespace {

// Plays the part of a music service and a radio directory, with sound and pictures generated in
// memory. Fixed tables of tracks and stations are turned into JSON whose links lead back to this
// server's own audio, cover and stream routes, and those build WAV tones and PNG images when
// asked. The shelf, search and test-body routes are registered apart from the radio mirror's, so a
// server can carry either set. The handlers here take no state lock: they work from constant
// tables, the server's options and the request.
constexpr double PI = 3.14159265358979323846;

// Low byte first, as WAV headers need; PNG numbers go through put_be32 instead.
void put_u32(std::string& w, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) w += static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Also writes the block lengths inside the uncompressed PNG data, which are low byte first too.
void put_u16(std::string& w, std::uint16_t v) {
    w += static_cast<char>(v & 0xFF);
    w += static_cast<char>(v >> 8);
}
// High byte first, for PNG fields and the checksum that ends a zlib stream.
void put_be32(std::string& w, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) w += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A soft sine tone as 16-bit mono WAV at 8 kHz (played fine whatever the name says).
std::string tone_wav(double seconds, double hz) {
    // A fraction of a sample is dropped. 0.3125 seconds gives 2500 samples, or 5000 bytes of
    // sound.
    const std::uint32_t samples = static_cast<std::uint32_t>(seconds * 8000);
    std::string w = "RIFF";
    put_u32(w, 36 + samples * 2);
    w += "WAVEfmt ";
    put_u32(w, 16);
    put_u16(w, 1);
    put_u16(w, 1);
    put_u32(w, 8000);
    // Bytes a second: 8000 samples of 2 bytes each. The block size below is 2 for the same reason.
    put_u32(w, 16000);
    put_u16(w, 2);
    put_u16(w, 16);
    w += "data";
    put_u32(w, samples * 2);
    for (std::uint32_t i = 0; i < samples; ++i) {
        // The volume rises over the first 800 samples and falls over the last 800, a tenth of a
        // second each, so the tone does not start or stop with a click. At sample 400 the factor
        // is 0.5.
        const double fade = std::min(1.0, std::min(i, samples - i) / 800.0);
        const auto s = static_cast<std::int16_t>(std::sin(2 * PI * hz * i / 8000.0) * 6000 * fade);
        // The cast keeps the two's complement bits that WAV expects, so -1 is written as FF FF.
        put_u16(w, static_cast<std::uint16_t>(s));
    }
    return w;
}

// The CRC-32 that PNG chunks carry, worked out bit by bit without a table. The start value and the
// final inversion are part of that definition.
std::uint32_t crc32(const std::string& data) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : data) {
        c ^= b;
        // Subtracting the low bit from zero gives all ones or all zeros, so the polynomial is
        // applied only when the bit shifted out is 1.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

// A size x size PNG: a diagonal blend of two colours, stored without compression.
std::string cover_png(int size, std::uint32_t from, std::uint32_t to) {
    std::string raw;
    for (int y = 0; y < size; ++y) {
        // Each PNG row starts with a filter byte; 0 means the pixels are stored as they are. At
        // size 96 a row is 289 bytes and the picture 27744.
        raw += '\0';
        for (int x = 0; x < size; ++x) {
            // Runs from 0 in the top left corner to 1 in the bottom right. The size must be at
            // least 2, or this divides by zero.
            const double f = double(x + y) / (2.0 * (size - 1));
            for (int shift : {16, 8, 0}) {
                const double a = (from >> shift) & 0xFF;
                const double b = (to >> shift) & 0xFF;
                raw += static_cast<char>(static_cast<int>(a + (b - a) * f));
            }
        }
    }
    // The two-byte zlib header, which has to come before the deflate blocks.
    std::string z = "\x78\x01";
    // Adler-32 over the unpacked rows: s1 sums the bytes starting from 1, s2 sums the values of
    // s1, both modulo 65521. Decoders compare it with the picture they unpack.
    std::uint32_t s1 = 1, s2 = 0;
    for (unsigned char b : raw) {
        s1 = (s1 + b) % 65521;
        s2 = (s2 + s1) % 65521;
    }
    // A stored deflate block has a 16-bit length, so longer data is split at 65535 bytes. Only the
    // last block carries the 1 that ends the stream.
    for (size_t at = 0; at < raw.size(); at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z += static_cast<char>(at + n >= raw.size() ? 1 : 0);
        put_u16(z, static_cast<std::uint16_t>(n));
        // The format repeats the length with its bits inverted as a check.
        put_u16(z, static_cast<std::uint16_t>(~n));
        z += raw.substr(at, n);
    }
    put_be32(z, (s2 << 16) | s1);
    auto chunk = [](const std::string& type, const std::string& data) {
        std::string c;
        // The length counts the data alone, while the CRC below also covers the four letters of
        // the type.
        put_be32(c, static_cast<std::uint32_t>(data.size()));
        c += type + data;
        put_be32(c, crc32(type + data));
        return c;
    };
    std::string ihdr;
    put_be32(ihdr, size);
    put_be32(ihdr, size);
    // The length is given because the literal contains zero bytes. The values mean 8 bits a
    // channel, RGB colour, and the standard compression and filter with no interlacing.
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", z) + chunk("IEND", "");
}

// The same picture compressed, as covers come from the web: quick to send and to check.
std::string packed_cover_png(int size, std::uint32_t from, std::uint32_t to) {
    QByteArray raw;
    raw.reserve(size * (1 + size * 3));
    for (int y = 0; y < size; ++y) {
        raw += '\0';
        for (int x = 0; x < size; ++x) {
            // A whole-number blend factor out of 256. The extra 1 in the divisor keeps it below
            // 256 and avoids dividing by zero at size 1. At size 300 the last pixel gets 598 * 256
            // / 599 = 255, so it stops just short of the second colour.
            const int f = (x + y) * 256 / (2 * (size - 1) + 1);
            for (int shift : {16, 8, 0}) {
                const int a = (from >> shift) & 0xFF;
                const int b = (to >> shift) & 0xFF;
                raw += static_cast<char>(a + (b - a) * f / 256);
            }
        }
    }
    using daza::test::bomb_detail::be32;
    using daza::test::bomb_detail::chunk;
    const QByteArray ihdr = be32(std::uint32_t(size)) + be32(std::uint32_t(size)) + QByteArray("\x08\x02\x00\x00\x00", 5);
    // qCompress puts a four-byte length before the zlib stream; PNG wants only the stream, so
    // those bytes are cut off.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", qCompress(raw, 6).mid(4)) +
                           chunk("IEND", {});
    return png.toStdString();
}

// Changes only A to Z, so the bytes of Persian UTF-8 text pass through untouched and the locale
// plays no part.
std::string lower_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string decoded(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // "a%20b+c" becomes "a b c". A percent sign without two hex digits after it is kept as it
        // stands, so "50%" stays "50%".
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// A query parameter, percent-decoded; `fallback` when absent.
std::string param(const Received& req, const std::string& name, const std::string& fallback = {}) {
    size_t at = 0;
    const std::string& q = req.query;
    // Walks the pairs between "&" signs, and the first pair with the name wins. Names are compared
    // without decoding.
    while (at <= q.size()) {
        size_t end = q.find('&', at);
        if (end == std::string::npos) end = q.size();
        const std::string pair = q.substr(at, end - at);
        const size_t eq = pair.find('=');
        // A name without "=" counts as present but empty, so it does not give the fallback.
        if (pair.substr(0, eq) == name) return eq == std::string::npos ? std::string() : decoded(pair.substr(eq + 1));
        at = end + 1;
    }
    return fallback;
}

long long number_param(const Received& req, const std::string& name, long long fallback) {
    const std::string v = param(req, name);
    if (v.empty()) return fallback;
    char* end = nullptr;
    const long long n = std::strtoll(v.c_str(), &end, 10);
    // The whole value must be a number: "12x" gives the fallback, "-5" gives -5.
    return end && *end == '\0' ? n : fallback;
}

struct DemoTrack {
    const char* title;
    const char* title_fa;
    const char* artist;
    const char* artist_fa;
    const char* audio;  // path under /music/audio/
    int cover;          // 0: no cover
    double seconds;
    double hz;
};

const std::vector<DemoTrack>& demo_tracks() {
    // The order matters: item ids come from the position, and the search handler picks its
    // substitute tracks by index. For "page.mp3" and "tiny.mp3" the audio route answers by name,
    // so their seconds here only set the duration shown.
    static const std::vector<DemoTrack> tracks = {
        {"Moonlit Night", u8"شب مهتاب", "Sara Nouri", u8"سارا نوری", "1.mp3", 1, 8, 440},
        {"Rain", u8"باران", "Darya Band", u8"گروه دریا", "2.mp3", 2, 7, 523.25},
        {"Old Street", u8"کوچه قدیمی", "Arman", u8"آرمان", "3.mp3", 0, 6, 587.33},
        {"Broken Link", u8"پیوند شکسته", "Web Page", u8"صفحه وب", "page.mp3", 4, 5, 0},
        {"Too Short", u8"خیلی کوتاه", "Tiny", u8"کوچولو", "tiny.mp3", 5, 1, 0},
        {"Night Drive", "", "Lumen", "", "6.m4a", 6, 9, 659.25},
        {"Sea Breeze", u8"نسیم دریا", "Nava", u8"نوا", "7.mp3", 7, 6, 698.46},
        {"Last Light", u8"آخرین نور", "Parsa", u8"پارسا", "8.mp3", 8, 7, 783.99},
    };
    return tracks;
}

// The pointer leads into the static table, so it stays valid; null means that no track has this
// file name.
const DemoTrack* track_by_audio(const std::string& name) {
    for (const DemoTrack& t : demo_tracks())
        if (name == t.audio) return &t;
    return nullptr;
}

// Cover n uses row n - 1. The cover route accepts 1 to 8, which must match the number of rows.
const std::uint32_t COVER_COLOURS[][2] = {{0x3949AB, 0xF06292}, {0x00897B, 0xFFD54F}, {0x5E35B1, 0x4FC3F7},
                                          {0xE53935, 0xFFB74D}, {0x43A047, 0x80DEEA}, {0x6D4C41, 0xFFCC80},
                                          {0x1E88E5, 0xB2FF59}, {0x8E24AA, 0xFF8A65}};

std::string audio_url(const StandIn& s, const DemoTrack& t) { return s.origin() + "/music/audio/" + t.audio; }
std::string cover_url(const StandIn& s, const DemoTrack& t) {
    return t.cover ? s.origin() + "/music/cover/" + std::to_string(t.cover) + ".png" : std::string();
}

Json shelf_item(const StandIn& s, const DemoTrack& t, size_t index) {
    // The id follows the row on the shelf and not the track, so a repeated track still gets an id
    // of its own.
    Json item = {{"id", "tn" + std::to_string(index + 1)},
                 {"title", t.title},
                 {"title_fa", t.title_fa},
                 {"artist", t.artist},
                 {"artist_fa", t.artist_fa},
                 {"link", audio_url(s, t)},
                 {"photo", cover_url(s, t)},
                 {"duration", static_cast<int>(t.seconds)}};
    return item;
}

Json search_item(const std::string& id, const std::string& song, const std::string& artist, const std::string& link,
                 const std::string& photo) {
    return {{"type", "mp3"}, {"id", id}, {"song", song}, {"artist", artist}, {"link", link}, {"photo", photo}};
}

// The test-controlled body: ?size=N (bytes, default 100000), first=C (first byte),
// length=none|N (the Content-Length sent), stall=N (send N bytes, then stall), cut=N
// (send N bytes under the full length, then close).
Answer controlled_body(const Received& req) {
    // The size is held between 0 and 256 MiB before any memory is set aside for it.
    const long long size = std::clamp<long long>(number_param(req, "size", 100000), 0, 256LL << 20);
    std::string body(static_cast<size_t>(size), '\0');
    // Repeats the letters a to w. The 23-byte cycle does not divide a power of two, so a block put
    // back at the wrong power-of-two offset would not match.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + (i % 23));
    const std::string first = param(req, "first");
    if (!first.empty() && !body.empty()) body[0] = first[0];
    const long long stall = number_param(req, "stall", -1);
    const long long cut = number_param(req, "cut", -1);
    const std::string length = param(req, "length");
    // A stall takes priority over cut and length, and its point is held within the body.
    if (stall >= 0) {
        Answer a = Answer::bytes(200, body, "audio/mpeg");
        a.stall_after_bytes = static_cast<int>(std::min<long long>(stall, size));
        return a;
    }
    if (cut >= 0 || !length.empty()) {
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nConnection: close\r\n";
        // The length given is sent as written, even when it does not match the body; "none" leaves
        // the header out, so only closing the connection marks the end. With size=1000 and cut=300
        // the header promises 1000 bytes and 300 follow.
        if (length != "none") head += "Content-Length: " + (length.empty() ? std::to_string(size) : length) + "\r\n";
        head += "\r\n";
        return Answer::raw_bytes(head + (cut >= 0 ? body.substr(0, static_cast<size_t>(std::min(cut, size))) : body));
    }
    return Answer::bytes(200, std::move(body), "audio/mpeg");
}

struct DemoStation {
    const char* uuid;
    const char* name;
    const char* countrycode;
    const char* codec;
};

const std::vector<DemoStation>& demo_stations() {
    static const std::vector<DemoStation> stations = {
        {"st-001", "Tehran Night FM", "IR", "MP3"},   {"st-002", "Radio Golha", "IR", "AAC"},
        {"st-003", "Berlin Jazz Lounge", "DE", "MP3"}, {"st-004", "Nordic Calm", "FI", "OGG"},
        {"st-005", "Lisbon Fado", "PT", "MP3"},       {"st-006", "Classic Persian", "IR", "MP3"},
    };
    return stations;
}

// The stream number is the position plus one, which also sets the tone's pitch. Click counts fall
// by one per row from 1000, so table order is also popularity order.
Json station_json(const StandIn& s, const DemoStation& st, size_t index) {
    return {{"stationuuid", st.uuid},
            {"name", st.name},
            {"url", s.origin() + "/stream/" + std::to_string(index + 1) + ".mp3"},
            {"url_resolved", s.origin() + "/stream/" + std::to_string(index + 1) + ".mp3"},
            {"countrycode", st.countrycode},
            {"country", ""},
            {"codec", st.codec},
            {"clickcount", 1000 - static_cast<int>(index)}};
}

}  // namespace

void add_music_routes(StandIn& server) {
    server.route("GET", "/api/music/new", [](Call& call) {
        Json items = Json::array();
        const size_t demo = demo_tracks().size();
        // Zero or less means just the demo tracks; a larger number goes round the table again.
        // With 20 rows, row index 9 is "Rain" again, with id "tn10" and title "Rain 10".
        const size_t n = call.server.options().shelf_tracks > 0 ? static_cast<size_t>(call.server.options().shelf_tracks) : demo;
        for (size_t i = 0; i < n; ++i) {
            Json item = shelf_item(call.server, demo_tracks()[i % demo], i);
            // Past the demo tracks, each repeat is numbered so the rows can be told apart.
            if (i >= demo) {
                const std::string tag = " " + std::to_string(i + 1);
                item["title"] = item["title"].get<std::string>() + tag;
                // A track without a Persian title keeps it empty; otherwise its title would be
                // nothing but a number.
                if (!item["title_fa"].get<std::string>().empty())
                    item["title_fa"] = item["title_fa"].get<std::string>() + tag;
            }
            const std::string own = std::to_string(i + 1) + ".png";
            // The 16-bit covers come first, then the own covers, and the rest keep the demo
            // picture. With covers16 = 2 and own_covers = 5, rows 1 and 2 are deep and rows 3 to 5
            // have their own.
            if (static_cast<int>(i) < call.server.options().covers16) {
                item["photo"] = call.server.origin() + "/music/cover/deep/" + own;
            } else if (static_cast<int>(i) < call.server.options().own_covers) {
                item["photo"] = call.server.origin() + "/music/cover/own/" + own;
            }
            items.push_back(std::move(item));
        }
        return Answer::json(200, {{"items", items}});
    });

    server.route("GET", "/music/audio/{name}", [](Call& call) {
        const std::string name = call.params["name"];
        // Answers with success but sends a web page where a song was expected.
        if (name == "page.mp3")
            return Answer::text(200, "<!doctype html><html><body>Not here.</body></html>", "text/html; charset=utf-8");
        // 2500 samples and the 44-byte header make 5044 bytes, cut here to exactly 5000.
        if (name == "tiny.mp3") return Answer::bytes(200, tone_wav(5000.0 / 16000.0, 440).substr(0, 5000), "audio/mpeg");
        const DemoTrack* t = track_by_audio(name);
        if (!t) return Answer::json(404, {{"detail", "No such song."}});
        return Answer::bytes(200, tone_wav(t->seconds, t->hz), "audio/mpeg");
    });

    server.route("GET", "/music/cover/{name}", [](Call& call) {
        // atoi stops at the dot, so "3.png" gives 3; a name that is not a number gives 0 and ends
        // in the 404 below.
        const int n = std::atoi(call.params["name"].c_str());
        if (n < 1 || n > 8) return Answer::json(404, {{"detail", "No such cover."}});
        return Answer::bytes(200, cover_png(96, COVER_COLOURS[n - 1][0], COVER_COLOURS[n - 1][1]), "image/png");
    });

    // A cover of its own for every shelf track: two colours drawn from its number.
    server.route("GET", "/music/cover/own/{name}", [](Call& call) {
        const long n = std::atol(call.params["name"].c_str());
        if (n < 1 || n > call.server.options().own_covers) return Answer::json(404, {{"detail", "No such cover."}});
        // The unsigned product wraps at 32 bits and its low 24 bits become the colour, so a number
        // always gives the same picture. Number 1 gives 0x3779B1.
        const std::uint32_t from = static_cast<std::uint32_t>(n) * 2654435761u & 0xFFFFFFu;
        const std::uint32_t to = (from ^ 0xA5A5A5u) * 40503u & 0xFFFFFFu;
        return Answer::bytes(200, packed_cover_png(300, from, to), "image/png");
    });

    // Covers of honest size at 16 bits a channel: 8 bytes a pixel once decoded. Made once.
    server.route("GET", "/music/cover/deep/{name}", [](Call& call) {
        const long n = std::atol(call.params["name"].c_str());
        if (n < 1 || n > call.server.options().covers16) return Answer::json(404, {{"detail", "No such cover."}});
        static std::once_flag made;
        static std::string deep;
        // Requests that arrive while the picture is being made wait for it, and later ones only
        // read it.
        std::call_once(made, [] { deep = daza::test::png16(4096).toStdString(); });
        return Answer::bytes(200, deep, "image/png");
    });

    server.route("GET", "/music/blob", [](Call& call) { return controlled_body(call.req); });

    // The music-search site: tracks whose names hold the query, else a few made for it.
    server.route("GET", "/api2/search", [](Call& call) {
        const std::string q = param(call.req, "query");
        Json mp3s = Json::array();
        if (q.empty()) return Answer::json(200, {{"mp3s", mp3s}});
        // This row is not a song: it has no id or cover, and a reader has to tell it apart by its
        // type.
        mp3s.push_back({{"type", "artist"}, {"name", q}, {"link", call.server.origin() + "/artist"}});
        const std::string low = lower_ascii(q);
        for (size_t i = 0; i < demo_tracks().size(); ++i) {
            const DemoTrack& t = demo_tracks()[i];
            const std::string hay = lower_ascii(std::string(t.title) + " " + t.title_fa + " " + t.artist + " " + t.artist_fa);
            if (hay.find(low) == std::string::npos) continue;
            mp3s.push_back(search_item("s" + std::to_string(i + 1), t.title, t.artist, audio_url(call.server, t),
                                       cover_url(call.server, t)));
        }
        // One entry means only the artist row is there, so no track matched. "rain" finds the demo
        // track as "s2", while "zzz" gets six rows named "zzz 1" to "zzz 6".
        if (mp3s.size() == 1) {
            // Table positions of tracks with a real tone; 3 and 4, the web page and the short
            // file, are left out. Update this list if the table's order changes.
            const int playable[] = {0, 1, 2, 5, 6, 7};
            for (int k = 0; k < 6; ++k) {
                const DemoTrack& t = demo_tracks()[playable[k]];
                mp3s.push_back(search_item("q" + std::to_string(k + 1), q + " " + std::to_string(k + 1), t.artist,
                                           audio_url(call.server, t), cover_url(call.server, t)));
            }
        }
        return Answer::json(200, {{"mp3s", mp3s}});
    });
}

void add_radio_mirror_routes(StandIn& server) {
    server.route("GET", "/json/stations/topclick/{limit}", [](Call& call) {
        // A limit that is not a number becomes 0 and gives an empty list; one above the table's
        // size gives every station.
        const long long limit = std::atoll(call.params["limit"].c_str());
        Json out = Json::array();
        for (size_t i = 0; i < demo_stations().size() && static_cast<long long>(i) < limit; ++i)
            out.push_back(station_json(call.server, demo_stations()[i], i));
        return Answer::text(200, out.dump(), "application/json");
    });
    server.route("GET", "/json/stations/search", [](Call& call) {
        // A missing or empty name is found in every station name, so the whole list comes back.
        const std::string name = lower_ascii(param(call.req, "name"));
        Json out = Json::array();
        for (size_t i = 0; i < demo_stations().size(); ++i)
            if (lower_ascii(demo_stations()[i].name).find(name) != std::string::npos)
                out.push_back(station_json(call.server, demo_stations()[i], i));
        return Answer::text(200, out.dump(), "application/json");
    });
    server.route("GET", "/stream/{name}", [](Call& call) {
        const int n = std::atoi(call.params["name"].c_str());
        // Each stream has its own pitch: "3.mp3" plays 300 + 40 * 3 = 420 Hz for 30 seconds and
        // then ends, unlike a live station.
        return Answer::bytes(200, tone_wav(30, 300 + 40 * n), "audio/mpeg");
    });
    // How many requests this mirror has had (this one included).
    server.route("GET", "/json/requests", [](Call& call) {
        return Answer::json(200, {{"requests", call.server.received().size()}});
    });
}

}  // namespace daza::standin
