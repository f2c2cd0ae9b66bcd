#pragma once
// The daily board: today's prize with its week strip, streak and claim button, the two
// silver conversions, the joke of the day and its rating, the news titles and their
// audio brief, the weather, the latest earthquakes and the achievements. Each showing
// reads every source one after another on one job and paints all blocks at once.

#include "base/json.h"
#include "daily/board_logic.h"
#include "pages_base/daza_page.h"
#include "transport/http.h"

#include <QString>

#include <vector>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace daza {

class DailyPage : public DazaPage {
    Q_OBJECT
public:
    explicit DailyPage(WindowOps* daza);

    void on_show() override;

    void _load();
    // The load's work (a job's thread): {"daily", "joke", "news", "audio"} as reply pairs.
    // `since` is the saved "news_since", read on the UI thread before the job starts. It
    // touches nothing of the page. The public feeds, "weather" (a line) and "quakes" (rows),
    // come on jobs of their own.
    static Json _fetch(DazaApi& api, const QString& since);
    // Paints a load; the feeds' cards too when the pack holds them.
    void _loaded(const Json& pack);
    // Paints the weather and quake cards of the members the pack holds, nothing else.
    void _feeds_loaded(const Json& pack);
    void _paint_week();
    void _paint_weather(const Json& pack);
    void _paint_quakes(const Json& pack);
    void on_signed_out() override;

    void _claim();
    void _claim_ok(const Reply& pair);
    void _convert();
    void _volume();
    void _side(const Reply& pair);
    void _claim_ach(const QString& ach_id);
    void _rate(bool up);
    void _play();

    QString _joke_id;
    QString _audio;
    std::vector<daily::WeekCell> _cells;

    QWidget* week_host = nullptr;
    QHBoxLayout* week = nullptr;
    QLabel* streak = nullptr;
    QPushButton* claim_btn = nullptr;
    QPushButton* convert_btn = nullptr;
    QLineEdit* silver = nullptr;
    QPushButton* volume_btn = nullptr;
    QLabel* joke = nullptr;
    QPushButton* up = nullptr;
    QPushButton* down = nullptr;
    QLabel* news = nullptr;
    QPushButton* play = nullptr;
    QLabel* weather = nullptr;
    QLabel* quakes = nullptr;

private:
    // A service call on a job whose reply pair comes back to `done` on the UI thread.
    void run_pair(std::function<Reply(DazaApi&)> work, std::function<void(const Reply&)> done);
};

}  // namespace daza
