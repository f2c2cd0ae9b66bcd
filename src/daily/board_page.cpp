/*
 * Runs the daily board: one background job reads the prize, joke, news and audio, two more read
 * the weather and the quakes, and the results are painted when they come back. Replies travel from
 * job to page as JSON pairs, and a read without an answer still arrives as a pair, with status 0.
 * _load starts the jobs; _loaded and _feeds_loaded paint what they bring. The buttons send their
 * calls through run_pair. _cells, _joke_id and _audio hold what the last load gave, for the week
 * strip, the rating and the player.
 */
#include "daily/board_page.h"

#include "base/text.h"
#include "base/values.h"
#include "daily/feeds.h"
#include "pages_base/page_helpers.h"
#include "service/daza_api.h"
#include "service/ops_gifts.h"
#include "service/ops_shop.h"
#include "lang/i18n.h"
#include "lang/local_bank.h"
#include "lang/themes.h"
#include "transport/data_dir.h"
#include "transport/errors.h"

#include <QDate>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace daza {

using daily::pair_json;
using daily::pair_of;
using daily::value_text;

namespace {

bool is_2xx(int code) { return code >= 200 && code <= 299; }
// These codes show as "soon" instead of an error. The 0 that safe gives is neither this nor a
// success, so it is handled as an ordinary failure.
bool is_soon(int code) { return code == 404 || code == 501; }

// A read of the board: its reply pair, or (0, {"detail": text}) when no answer came. A
// reply that breaks HTTP counts as none, so only its own block stays empty.
Json safe(const std::function<Reply()>& fn) {
    QString why;
    try {
        return pair_json(fn());
    } catch (const DazaError& e) {
        why = e.text();
    } catch (const ProtocolError&) {
        why = t("net_down");
    }
    Json detail = Json::object();
    detail["detail"] = ss(why);
    // The same [status, payload] shape that pair_json makes, so pair_of reads it back as status 0
    // with the detail inside and the painting code needs no second path for failures.
    return Json::array({0, detail});
}

QLabel* plain_label(const QString& text, const char* role) {
    auto* l = new QLabel(text);
    l->setObjectName(QString::fromLatin1(role));
    l->setWordWrap(true);
    // Jokes, titles, places and the service's messages are shown as written.
    l->setTextFormat(Qt::PlainText);
    return l;
}

}  // namespace

DailyPage::DailyPage(WindowOps* daza) : DazaPage(daza, QStringLiteral("DAILY"), t("daily"), t("daily_sub")) {
    _joke_id.clear();
    _audio.clear();
    _cells.clear();

    body->addWidget(_section(t("daily_title")));
    week_host = new QWidget;
    week = new QHBoxLayout(week_host);
    week->setContentsMargins(0, 0, 0, 0);
    body->addWidget(week_host);
    streak = plain_label(QString(), "card");
    body->addWidget(streak);
    claim_btn = _go(t("daily_claim"));
    connect(claim_btn, &QPushButton::clicked, this, [this] { _claim(); });
    body->addWidget(claim_btn);
    convert_btn = _ghost(t("wallet_convert"));
    connect(convert_btn, &QPushButton::clicked, this, [this] { _convert(); });
    body->addWidget(convert_btn);

    auto* silver_row = new QHBoxLayout;
    silver = new QLineEdit;
    silver->setPlaceholderText(t("wallet_silver"));
    silver->setText(QStringLiteral("1"));
    silver_row->addWidget(silver, 1);
    volume_btn = _ghost(t("wallet_volume"));
    connect(volume_btn, &QPushButton::clicked, this, [this] { _volume(); });
    silver_row->addWidget(volume_btn);
    body->addLayout(silver_row);

    body->addWidget(_section(t("joke_title")));
    joke = plain_label(QString(), "card");
    body->addWidget(joke);
    auto* rate_row = new QHBoxLayout;
    up = _ghost(t("joke_up"));
    connect(up, &QPushButton::clicked, this, [this] { _rate(true); });
    down = _ghost(t("joke_down"));
    connect(down, &QPushButton::clicked, this, [this] { _rate(false); });
    rate_row->addWidget(up);
    rate_row->addWidget(down);
    rate_row->addStretch(1);
    body->addLayout(rate_row);

    body->addWidget(_section(t("news_title")));
    news = plain_label(QString(), "muted");
    body->addWidget(news);
    play = _go(t("news_play"));
    connect(play, &QPushButton::clicked, this, [this] { _play(); });
    play->hide();
    body->addWidget(play);

    body->addWidget(_section(t("weather_title")));
    weather = plain_label(t("weather_none"), "card");
    body->addWidget(weather);
    body->addWidget(_section(t("quake_title")));
    quakes = plain_label(t("quake_none"), "card");
    body->addWidget(quakes);

    body->addWidget(_section(t("ach_title")));
    for (const daily::Achievement& a : daily::ACHIEVEMENTS()) {
        QPushButton* b = _ghost(QString::fromUtf8(a.title));
        const QString id = QString::fromUtf8(a.id);
        connect(b, &QPushButton::clicked, this, [this, id] { _claim_ach(id); });
        body->addWidget(b);
    }
    restyle();
}

