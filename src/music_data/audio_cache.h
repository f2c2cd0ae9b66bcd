#pragma once
// The audio cache: songs are downloaded once into the data folder's `cache` folder and
// played from there. Everything but cache_file blocks; run it on a worker thread.

#include "transport/http.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace daza {

// A cache file counts as present only above this size, and a transfer is kept only at or
// above it.
constexpr qint64 CACHE_MIN_BYTES = 8000;
// Largest piece written at a time.
constexpr int DOWNLOAD_PIECE = 65536;
// Default body limit of fetch_bytes (covers).
constexpr qint64 FETCH_LIMIT = PICTURE_BODY_MAX;

// The cache path of an audio address: the first 24 hex digits of the address's SHA-256,
// then ".m4a" when the lower-cased address contains ".m4a", else ".mp3".
QString cache_file(const QString& url);

// Makes dest hold the audio of url and returns dest. A cache hit (dest above 8000 bytes)
// makes no request. Otherwise streams into dest + "." + tag + ".part" and renames that over
// dest. on_progress gets 1..100 after each piece when the reply announces its length.
// Raises DazaError "That link was not a song." (a web page or JSON instead of audio), "The
// song did not come through." (network, error status, cut short, disk), "The song came
// back too small to play." (under 8000 bytes) or t("song_too_big") (over DOWNLOAD_BODY_MAX,
// announced or counted: the transfer stops there); the partial file is gone after each and
// dest untouched. The partial file's name ends in ".part", which the cache never lists or
// plays. Anything else (a bad address, a length header that is no number, the final
// rename) passes through unchanged.
QString download(const QString& url, const QString& dest, const std::function<void(int)>& on_progress = {},
                 const QString& tag = QStringLiteral("0"));

// At most `limit` bytes of a reply body (a cover). Every failure, an error status among
// them, is raised. Besides the wait for each piece of data (12 s), the whole fetch ends
// within FETCH_TOTAL_SECONDS: a cover that drips gives its place up then.
QByteArray fetch_bytes(const QString& url, qint64 limit = FETCH_LIMIT);
// No honest cover of FETCH_LIMIT bytes takes longer.
constexpr double FETCH_TOTAL_SECONDS = 30;

// Deletes a file; every failure is ignored.
void _silent_remove(const QString& path);

// True for the name of a download under way (or left by one that never finished): not a
// song of the cache.
bool is_partial_file(const QString& name);
// Removes what downloads cut off by a quit or a crash left in the cache folder. Run at
// start, before any download. Failures are ignored.
void remove_partial_files();
// At quit (a normal one, or a console event such as SIGTERM): transfers under way stop at
// their next check, and every partial file is removed now, without waiting for the jobs
// that wrote them, which may not get to run again. Failures are ignored.
void end_downloads();
// True when path names a file in the cache folder (a cached song).
bool in_audio_cache(const QString& path);

// Tests only: the download cap (DOWNLOAD_BODY_MAX unless changed).
void set_download_cap(qint64 bytes);

// The wait limits of download and fetch_bytes in seconds (40 and 12), and the total limit
// of fetch_bytes (FETCH_TOTAL_SECONDS); tests shorten them.
void set_audio_timeouts(double download_seconds, double fetch_seconds, double fetch_total = FETCH_TOTAL_SECONDS);

}  // namespace daza
