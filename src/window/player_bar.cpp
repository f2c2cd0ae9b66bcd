// The player: the bar at the bottom of the window, track playback through the audio
// cache, the controls and the media player's signals, radio streams, the tonight shelf
// and the music search, and the cover loader.
#include "window/daza_window.h"
#include "window/frame_sheets.h"

#include "base/json.h"
#include "base/text.h"
#include "base/values.h"
#include "music_data/audio_cache.h"
#include "music_data/catalog_fetch.h"
#include "service/daza_api.h"
#include "lang/i18n.h"
#include "lang/themes.h"
#include "window/flower_mark.h"
#include "window/helpers.h"
#include "transport/data_dir.h"
#include "window/media_port.h"
#include "window/palette.h"
#include "window/picture.h"
#include "window/player_widgets.h"
#include "window/track_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace daza {

namespace {

// The volume the bar starts with: the session's whole number, 72 when it is missing,
// empty, zero or not a number; the slider keeps it within 0..100.
int start_volume(const Json& v) {
    if (!truthy(v)) return 72;
    if (v.is_boolean()) return 72;
    if (v.is_string()) {
        const std::optional<long long> n = whole_number(QString::fromStdString(v.get<std::string>()));
        if (!n || *n == 0) return 72;
        return int(std::clamp<long long>(*n, 0, 100));
    }
    if (!v.is_number()) return 72;
    const std::int64_t n = num_of(v, 72);
    return n == 0 ? 72 : int(std::clamp<std::int64_t>(n, 0, 100));
}

const QString ARTIST_SHEET =
    QStringLiteral("color:#9A948A; font-family:'Segoe UI'; font-size:12px; background:transparent;");

}  // namespace

