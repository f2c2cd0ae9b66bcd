#include "charts/charts_page.h"

#include "account/cards.h"
#include "daily/feeds.h"
#include "music_data/catalog_fetch.h"
#include "pages_base/list_helpers.h"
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

bool answered(int status) { return status >= 200 && status <= 299; }

QString member_text(const Json& row, const char* key) {
    const Json* v = member(row, key);
    return v && v->is_string() ? QString::fromStdString(v->get<std::string>()) : QString();
}

// Two lines for a button or card: the name over the artist (an empty second line when
// the artist is unknown).
QString two_lines(const QString& title, const QString& artist) { return title + QLatin1Char('\n') + artist; }

}  // namespace

std::function<void(const QUrl&)> ChartsPage::browser = [](const QUrl& url) { QDesktopServices::openUrl(url); };

ChartsPage::ChartsPage(WindowOps* desk)
    : DazaPage(desk, QStringLiteral("CHARTS"), t("charts"), t("charts_sub")) {
    restyle();
}

void ChartsPage::on_show() {
    status->setText(t("charts_loading"));
    const int load = ++_loads;
    daza->_start([](const Job::Emit&) { return QVariant::fromValue(_fetch()); },
                 [this, load](const QVariant& v) {
                     if (load == _loads) _show(v.value<ChartsPack>());
                 },
                 [this, load](const QString& text) {
                     if (load == _loads) status->setText(text);
                 },
                 this);
}

ChartsPack ChartsPage::_fetch() {
    ChartsPack pack;
    try {
        pack.shelf = shelf();
    } catch (const DazaError& e) {
        pack.shelf_failed = true;
        pack.shelf_error = e.text();
    } catch (const ProtocolError&) {
        // A broken reply fails this section alone, in the words of a lost network.
        pack.shelf_failed = true;
        pack.shelf_error = t("net_down");
    }
    pack.apple = daily::read_json_url(daily::apple_chart_url());
    pack.deezer = daily::read_json_url(daily::deezer_chart_url());
    pack.spotify = daily::spotify_chart();
    pack.youtube = daily::youtube_chart();
    return pack;
}

void ChartsPage::_show(const ChartsPack& pack) {
    _wipe(body);

    body->addWidget(_section(t("charts_persian")));
    if (pack.shelf_failed) {
        body->addWidget(_card(pack.shelf_error));
    } else if (pack.shelf.isEmpty()) {
        body->addWidget(_card(t("charts_empty")));
    } else {
        const QList<Track> shown = pack.shelf.mid(0, SHELF_SHOWN);
        for (const Track& track : shown) {
            QPushButton* b = _ghost(as_typed(two_lines(track.title, track.artist)));
            connect(b, &QPushButton::clicked, this, [this, track, shown] { daza->_play(track, shown); });
            body->addWidget(b);
        }
    }

    body->addWidget(_section(t("charts_apple")));
    const Json apple = answered(pack.apple.first) ? daily::apple_rows(pack.apple.second) : Json::array();
    if (apple.empty()) body->addWidget(_card(t("charts_empty")));
    for (const Json& row : apple) {
        QPushButton* b = _ghost(as_typed(two_lines(member_text(row, "title"), member_text(row, "artist"))));
        const QString page = member_text(row, "page");
        connect(b, &QPushButton::clicked, this, [page] { _open(page); });
        body->addWidget(b);
    }

    body->addWidget(_section(t("charts_deezer")));
    const Json deezer = answered(pack.deezer.first) ? daily::deezer_rows(pack.deezer.second) : Json::array();
    if (deezer.empty()) body->addWidget(_card(t("charts_empty")));
    for (const Json& row : deezer) {
        const QString title = member_text(row, "title");
        const QString artist = member_text(row, "artist");
        const QString preview = member_text(row, "preview");
        QPushButton* b = _ghost(as_typed(t("charts_preview") + kDot + two_lines(title, artist)));
        b->setEnabled(!preview.isEmpty());
        connect(b, &QPushButton::clicked, this, [this, title, artist, preview] {
            daza->play_stream(title, artist, preview);
        });
        body->addWidget(b);
    }

    body->addWidget(_section(t("chart_spotify")));
    body->addWidget(_card(t("chart_names")));
    if (pack.spotify.is_array())
        for (const Json& row : pack.spotify)
            body->addWidget(_card(two_lines(member_text(row, "title"), member_text(row, "artist"))));

    body->addWidget(_section(t("chart_youtube")));
    if (pack.youtube.is_array())
        for (const Json& row : pack.youtube)
            body->addWidget(_card(two_lines(member_text(row, "title"), member_text(row, "artist"))));

    status->setText(QString());
    restyle();
}

void ChartsPage::_open(const QString& url) {
    if (!url.startsWith(QLatin1String("https://"))) return;
    if (browser) browser(QUrl(url));
}

}  // namespace daza
