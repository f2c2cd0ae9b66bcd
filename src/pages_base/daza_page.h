#pragma once
// DazaPage: the common frame of the service pages. A fixed header (kicker, title,
// subtitle), a status line of the page's own and a scrolling body the page fills; the
// sign-in check, background work whose failure lands on the page's status line, and the
// look of the page's buttons, labels and edits drawn from the theme in use.
//
// A page built on it passes its kicker, title and subtitle up, fills `body` (with
// _section, _go, _ghost and labels named "card" or "muted"), and calls restyle() last in
// its constructor and again whenever it builds widgets later: restyle() styles only what
// exists when it runs. The page reaches the window only through WindowOps.

#include "window/window_ops.h"

#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace daza {

class DazaPage : public QWidget, public PageProtocol {
    Q_OBJECT
public:
    using Work = std::function<QVariant()>;
    using Done = std::function<void(const QVariant& value)>;

    DazaPage(WindowOps* daza, const QString& kicker, const QString& title, const QString& sub);

    // Applies the sheets of the theme in use to the page and the widgets it holds now.
    // A page that replaces it calls this first.
    void restyle() override;

    // True when signed in. Otherwise asks for a sign-in (status line and sign-in card)
    // and gives false: the caller drops its action. (`signed` itself is a keyword.)
    bool signed_();

    // Runs fn on a job; ok gets its value on the UI thread, a failure's text goes to
    // `status`. Returns at once; nothing is refused while an earlier run is going. A run
    // that ends after a sign-out is dropped: what it fetched belongs to the old account.
    void run(Work fn, Done ok);

    // Starts work on a job for the account signed in at the press. Its success and its
    // failure alike run only while the page is in the era it was started in: after a
    // sign-out (also the one before another account's sign-in) both are dropped, since the
    // answer belongs to the account that left. Neither runs once the page is gone.
    void start_in_era(Job::Work work, WindowOps::Ok ok, WindowOps::Fail fail);

    // Counts the sign-outs the page has seen; a job started before one ends in another era.
    int era() const { return era_; }

    // Asks the window for a fresh account sync (after a change of coins, gifts or plan).
    void _sync();

    // New widgets with a style role; they take their look at the next restyle().
    QLabel* _section(const QString& text);
    QPushButton* _go(const QString& text);
    QPushButton* _ghost(const QString& text);
    // The sheet of one widget's role in the theme in use (none for a widget without a role),
    // and that sheet applied: for rows made after the last restyle().
    static QString role_sheet(const QWidget* w);
    static void style_role(QWidget* w);

    // The modal "not enough coins" prompt; its buy button opens the wallet page.
    void _low_gold();

    // The status line around a reload. The line an action that spends coins or money ends
    // with is written by _keep_result and stays through the reload that follows it: the
    // reload's own lines (_load_status while it runs, _load_done when it has painted) leave
    // it in place, and the reload's end lets the next lines through again. A failure of any
    // of the page's jobs (run) is newer than the kept line: it ends the keeping, so the line
    // then shows what the next action brings, a later success over an earlier failure.
    void _keep_result(const QString& text);
    void _load_status(const QString& text);
    void _load_done(const QString& text = QString());
    // True while a result written by _keep_result waits for its reload to end.
    bool keeps_result() const { return keep_result_; }

    // The account was signed out: the page drops what it showed of it. The base clears the
    // status line; pages that show account data add their own part.
    void on_signed_out() override;

    WindowOps* daza;
    QLabel* kicker = nullptr;
    QLabel* title_lbl = nullptr;
    QLabel* sub = nullptr;
    QLabel* status = nullptr;
    QScrollArea* scroll = nullptr;
    QWidget* host = nullptr;
    QVBoxLayout* body = nullptr;

private:
    bool keep_result_ = false;
    int era_ = 0;
};

}  // namespace daza
