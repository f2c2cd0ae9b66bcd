/*
 * Builds the settings page from the saved session and stores changes as they are made.
 * settings_view turns raw session values into choices the widgets can show, and the constructor
 * sets each box before connecting its signal, so opening the page saves nothing. The language,
 * density, motion, tray, shortcut and note slots store through _keep; a theme goes through the
 * window, and the startup box through the system's startup entry. The update check and the log
 * report are jobs in two parts: the first does the work, the second shows the result.
 */
#include "settings/settings_page.h"

#include "base/text.h"
#include "base/version_text.h"
#include "pages_base/page_helpers.h"
#include "service/daza_api.h"
#include "service/ops_assistant.h"
#include "settings/log_report.h"
#include "settings/startup.h"
#include "settings/version_check.h"
#include "lang/boot_theme.h"
#include "lang/i18n.h"
#include "lang/themes.h"
#include "transport/data_dir.h"
#include "window/daza_window.h"
#include "window/job.h"
#include "window/motion.h"
#include "window/style_sheet.h"
#include "window/tray_seams.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QUrl>
#include <QVBoxLayout>

namespace daza {

namespace {

// Shown when the session holds no shortcut; written in the portable form that the constructor
// parses.
const char* const DEFAULT_SHORTCUT = "Ctrl+Shift+V";
// The log job's result when nobody is signed in; its second part compares against this text to
// open the gate.
const char* const NEED_LOGIN = "need_login";

QLabel* muted(const QString& text) {
    auto* l = new QLabel(text);
    l->setObjectName(QStringLiteral("muted"));
    l->setWordWrap(true);
    return l;
}

// Gives a reference in both cases: into obj, which must therefore outlive it, or to one static
// null that lives as long as the program.
const Json& field(const Json& obj, const char* key) {
    static const Json null;
    const Json* v = member(obj, key);
    return v ? *v : null;
}

}  // namespace

// Reads the session without touching a widget, so restyle can call it again for the theme. Missing
// or unknown language and density values fall back to a default.
SettingsView settings_view(const Json& session_in) {
    // A local copy, which keeps the references from field valid to the end; a session that is not
    // an object reads as an empty one.
    const Json session = session_in.is_object() ? session_in : Json::object();
    SettingsView v;
    v.theme = boot_theme_id(session);
    const Json& lang = field(session, "lang");
    // Only exactly "en" gives English; a missing or different value gives "fa".
    v.lang = lang == "en" ? QStringLiteral("en") : QStringLiteral("fa");
    v.density = field(session, "density") == "compact" ? QStringLiteral("compact") : QStringLiteral("normal");
    const Json& motion = field(session, "motion");
    v.motion = truthy(motion) ? motion_mode_of(motion) : 0;
    v.reduced = truthy(field(session, "reduced_motion"));
    v.close_tray = wants_tray(session);
    const Json& hot = field(session, "hot_connect");
    v.hot_connect = truthy(hot) ? qs(text_form(hot)) : QString::fromLatin1(DEFAULT_SHORTCUT);
    const Json& notify = field(session, "notify");
    // Notes are on unless switched off: {"vpn": false} stops the VPN note and leaves the quota
    // note on, and a missing "notify" leaves both on.
    v.note_vpn = !(notify.is_object() && is_false(field(notify, "vpn")));
    v.note_quota = !(notify.is_object() && is_false(field(notify, "quota")));
    return v;
}

SettingsPage::SettingsPage(WindowOps* daza)
    : DazaPage(daza, QStringLiteral("DAZA"), t("settings"), t("settings_sub")) {
    const SettingsView view = settings_view(daza->api().session_copy());

    body->addWidget(_section(t("settings_look")));
    theme_box = new QComboBox;
    for (const DazaTheme& th : themes::ALL()) theme_box->addItem(th.name, th.id);
    const int theme_at = theme_box->findData(view.theme);
    // findData gives -1 for an id that is not in the list; the first theme is shown then.
    theme_box->setCurrentIndex(theme_at >= 0 ? theme_at : 0);
    connect(theme_box, qOverload<int>(&QComboBox::currentIndexChanged), this, &SettingsPage::_theme);
    body->addWidget(theme_box);

    lang_box = new QComboBox;
    lang_box->addItem(QString::fromUtf8(u8"فارسی"), QStringLiteral("fa"));
    lang_box->addItem(QStringLiteral("English"), QStringLiteral("en"));
    // The numbers follow the order of the two addItem calls above, so a new language must not be
    // put in front of them.
    lang_box->setCurrentIndex(view.lang == QLatin1String("en") ? 1 : 0);
    connect(lang_box, qOverload<int>(&QComboBox::currentIndexChanged), this, &SettingsPage::_lang);
    body->addWidget(lang_box);

    density_box = new QComboBox;
    density_box->addItem(t("density_normal"), QStringLiteral("normal"));
    density_box->addItem(t("density_compact"), QStringLiteral("compact"));
    // As with the language, 0 and 1 are the places of the items just added.
    density_box->setCurrentIndex(view.density == QLatin1String("compact") ? 1 : 0);
    connect(density_box, qOverload<int>(&QComboBox::currentIndexChanged), this, &SettingsPage::_density);
    body->addWidget(density_box);

    motion_box = new QComboBox;
    // Each mode stands at the index of its own number, which is why the saved mode can be used as
    // an index and _motion can save the index as the mode.
    for (int i = 0; i < MODE_COUNT; ++i) motion_box->addItem(t(QStringLiteral("motion_%1").arg(i)), i);
    motion_box->setCurrentIndex(view.motion);
    connect(motion_box, qOverload<int>(&QComboBox::currentIndexChanged), this, &SettingsPage::_motion);
    body->addWidget(motion_box);

    // A turn of the wheel while scrolling the page must not change and save a setting.
    for (QComboBox* box : {theme_box, lang_box, density_box, motion_box}) wheel_when_focused(box);

    reduced = new QCheckBox(t("reduced"));
    reduced->setChecked(view.reduced);
    connect(reduced, &QCheckBox::toggled, this, &SettingsPage::_reduced);
    body->addWidget(reduced);

    body->addWidget(_section(t("settings_start")));
    boot = new QCheckBox(t("startup"));
    boot->blockSignals(true);
    // The box shows whether the system really starts this program.
    boot->setChecked(startup_registered(startup_store()));
    boot->blockSignals(false);
    connect(boot, &QCheckBox::toggled, this, &SettingsPage::_startup);
    body->addWidget(boot);
    body->addWidget(muted(t("startup_help")));
    close_tray = new QCheckBox(t("close_tray"));
    close_tray->setChecked(view.close_tray);
    connect(close_tray, &QCheckBox::toggled, this, &SettingsPage::_tray);
    body->addWidget(close_tray);

    body->addWidget(_section(t("settings_link")));
    // Parsed from the same portable form that _hotkey saves, so the text does not depend on the
    // system's language.
    keys = new QKeySequenceEdit(QKeySequence::fromString(view.hot_connect, QKeySequence::PortableText));
    connect(keys, &QKeySequenceEdit::keySequenceChanged, this, &SettingsPage::_hotkey);
    body->addWidget(keys);
    body->addWidget(muted(t("hotkey_help")));
    body->addWidget(muted(reading_line(t("wire_help"))));

    body->addWidget(_section(t("settings_notes")));
    note_vpn = new QCheckBox(t("notify_vpn"));
    note_vpn->setChecked(view.note_vpn);
    note_quota = new QCheckBox(t("notify_quota"));
    note_quota->setChecked(view.note_quota);
    // Both boxes lead to one slot, because their two values are saved together.
    connect(note_vpn, &QCheckBox::toggled, this, [this](bool on) { _notes(on); });
    connect(note_quota, &QCheckBox::toggled, this, [this](bool on) { _notes(on); });
    body->addWidget(note_vpn);
    body->addWidget(note_quota);

    body->addWidget(_section(t("settings_about")));
    about = new QLabel(QStringLiteral("Velk V Daza  ") + fa_digits(daza_version()));
    about->setObjectName(QStringLiteral("card"));
    about->setTextFormat(Qt::PlainText);
    // Keeps the name in front of the version when the page runs from right to left.
    about->setLayoutDirection(Qt::LeftToRight);
    body->addWidget(about);

    auto* row = new QHBoxLayout;
    QPushButton* check = _go(t("update_check"));
    connect(check, &QPushButton::clicked, this, [this] { _check(); });
    const QString host = QString::fromUtf8(SITE_HOST);
    QPushButton* site = _ghost(host);
    site->setLayoutDirection(Qt::LeftToRight);
    // The host is captured by value, since the click comes long after the constructor's local is
    // gone.
    connect(site, &QPushButton::clicked, this, [host] { open_http(QStringLiteral("https://") + host); });
    row->addWidget(check);
    row->addWidget(site);
    row->addStretch(1);
    body->addLayout(row);

    auto* help_row = new QHBoxLayout;
    QPushButton* send = _go(t("send_log"));
    QPushButton* open = _ghost(t("open_log"));
    QPushButton* out = _ghost(t("logout"));
    connect(send, &QPushButton::clicked, this, [this] { _send_log(); });
    connect(open, &QPushButton::clicked, this, [this] { _open_log(); });
    connect(out, &QPushButton::clicked, this, [this] { _logout_settings(); });
    help_row->addWidget(send);
    help_row->addWidget(open);
    help_row->addWidget(out);
    help_row->addStretch(1);
    body->addLayout(help_row);
    // Called last, when all the boxes that it styles exist.
    restyle();
}

// Sets the colours of the current theme on the boxes again, after the base page has done its own
// part. The sheets hold the colours as text, so they do not follow a theme change by themselves.
void SettingsPage::restyle() {
    DazaPage::restyle();
    const DazaTheme& th = themes::current();
    const QString sheet = QStringLiteral("QComboBox { background:") + th.card + QStringLiteral("; color:") + th.text +
                          QStringLiteral("; border:1px solid ") + th.line +
                          QStringLiteral("; padding:6px 10px; font-size:14px; }QComboBox QAbstractItemView { background:") +
                          th.card + QStringLiteral("; color:") + th.text + QStringLiteral("; selection-background-color:") +
                          th.primary + QStringLiteral("; selection-color:") + th.ink + QStringLiteral("; }");
    // A box that is still null is passed over, here and below.
    for (QComboBox* box : {theme_box, lang_box, density_box, motion_box})
        if (box) set_sheet(box, sheet);
    const QString checks = QStringLiteral("QCheckBox { color:") + th.text + QStringLiteral("; font-size:14px; }");
    for (QCheckBox* box : {reduced, boot, close_tray, note_vpn, note_quota})
        if (box) set_sheet(box, checks);

    // The box shows the saved theme, also when it was chosen elsewhere (the theme wall): the
    // window saves a chosen theme before it restyles the pages. Moving the box here is no
    // choice of its own, so nothing is applied or saved again.
    if (theme_box) {
        const int at = theme_box->findData(settings_view(daza->api().session_copy()).theme);
        // An id missing from the list leaves the box alone, and so does a box that already shows
        // the right theme.
        if (at >= 0 && at != theme_box->currentIndex()) {
            // Without the blocker the move would call _theme, which applies the theme once more.
            const QSignalBlocker quiet(theme_box);
            theme_box->setCurrentIndex(at);
        }
    }
}

// Puts the value into the session and then saves; the result tells whether the save worked. Of the
// callers only _lang looks at it, to choose its message.
bool SettingsPage::_keep(const std::string& key, const Json& value) {
    DazaApi& api = daza->api();
    api.session_set(key, value);
    // A failed save is told by the client (the window's status line and the log).
    return api.save_told();
}

void SettingsPage::_theme(int) {
    QString id = theme_box->currentData().toString();
    if (id.isEmpty()) id = QString::fromUtf8(DEFAULT_THEME);
    // There is no _keep here, because the window does the saving. When it restyles this page, the
    // box already stands on the chosen theme and is not moved.
    daza->apply_theme(id, true);
}

void SettingsPage::_lang(int) {
    QString lang = lang_box->currentData().toString();
    if (lang.isEmpty()) lang = QStringLiteral("fa");
    const bool kept = _keep("lang", ss(lang));
    // Done whether or not the save worked. Labels already built keep their text, since nothing
    // here builds them again.
    set_lang(lang);
    // Only a saved choice reaches the next start.
    status->setText(t(kept ? "lang_restart" : "lang_unsaved"));
}

void SettingsPage::_density(int) {
    QString d = density_box->currentData().toString();
    if (d.isEmpty()) d = QStringLiteral("normal");
    // Saved before apply_density, which is given no value of its own.
    _keep("density", ss(d));
    daza->apply_density();
}

void SettingsPage::_motion(int idx) {
    // Keeps the number within 0 and MODE_COUNT - 1: an index of -1, which a combo box reports when
    // nothing is chosen, becomes the last mode instead of a negative one.
    _keep("motion", static_cast<std::int64_t>(floor_mod(idx, MODE_COUNT)));
    _apply_motion();
}

void SettingsPage::_reduced(bool on) {
    _keep("reduced_motion", on);
    _apply_motion();
}

// Shared by the mode and the reduced switch, because set_motion_prefs takes both values at once.
// It reads them back from the session, so _keep must have run before it.
void SettingsPage::_apply_motion() {
    DazaApi& api = daza->api();
    const Json motion = api.session_get("motion");
    // A missing mode counts as 0, the same default that settings_view shows.
    set_motion_prefs(truthy(motion) ? motion : Json(0), truthy(api.session_get("reduced_motion")));
    daza->_flowers();
}

// Changes the startup entry and tells the outcome in the status line. Nothing goes into the
// session: the constructor asks the system for the box's state.
void SettingsPage::_startup(bool on) {
    const QString outcome = apply_startup(on, startup_store());
    if (outcome == QLatin1String("dev")) {
        // The box goes back to unchecked with its signals blocked; otherwise the change would call
        // this slot again with false and replace the message.
        boot->blockSignals(true);
        boot->setChecked(false);
        boot->blockSignals(false);
        status->setText(t("startup_dev"));
    } else if (outcome == QLatin1String("on")) {
        status->setText(t("startup_on"));
    } else if (outcome == QLatin1String("off")) {
        status->setText(t("startup_off"));
    } else {
        status->setText(t("startup_fail"));
    }
}

void SettingsPage::_tray(bool on) { _keep("close_tray", on); }

void SettingsPage::_hotkey(const QKeySequence& seq) { _keep("hot_connect", ss(seq.toString(QKeySequence::PortableText))); }

void SettingsPage::_notes(bool) {
    // Both values are written each time because they share one key: saving only the changed one
    // would drop the other. The argument is not needed, as the boxes are read directly.
    _keep("notify", Json{{"vpn", note_vpn->isChecked()}, {"quota", note_quota->isChecked()}});
}

void SettingsPage::_check() {
    status->setText(t("update_quiet"));
    run([] { return json_value(pull_manifest()); },
        [this](const QVariant& v) {
            const Json record = json_of(v);
            // The window keeps the same record from which the status text is made.
            daza->_keep_update(record);
            status->setText(update_text(record));
        });
}

void SettingsPage::_send_log() {
    status->setText(t("send_log"));
    // Taken before the job starts, so that its first part needs only the client and not the page.
    // The client must outlive the job.
    DazaApi* api = &daza->api();
    run(
        [api]() -> QVariant {
            const QString excerpt = log_excerpt(log_path());
            // The marker travels back as the job's result, because the status line and the gate
            // belong to the second part.
            if (!api->signed_in()) return QString::fromLatin1(NEED_LOGIN);
            // The excerpt is cut a second time here, from up to 80 lines to the report's character
            // limit.
            return report(*api, log_report_text(excerpt), QStringLiteral("daza-log"));
        },
        [this](const QVariant& v) {
            if (v.toString() == QLatin1String(NEED_LOGIN)) {
                status->setText(t("need_login"));
                daza->show_gate();
                return;
            }
            status->setText(t("log_sent"));
        });
}

void SettingsPage::_open_log() {
    const QString folder = daza_dir();
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) {
        status->setText(t("log_opened"));
    } else {
        log(QStringLiteral("FAILED — open log: OSError"));
        // The folder's path is shown instead, so the user can still find the log by hand.
        status->setText(folder);
    }
}

void SettingsPage::_logout_settings() { daza->_logout(); }

}  // namespace daza