void DailyPage::on_show() {
    if (signed_()) _load();
}

void DailyPage::_load() {
    _load_status(t("daily_loading"));
    // What the job needs is taken here, on the UI thread.
    const Json saved = daza->api().session_get("news_since");
    QString since = trim_ws(value_text(&saved));
    if (since == QLatin1String("0")) since.clear();  // no time yet
    DazaApi* api = &daza->api();
    // The job holds a pointer to the api and its own copy of since, because this function may have
    // returned before they are read. It does not capture the page: widgets are touched only in the
    // second function, which gets the finished pack.
    run([api, since] { return QVariant::fromValue(_fetch(*api, since)); },
        [this](const QVariant& v) { _loaded(v.value<Json>()); });
    // The public feeds each on a job of their own: a slow one holds only its own card.
    run([] { return QVariant::fromValue(Json{{"weather", ss(daily::weather_now())}}); },
        [this](const QVariant& v) { _feeds_loaded(v.value<Json>()); });
    run([] { return QVariant::fromValue(Json{{"quakes", daily::quakes_now()}}); },
        [this](const QVariant& v) { _feeds_loaded(v.value<Json>()); });
}

// The four reads go one after another in a single job, so their blocks are painted together once
// the last is done. Each has its own safe: if the joke fails with a DazaError, its entry is status
// 0 with the detail, and the news is still asked for.
Json DailyPage::_fetch(DazaApi& api, const QString& since) {
    Json pack = Json::object();
    pack["daily"] = safe([&api] { return rewards_daily(api); });
    pack["joke"] = safe([&api] { return joke_daily(api); });
    pack["news"] = safe([&api, &since] {
        return news_top(api, since.isEmpty() ? Json() : Json(ss(since)), QStringLiteral("mid"));
    });
    pack["audio"] = safe([&api] { return news_audio(api); });
    return pack;
}