QPushButton* DazaWindow::_step(const QString& text, std::function<void()> fn) {
    auto* b = new QPushButton(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")));
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedWidth(48);
    b->setStyleSheet(step_sheet(themes::current()));
    connect(b, &QPushButton::clicked, this, [fn = std::move(fn)] { fn(); });
    return b;
}

QWidget* DazaWindow::_bar() {
    _player_bar = new QWidget;
    _player_bar->setObjectName(QStringLiteral("player"));
    _player_bar->setFixedHeight(96);
    // Made in the theme in use, which the window's theme then finds in place.
    const DazaTheme& th = themes::current();
    _player_bar->setStyleSheet(player_sheet(th));
    auto* row = new QHBoxLayout(_player_bar);
    row->setContentsMargins(18, 10, 18, 10);
    row->setSpacing(10);

    prev_btn = _step(t("prev"), [this] { _prev(); });
    play_btn = new PlayButton;
    connect(play_btn, &QPushButton::clicked, this, [this] { _toggle(); });
    next_btn = _step(t("next"), [this] { _next(); });
    disc = new Disc;
    disc->setToolTip(plain_tip(t("flower_decorative")));
    play_flower = new FlowerMark;

    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    now_title = label(t("quiet"), PAPER, 15, QStringLiteral("Segoe UI"), 600);
    now_title->setStyleSheet(now_title_sheet(th));
    now_artist = label(t("pick_piece"), MIST, 12);
    for (QLabel* l : {now_title, now_artist}) {
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
        l->setLayoutDirection(Qt::LeftToRight);
        l->setMaximumWidth(340);
    }
    lines->addStretch(1);
    lines->addWidget(now_title);
    lines->addWidget(now_artist);
    lines->addStretch(1);

    time_now = label(QStringLiteral("0:00"), QUIET, 11);
    time_now->setStyleSheet(small_muted(th));
    time_now->setFixedWidth(42);
    time_now->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    seek = new QSlider(Qt::Horizontal);
    seek->setRange(0, 0);
    seek->setStyleSheet(_slider_css());
    seek->setLayoutDirection(Qt::LeftToRight);
    connect(seek, &QSlider::sliderPressed, this, [this] { _seeking = true; });
    connect(seek, &QSlider::sliderReleased, this, &DazaWindow::_seek_to);
    time_end = label(QStringLiteral("0:00"), QUIET, 11);
    time_end->setStyleSheet(small_muted(th));
    time_end->setFixedWidth(42);

    vol = new QSlider(Qt::Horizontal);
    vol->setRange(0, 100);
    vol->setFixedWidth(88);
    vol->setValue(start_volume(_api->session_get("volume")));
    vol->setStyleSheet(_slider_css());
    // Mirrored, the slider's style sheet would fill the far side of the handle: 72 would look
    // 28% full. Volume and position read left to right in both languages.
    vol->setLayoutDirection(Qt::LeftToRight);
    connect(vol, &QSlider::valueChanged, this, &DazaWindow::_volume);

    row->addWidget(prev_btn);
    row->addWidget(play_btn);
    row->addWidget(next_btn);
    row->addSpacing(8);
    row->addWidget(disc);
    play_flower->hide();
    row->addWidget(play_flower);
    row->addSpacing(6);
    row->addLayout(lines);
    row->addStretch(1);
    // Like the volume, the position reads left to right in both languages: the time played,
    // the slider filled from the left, the length. Mirrored around the slider the times
    // would stand on the wrong ends.
    auto* position = new QWidget;
    position->setLayoutDirection(Qt::LeftToRight);
    auto* position_row = new QHBoxLayout(position);
    position_row->setContentsMargins(0, 0, 0, 0);
    position_row->setSpacing(10);
    position_row->addWidget(time_now);
    position_row->addWidget(seek, 1);
    position_row->addWidget(time_end);
    row->addWidget(position, 1);
    row->addSpacing(8);
    row->addWidget(label(QStringLiteral("Vol"), QUIET, 10));
    row->addWidget(vol);
    return _player_bar;
}

void DazaWindow::_wire_player() {
    // Downloads a quit or a crash cut off left their partial files; none is under way yet.
    remove_partial_files();
    player = make_media_port(this);
    player->set_notify_interval(200);
    player->set_volume(vol->value());
    connect(player, &MediaPort::positionChanged, this, &DazaWindow::_position);
    connect(player, &MediaPort::durationChanged, this, &DazaWindow::_duration);
    connect(player, &MediaPort::stateChanged, this, &DazaWindow::_state);
    connect(player, &MediaPort::mediaStatusChanged, this, &DazaWindow::_media);
    connect(player, &MediaPort::error, this, &DazaWindow::_player_error);
    connect(player, &MediaPort::unplayable, this, &DazaWindow::_unplayable);

    // The track lists hand their picks and queries to the player.
    if (TrackList* l = _list(tonight))
        l->on_chosen([this](const Track& track, const QList<Track>& shown) { _play(track, shown); });
    if (TrackList* l = _list(search)) {
        l->on_chosen([this](const Track& track, const QList<Track>& shown) { _play(track, shown); });
        l->on_look([this](const QString& query) { _search(query); });
    }
    // Rows ask for their covers as they come into view.
    for (QWidget* page : {tonight, search})
        if (TrackList* l = _list(page)) l->on_want_cover([this](const QString& url) { _row_wants_cover(url); });
}

TrackList* DazaWindow::_list(QWidget* page) const { return dynamic_cast<TrackList*>(page); }

// ---- track playback ------------------------------------------------------------------

void DazaWindow::_play(const Track& track, const QList<Track>& list) {
    int at = 0;
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].id == track.id) {
            at = i;
            break;
        }
    }
    _play_at(track, list, at);
}

void DazaWindow::_play_at(const Track& track, const QList<Track>& list, int at) {
    _queue = list;
    _qindex = at;
    _current = track;
    _stream = false;
    prev_btn->setEnabled(true);
    next_btn->setEnabled(true);
    _gen += 1;
    const int gen = _gen;
    for (QWidget* page : {tonight, search})
        if (TrackList* l = _list(page)) l->mark(track.id);
    _elide(now_title, track.title, 330);
    now_artist->setText(_pin_left(t("opening")));
    now_artist->setStyleSheet(ARTIST_SHEET);
    disc->set_letter(track.title.isEmpty() ? QStringLiteral("V") : track.title);
    disc->set_cover(_held_cover_for(track.photo));
    _flowers();
    _want_cover(track.photo);
    play_btn->set_playing(false);
    disc->set_spinning(false);

    QString dest;
    try {
        dest = cache_file(track.url);
    } catch (const std::exception& e) {
        _set_status(QString::fromUtf8(e.what()), true);
        return;
    }
    const QString url = track.url;
    const QString tag = QString::number(gen);
    auto* job = new Job([url, dest, tag](const Job::Emit& emit_progress) {
        return QVariant(download(url, dest, [&emit_progress](int n) { emit_progress(n); }, tag));
    });
    connect(job, &Job::progress, this, [this, gen](int n) { _opening(n, gen); });
    connect(job, &Job::ok, this, [this, gen, track](const QVariant& path) {
        if (gen != _gen) return;
        _begin_file(path.toString(), track);
    });
    connect(job, &Job::fail, this, [this, gen, track](const QString& message) {
        if (gen != _gen) return;
        now_artist->setText(_pin_left(track.artist.isEmpty() ? track.source : track.artist));
        _set_status(message, true);
        _show_loaded();
    });
    _track_job(job);
    job->start();
}

