// The stand-in service as a program: every route, 127.0.0.1 only.
//   daza_standin [--port N] [--state FILE] [--radio-ports A,B,C] [--plan-links N] [--shelf N]
//                [--long-detail BYTES] [--friends N] [--inbox N] [--tickets N] [--ticket-messages N]
//                [--gifts N] [--long-texts BYTES] [--pulse-bytes BYTES] [--own-covers N] [--covers16 N]
//                [--stories N] [--presence N] [--thread N] [--long-message BYTES]
//                [--drip-chart] [--drip-mirror] [--cover-bombs]       (port 18787 by default)
// With --state the demo state (accounts, tokens, every area's data) is read from FILE at
// start and written back after every change, so sign-ins survive a restart; without it
// the state lives in memory only. A port that is in use is an error: the program says so
// and exits with 1. GET /standin/health answers {"service": "daza_standin"} so a script
// can tell this program from anything else on the port. With --radio-ports, the three
// radio directory mirrors listen there. --plan-links and --shelf make a large account for
// trying long lists: the demo accounts' plans get N links and the tonight shelf N tracks.
//
// The rest make a hostile service, for trying the program's bounds:
//   --long-detail BYTES  the first sign-in is refused with a "detail" text that long
//   --friends N          every friends list holds N more names
//   --inbox N            every file inbox holds N more entries
//   --tickets N          every support desk holds N more tickets, each a thread of N messages
//   --ticket-messages N  those threads hold N messages instead (one such ticket at least)
//   --gifts N            every account has received N more gifts
//   --long-texts BYTES   the first station of the top list, the first title of each chart, the
//                        joke of the day and the first news title are texts of BYTES bytes
//   --pulse-bytes BYTES  every pulse reply (one of each account sync) is BYTES long
//   --own-covers N       the first N shelf tracks have a 300 x 300 cover each of their own
//   --covers16 N         the first N shelf tracks have a 4096 x 4096 cover at 16 bits a
//                        channel (137 KB on the wire, 8 bytes a pixel once decoded)
//   --stories N          every stories list holds N more stories
//   --presence N         every chat book's presence holds N more names, f0 to f<N-1> (the
//                        names --friends adds), every odd one online
//   --thread N           every chat book holds N more direct messages of 4,000 characters
//                        between the caller and sara, the newest of the thread
//   --long-message BYTES and one more from sara, BYTES long
//   --drip-chart         the most-played chart feed sends one byte a second and never ends
//   --drip-mirror        so does every reply of the first radio mirror
//   --cover-bombs        the eight shelf covers are 30000 x 30000 pictures, small on the wire,
//                        in turn PNG, an icon holding that PNG, SVG, SVGZ, GIF and BMP
#include "routes.h"
#include "../support/picture_bomb.h"
#include "standin.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include <pthread.h>

#include <QByteArray>
#include <QString>

namespace {

QByteArray le16(int v) { return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF); }
QByteArray le32(quint32 v) { return le16(int(v & 0xFFFF)) + le16(int(v >> 16)); }

// Pictures that state 30000 x 30000 pixels (several GB once decoded) in a few hundred KB.
std::vector<QByteArray> picture_bombs() {
    using namespace daza::test;
    const int side = BOMB_SIDE;
    const QByteArray png = png_bomb();
    // An icon whose directory says 16 x 16 around the PNG.
    const QByteArray ico = le16(0) + le16(1) + le16(1) + QByteArray("\x10\x10\x00\x00", 4) + le16(1) + le16(32) +
                           le32(quint32(png.size())) + le32(22) + png;
    const QByteArray svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\">"
                                          "<rect width=\"100%\" height=\"100%\" fill=\"red\"/></svg>")
                               .arg(side)
                               .toUtf8();
    const QByteArray zlib = qCompress(svg, 9).mid(4);
    const QByteArray svgz = QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10) + zlib.mid(2, zlib.size() - 6) +
                            le32(bomb_detail::crc32(svg)) + le32(quint32(svg.size()));
    const QByteArray gif = QByteArray("GIF89a") + le16(side) + le16(side) + QByteArray("\x80\x00\x00", 3) +
                           QByteArray("\x00\x00\x00\xff\xff\xff", 6) + QByteArray(",", 1) + le16(0) + le16(0) +
                           le16(side) + le16(side) + QByteArray("\x00\x02\x02\x44\x01\x00;", 7);
    QByteArray info = le32(40) + le32(quint32(side)) + le32(quint32(side)) + le16(1) + le16(1) + le32(0) + le32(0) +
                      le32(2835) + le32(2835) + le32(2) + le32(0);
    const QByteArray palette("\0\0\0\0\xff\xff\xff\0", 8);
    const int offset = 14 + info.size() + palette.size();
    const QByteArray bmp = QByteArray("BM") + le32(quint32(offset + 8)) + le32(0) + le32(quint32(offset)) + info +
                           palette + QByteArray(8, '\0');
    return {png, ico, svg, svgz, gif, bmp};
}

}  // namespace

