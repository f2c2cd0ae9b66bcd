// The account side of the main window: the header meter and the low-volume note worked out
// from a sync bundle, the hand-over of the bundle's parts to the chat and VPN pages, the
// account button, and sign-in, sign-out and the end of a session against the stand-in
// service, with a service page that needs a sign-in.
#include "amount_cases.h"
#include "base/rows.h"
#include "base/values.h"
#include "pages_base/daza_page.h"
#include "service/daza_api.h"
#include "lang/i18n.h"
#include "standin.h"
#include "test_env.h"
#include "transport/http.h"
#include "transport/reply.h"
#include "window/account_meter.h"
#include "window/bundle_takers.h"
#include "window/daza_window.h"
#include "window/dim.h"
#include "window/gate.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>

// Readable failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

using namespace daza;
using standin::Answer;
using standin::StandIn;

namespace {

// A single part comes back without a separator, so a meter with one value is expected as that text
// alone. The separator is a middle dot with two spaces on both sides.
QString joined(std::initializer_list<QString> parts) {
    return QStringList(parts).join(QStringLiteral("  \u00B7  "));
}
// The text is looked up in the language set at the moment of the call, so the language must be
// chosen before an expected value is built.
QString with_n(const char* key, const QString& n) {
    return t(key).replace(QStringLiteral("{n}"), n);
}

// Goes at the top of a test, before expected texts are built. The destructor sets Persian whatever
// language was set before, so scopes do not nest.
struct EnglishScope {
    EnglishScope() { set_lang(QStringLiteral("en")); }
    ~EnglishScope() { set_lang(QStringLiteral("fa")); }
};

}  // namespace

// ---- the header meter --------------------------------------------------------------------

TEST(AccountMeter, PartsFollowTheHeaderValues) {
    EnglishScope en;
    struct Case {
        const char* name;
        Json header;
        QString meter;
    };
    const QString lvl7 = with_n("level_line", QStringLiteral("7"));
    const QString gold120 = with_n("wallet_gold", QStringLiteral("120"));
    // Left volume is quota minus used in units of 10^9 bytes: 50000000000 - 12345678901 =
    // 37654321099, shown as 37.7. The cases keep two outcomes apart: a quota that is missing, null
    // or empty gives no part, while one that is present but unreadable, negative or below one byte
    // counts as unlimited.
    const Case cases[] = {
        {"all three",
         {{"level", 7}, {"gold", 120}, {"quota_bytes", 50000000000LL}, {"used_bytes", 12345678901LL}},
         joined({lvl7, gold120, with_n("quota_line", QStringLiteral("37.7"))})},
        {"texts in decimal notation",
         {{"quota_bytes", " 5e10 "}, {"used_bytes", "1.5e9"}},
         with_n("quota_line", QStringLiteral("48.5"))},
        {"zero volume is unlimited", {{"level", 7}, {"quota_bytes", 0}}, joined({lvl7, t("quota_unl")})},
        {"negative volume is unlimited", {{"quota_bytes", -5}, {"used_bytes", 3}}, t("quota_unl")},
        {"volume that is no number is unlimited", {{"quota_bytes", "lots"}}, t("quota_unl")},
        {"volume under one byte is unlimited", {{"quota_bytes", 0.5}}, t("quota_unl")},
        {"missing volume gives no part", {{"level", 7}, {"gold", 120}}, joined({lvl7, gold120})},
        {"empty volume gives no part", {{"gold", 120}, {"quota_bytes", ""}}, gold120},
        {"null volume gives no part", {{"gold", 120}, {"quota_bytes", nullptr}}, gold120},
        {"used above the volume leaves nothing",
         {{"quota_bytes", 10000000000LL}, {"used_bytes", 12000000000LL}},
         with_n("quota_line", QStringLiteral("0.0"))},
        {"used that is no number leaves the whole volume",
         {{"quota_bytes", 10000000000LL}, {"used_bytes", "n/a"}},
         with_n("quota_line", QStringLiteral("10.0"))},
        {"missing used leaves the whole volume",
         {{"quota_bytes", 2500000000LL}},
         with_n("quota_line", QStringLiteral("2.5"))},
        {"fractional used is cut to whole bytes",
         {{"quota_bytes", 1000000000LL}, {"used_bytes", 0.9}},
         with_n("quota_line", QStringLiteral("1.0"))},
        {"level of any kind shows as text, gold as a whole amount",
         {{"level", "VIP"}, {"gold", 12.5}},
         joined({with_n("level_line", QStringLiteral("VIP")), with_n("wallet_gold", QStringLiteral("12"))})},
        {"empty texts give no part", {{"level", ""}, {"gold", ""}}, QString()},
        {"nothing to show", Json::object(), QString()},
        {"not a header", Json::array({1, 2}), QString()},
    };
    for (const Case& c : cases) {
        // The case name is attached to a failure here, since the expectation below is shared by
        // the whole table.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(meter_text(c.header), c.meter);
    }
}

TEST(AccountMeter, GoldIsShownOnlyAsAnAmount) {
    EnglishScope en;
    const QString lvl7 = with_n("level_line", QStringLiteral("7"));
    for (const test::AmountCase& c : test::amount_cases()) {
        SCOPED_TRACE(c.name);
        const Json header = {{"level", 7}, {"gold", c.value}};
        // A case without a shown text marks a value that is no amount. The meter must then drop
        // the gold part together with its separator, leaving the level alone.
        EXPECT_EQ(meter_text(header),
                  c.shown ? joined({lvl7, with_n("wallet_gold", QString::fromLatin1(c.shown))}) : lvl7);
    }
}