void DazaWindow::_opening(int n, int gen) {
    if (gen != _gen) return;
    now_artist->setText(_pin_left(QStringLiteral("Opening · ") + QString::number(n) + QLatin1Char('%')));
}

void DazaWindow::_begin_file(const QString& path, const Track& track) {
    player->stop();
    _cached_file = in_audio_cache(path) ? path : QString();
    player->set_media(QUrl::fromLocalFile(path));
    player->play();
    now_artist->setText(_pin_left(track.artist.isEmpty() ? track.source : track.artist));
    _loaded = Loaded{track, track.title, track.artist.isEmpty() ? track.source : track.artist};
    _set_status(track.source);
}

// The bar shows what the player holds, so that its title, times and Play agree after a track
// that never reached the player. Without anything loaded the failed track's lines stay (there
// is nothing to play). The queue keeps the failed track's place: previous and next move on
// from it, also while a stream is what the player holds.
void DazaWindow::_show_loaded() {
    if (!_loaded) return;
    const Loaded held = *_loaded;
    _current = held.track;
    _stream = !held.track;
    for (QWidget* page : {tonight, search})
        if (TrackList* l = _list(page)) l->mark(held.track ? held.track->id : QString());
    _elide(now_title, held.title, 330);
    now_artist->setText(_pin_left(held.artist));
    const QString photo = held.track ? held.track->photo : QString();
    disc->set_letter(held.title.isEmpty() ? QString::fromLatin1(held.track ? "V" : "R") : held.title);
    disc->set_cover(_held_cover_for(photo));
    _want_cover(photo);
    const bool playing = player->state() == MediaPort::Playing;
    play_btn->set_playing(playing);
    disc->set_spinning(playing);
    _flowers();
}

QList<Track> DazaWindow::play_queue() const { return _queue; }

std::optional<Track> DazaWindow::now_playing() const { return _current; }

void DazaWindow::play_stream(const QString& title, const QString& artist, const QString& url) {
    _gen += 1;
    _current.reset();
    _stream = true;
    _queue = QList<Track>();
    prev_btn->setEnabled(false);
    next_btn->setEnabled(false);
    player->stop();
    const QUrl media(url);
    // A song of the cache played from the library is dropped like any other that fails.
    _cached_file = media.isLocalFile() && in_audio_cache(media.toLocalFile()) ? media.toLocalFile() : QString();
    player->set_media(media);
    player->play();
    _elide(now_title, title, 330);
    now_artist->setText(_pin_left(artist.isEmpty() ? QStringLiteral("Radio") : artist));
    _loaded = Loaded{std::nullopt, title, artist.isEmpty() ? QStringLiteral("Radio") : artist};
    disc->set_letter(title.isEmpty() ? QStringLiteral("R") : title);
    disc->set_cover(std::nullopt);
    _flowers();
    _set_status(QStringLiteral("Radio"));
}

// ---- controls and media events -------------------------------------------------------

void DazaWindow::_prev() {
    // A stream has no queue; one that plays on after a failed track has that track's queue.
    if (_stream && _queue.isEmpty()) return;
    if (!_stream && player->position() > 3000) {
        player->set_position(0);
        return;
    }
    if (_qindex > 0 && _qindex - 1 < _queue.size()) {
        const QList<Track> queue = _queue;
        _play_at(queue[_qindex - 1], queue, _qindex - 1);
    }
}

void DazaWindow::_next(bool automatic) {
    if (_stream && (automatic || _queue.isEmpty())) return;
    if (_qindex + 1 < _queue.size()) {
        const QList<Track> queue = _queue;
        _play_at(queue[_qindex + 1], queue, _qindex + 1);
        return;
    }
    if (!automatic) _set_status(QStringLiteral("That was the last piece."));
}

void DazaWindow::_seek_to() {
    player->set_position(seek->value());
    _seeking = false;
}

void DazaWindow::_volume(int value) {
    player->set_volume(value);
    _api->session_set("volume", value);
}

