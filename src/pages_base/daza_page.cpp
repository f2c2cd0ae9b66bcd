/*
 * Builds the frame of a page (heading labels, a status line and a scrolling body), colours it from
 * the current theme and runs background work for it. Work goes from run through start_in_era to
 * the window's _start_for_account, and its outcome comes back through callbacks that first compare
 * the era they started in with era_. on_signed_out raises era_, which silences the callbacks still
 * under way. Separately, keep_result_ lets the outcome of an action stay in the status line while
 * the load after it reports its own progress.
 */
#include "pages_base/daza_page.h"

#include "pages_base/page_helpers.h"
#include "service/daza_api.h"
#include "lang/i18n.h"
#include "lang/themes.h"
#include "window/status_line.h"
#include "window/palette.h"
#include "window/style_sheet.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace daza {

namespace {

// The role is stored as the object name, which role_sheet later reads to choose the look. The
// button has no parent and no sheet of its own until it is put into a layout and style_role or
// restyle reaches it.
QPushButton* role_button(const QString& text, const QString& role) {
    auto* b = new QPushButton(text);
    b->setObjectName(role);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(36);
    return b;
}

}  // namespace

// The page starts without a Qt parent, and desk is kept as a plain pointer that later calls use
// unchecked, so the window object has to outlive the page's use of it.
DazaPage::DazaPage(WindowOps* desk, const QString& kicker_text, const QString& title, const QString& sub_text)
    : QWidget(nullptr), daza(desk) {
    // A plain QWidget paints its sheet's background only with this set.
    setAttribute(Qt::WA_StyledBackground, true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(28, 18, 28, 12);
    root->setSpacing(6);

    // These widgets are made without a parent; adding them to the layout makes them children of
    // the page, which then deletes them.
    kicker = plain_label(kicker_text);
    title_lbl = plain_label(title);
    sub = plain_label(sub_text);
    sub->setWordWrap(true);
    // Keeps the page's reading side whatever script a result opens with ("+5 silver").
    status = new StatusLine;
    status->setWordWrap(true);
    // The kickers are Latin capitals: in a right-to-left page they still start on its right.
    align_reading(kicker);
    root->addWidget(kicker);
    root->addWidget(title_lbl);
    root->addWidget(sub);
    root->addWidget(status);

    scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    host = new QWidget;
    // restyle selects this widget by its name, so the two texts have to stay the same.
    host->setObjectName(QStringLiteral("page_body"));
    body = new QVBoxLayout(host);
    body->setContentsMargins(0, 8, 8, 18);
    body->setSpacing(10);
    scroll->setWidget(host);
    // The stretch of 1 gives the scroll area the spare height; the widgets above it take none.
    root->addWidget(scroll, 1);

    // Only the widgets made above exist now. What a derived page adds afterwards needs style_role
    // or another restyle.
    restyle();
}

// Every sheet is built anew from the current theme, so a theme change needs only another call. The
// frame comes first, then the buttons, fields and labels at any depth below the page.
void DazaPage::restyle() {
    const DazaTheme th = themes::current();
    // Follows a colour value directly, hence the leading semicolon.
    const QString transparent = QStringLiteral("; font-size:13px; background:transparent;");

    // Every rule below names what it colours: the page's dialogs, the tooltips of its widgets
    // and the boxes of its check boxes take none of them.
    set_sheet(this, ground_sheet(this, th.bg));
    set_sheet(kicker, QStringLiteral("color:") + seen_on(th.primary, th.bg) +
                          QStringLiteral("; font-size:11px; letter-spacing:0px; background:transparent;"));
    set_sheet(title_lbl, QStringLiteral("color:") + th.text +
                             QStringLiteral("; font-family:Georgia; font-size:32px; background:transparent;"));
    set_sheet(sub, QStringLiteral("color:") + th.muted + transparent);
    set_sheet(status, QStringLiteral("color:") + th.text + transparent);
    // The viewport is a widget of its own inside the scroll area, under the name Qt gives it, so
    // it needs a rule of its own to let the page's ground show through.
    set_sheet(scroll, QStringLiteral("QScrollArea { background:transparent; border:none; }"
                                     "QScrollArea > #qt_scrollarea_viewport { background:transparent; }"));
    set_sheet(host, QStringLiteral("#page_body { background:transparent; }"));

    for (QPushButton* b : findChildren<QPushButton*>()) style_role(b);
    for (QLineEdit* e : findChildren<QLineEdit*>()) style_role(e);
    for (QLabel* l : findChildren<QLabel*>()) style_role(l);
}

// The widget's kind is tested before its role, so "go" counts only on a button and "card" only on
// a label. Line edits get one look whatever their name. An empty result means the widget has no
// role.
QString DazaPage::role_sheet(const QWidget* w) {
    const DazaTheme& th = themes::current();
    const QString role = w->objectName();
    if (qobject_cast<const QPushButton*>(w)) {
        // The text lies on the button's own fill, so its colour is matched to th.primary; the
        // ghost button is transparent, so its border is matched to the page's th.bg instead.
        if (role == QLatin1String("go"))
            return QStringLiteral("QPushButton { background:") + th.primary + QStringLiteral("; color:") +
                   seen_on(th.ink, th.primary) +
                   QStringLiteral("; border:none; font-weight:600; padding:8px 14px; text-align:left; }") +
                   disabled_look(th, true);
        if (role == QLatin1String("ghost"))
            return QStringLiteral("QPushButton { background:transparent; color:") + th.text +
                   QStringLiteral("; border:1px solid ") + seen_on(th.line, th.bg) +
                   QStringLiteral("; padding:8px 12px; text-align:left; }QPushButton:hover { border-color:") +
                   th.primary + QStringLiteral("; }") + disabled_look(th, false);
        return QString();
    }
    if (qobject_cast<const QLineEdit*>(w))
        return QStringLiteral("QLineEdit { background:") + th.card + QStringLiteral("; color:") + th.text +
               QStringLiteral("; border:none; border-bottom:1px solid ") + th.line +
               QStringLiteral("; padding:8px; font-size:14px; }");
    if (qobject_cast<const QLabel*>(w)) {
        if (role == QLatin1String("section"))
            return QStringLiteral("color:") + seen_on(th.primary, th.bg) +
                   QStringLiteral("; font-size:16px; font-weight:600; background:transparent;");
        if (role == QLatin1String("card"))
            return QStringLiteral("color:") + th.text + QStringLiteral("; background:") + th.card +
                   QStringLiteral("; border:1px solid ") + th.line + QStringLiteral("; padding:14px; font-size:15px;");
        if (role == QLatin1String("muted"))
            return QStringLiteral("color:") + th.muted + QStringLiteral("; font-size:13px; background:transparent;");
    }
    return QString();
}

// Skipping the empty sheet matters: setting it would wipe the look of widgets that have no role
// when restyle passes over them.
void DazaPage::style_role(QWidget* w) {
    const QString sheet = role_sheet(w);
    if (!sheet.isEmpty()) set_sheet(w, sheet);
}

// More than a test: on false the notice is already written and show_gate called, so the caller
// only has to return.
bool DazaPage::signed_() {
    if (daza->api().signed_in()) return true;
    status->setText(t("need_login"));
    daza->show_gate();
    return false;
}

// For work that reports no progress: the Emit argument is dropped. ok may be left empty, while a
// failure is shown in the status line unless the era has changed.
void DazaPage::run(Work fn, Done ok) {
    start_in_era([fn = std::move(fn)](const Job::Emit&) { return fn(); },
                 [ok = std::move(ok)](const QVariant& v) {
                     if (ok) ok(v);
                 },
                 [this](const QString& text) {
                     // The failure is the page's newest outcome: a line kept from an earlier
                     // action no longer holds back the lines of the loads after it.
                     keep_result_ = false;
                     status->setText(text);
                 });
}

// Both callbacks are wrapped to compare the era taken at the start with the present one. Work
// started in era 3 that ends after a sign-out finds era_ at 4, and neither ok nor fail runs.
void DazaPage::start_in_era(Job::Work work, WindowOps::Ok ok, WindowOps::Fail fail) {
    // The session era (read by _start_for_account) covers a sign-out the page has not heard
    // of yet; the page's own era covers the one it has.
    const int started = era_;
    daza->_start_for_account(std::move(work),
                             [this, started, ok = std::move(ok)](const QVariant& v) {
                                 if (started == era_ && ok) ok(v);
                             },
                             [this, started, fail = std::move(fail)](const QString& text) {
                                 if (started == era_ && fail) fail(text);
                             },
                             this);
}

void DazaPage::_sync() {
    daza->sync_now();
}

QLabel* DazaPage::_section(const QString& text) {
    auto* l = new QLabel(text);
    l->setObjectName(QStringLiteral("section"));
    return l;
}

QPushButton* DazaPage::_go(const QString& text) {
    return role_button(text, QStringLiteral("go"));
}

QPushButton* DazaPage::_ghost(const QString& text) {
    return role_button(text, QStringLiteral("ghost"));
}

void DazaPage::_low_gold() {
    // The box is a child of the page and is deleted with it. QPointer turns null then, where a
    // plain pointer would dangle; the page itself may be gone too, so the early return below
    // touches no member.
    QPointer<QMessageBox> box = new QMessageBox(this);
    box->setText(t("low_gold"));
    QPushButton* buy = box->addButton(t("buy_gold"), QMessageBox::AcceptRole);
    box->addButton(t("close"), QMessageBox::RejectRole);
    box->exec();
    // The nested loop may have outlived the box (the window closing under it).
    if (!box) return;
    // Read before the delete, since clickedButton needs the box alive. Closing the box in another
    // way does not count as buying.
    const bool bought = box->clickedButton() == buy;
    delete box;
    if (bought) daza->open_page(QStringLiteral("wallet"));
}

// Protects the text through the next finished load: after _keep_result("a"), calls of
// _load_status("b") and _load_done("c") leave "a" standing, and a further _load_done("d") writes
// "d".
void DazaPage::_keep_result(const QString& text) {
    status->setText(text);
    keep_result_ = true;
}

// Leaves the flag as it is, so a load may report several times without using up the protection.
void DazaPage::_load_status(const QString& text) {
    if (!keep_result_) status->setText(text);
}

// A kept result uses up this one call: the load's text is dropped and the flag cleared, so the
// next load writes again.
void DazaPage::_load_done(const QString& text) {
    if (keep_result_)
        keep_result_ = false;
    else
        status->setText(text);
}

// Clearing the flag as well as the text lets the first load after the next sign-in write its
// status.
void DazaPage::on_signed_out() {
    ++era_;
    keep_result_ = false;
    status->clear();
}

}  // namespace daza
