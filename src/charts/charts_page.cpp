/*
 * Loads five chart sources side by side and repaints the page as each one answers. on_show starts
 * a job per source; the job runs _fetch_part, which fills that source's part of a pack, and the
 * receiver merges it through take_part into _gathered and hands the whole to _show. The number in
 * _loads ties an answer to the showing that asked for it, so _gathered is reset whenever that
 * number moves on. _fetch collects the same parts one after the other without touching the page.
 */
#include "charts/charts_page.h"

#include "account/cards.h"
#include "daily/feeds.h"
#include "music_data/catalog_fetch.h"
#include "pages_base/list_helpers.h"
#include "pages_base/page_helpers.h"
#include "lang/i18n.h"
#include "transport/errors.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace daza {

namespace {

const QString kDot = QString::fromUtf8(u8" · ");

// The feed pairs in a new pack start at status 0, outside this range, so a feed not yet fetched
// yields no rows.
bool answered(int status) { return status >= 200 && status <= 299; }

// A missing member or one that is not a string gives the empty text, so a number or null in a feed
// row cannot make get throw during painting.
QString member_text(const Json& row, const char* key) {
    const Json* v = member(row, key);
    return v && v->is_string() ? QString::fromStdString(v->get<std::string>()) : QString();
}

// Two lines for a button or card: the name over the artist (an empty second line when
// the artist is unknown).
// A title over its artist, in the page's reading order: a Latin title stands on the same side as
// a Persian one, and keeps its own order.
QString two_lines(const QString& title, const QString& artist) { return reading_lines({title, artist}); }

// Takes one source's part of `part` into `into`, and marks that source answered.
void take_part(ChartsPack& into, const ChartsPack& part, int source) {
    switch (source) {
        case ChartsPage::SHELF:
            // The list, the flag and the text move as one, because _show reads the flag first and
            // then picks the text or the list.
            into.shelf = part.shelf;
            into.shelf_failed = part.shelf_failed;
            into.shelf_error = part.shelf_error;
            break;
        case ChartsPage::APPLE: into.apple = part.apple; break;
        case ChartsPage::DEEZER: into.deezer = part.deezer; break;
        case ChartsPage::SPOTIFY: into.spotify = part.spotify; break;
        default: into.youtube = part.youtube; break;
    }
    // Set for a failed source too, so that the page can stop loading. APPLE is 1 and adds 2 to the
    // mask.
    into.answered |= 1u << source;
}

bool has(const ChartsPack& pack, int source) { return (pack.answered & (1u << source)) != 0; }

}  // namespace

// An empty function may be put here; _open checks for one before calling.
std::function<void(const QUrl&)> ChartsPage::browser = [](const QUrl& url) { QDesktopServices::openUrl(url); };

ChartsPage::ChartsPage(WindowOps* desk)
    : DazaPage(desk, QStringLiteral("CHARTS"), t("charts"), t("charts_sub")) {
    restyle();
}

void ChartsPage::on_show() {
    status->setText(t("charts_loading"));
    // Each receiver keeps this number. An answer from an earlier showing finds _loads moved on and
    // leaves the fresh _gathered alone.
    const int load = ++_loads;
    _gathered = ChartsPack();
    // A new pack starts with all five bits set, so without this the first answer would show every
    // section and end the loading text.
    _gathered.answered = 0;
    for (int source = 0; source < SOURCES; ++source) {
        // Takes one source's part into the newest load and paints what has come so far.
        auto take = [this, load, source](const ChartsPack& part) {
            if (load != _loads) return;
            take_part(_gathered, part, source);
            _show(_gathered);
        };
        // The work captures the source number alone and calls a static function, so it reads
        // nothing of the page from the job.
        daza->_start([source](const Job::Emit&) { return QVariant::fromValue(_fetch_part(source)); },
                     [take](const QVariant& v) { take(v.value<ChartsPack>()); },
                     [this, load, take](const QString& text) {
                         // Checked here as well as in take, or the error of an old load would
                         // still reach the status line below.
                         if (load != _loads) return;
                         // An empty pack counts the source as answered without rows. The error
                         // text is set afterwards because _show writes the status line itself.
                         take(ChartsPack());
                         status->setText(text);
                     },
                     this);
    }
}