using daza::Json;

int main(int argc, char** argv) {
    int port = 18787;
    std::string state_file;
    std::vector<int> radio_ports;
    int plan_links = 0;
    int shelf_tracks = 0;
    daza::standin::Options options;
    int long_detail = 0;
    int long_texts = 0;
    bool drip_chart = false;
    bool drip_mirror = false;
    bool cover_bombs = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            char* end = nullptr;
            long p = std::strtol(argv[++i], &end, 10);
            if (!end || *end || p < 1 || p > 65535) {
                std::fprintf(stderr, "daza_standin: bad port %s\n", argv[i]);
                return 2;
            }
            port = static_cast<int>(p);
        } else if (std::strcmp(argv[i], "--state") == 0 && i + 1 < argc && argv[i + 1][0] != '\0') {
            state_file = argv[++i];
        } else if (std::strcmp(argv[i], "--radio-ports") == 0 && i + 1 < argc) {
            const char* at = argv[++i];
            while (*at) {
                char* end = nullptr;
                long p = std::strtol(at, &end, 10);
                if (end == at || p < 1 || p > 65535 || (*end && *end != ',')) {
                    std::fprintf(stderr, "daza_standin: bad radio ports %s\n", argv[i]);
                    return 2;
                }
                radio_ports.push_back(static_cast<int>(p));
                at = *end ? end + 1 : end;
            }
        } else if ((std::strcmp(argv[i], "--plan-links") == 0 || std::strcmp(argv[i], "--shelf") == 0) && i + 1 < argc) {
            const bool links = std::strcmp(argv[i], "--plan-links") == 0;
            char* end = nullptr;
            long n = std::strtol(argv[++i], &end, 10);
            if (!end || *end || n < 1 || n > 1000000) {
                std::fprintf(stderr, "daza_standin: bad count %s\n", argv[i]);
                return 2;
            }
            (links ? plan_links : shelf_tracks) = static_cast<int>(n);
        } else if (int* count = std::strcmp(argv[i], "--long-detail") == 0   ? &long_detail
                                : std::strcmp(argv[i], "--friends") == 0     ? &options.friends
                                : std::strcmp(argv[i], "--inbox") == 0       ? &options.inbox
                                : std::strcmp(argv[i], "--tickets") == 0     ? &options.tickets
                                : std::strcmp(argv[i], "--ticket-messages") == 0 ? &options.ticket_messages
                                : std::strcmp(argv[i], "--gifts") == 0       ? &options.gifts
                                : std::strcmp(argv[i], "--long-texts") == 0  ? &long_texts
                                : std::strcmp(argv[i], "--pulse-bytes") == 0 ? &options.pulse_bytes
                                : std::strcmp(argv[i], "--own-covers") == 0  ? &options.own_covers
                                : std::strcmp(argv[i], "--covers16") == 0    ? &options.covers16
                                : std::strcmp(argv[i], "--stories") == 0     ? &options.stories
                                : std::strcmp(argv[i], "--presence") == 0    ? &options.presence
                                : std::strcmp(argv[i], "--thread") == 0      ? &options.thread
                                : std::strcmp(argv[i], "--long-message") == 0 ? &options.long_message
                                                                              : nullptr;
                   count && i + 1 < argc) {
            char* end = nullptr;
            long n = std::strtol(argv[++i], &end, 10);
            if (!end || *end || n < 1 || n > 100000000) {
                std::fprintf(stderr, "daza_standin: bad count %s\n", argv[i]);
                return 2;
            }
            *count = static_cast<int>(n);
        } else if (std::strcmp(argv[i], "--drip-chart") == 0) {
            drip_chart = true;
        } else if (std::strcmp(argv[i], "--drip-mirror") == 0) {
            drip_mirror = true;
        } else if (std::strcmp(argv[i], "--cover-bombs") == 0) {
            cover_bombs = true;
        } else {
            std::fprintf(stderr, "usage: daza_standin [--port N] [--state FILE] [--radio-ports A,B,C] "
                                 "[--plan-links N] [--shelf N] [--long-detail BYTES] [--friends N] [--inbox N] "
                                 "[--tickets N] [--ticket-messages N] [--gifts N] [--long-texts BYTES] [--pulse-bytes BYTES] "
                                 "[--own-covers N] [--covers16 N] [--stories N] [--presence N] [--thread N] "
                                 "[--long-message BYTES] [--drip-chart] [--drip-mirror] [--cover-bombs]\n");
            return 2;
        }
    }

    // Quit on SIGINT/SIGTERM, taken by sigwait below rather than in a handler.
    sigset_t quit;
    sigemptyset(&quit);
    sigaddset(&quit, SIGINT);
    sigaddset(&quit, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &quit, nullptr);

    options.port = port;
    options.state_file = state_file;
    options.plan_links = plan_links;
    options.shelf_tracks = shelf_tracks;
    daza::standin::StandIn server(options);
    daza::standin::seed_demo_chat(server.state());
    daza::standin::seed_demo_board(server.state());
    daza::standin::seed_demo_gifts(server.state());
    server.route("GET", "/standin/health", [](daza::standin::Call&) {
        return daza::standin::Answer::json(200, {{"service", "daza_standin"}});
    });
    if (long_detail > 0) {
        const std::string words = "The service could not sign you in. ";
        std::string detail;
        detail.reserve(static_cast<size_t>(long_detail) + words.size());
        while (detail.size() < static_cast<size_t>(long_detail)) detail += words;
        detail.resize(static_cast<size_t>(long_detail));
        server.script_once("/api/phone/login", daza::standin::Answer::json(401, {{"detail", detail}}));
    }
    if (drip_chart) {
        daza::standin::Answer drip = daza::standin::Answer::text(200, "{\"feed\": {\"results\": [", "application/json");
        drip.trickle = std::chrono::seconds(1);
        server.script("/api/v2/us/music/most-played/25/songs.json", drip);
    }
    // One long text in each place a line of the window shows an outside name.
    const std::string long_text = long_texts > 0 ? std::string(static_cast<size_t>(long_texts), 'w') : std::string();
    if (long_texts > 0) {
        using daza::standin::Answer;
        const Json one = Json::array({{{"title", long_text}, {"artist", {{"name", "Lia Moor"}}}}});
        server.script("/api/v2/us/music/most-played/25/songs.json",
                      Answer::json(200, {{"feed", {{"results", Json::array({{{"name", long_text}, {"artistName", "Nora Vale"}}})}}}}));
        server.script("/chart/0/tracks", Answer::json(200, {{"data", one}}));
        server.script("/spotify/country/global_daily.html",
                      Answer::text(200, "<td class=\"text mp\"><div><a href=\"a\">Kaveh</a> - <a href=\"t\">" + long_text + "</a>",
                                   "text/html; charset=utf-8"));
        server.script("/youtube/", Answer::text(200, "<a href=\"video/abcdefghijk.html\">Kaveh - " + long_text + "</a>",
                                                "text/html; charset=utf-8"));
        server.script("/api/zizu/joke/daily", Answer::json(200, {{"id", "j_long"}, {"text", long_text}}));
        server.script("/api/news/top", Answer::json(200, {{"items", Json::array({{{"title", long_text}}, {{"title", "Second"}}})}}));
    }
    if (cover_bombs) {
        const std::vector<QByteArray> bombs = picture_bombs();
        for (int n = 1; n <= 8; ++n) {
            const QByteArray& bomb = bombs[size_t(n - 1) % bombs.size()];
            server.script("/music/cover/" + std::to_string(n) + ".png",
                          daza::standin::Answer::bytes(200, bomb.toStdString(), "image/png"));
        }
    }
    if (!server.start()) {
        std::fprintf(stderr, "daza_standin: cannot listen on 127.0.0.1:%d (is the port in use?)\n", port);
        return 1;
    }
    std::printf("daza_standin: serving %s\n", server.origin().c_str());
    if (!state_file.empty()) std::printf("daza_standin: state kept in %s\n", state_file.c_str());
    std::fflush(stdout);

    std::vector<std::unique_ptr<daza::standin::StandIn>> mirrors;
    const auto drip_everything = [](daza::standin::Call&) {
        daza::standin::Answer drip = daza::standin::Answer::text(200, "[", "application/json");
        drip.trickle = std::chrono::seconds(1);
        return drip;
    };
    for (int radio_port : radio_ports) {
        daza::standin::Options mo;
        mo.port = radio_port;
        mo.with_routes = false;
        auto mirror = std::make_unique<daza::standin::StandIn>(mo);
        if (drip_mirror && mirrors.empty()) {
            // Every path of the first mirror answers a byte a second, without end.
            mirror->route("", "/{a}", drip_everything);
            mirror->route("", "/{a}/{b}", drip_everything);
            mirror->route("", "/{a}/{b}/{c}", drip_everything);
            mirror->route("", "/{a}/{b}/{c}/{d}", drip_everything);
        } else {
            daza::standin::add_radio_mirror_routes(*mirror);
            if (long_texts > 0) {
                const Json top = Json::array({{{"name", long_text},
                                               {"url", "http://127.0.0.1:" + std::to_string(radio_port) + "/stream/long"},
                                               {"countrycode", "IR"},
                                               {"codec", "MP3"}}});
                mirror->script("/json/stations/topclick/30", daza::standin::Answer::text(200, top.dump(), "application/json"));
            }
        }
        if (!mirror->start()) {
            std::fprintf(stderr, "daza_standin: cannot listen on 127.0.0.1:%d\n", radio_port);
            return 1;
        }
        std::printf("daza_standin: radio mirror %s\n", mirror->origin().c_str());
        std::fflush(stdout);
        mirrors.push_back(std::move(mirror));
    }

    int sig = 0;
    sigwait(&quit, &sig);
    for (auto& mirror : mirrors) mirror->stop();
    server.stop();
    return 0;
}