QString DazaWindow::_ms(qint64 ms) {
    const qint64 whole = std::max<qint64>(0, ms / 1000);
    return QString::number(whole / 60) + QLatin1Char(':') + QStringLiteral("%1").arg(whole % 60, 2, 10, QLatin1Char('0'));
}

void DazaWindow::_position(qint64 pos) {
    if (_seeking) return;
    seek->setValue(int(std::clamp<qint64>(pos, 0, INT_MAX)));
    time_now->setText(_ms(pos));
}

void DazaWindow::_duration(qint64 dur) {
    seek->setRange(0, int(std::clamp<qint64>(dur, 0, INT_MAX)));
    time_end->setText(_ms(dur));
}

void DazaWindow::_state(int state) {
    const bool playing = state == MediaPort::Playing;
    play_btn->set_playing(playing);
    disc->set_spinning(playing);
    _flowers();
}

void DazaWindow::_media(int status) {
    if (status == MediaPort::EndOfMedia) _next(true);
}

void DazaWindow::_player_error() {
    _set_status(t("track_failed"), true);
    disc->set_spinning(false);
    _flowers();
}

void DazaWindow::_unplayable() {
    if (_cached_file.isEmpty()) return;
    const QString path = _cached_file;
    _cached_file.clear();
    // The player lets go of the file first, so that it can be deleted.
    player->stop();
    player->set_media(QUrl());
    _loaded.reset();
    _silent_remove(path);
    log("FAILED — open: unplayable");
    _set_status(t("song_unplayable"), true);
}

// ---- shelf and search ----------------------------------------------------------------

namespace {

QList<Track> tracks_of(const QVariant& v) { return v.value<QList<Track>>(); }

}  // namespace

void DazaWindow::_open_shelf() {
    // Without the tonight list (a window built with other pages) there is nowhere to show it.
    if (!_list(tonight)) return;
    _set_status(QStringLiteral("Opening the shelf…"));
    _start([](const Job::Emit&) { return QVariant::fromValue(shelf()); },
           // The shelf loads by itself: its count does not cover a failure told meanwhile.
           [this](const QVariant& v) { _as_routine([&] { _shelf_ok(tracks_of(v)); }); },
           [this](const QString& m) { _shelf_bad(m); });
}

void DazaWindow::_shelf_ok(const QList<Track>& tracks) {
    if (TrackList* l = _list(tonight)) l->set_tracks(tracks, true);
    _set_status(fa_digits(QString::number(tracks.size())) + QLatin1Char(' ') + t("shelf_count"));
}

void DazaWindow::_shelf_bad(const QString& message) { _set_status(message, true); }

void DazaWindow::_search(const QString& query) {
    if (query.isEmpty()) {
        _set_status(t("type_name"), true);
        return;
    }
    if (TrackList* l = _list(search)) l->set_busy(true);
    _set_status(t("search_ask"));
    _start([query](const Job::Emit&) { return QVariant::fromValue(daza::search(query)); },
           [this](const QVariant& v) { _search_ok(tracks_of(v)); }, [this](const QString& m) { _search_bad(m); });
}

void DazaWindow::_search_ok(const QList<Track>& tracks) {
    TrackList* l = _list(search);
    if (l) {
        l->set_busy(false);
        l->set_tracks(tracks, false);
    }
    _page(1);
    if (!tracks.isEmpty())
        _set_status(fa_digits(QString::number(tracks.size())) + QLatin1Char(' ') + t("search_count"));
    else
        _set_status(t("nothing_named"), true);
}

void DazaWindow::_search_bad(const QString& message) {
    if (TrackList* l = _list(search)) l->set_busy(false);
    _set_status(message, true);
}

// ---- covers --------------------------------------------------------------------------

void DazaWindow::_want_cover(const QString& url) {
    if (url.isEmpty()) return;
    if (const std::optional<QPixmap> held = _held_cover_for(url)) {
        _give(url, *held);
        return;
    }
    // Asked for directly: fetched even when no row shows it.
    _cover_for_rows.remove(url);
    if (_cover_seen.contains(url) || _cover_failed.contains(url)) return;
    _cover_seen.insert(url);
    _cover_q.append(url);
    _pump_covers();
}

