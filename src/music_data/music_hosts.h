#pragma once
// Addresses of the outside services the music side reads. Each has a built-in default and
// an environment override that may only name this machine (http(s)://127.0.0.1 or
// localhost), the same rule as the service origin.
//   DAZA_MUSIC_SITE_OVERRIDE                the music-search site
//   DAZA_RADIO_MIRROR1_OVERRIDE .. 3        the radio directory's mirrors

#include <QString>
#include <QStringList>

namespace daza {

// Origin of the music-search site ("scheme://host[:port]", no trailing slash). By default
// the local stand-in: the service origin when that points at this machine.
QString MUSIC_SITE();
// The site's home page, sent as "Referer".
QString MUSIC_REFERER();
// Name of the site's media host, looked for in result links: the site's own host.
QString MUSIC_MEDIA_HOST();
// The three radio directory mirrors, in the order they are tried.
QStringList RADIO_MIRRORS();

// Percent-encoding of a query value from its UTF-8 bytes: ASCII letters and digits and
// "_", ".", "-", "~", "/" stay; every other byte becomes "%" and two upper-case hex digits.
QString quote_query(const QString& text);

}  // namespace daza