ChartsPack ChartsPage::_fetch_part(int source) {
    ChartsPack pack;
    // Assigned, not or-ed, since a new pack has all five bits set; for DEEZER (2) the mask becomes
    // 4.
    pack.answered = 1u << source;
    switch (source) {
        case SHELF:
            try {
                pack.shelf = shelf();
            } catch (const DazaError& e) {
                // The failure becomes data in the pack, so the job ends normally and the text
                // appears on a card inside the section.
                pack.shelf_failed = true;
                pack.shelf_error = e.text();
            } catch (const ProtocolError&) {
                // A broken reply fails this section alone, in the words of a lost network.
                pack.shelf_failed = true;
                pack.shelf_error = t("net_down");
            }
            break;
        case APPLE: pack.apple = daily::read_json_url(daily::apple_chart_url()); break;
        case DEEZER: pack.deezer = daily::read_json_url(daily::deezer_chart_url()); break;
        case SPOTIFY: pack.spotify = daily::spotify_chart(); break;
        default: pack.youtube = daily::youtube_chart(); break;
    }
    return pack;
}

ChartsPack ChartsPage::_fetch() {
    ChartsPack pack;
    for (int source = 0; source < SOURCES; ++source) take_part(pack, _fetch_part(source), source);
    return pack;
}

void ChartsPage::_show(const ChartsPack& pack) {
    // Rebuilding everything at each answer keeps the sections in their fixed order, whichever
    // source comes first.
    _wipe(body);

    if (has(pack, SHELF)) {
        body->addWidget(_section(t("charts_persian")));
        if (pack.shelf_failed) {
            body->addWidget(_card(pack.shelf_error));
        } else if (pack.shelf.isEmpty()) {
            body->addWidget(_card(t("charts_empty")));
        } else {
            // Each button keeps this list, so the queue behind a pick is the one that was painted.
            // A shelf shorter than SHELF_SHOWN is taken whole.
            const QList<Track> shown = pack.shelf.mid(0, SHELF_SHOWN);
            for (const Track& track : shown) {
                QPushButton* b = _ghost(as_typed(two_lines(track.title, track.artist)));
                connect(b, &QPushButton::clicked, this, [this, track, shown] { daza->_play(track, shown); });
                body->addWidget(b);
            }
        }
    }

    // Stays an empty array unless the reply was a success, so the row loop needs no check of its
    // own.
    const Json apple = answered(pack.apple.first) ? daily::apple_rows(pack.apple.second) : Json::array();
    if (has(pack, APPLE)) {
        body->addWidget(_section(t("charts_apple")));
        if (apple.empty()) body->addWidget(_card(t("charts_empty")));
    }
    for (const Json& row : apple) {
        QPushButton* b = _ghost(as_typed(two_lines(member_text(row, "title"), member_text(row, "artist"))));
        // Copied out of the row, because the rows are gone when _show returns and the click comes
        // later.
        const QString page = member_text(row, "page");
        connect(b, &QPushButton::clicked, this, [page] { _open(page); });
        body->addWidget(b);
    }

    const Json deezer = answered(pack.deezer.first) ? daily::deezer_rows(pack.deezer.second) : Json::array();
    if (has(pack, DEEZER)) {
        body->addWidget(_section(t("charts_deezer")));
        if (deezer.empty()) body->addWidget(_card(t("charts_empty")));
    }
    for (const Json& row : deezer) {
        const QString title = member_text(row, "title");
        const QString artist = member_text(row, "artist");
        const QString preview = member_text(row, "preview");
        QPushButton* b = _ghost(as_typed(t("charts_preview") + kDot + two_lines(title, artist)));
        // Without a preview address there is nothing to stream; the row still shows its names.
        b->setEnabled(!preview.isEmpty());
        connect(b, &QPushButton::clicked, this, [this, title, artist, preview] {
            daza->play_stream(title, artist, preview);
        });
        body->addWidget(b);
    }

    if (has(pack, SPOTIFY)) {
        body->addWidget(_section(t("chart_spotify")));
        body->addWidget(_card(t("chart_names")));
    }
    if (pack.spotify.is_array())
        for (const Json& row : pack.spotify)
            body->addWidget(_card(two_lines(member_text(row, "title"), member_text(row, "artist"))));

    if (has(pack, YOUTUBE)) body->addWidget(_section(t("chart_youtube")));
    if (pack.youtube.is_array())
        for (const Json& row : pack.youtube)
            body->addWidget(_card(two_lines(member_text(row, "title"), member_text(row, "artist"))));

    // With five sources the full mask is 32 - 1 = 31; while YOUTUBE alone is missing it is 15 and
    // the loading text stays.
    status->setText(pack.answered == (1u << SOURCES) - 1 ? QString() : t("charts_loading"));
    restyle();
}

void ChartsPage::_open(const QString& url) {
    // The address comes from a feed row and may be empty, which fails this test too.
    if (!url.startsWith(QLatin1String("https://"))) return;
    if (browser) browser(QUrl(url));
}

}  // namespace daza