void DazaWindow::_row_wants_cover(const QString& url) {
    if (url.isEmpty() || _cover_seen.contains(url) || _cover_failed.contains(url)) return;
    _cover_seen.insert(url);
    _cover_for_rows.insert(url);
    _cover_q.append(url);
    // Rows are bound many at a time while the list scrolls: the fetches start once the
    // rows on show are known, so those scrolled past are not fetched.
    if (_cover_pump_due) return;
    _cover_pump_due = true;
    QTimer::singleShot(0, this, [this] {
        _cover_pump_due = false;
        _pump_covers();
    });
}

void DazaWindow::_pump_covers() {
    while (_cover_active < 4 && _cover_running.size() < COVERS_RUNNING_MAX && !_cover_q.isEmpty()) {
        const QString url = _cover_q.takeFirst();
        const bool row_asked = _cover_for_rows.remove(url);
        const bool for_record = _current && _current->photo == url;
        if (row_asked) {
            bool shown = for_record;
            for (QWidget* page : {tonight, search})
                if (TrackList* l = _list(page)) shown = shown || l->shows_cover(url);
            if (!shown) {
                // Scrolled past: asked for again if its row comes back.
                _cover_seen.remove(url);
                continue;
            }
        }
        // A row shows 48 px: a cover only rows asked for is read at twice that; one asked for
        // directly (the record's) at the larger size.
        const bool for_rows = row_asked && !for_record;
        _cover_active += 1;
        const quint64 run = ++_cover_runs;
        _cover_running.insert(url, CoverRun{run, false});
        // A fetch that drips holds its place only so long; its total limit then ends it.
        QTimer::singleShot(COVER_SLOW_MS, this, [this, url, run] {
            auto it = _cover_running.find(url);
            if (it == _cover_running.end() || it->id != run || it->slow) return;
            it->slow = true;
            _cover_active = std::max(0, _cover_active - 1);
            _pump_covers();
        });
        // A thread of its own per address; the answer comes back only while the window
        // lives, and the window lets a running one go when it closes (not a busy job).
        const int side = for_rows ? ROW_COVER_READ_SIDE : COVER_READ_SIDE;
        auto* job = new Job([url, side](const Job::Emit&) {
            QByteArray bytes;
            try {
                bytes = fetch_bytes(url);
            } catch (...) {
                bytes.clear();
            }
            // Decoded here, off the UI thread, and only as large as a cover is ever shown.
            const std::optional<QImage> image = read_picture(bytes, QSize(side, side));
            return QVariant::fromValue(image.value_or(QImage()));
        });
        connect(job, &Job::ok, this, [this, url](const QVariant& v) { emit _cover_ready(url, v.value<QImage>()); });
        connect(job, &Job::fail, this, [this, url](const QString&) { emit _cover_ready(url, QImage()); });
        _jobs.append(job);
        connect(job, &QThread::finished, this, [this, job] {
            _jobs.removeOne(job);
            job->deleteLater();
        });
        job->start();
    }
}

void DazaWindow::_on_cover(const QString& url, const QImage& image) {
    const auto run = _cover_running.find(url);
    if (run == _cover_running.end() || !run->slow) _cover_active = std::max(0, _cover_active - 1);
    if (run != _cover_running.end()) _cover_running.erase(run);
    _cover_seen.remove(url);
    _pump_covers();
    // Only a picture already at a cover's size becomes a pixmap here, on the UI thread.
    if (image.isNull() || image.width() > COVER_READ_SIDE || image.height() > COVER_READ_SIDE) {
        _cover_failed.insert(url);
        return;
    }
    _give(url, QPixmap::fromImage(image));
}

void DazaWindow::_give(const QString& url, const QPixmap& pm) {
    for (QWidget* page : {tonight, search})
        if (TrackList* l = _list(page)) l->give_cover(url, pm);
    if (_current && _current->photo == url) {
        // The one large picture kept: the record's.
        _held_cover_url = url;
        _held_cover = pm;
        disc->set_cover(pm);
        _flowers();
    }
}

std::optional<QPixmap> DazaWindow::_held_cover_for(const QString& url) const {
    if (url.isEmpty() || url != _held_cover_url || _held_cover.isNull()) return std::nullopt;
    return _held_cover;
}

qint64 DazaWindow::_cover_bytes() const {
    qint64 sum = _held_cover.isNull() ? 0 : qint64(_held_cover.width()) * _held_cover.height() * _held_cover.depth() / 8;
    for (QWidget* page : {tonight, search})
        if (TrackList* l = _list(page)) sum += l->cover_bytes();
    return sum;
}

}  // namespace daza