TEST(AccountMeter, PersianGoldOfNoAmountIsLeftOut) {
    // Set by hand because the result depends on it and an earlier test may have left another
    // language. No restore is needed, as Persian is also what EnglishScope leaves behind.
    set_lang(QStringLiteral("fa"));
    EXPECT_EQ(meter_text(Json{{"gold", 1e30}}), QString());
    EXPECT_EQ(meter_text(Json{{"gold", "1e30"}, {"level", 2}}), QString::fromUtf8(u8"سطح ۲"));
    // Persian digits with Persian thousands separators are read as 120000 and written back in
    // Persian digits without the separators.
    EXPECT_EQ(meter_text(Json{{"gold", u8"۱۲۰٬۰۰۰"}}), QString::fromUtf8(u8"موجودی: ۱۲۰۰۰۰ طلا"));
}

TEST(AccountMeter, PersianUsesPersianTextsAndDigitsWithAFullStop) {
    set_lang(QStringLiteral("fa"));
    const Json header = {{"level", 7}, {"gold", 120}, {"quota_bytes", 50000000000LL}, {"used_bytes", 12345678901LL}};
    // Same numbers as the English case, so 37.7 again. The digits turn Persian but the decimal
    // mark stays a full stop, and the order of the parts in the string does not change.
    EXPECT_EQ(meter_text(header), QString::fromUtf8(u8"سطح ۷  ·  موجودی: ۱۲۰ طلا  ·  حجم مانده حدود ۳۷.۷ گیگ"));
}

TEST(AccountMeter, GigabytesAreDecimalWithOneRoundingOfTheQuotient) {
    struct Case {
        std::int64_t bytes;
        const char* shown;
    };
    // The quotient is rounded once. 949999999 bytes is 0.949999999 and gives 0.9; rounding first
    // to 0.95 could push it up to 1.0. 0.25 and 0.75 are exact in binary, so they are true ties
    // and go to 0.2 and 0.8. The last row is the largest 64-bit value, where adding before
    // dividing would overflow.
    const Case cases[] = {
        {0, "0.0"},
        {53687091200LL - 1000000000LL, "52.7"},
        {37654321099LL, "37.7"},
        {250000000, "0.2"},  // an exact tie goes to the even digit
        {750000000, "0.8"},
        {949999999, "0.9"},
        {9223372036854775807LL, "9223372036.9"},
    };
    for (const Case& c : cases) EXPECT_EQ(gigabytes(c.bytes), QString::fromLatin1(c.shown)) << c.bytes;
}

TEST(AccountMeter, HeaderComesFromTheBundleOrItsSyncRecord) {
    struct Case {
        const char* name;
        Json bundle;
        Json header;
    };
    const Json h7 = {{"level", 7}};
    const Json h3 = {{"level", 3}};
    // The bundle's own header wins when it is an object with something in it; otherwise the header
    // inside the sync record is tried. When neither will do, the result is an empty object and not
    // null, so callers can look up members without a further check.
    const Case cases[] = {
        {"own header", {{"header", h7}, {"sync", {{"header", h3}}}}, h7},
        {"empty header, sync's", {{"header", Json::object()}, {"sync", {{"header", h3}}}}, h3},
        {"missing header, sync's", {{"sync", {{"header", h3}}}}, h3},
        {"header not an object, sync's", {{"header", "x"}, {"sync", {{"header", h3}}}}, h3},
        {"sync not an object", {{"header", Json::object()}, {"sync", "x"}}, Json::object()},
        {"sync header not an object", {{"sync", {{"header", 5}}}}, Json::object()},
        {"none", {{"friends", Json::array()}}, Json::object()},
        {"not a bundle", Json::array({h7}), Json::object()},
        {"null", Json(), Json::object()},
    };
    for (const Case& c : cases) EXPECT_EQ(header_of(c.bundle), c.header) << c.name;
}