void DailyPage::_loaded(const Json& pack_in) {
    const Json pack = pack_in.is_object() ? pack_in : Json::object();

    // The prize: the week strip, the streak line and whether today can still be claimed.
    const Reply daily_pair = pair_of(member(pack, "daily"));
    const int code = daily_pair.status;
    // pair_of always fills the payload, so this dereference holds even when the pair is absent.
    // The reference points into daily_pair, which has to outlive it.
    const Json& dbody = *daily_pair.payload;
    _cells = is_2xx(code) ? daily::week_cells(dbody) : std::vector<daily::WeekCell>();
    _paint_week();
    const std::int64_t n = is_2xx(code) ? num_of(member(dbody, "streak")) : 0;
    if (is_soon(code))
        streak->setText(t("soon"));
    else if (is_2xx(code))
        streak->setText(fill(t("daily_streak"), {{QStringLiteral("n"), fa_digits(n)}}));
    else
        streak->setText(result_line(daily_pair));
    // Only a successful reply that does not say today is claimed turns the button on. After a
    // failed read it stays off until a later load succeeds.
    claim_btn->setEnabled(is_2xx(code) && !daily::claimed_today(dbody));

    // The joke: the service's, else today's from the program's own bank.
    const Reply joke_pair = pair_of(member(pack, "joke"));
    const int jcode = joke_pair.status;
    // Cut for the card before it is laid out: a joke of megabytes would hold the window.
    QString text = is_2xx(jcode) ? daily::shown_value(member(*joke_pair.payload, "text"), daily::JOKE_SHOWN_MAX) : QString();
    // Taken before the fallbacks below fill text, since the id must belong to the joke on the
    // card. A joke from the local bank leaves it empty, which turns both rating buttons off.
    _joke_id = text.isEmpty() ? QString() : value_text(member(*joke_pair.payload, "id"));
    if (text.isEmpty()) text = local_joke(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    if (text.isEmpty()) text = is_soon(jcode) ? t("soon") : t("joke_none");
    joke->setText(text);

    _feeds_loaded(pack);

    up->setEnabled(!_joke_id.isEmpty());
    down->setEnabled(!_joke_id.isEmpty());

    // The news: the titles, and the time they were shown, kept for the next reading.
    QString save_failed;
    const Reply news_pair = pair_of(member(pack, "news"));
    const QStringList titles = daily::news_titles(*news_pair.payload);
    // A success without titles counts as no news and leaves news_since as it was, so the next load
    // asks with the same time again.
    if (is_2xx(news_pair.status) && !titles.isEmpty()) {
        // Titles and places are mostly Latin: in Persian they still stand on the page's side.
        news->setText(reading_lines(titles));
        DazaApi& api = daza->api();
        api.session_set("news_since", Json(std::to_string(QDateTime::currentMSecsSinceEpoch())));
        try {
            api.save();
        } catch (const std::exception& e) {
            // The time stays in the session held in memory (the next save writes it);
            // the board still paints.
            log(QStringLiteral("FAILED — news time not saved: ") + QString::fromUtf8(e.what()));
            save_failed = fill(t("daily_unsaved"), {{QStringLiteral("why"), QString::fromUtf8(e.what())}});
        }
    } else {
        news->setText(is_soon(news_pair.status) ? t("soon") : t("news_none"));
    }

    const Reply audio_pair = pair_of(member(pack, "audio"));
    const QString url = is_2xx(audio_pair.status) ? value_text(member(*audio_pair.payload, "url")) : QString();
    // A text that does not begin with "http" (https passes too) counts as no stream: _audio
    // becomes empty and the button hides, even if an earlier load had found one.
    _audio = url.startsWith(QLatin1String("http")) ? url : QString();
    play->setVisible(!_audio.isEmpty());

    _load_done(save_failed);
    restyle();
}

void DailyPage::_feeds_loaded(const Json& pack_in) {
    const Json pack = pack_in.is_object() ? pack_in : Json::object();
    _paint_weather(pack);
    _paint_quakes(pack);
}

void DailyPage::_paint_weather(const Json& pack) {
    // Each feed job brings a single key. A pack without "weather" must leave this card alone, or
    // the arrival of the quakes would wipe a line already shown.
    if (!pack.contains("weather")) return;
    const QString line = value_text(member(pack, "weather"));
    if (line.isEmpty())
        weather->setText(t("weather_none"));
    else if (lang() == QLatin1String("fa") && !line.isRightToLeft())
        // The Persian line begins with the city's Latin name; without the mark it would be
        // laid out left to right, the city at the wrong end.
        weather->setText(QChar(0x200F) + line);
    else
        weather->setText(line);

}

void DailyPage::_paint_quakes(const Json& pack) {
    if (!pack.contains("quakes")) return;
    QStringList quake_lines;
    const Json* rows = member(pack, "quakes");
    if (rows && rows->is_array())
        for (const Json& row : *rows) {
            // Rows that are not objects are left out, while one without "mag" keeps its line with
            // the magnitude blank.
            if (!row.is_object()) continue;
            const Json* mag = member(row, "mag");
            quake_lines << fill(t("quake_line"), {{QStringLiteral("mag"), mag ? fa_digits(*mag) : QString()},
                                                   {QStringLiteral("place"), value_text(member(row, "place"))}});
        }
    quakes->setText(quake_lines.isEmpty() ? t("quake_none") : reading_lines(quake_lines));
}

void DailyPage::_paint_week() {
    // The strip is built anew on each call, so the old labels and the closing stretch must go
    // first, or every load would add seven more days.
    _clear(week);
    const DazaTheme& th = themes::current();
    for (int i = 0; i < 7; ++i) {
        // Missing cells are filled up with unlit days: with three cells, days 4 to 7 take the
        // plain card look.
        const daily::WeekCell cell = i < static_cast<int>(_cells.size()) ? _cells[i] : daily::WeekCell{};
        auto* day = new QLabel(fa_digits(i + 1));
        day->setAlignment(Qt::AlignCenter);
        day->setFixedSize(36, 36);
        QString back = th.card;
        QString fore = th.muted;
        if (cell.today) {
            back = th.primary;
            fore = th.ink;
        } else if (cell.on) {
            back = th.accent;
            fore = th.ink;
        }
        day->setStyleSheet(QStringLiteral("background:") + back + QStringLiteral("; color:") + fore +
                           QStringLiteral("; border-radius:18px; font-weight:600;"));
        week->addWidget(day);
    }
    week->addStretch(1);
}

// Runs one call as a job and hands its reply to done. Only the status and the payload make the
// trip, and a payload that is not an object arrives as an empty one. Unlike the reads in _fetch,
// work is not wrapped in safe, so whatever it throws goes on to run.
void DailyPage::run_pair(std::function<Reply(DazaApi&)> work, std::function<void(const Reply&)> done) {
    DazaApi* api = &daza->api();
    run([work = std::move(work), api] { return QVariant::fromValue(pair_json(work(*api))); },
        [done = std::move(done)](const QVariant& v) {
            const Json pair = v.value<Json>();
            done(pair_of(&pair));
        });
}

void DailyPage::_claim() {
    // Turned off before the call starts, so a second click cannot send another claim while the
    // first is under way. After a success the reload decides its state; after a failure _claim_ok
    // turns it on again, except for 404 and 501.
    claim_btn->setEnabled(false);
    run_pair([](DazaApi& api) { return rewards_claim(api); }, [this](const Reply& pair) { _claim_ok(pair); });
}

void DailyPage::_claim_ok(const Reply& pair) {
    const QString line = result_line(pair);
    streak->setText(line);
    if (pair.ok()) {
        // The prize stays readable on the status line while the board reloads.
        _keep_result(line);
        _sync();
        _load();
    } else if (!is_soon(pair.status)) {
        claim_btn->setEnabled(true);
    }
}

void DailyPage::_convert() {
    // The silver field is not read here: the call carries a fixed 10.
    run_pair([](DazaApi& api) { return wallet_convert(api, QStringLiteral("silver"), QStringLiteral("gold"), 10); },
             [this](const Reply& pair) { _side(pair); });
}

void DailyPage::_volume() {
    const std::optional<std::int64_t> n = daily::volume_amount(silver->text());
    // Digits that make no whole amount, such as 2.5, give no value: the user is told and nothing
    // is sent. An empty field passes as 1.
    if (!n) {
        status->setText(t("daily_silver_need"));
        return;
    }
    const std::int64_t amount = *n;
    run_pair([amount](DazaApi& api) { return silver_to_volume(api, amount); },
             [this](const Reply& pair) { _side(pair); });
}

void DailyPage::_side(const Reply& pair) {
    status->setText(result_line(pair));
    if (pair.ok()) _sync();
}

void DailyPage::_claim_ach(const QString& ach_id) {
    if (!signed_()) return;
    run_pair([ach_id](DazaApi& api) { return achievement_claim(api, ach_id); },
             [this](const Reply& pair) { status->setText(result_line(pair)); });
}

void DailyPage::_rate(bool liked) {
    if (_joke_id.isEmpty()) return;
    // Copied because the job runs while a reload may put another joke, and so another id, on the
    // page.
    const QString joke_id = _joke_id;
    run_pair(
        [joke_id, liked](DazaApi& api) {
            const Reply rating = joke_rate(api, joke_id, liked);
            // The badge is claimed in the same job, after the rating has been answered. Its own
            // reply is dropped, so the status line tells only how the rating went.
            if (daily::earns_joke_fan(rating)) {
                try {
                    achievement_claim(api, QStringLiteral("joke-fan"));
                } catch (const std::exception&) {
                    // The badge is the service's to give; the rating's own answer is shown.
                }
            }
            return rating;
        },
        [this](const Reply& pair) { status->setText(result_line(pair)); });
}

void DailyPage::_play() {
    if (_audio.isEmpty()) return;
    daza->play_stream(t("news_play"), QStringLiteral("Velk V"), _audio);
}

void DailyPage::on_signed_out() {
    DazaPage::on_signed_out();
    _cells.clear();
    // Drawn after the cells are emptied, because _paint_week reads them: seven unlit days remain
    // instead of the last account's.
    _paint_week();
    streak->clear();
    silver->setText(QStringLiteral("1"));
}

}  // namespace daza
