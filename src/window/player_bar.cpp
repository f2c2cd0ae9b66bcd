// The player's place in the window. Playback itself, the queue and the covers come with
// the music player; the bar so far holds the volume, which the window keeps between runs.
#include "window/daza_window.h"

#include "base/values.h"
#include "service/daza_api.h"

#include <QHBoxLayout>
#include <QSlider>

#include <algorithm>

namespace daza {

QWidget* DazaWindow::_bar() {
    _player_bar = new QWidget;
    _player_bar->setObjectName(QStringLiteral("player"));
    _player_bar->setFixedHeight(96);
    _player_bar->setStyleSheet(QStringLiteral("#player { background:#0E1014; border-top:1px solid #2A2E38; }"));
    auto* row = new QHBoxLayout(_player_bar);
    row->setContentsMargins(22, 0, 22, 0);
    row->addStretch(1);

    vol = new QSlider(Qt::Horizontal);
    vol->setRange(0, 100);
    vol->setFixedWidth(120);
    // Mirrored, the slider's style sheet would fill the far side of the handle: 72 would look
    // 28% full. Volume reads left to right in both languages.
    vol->setLayoutDirection(Qt::LeftToRight);
    vol->setValue(int(std::clamp<std::int64_t>(num_of(_api->session_get("volume"), 72), 0, 100)));
    connect(vol, &QSlider::valueChanged, this, [this](int v) { _api->session_set("volume", v); });
    row->addWidget(vol);
    return _player_bar;
}

void DazaWindow::_wire_player() {
    // The media player is created here once playback is in.
}

void DazaWindow::_open_shelf() {
    // The tonight shelf is loaded here once the catalogue is in.
}

void DazaWindow::_play(const Track& track, const QList<Track>& list) {
    // Remembered as the player will keep it; the sound itself comes with the player.
    _gen += 1;
    _queue = list;
    _qindex = int(list.indexOf(track));
    _current = track;
    _stream = false;
}

void DazaWindow::play_stream(const QString&, const QString&, const QString&) {
    _gen += 1;
    _queue.clear();
    _qindex = -1;
    _current.reset();
    _stream = true;
}

void DazaWindow::_on_cover(const QString&, const QByteArray&) {
    // Covers are painted once the record disc is in.
}

}  // namespace daza