TEST(AccountMeter, LowVolumeFromNinetyPerCentUsed) {
    struct Case {
        const char* name;
        Json header;
        bool low;
    };
    // The limit is inclusive, and fractions count: 90.4 of 100.5 is about 89.95 per cent and stays
    // quiet, though cutting both to 90 of 100 would raise the note. The sign of the volume matters
    // too, because -95 of -100 has a ratio of 0.95 and must still not count as low.
    const Case cases[] = {
        {"exactly 90 per cent", {{"quota_bytes", 100}, {"used_bytes", 90}}, true},
        {"just under", {{"quota_bytes", 100}, {"used_bytes", 89.99}}, false},
        {"more than the whole", {{"quota_bytes", 100}, {"used_bytes", 150}}, true},
        {"texts", {{"quota_bytes", "100"}, {"used_bytes", " 95 "}}, true},
        {"fractional volume is not cut", {{"quota_bytes", 100.5}, {"used_bytes", 90.4}}, false},
        {"unlimited", {{"quota_bytes", 0}, {"used_bytes", 90}}, false},
        {"negative volume", {{"quota_bytes", -100}, {"used_bytes", -95}}, false},
        {"missing used counts as none", {{"quota_bytes", 100}}, false},
        {"missing volume", {{"used_bytes", 90}}, false},
        {"volume no number", {{"quota_bytes", "big"}, {"used_bytes", 90}}, false},
        {"used no number", {{"quota_bytes", 100}, {"used_bytes", "most"}}, false},
        {"not a header", Json::array(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(volume_nearly_used(c.header), c.low) << c.name;
}

// ---- the window ----------------------------------------------------------------------

namespace {

class BookPage : public QWidget, public PageProtocol, public BookTaker {
public:
    void take_book(const Json& b) override {
        // Keeps a copy, so a test can compare the book long after the window has dropped its
        // bundle. The counter tells a second hand-over of an equal book from none at all.
        book = b;
        ++takes;
    }
    Json book;
    int takes = 0;
};

class PlanPage : public QWidget, public PageProtocol, public PlanTaker {
public:
    void show_plan(const SharedJson& p, const Json& s) override {
        // The pointer is read without a check, so the window has to pass a plan object even when
        // the bundle has none; the test of missing parts expects an empty object there.
        plan = *p;
        sync = s;
        // Holding the pointer beside the copied value lets a test compare identity as well as
        // content. It also keeps the plan alive, so a test that waits for a plan to be released
        // must clear this list first.
        handed << p;
        ++shows;
    }
    Json plan;
    Json sync;
    // Every plan object handed, in order.
    QList<SharedJson> handed;
    int shows = 0;
};

// A service page whose load needs a sign-in and asks the service for the balance.
class BalancePage : public DazaPage {
public:
    explicit BalancePage(WindowOps* desk)
        : DazaPage(desk, QStringLiteral("WALLET"), QStringLiteral("Wallet"), QString()) {
        row = new QLabel;
        body->addWidget(row);
        restyle();
    }
    // Without a sign-in it returns before a job starts. Otherwise the first function fetches on
    // the job's thread and returns plain text, and the second puts that text into the label, so
    // the widget is not touched from the job.
    void on_show() override {
        if (!signed_()) return;
        // The client is looked up here, on the thread that shows the page, and the job gets the
        // plain pointer. The client must therefore outlive the job, which is one reason the
        // fixture waits for jobs before it destroys the window.
        DazaApi* client = &daza->api();
        run(
            [this, client] {
                // thread() is the thread the page belongs to. Equality would mean the load ran in
                // the window's own thread and blocked it during the request.
                ui_thread_work = QThread::currentThread() == thread();
                ++loads;
                const Reply r = client->_authed_get(QStringLiteral("/api/wallet/balance"));
                // value_or makes a temporary that lives to the end of this statement, so the
                // member looked up in it must be turned into a number here and not kept for later.
                // A reply without a payload is read as null.
                return QVariant(QString::number(num_of(member(r.payload.value_or(Json()), "balance"))));
            },
            [this](const QVariant& v) { row->setText(v.toString()); });
    }
    QLabel* row = nullptr;
    // Written on the job's thread and read by the test on the window's thread, hence atomic.
    std::atomic<int> loads{0};
    std::atomic<bool> ui_thread_work{false};
};

// Records what reaches the status line and the notifications, then does what the window does.
class Desk : public DazaWindow {
public:
    // The factory decides which pages are real. Keys other than these three get a null page, and
    // the casts in the accessors below rely on these exact types being built under these keys.
    Desk()
        : DazaWindow([](const QString& key, DazaWindow& w) -> QWidget* {
              if (key == QLatin1String("chat")) return new BookPage;
              if (key == QLatin1String("vpn")) return new PlanPage;
              if (key == QLatin1String("wallet")) return new BalancePage(&w);
              return nullptr;
          }) {}
    void _set_status(const QString& text, bool bad = false) override {
        // Recorded before the window handles it, so the list shows what was asked for even when
        // the window goes on to ignore it.
        lines << qMakePair(text, bad);
        DazaWindow::_set_status(text, bad);
    }
    void _note(const QString& kind, const QString& text) override {
        notes << qMakePair(kind, text);
        DazaWindow::_note(kind, text);
    }
    // The cast is unchecked. Changing the type the factory builds for a key means changing the
    // matching accessor as well.
    BookPage* book_page() { return static_cast<BookPage*>(chat); }
    PlanPage* plan_page() { return static_cast<PlanPage*>(vpn); }
    BalancePage* balance_page() { return static_cast<BalancePage*>(wallet); }

    QList<QPair<QString, bool>> lines;
    QList<QPair<QString, QString>> notes;
};

class AccountWindow : public ::testing::Test {
protected:
    void SetUp() override {
        set_lang(QStringLiteral("en"));
        test::fresh_appdata();
        ASSERT_TRUE(server.start());
        setenv("DAZA_BASE_OVERRIDE", server.origin().c_str(), 1);
        w = std::make_unique<Desk>();
        w->show();
        settle();
        w->lines.clear();
    }
    // Jobs are waited for first, because their callbacks refer to the window and its pages. The
    // window may be absent if a test has already destroyed it or set-up stopped early. Objects
    // marked with deleteLater are then destroyed by hand, as no event loop will run to do it
    // before the next test.
    void TearDown() override {
        if (w) settle();
        w.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        unsetenv("DAZA_BASE_OVERRIDE");
        set_lang(QStringLiteral("fa"));
    }
    void settle() {
        // Runs the event loop until the busy count is zero, for at most 30 seconds. A failed
        // ASSERT leaves this helper alone, not the calling test, so the test carries on with its
        // own checks after a timeout.
        ASSERT_TRUE(QTest::qWaitFor([this] { return w->_busy == 0; }, 30000));
    }
    int requests_to(const std::string& path) const {
        int n = 0;
        // The comparison adds 1 or 0. The path must match exactly.
        for (const auto& r : server.received()) n += r.path == path;
        return n;
    }
    // Types into the open card and presses its sign-in button.
    void sign_in(const QString& who, const QString& password, bool remember = true) {
        // May also be called with the card already open, as the refused sign-ins do in a loop; the
        // click must then leave it open. On success this returns after the sync that follows the
        // sign-in has finished too.
        w->account->click();
        ASSERT_TRUE(w->gate->isVisible());
        w->gate->who->setText(who);
        w->gate->secret->setText(password);
        w->gate->remember->setChecked(remember);
        w->gate->go->click();
        settle();
    }
    QString status_text() const { return w->status->text(); }
    // Reads the failure colour off the style sheet, so the colour must stay the first rule there
    // and keep this exact spelling.
    bool status_bad() const { return w->status->styleSheet().startsWith(QStringLiteral("color:#C47A6A;")); }

    // Declared before the window, so it is destroyed after it even if tear-down did not get to
    // release the window.
    StandIn server;
    std::unique_ptr<Desk> w;
};

const QString SYNCED_1 = QStringLiteral("Synced \u00B7 1 friends");

// Whether `text`, laid out as one right-to-left line as the Persian window lays it out,
// shows its first "@" at the left of the name after it ("@ali", not "ali@").
bool at_sign_before_name(const QString& text, const QFont& font) {
    const int at = text.indexOf(QLatin1Char('@'));
    // Needs a character after the sign, since two cursor positions are compared below.
    if (at < 0 || at + 1 >= text.size()) return false;
    QTextLayout layout(text, font);
    QTextOption option;
    // In a right-to-left line a bare "@" takes the direction of the line and lands to the right of
    // a Latin name, which reads "ali@". Left-to-right marks around "@ali" hold it in place, and
    // this direction is what makes a lost mark show up.
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Wide enough that the text does not wrap; a wrapped name would have no position on this line.
    line.setLineWidth(10000);
    layout.endLayout();
    // Left to right the cursor moves from before the "@" to after it.
    return line.cursorToX(at) < line.cursorToX(at + 1);
}

}  // namespace

TEST_F(AccountWindow, SignedOutButtonSaysEnterAndSyncOnlyOpensTheCard) {
    EXPECT_EQ(w->account->text(), QStringLiteral("Sign in"));
    EXPECT_FALSE(w->gate->out->isVisibleTo(w->gate));
    w->sync_now();
    EXPECT_TRUE(w->gate->isVisible());
    EXPECT_TRUE(w->dim->isVisible());
    // Checked at once, without settling: no job may have been started. The empty request list
    // below confirms that nothing was sent either.
    EXPECT_EQ(w->_busy, 0);
    EXPECT_TRUE(w->lines.isEmpty());
    EXPECT_EQ(server.received().size(), 0u);
}

TEST_F(AccountWindow, SignInClosesTheCardNamesTheAccountAndPaintsTheSync) {
    // The spaces around the name are there on purpose. The checks below expect the name without
    // them, both on the button and in the field.
    sign_in(QStringLiteral("  sara "), QStringLiteral("sara-demo-pass"));

    EXPECT_FALSE(w->gate->isVisible());
    EXPECT_FALSE(w->dim->isVisible());
    // The password leaves the field after a successful sign-in. A refused one keeps it, as the
    // test of refused sign-ins checks.
    EXPECT_TRUE(w->gate->secret->text().isEmpty());
    EXPECT_TRUE(w->gate->go->isEnabled());
    EXPECT_EQ(w->gate->go->text(), t("login"));
    EXPECT_EQ(w->account->text(), QStringLiteral("\u200E@sara\u200E"));
    EXPECT_EQ(w->gate->who->text(), QStringLiteral("sara"));
    EXPECT_TRUE(w->gate->out->isVisibleTo(w->gate));
    EXPECT_TRUE(w->gate->err->text().isEmpty());

    // One press leads to three lines in this order, because a successful sign-in starts a sync by
    // itself. Comparing the whole list also catches an extra or repeated line.
    const QList<QPair<QString, bool>> expected{{QStringLiteral("Signed in as \u200E@sara\u200E"), false},
                                               {QStringLiteral("Syncing your account…"), false},
                                               {SYNCED_1, false}};
    EXPECT_EQ(w->lines, expected);
    EXPECT_EQ(status_text(), SYNCED_1);
    EXPECT_FALSE(status_bad());
    EXPECT_EQ(w->meter->text(), joined({QStringLiteral("Level 5"), QStringLiteral("Balance: 12 gold"),
                                        QStringLiteral("About 37.7 GB left")}));
    // The stand-in's demo account has used about a quarter of its volume.
    EXPECT_TRUE(w->notes.isEmpty());

    // The chat page got the friends reply, the VPN page the plan and the record without the book.
    ASSERT_EQ(w->book_page()->takes, 1);
    EXPECT_EQ(str_of(w->book_page()->book, "me"), "sara");
    ASSERT_EQ(w->plan_page()->shows, 1);
    EXPECT_TRUE(w->plan_page()->plan.is_object());
    EXPECT_FALSE(w->plan_page()->plan.empty());
    EXPECT_EQ(w->plan_page()->sync.count("book"), 0u);
    EXPECT_EQ(w->plan_page()->sync.count("v2"), 1u);
    EXPECT_EQ(w->plan_page()->sync.count("friends"), 1u);
    EXPECT_TRUE(w->api().signed_in());
}

TEST_F(AccountWindow, TheStayBoxTravelsToTheClient) {
    // The second round signs in over the session of the first, so it also shows that a stored
    // false is replaced by true.
    for (bool remember : {false, true}) {
        SCOPED_TRACE(remember);
        sign_in(QStringLiteral("ali"), QStringLiteral("ali-demo-pass"), remember);
        ASSERT_EQ(w->account->text(), QStringLiteral("\u200E@ali\u200E"));
        EXPECT_EQ(w->api().session_get("remember_me"), Json(remember));
    }
}

TEST_F(AccountWindow, RefusedSignInsShowTheirTextOnTheCardAndTheStatusLine) {
    struct Case {
        const char* name;
        QString password;
        std::optional<Answer> answer;
        QString shown;
    };
    // A message in a 401 reply is shown as it came, and an empty reply falls back to the general
    // text. For a 503 the detail "busy" is passed over in favour of the service-down text. An
    // empty password is stopped in the window, so that case expects no request.
    const Case cases[] = {
        {"wrong password", QStringLiteral("nope"), std::nullopt, QStringLiteral("Wrong username or password.")},
        {"refused without a message", QStringLiteral("nope"), Answer::json(401, Json::object()), t("login_failed")},
        {"service down", QStringLiteral("sara-demo-pass"), Answer::json(503, {{"detail", "busy"}}), t("server_down")},
        {"empty password", QString(), std::nullopt, t("login_need_both")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so the request count at the end belongs to this case and not to the
        // earlier ones.
        server.clear_received();
        w->lines.clear();
        if (c.answer) server.script_once("/api/phone/login", *c.answer);
        sign_in(QStringLiteral("sara"), c.password);
        EXPECT_TRUE(w->gate->isVisible());
        EXPECT_EQ(w->gate->err->text(), c.shown);
        // The text may come from the service, so markup in it has to appear as typed characters
        // and not be rendered.
        EXPECT_EQ(w->gate->err->textFormat(), Qt::PlainText);
        EXPECT_TRUE(w->gate->go->isEnabled());
        EXPECT_EQ(w->gate->who->text(), QStringLiteral("sara"));
        EXPECT_EQ(w->gate->secret->text(), c.password);
        EXPECT_EQ(status_text(), c.shown);
        EXPECT_TRUE(status_bad());
        EXPECT_EQ(w->account->text(), QStringLiteral("Sign in"));
        EXPECT_EQ(requests_to("/api/phone/login"), c.password.isEmpty() ? 0 : 1);
    }
}

TEST_F(AccountWindow, AServiceThatDoesNotAnswerShowsTheClientsTextInBothPlaces) {
    // The window already exists at this point, so this works because the address is looked up
    // again for a later request and not fixed at construction. Tear-down removes the override.
    setenv("DAZA_BASE_OVERRIDE", ("http://127.0.0.1:" + std::to_string(standin::closed_port())).c_str(), 1);
    sign_in(QStringLiteral("sara"), QStringLiteral("sara-demo-pass"));
    EXPECT_TRUE(w->gate->isVisible());
    // The wording belongs to the client and is not fixed here; what matters is that there is a
    // text and that both places show the same one.
    EXPECT_FALSE(w->gate->err->text().isEmpty());
    EXPECT_EQ(status_text(), w->gate->err->text());
    EXPECT_TRUE(status_bad());
    EXPECT_TRUE(w->gate->go->isEnabled());
}

TEST_F(AccountWindow, SignOutForgetsTheKeyKeepsTheNameAndClosesTheCard) {
    sign_in(QStringLiteral("sara"), QStringLiteral("sara-demo-pass"));
    // Kept so the test can show that the meter had something in it before the sign-out. Without
    // that, the empty meter expected later would prove nothing.
    const QString meter = w->meter->text();
    w->account->click();
    ASSERT_TRUE(w->gate->out->isVisible());
    w->gate->out->click();
    settle();

    EXPECT_EQ(requests_to("/api/phone/logout"), 1);
    EXPECT_FALSE(w->gate->isVisible());
    EXPECT_EQ(status_text(), t("logged_out"));
    EXPECT_EQ(status_text(), QStringLiteral("Signed out"));
    EXPECT_FALSE(status_bad());
    EXPECT_EQ(w->account->text(), QStringLiteral("Sign in"));
    EXPECT_FALSE(w->api().signed_in());
    // The header no longer shows the account that left.
    ASSERT_FALSE(meter.isEmpty());
    EXPECT_TRUE(w->meter->text().isEmpty());

    w->account->click();
    EXPECT_EQ(w->gate->who->text(), QStringLiteral("sara"));
    EXPECT_FALSE(w->gate->out->isVisible());
    EXPECT_TRUE(w->gate->err->text().isEmpty());
}

TEST_F(AccountWindow, AnAmpersandInTheNameShowsOnTheAccountButtonAsTyped) {
    // The session is written directly, with no request and no signal to the window, so the button
    // must be refreshed by hand. The name reaches the button with its sign doubled, while the text
    // field, which has no shortcuts, shows it once.
    w->api().session_set("key", "k-1");
    w->api().session_set("username", "r&b");
    w->_refresh_account();
    // Doubled, the sign reads as itself instead of marking a keyboard shortcut.
    EXPECT_EQ(w->account->text(), QStringLiteral("\u200E@r&&b\u200E"));
    EXPECT_EQ(w->gate->who->text(), QStringLiteral("r&b"));
}

TEST_F(AccountWindow, InPersianTheAccountStillReadsAtSignFirst) {
    settle();
    // The window from set-up was built in English. It is replaced so that its widgets are created
    // under Persian and the right-to-left direction.
    w.reset();
    set_lang(QStringLiteral("fa"));
    struct RightToLeft {
        // This initialiser runs before the constructor body, so it stores the direction in force
        // before the change.
        Qt::LayoutDirection before = QGuiApplication::layoutDirection();
        RightToLeft() { QGuiApplication::setLayoutDirection(Qt::RightToLeft); }
        ~RightToLeft() { QGuiApplication::setLayoutDirection(before); }
    } rtl;
    w = std::make_unique<Desk>();
    w->show();
    settle();
    ASSERT_EQ(w->account->layoutDirection(), Qt::RightToLeft);

    sign_in(QStringLiteral("ali"), QStringLiteral("ali-demo-pass"));
    ASSERT_TRUE(w->api().signed_in());
    EXPECT_TRUE(at_sign_before_name(w->account->text(), w->account->font())) << w->account->text().toStdString();
    ASSERT_FALSE(w->lines.isEmpty());
    // This window's lines were not cleared after start-up, so the first line is the welcome only
    // while start-up writes no status line. The check for the name below fails if that changes.
    const QString welcome = w->lines.first().first;
    EXPECT_TRUE(welcome.contains(QStringLiteral("ali")));
    EXPECT_TRUE(at_sign_before_name(welcome, w->status->font())) << welcome.toStdString();
    // The card's message label also names the account when somebody is signed in. It is filled
    // directly here so its text can be checked for the same order.
    w->gate->set_inside(true, QStringLiteral("ali"));
    EXPECT_TRUE(at_sign_before_name(w->gate->err->text(), w->gate->err->font()));

    settle();
    // The window must go while the right-to-left setting is still in force. It belongs to the
    // fixture and would otherwise outlive the local that restores the direction.
    w.reset();
}

TEST_F(AccountWindow, SignOutWithNobodyInSendsNothingAndStillSaysSo) {
    w->show_gate();
    // Called directly because the sign-out button is hidden while nobody is signed in.
    w->_logout();
    settle();
    EXPECT_EQ(server.received().size(), 0u);
    EXPECT_EQ(status_text(), t("logged_out"));
    EXPECT_FALSE(w->gate->isVisible());
}

TEST_F(AccountWindow, A401OnTheNextRequestBringsTheCardBackWithSessionEnded) {
    // In the second round the card is already open in its signed-in form, so the ended session has
    // to turn it back into the sign-in form and not merely show it.
    for (bool card_open : {false, true}) {
        SCOPED_TRACE(card_open);
        sign_in(QStringLiteral("sara"), QStringLiteral("sara-demo-pass"));
        ASSERT_TRUE(w->api().signed_in());
        if (card_open) {
            w->account->click();
            ASSERT_TRUE(w->gate->out->isVisible());
        }
        // Answers one request with the refusal. The sign-in of the next round therefore gets
        // normal replies again.
        server.script_once("/api/phone/pulse", Answer::json(401, {{"detail", "Token expired."}}));
        w->sync_now();
        settle();

        EXPECT_FALSE(w->api().signed_in());
        EXPECT_TRUE(w->gate->isVisible());
        EXPECT_TRUE(w->dim->isVisible());
        EXPECT_FALSE(w->gate->out->isVisible());
        EXPECT_EQ(w->gate->err->text(), t("session_ended"));
        EXPECT_EQ(w->gate->err->text(), QStringLiteral("Your session ended. Please sign in again."));
        EXPECT_TRUE(w->gate->err->styleSheet().startsWith(QStringLiteral("color:#C47A6A;")));
        EXPECT_EQ(w->gate->who->text(), QStringLiteral("sara"));
        EXPECT_EQ(w->account->text(), QStringLiteral("Sign in"));
        // Closes the card so the next round starts from the same state as the first.
        w->hide_gate();
    }
}

TEST_F(AccountWindow, SyncHandsOverTheBundlePartsAndCountsFriendsInEitherLanguage) {
    Json friends = Json::array();
    for (int i = 0; i < 12; ++i) friends.push_back("f" + std::to_string(i));
    const Json bundle = {{"username", "ann"},
                         {"header", {{"level", 7}}},
                         {"friends", friends},
                         {"book", {{"me", "ann"}}},
                         {"v2", {{"links", Json::array({"vless://x"})}}},
                         {"v2_count", 1}};
    for (const char* lang : {"en", "fa"}) {
        SCOPED_TRACE(lang);
        set_lang(QString::fromLatin1(lang));
        w->_sync_ok(bundle);
        // The same English text is expected in both rounds: this line does not follow the
        // language, while the level in the meter below does.
        EXPECT_EQ(status_text(), QStringLiteral("Synced \u00B7 12 friends"));
        EXPECT_EQ(w->meter->text(), with_n("level_line", fa_digits(QStringLiteral("7"))));
    }
    EXPECT_EQ(w->book_page()->book, bundle.at("book"));
    EXPECT_EQ(w->plan_page()->plan, bundle.at("v2"));
    // Only the book is taken out of the record. The plan stays in it under "v2" although the page
    // also receives it separately.
    Json record = bundle;
    record.erase("book");
    EXPECT_EQ(w->plan_page()->sync, record);

    // Missing parts: empty book and plan, no friends, an empty meter and no note.
    w->_sync_ok(Json{{"book", Json::object()}, {"v2", nullptr}});
    EXPECT_EQ(w->book_page()->book, Json::object());
    EXPECT_EQ(w->plan_page()->plan, Json::object());
    // The plan handed over is an empty object, but the record keeps the null as it came.
    EXPECT_EQ(w->plan_page()->sync, (Json{{"v2", nullptr}}));
    EXPECT_TRUE(w->meter->text().isEmpty());
    EXPECT_EQ(status_text(), QStringLiteral("Synced \u00B7 0 friends"));
    EXPECT_TRUE(w->notes.isEmpty());
}

// A sync that brings the plan the VPN page shows hands it the same object, so the page keeps
// what it shows; changed links come as a new plan; a sign-out lets the last plan go.
TEST_F(AccountWindow, AnUnchangedPlanReachesTheVpnPageAsTheObjectItShows) {
    sign_in(QStringLiteral("sara"), QStringLiteral("sara-demo-pass"));
    ASSERT_EQ(w->plan_page()->handed.size(), 1);
    // Holding this pointer keeps the first plan alive for the whole test. Its address cannot be
    // reused by a later plan, so the pointer comparisons below mean what they say.
    const SharedJson first = w->plan_page()->handed[0];
    ASSERT_TRUE(first);
    ASSERT_FALSE(member(*first, "links")->empty());

    w->sync_now();
    settle();
    ASSERT_EQ(w->plan_page()->handed.size(), 2);
    EXPECT_EQ(w->plan_page()->handed[1].get(), first.get());

    const Json changed = {{"active", true}, {"v2ray_until", 0}, {"detail", ""},
                          {"links", Json::array({"trojan://p@127.0.0.1:8444?security=tls#sara%20New"})},
                          {"sub_url", ""}};
    // Scripted to stay, unlike script_once, because two syncs in a row must get the same changed
    // plan.
    server.script("/api/phone/v2ray", Answer::json(200, changed));
    w->sync_now();
    settle();
    ASSERT_EQ(w->plan_page()->handed.size(), 3);
    EXPECT_NE(w->plan_page()->handed[2].get(), first.get());
    EXPECT_EQ(*member(*w->plan_page()->handed[2], "links"), changed.at("links"));
    // The same changed plan again: the object handed last time.
    w->sync_now();
    settle();
    ASSERT_EQ(w->plan_page()->handed.size(), 4);
    EXPECT_EQ(w->plan_page()->handed[3].get(), w->plan_page()->handed[2].get());

    // After a sign-out the window holds no plan of the account that left.
    const std::weak_ptr<const Json> last = w->plan_page()->handed[3];
    w->plan_page()->handed.clear();
    w->_logout();
    settle();
    QCoreApplication::processEvents();
    // The finished jobs go too (the sync job had the plan before last to compare with).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(w->api().signed_in());
    EXPECT_TRUE(last.expired());
}

TEST_F(AccountWindow, SyncCountsTheFriendsItsReaderLeftOut) {
    Json friends = Json::array();
    // The expected total rests on SERVICE_ROWS_MAX being 200: 200 rows in the list plus 329802
    // left out gives 330002. A change to the limit needs a new number below.
    for (std::size_t i = 0; i < SERVICE_ROWS_MAX; ++i) friends.push_back("f" + std::to_string(i));
    w->_sync_ok(Json{{"friends", friends}, {"friends_more", 329802u}, {"book", Json::object()}});
    EXPECT_EQ(status_text(), QStringLiteral("Synced \u00B7 330002 friends"));
}

TEST_F(AccountWindow, LowVolumeNoteComesOncePerRun) {
    const Json bundle = {{"header", {{"quota_bytes", 100}, {"used_bytes", 95}}}};
    w->_sync_ok(bundle);
    w->_sync_ok(bundle);
    ASSERT_EQ(w->notes.size(), 2);  // asked twice; the window keeps only the first
    EXPECT_EQ(w->notes[0], qMakePair(QStringLiteral("quota"), t("quota_low")));
    // Looked up by kind, which is what lets the window recognise the second request as a repeat of
    // the first.
    EXPECT_EQ(w->_notes.value(QStringLiteral("quota")), QStringLiteral("Account volume is almost used up."));
}

TEST_F(AccountWindow, AFailedSyncShowsItsTextAndLeavesTheHeaderAndPages) {
    sign_in(QStringLiteral("sara"), QStringLiteral("sara-demo-pass"));
    const QString meter = w->meter->text();
    ASSERT_FALSE(meter.isEmpty());
    // The service goes away: the fetch fails with the client's text.
    setenv("DAZA_BASE_OVERRIDE", ("http://127.0.0.1:" + std::to_string(standin::closed_port())).c_str(), 1);
    w->lines.clear();
    w->sync_now();
    settle();
    // Exactly two lines, the start and the failure, so no success line may follow. The page
    // counters below stay at 1 from the sync that came with the sign-in.
    ASSERT_EQ(w->lines.size(), 2);
    EXPECT_EQ(w->lines[0], qMakePair(t("syncing"), false));
    EXPECT_TRUE(w->lines[1].second);
    EXPECT_FALSE(w->lines[1].first.isEmpty());
    EXPECT_TRUE(status_bad());
    EXPECT_EQ(w->meter->text(), meter);
    EXPECT_EQ(w->book_page()->takes, 1);
    EXPECT_EQ(w->plan_page()->shows, 1);
    // A connection that fails does not end the session; that takes a refusal from the service, as
    // in the tests with a 401.
    EXPECT_TRUE(w->api().signed_in());
}

TEST_F(AccountWindow, AMessageOfMegabytesIsCutOnTheCardAndTheStatusLine) {
    server.script_once("/api/phone/login", Answer::json(401, {{"detail", std::string(3900000, 'x')}}));
    sign_in(QStringLiteral("sara"), QStringLiteral("nope"));
    // The shown text is SHOWN_TEXT_MAX characters followed by one ellipsis, so it is one character
    // longer than the limit.
    const QString cut = QString(SHOWN_TEXT_MAX, QLatin1Char('x')) + QChar(0x2026);
    EXPECT_EQ(w->gate->err->text(), cut);
    EXPECT_EQ(status_text(), cut);
}

TEST_F(AccountWindow, ASyncTooLargeToTakeKeepsItsTextOverTheRadio) {
    sign_in(QStringLiteral("sara"), QStringLiteral("sara-demo-pass"));
    // The friends reply passes the reply cap.
    server.script("/api/phone/friends", Answer::json(200, {{"friends", Json::array()},
                                                          {"pad", std::string(REPLY_BODY_MAX + 10, 'f')}}));
    w->sync_now();
    settle();
    ASSERT_EQ(status_text(), t("reply_too_big"));
    EXPECT_TRUE(status_bad());
    // A radio started at once does not write over it.
    w->play_stream(QStringLiteral("Night"), QStringLiteral("FM"), QStringLiteral("http://127.0.0.1:9/none"));
    // Checked straight after the call, with no settling, so this covers what starting the radio
    // writes at once and not what a later stream failure may report.
    EXPECT_EQ(status_text(), t("reply_too_big"));
}

TEST_F(AccountWindow, AServicePageWaitsForTheSignInThenLoadsOnAJob) {
    BalancePage* page = w->balance_page();
    w->open_page(QStringLiteral("wallet"));
    settle();
    EXPECT_EQ(page->loads, 0);
    EXPECT_TRUE(w->gate->isVisible());
    EXPECT_EQ(page->status->text(), t("need_login"));
    EXPECT_TRUE(page->row->text().isEmpty());

    sign_in(QStringLiteral("ali"), QStringLiteral("ali-demo-pass"));
    w->open_page(QStringLiteral("wallet"));
    settle();
    // The count covers the whole test: neither the refused opening nor the sign-in may add a load
    // of its own to the one from the second opening.
    EXPECT_EQ(page->loads, 1);
    EXPECT_FALSE(page->ui_thread_work);
    EXPECT_EQ(page->row->text(), QStringLiteral("250000"));
}

TEST_F(AccountWindow, ASessionThatEndsDuringTheSyncFailsTheSyncAndKeepsThePages) {
    sign_in(QStringLiteral("sara"), QStringLiteral("sara-demo-pass"));
    ASSERT_EQ(w->book_page()->takes, 1);
    ASSERT_EQ(w->plan_page()->shows, 1);
    // Copies are taken because the test compares contents as well as counters. A hand-over that
    // replaced the book or plan would show in either.
    const Json book = w->book_page()->book;
    const Json plan = w->plan_page()->plan;
    const QString meter = w->meter->text();
    w->lines.clear();

    // Only the pulse request is refused. The sync must still fail as a whole, since replies
    // collected without a session would otherwise reach the pages as an empty book and plan.
    server.script_once("/api/phone/pulse", Answer::json(401, {{"detail", "Token expired."}}));
    w->sync_now();
    settle();
    // Gives hand-overs that are still queued a chance to arrive, so the checks below would notice
    // a late one.
    QCoreApplication::processEvents();

    // The status line says the sync failed, in the failure colour, and the card keeps its message.
    EXPECT_FALSE(w->api().signed_in());
    ASSERT_EQ(w->lines.size(), 2);
    EXPECT_EQ(w->lines[0], qMakePair(t("syncing"), false));
    EXPECT_EQ(w->lines[1], qMakePair(t("session_ended"), true));
    EXPECT_TRUE(status_bad());
    EXPECT_TRUE(w->gate->isVisible());
    EXPECT_EQ(w->gate->err->text(), t("session_ended"));
    // The pages were not handed an empty book or a signed-out plan.
    EXPECT_EQ(w->book_page()->takes, 1);
    EXPECT_EQ(w->book_page()->book, book);
    EXPECT_EQ(w->plan_page()->shows, 1);
    EXPECT_EQ(w->plan_page()->plan, plan);
    // The header drops the account that was signed out.
    ASSERT_FALSE(meter.isEmpty());
    EXPECT_TRUE(w->meter->text().isEmpty());
}
