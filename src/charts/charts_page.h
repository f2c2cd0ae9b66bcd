#pragma once
// The charts page: the service's new tracks beside the two public chart feeds and the
// names of the two scraped chart pages. Every show asks all five at once, each on a job of
// its own, and each section shows as soon as its own source answers; a source that fails
// leaves only its own section empty, and a slow one holds only its own.

#include "base/json.h"
#include "pages_base/daza_page.h"
#include "transport/constants.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <functional>
#include <utility>

class QUrl;

namespace daza {

// What one load gathered.
struct ChartsPack {
    // The service's new tracks, or the text of the failure that kept them away.
    QList<Track> shelf;
    bool shelf_failed = false;
    QString shelf_error;
    // The two chart feeds as (status, object) pairs.
    std::pair<int, Json> apple{0, Json::object()};
    std::pair<int, Json> deezer{0, Json::object()};
    // Scraped names, rows {"artist", "title"}.
    Json spotify = Json::array();
    Json youtube = Json::array();
    // The sources that have answered, one bit each (ChartsPage::Source); a section whose
    // source has not answered yet is not shown.
    unsigned answered = 0x1F;
};

class ChartsPage : public DazaPage {
    Q_OBJECT
public:
    // How many new tracks are shown, and queued behind the one picked.
    static constexpr int SHELF_SHOWN = 25;
    // The five sources, in the order of their sections.
    enum Source { SHELF, APPLE, DEEZER, SPOTIFY, YOUTUBE, SOURCES };

    explicit ChartsPage(WindowOps* daza);

    // Starts a load; one still running is left to end, and its reply is dropped.
    void on_show() override;
    // Work of a load: the sources one after the other.
    static ChartsPack _fetch();
    // Work of one source, on its own job: the pack with that source's part filled and its
    // bit alone in `answered`.
    static ChartsPack _fetch_part(int source);
    // Paints what a load has gathered so far over whatever the body held: the sections of
    // the sources that have answered; the status line says the page is loading until all
    // five have.
    void _show(const ChartsPack& pack);
    // Opens a song's web page; anything but an https address is ignored.
    static void _open(const QString& url);

    // Hands an address to the system browser. Tests put a recorder here.
    static std::function<void(const QUrl&)> browser;

private:
    // Loads started so far; only the newest may paint.
    int _loads = 0;
    // What the newest load has gathered so far.
    ChartsPack _gathered;
};

}  // namespace daza

Q_DECLARE_METATYPE(daza::ChartsPack)
