// The assistant page against the local stand-in: its status line, questions with the state
// snapshot, the conversation list, confirmed actions and file announcements.
#include "assistant/assistant_page.h"
#include "fake_window.h"
#include "lang/i18n.h"
#include "lang/themes.h"
#include "reading_side.h"
#include "standin.h"
#include "test_env.h"
#include "vpn/vpn_core.h"
#include "window/vpn_control.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

using namespace daza;
using daza::test::FakeWindow;
using standin::Answer;
using standin::StandIn;

namespace {

struct CountingVpn : VpnControl {
    void _connect() override { ++connects; }
    void _stop() override {}
    bool connecting() const override { return false; }
    int connects = 0;
};

struct AskPage : ::testing::Test {
    void SetUp() override {
        test::fresh_appdata();
        set_lang(QStringLiteral("en"));
        themes::use(QStringLiteral("tovrin"));
        ASSERT_TRUE(server.start());
        setenv("DAZA_BASE_OVERRIDE", server.origin().c_str(), 1);
        desk = std::make_unique<FakeWindow>();
        desk->vpn = &vpn;
        page = std::make_unique<AssistantPage>(desk.get());
        AssistantPage::confirm = [this](QWidget*, const QString& text) {
            asked << text;
            return say_yes;
        };
        AssistantPage::choose_file = [this](QWidget*, const QString&) { return picked; };
        core().last_error.set(QString());
    }
    void TearDown() override {
        desk->settle();
        page.reset();
        desk.reset();
        unsetenv("DAZA_BASE_OVERRIDE");
        set_lang(QStringLiteral("fa"));
        core().last_error.set(QString());
    }
    void sign_in() {
        desk->client->login(QStringLiteral("ali"), QStringLiteral("ali-demo-pass"));
        server.clear_received();
    }
    void ask(const QString& text) {
        page->box->setText(text);
        page->go->click();
        ASSERT_TRUE(desk->settle());
    }
    std::optional<Json> last_body(const std::string& path) {
        auto r = server.last(path);
        if (!r) return std::nullopt;
        return r->json();
    }
    QStringList texts() const {
        QStringList out;
        for (const auto& l : page->_lines) out << l.text;
        return out;
    }
    QStringList cards() const {
        QStringList out;
        for (int i = 1; i < page->body->count(); ++i)
            if (auto* l = qobject_cast<QLabel*>(page->body->itemAt(i)->widget())) out << l->text();
        return out;
    }

    StandIn server;
    CountingVpn vpn;
    std::unique_ptr<FakeWindow> desk;
    std::unique_ptr<AssistantPage> page;
    QStringList asked;
    bool say_yes = true;
    QString picked;
};

namespace {

// The middle of each character's place on screen when a label lays `text` out as one line,
// in the direction its first strong letter gives (as a plain-text label does).
QVector<qreal> places(const QString& text) {
    return test::char_middles(text, text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
}

struct RightToLeftScope {
    RightToLeftScope() {
        set_lang(QStringLiteral("fa"));
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    }
    ~RightToLeftScope() {
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        set_lang(QStringLiteral("en"));
    }
};

}  // namespace

// In Persian a Latin question reads as typed, its "?" at its end, after the speaker's name on
// the right, and the line stands on the right like the rest of the page.
TEST_F(AskPage, LatinLinesReadInOrderInsidePersianLines) {
    RightToLeftScope rtl;
    AssistantPage fa_page(desk.get());
    fa_page._toggle_fold();
    fa_page._add(t("assistant_you"), QStringLiteral("what is my plan?"));
    fa_page._add(t("assistant_bot"), QString::fromUtf8(u8"پلن شما ۵۰ گیگ است."));
    QList<QLabel*> shown;
    for (int i = 1; i < fa_page.body->count(); ++i)
        if (auto* l = qobject_cast<QLabel*>(fa_page.body->itemAt(i)->widget())) shown << l;
    ASSERT_EQ(shown.size(), 2);

    const QString line = shown[0]->text();
    EXPECT_TRUE(line.isRightToLeft()) << line.toStdString();
    const QVector<qreal> mid = places(line);
    const int w = line.indexOf(QLatin1Char('w'));
    const int n = line.indexOf(QStringLiteral("plan")) + 3;
    const int q = line.indexOf(QLatin1Char('?'));
    const int you = line.indexOf(t("assistant_you"));
    ASSERT_TRUE(w >= 0 && q >= 0 && you >= 0);
    EXPECT_LT(mid[w], mid[n]);
    EXPECT_LT(mid[n], mid[q]) << "the question mark stands after the question";
    EXPECT_GT(mid[you], mid[q]) << "the speaker comes first, on the right";
    for (QLabel* l : shown) EXPECT_TRUE(l->alignment() & Qt::AlignRight) << l->text().toStdString();
    // A Persian answer is left as it is.
    EXPECT_TRUE(shown[1]->text().endsWith(QString::fromUtf8(u8"پلن شما ۵۰ گیگ است.")));
}

TEST_F(AskPage, ShowingSignedOutAsksForASignInAndSendsNothing) {
    page->on_show();
    EXPECT_EQ(desk->gates, 1);
    EXPECT_TRUE(server.received().empty());
}

TEST_F(AskPage, ShowingPaintsTheServiceRemark) {
    sign_in();
    page->on_show();
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(page->status->text(), QStringLiteral("Assistant is online"));
}

TEST_F(AskPage, StatusRepliesLandOnTheStatusLine) {
    struct Case {
        const char* name;
        int code;
        Json body;
        QString want;
    };
    const QString keep = QStringLiteral("before");
    const Case cases[] = {
        {"404 with msg", 404, Json{{"msg", "hello"}}, QStringLiteral("The assistant is not live yet")},
        {"501", 501, Json::object(), QStringLiteral("The assistant is not live yet")},
        {"long msg", 200, Json{{"msg", std::string(300, 'm')}}, QString(240, QLatin1Char('m'))},
        {"500 with msg", 500, Json{{"msg", " down "}}, QStringLiteral("down")},
        {"500 without msg", 500, Json{{"detail", "Broken"}}, QStringLiteral("Broken")},
        {"0 unchanged", 0, Json::object(), keep},
        {"403 unchanged", 403, Json::object(), keep},
        {"200 without msg unchanged", 200, Json::object(), keep},
        {"null msg", 200, Json{{"msg", nullptr}}, keep},
        {"msg a number above 2^63 - 1", 200, Json{{"msg", std::uint64_t(18446744073709551615ULL)}},
         QStringLiteral("18446744073709551615")},
        {"msg 2^63", 200, Json{{"msg", std::uint64_t(9223372036854775808ULL)}}, QStringLiteral("9223372036854775808")},
        {"msg a negative number", 200, Json{{"msg", -42}}, QStringLiteral("-42")},
    };
    for (const auto& c : cases) {
        page->status->setText(keep);
        page->_paint_status(c.code, c.body);
        EXPECT_EQ(page->status->text(), c.want) << c.name;
    }
}

TEST_F(AskPage, TheSnapshotCarriesTheHeaderQuotaAndNoSecrets) {
    struct Case {
        const char* name;
        Json sync;
        std::string volume;
    };
    const Case cases[] = {
        {"11 digits", Json{{"header", {{"quota_bytes", 12345678901LL}}}}, "12345678901"},
        {"16 digits", Json{{"header", {{"quota_bytes", 1234567890123456LL}}}}, ""},
        {"no header", Json{{"header", "x"}}, ""},
        {"no sync", Json(nullptr), ""},
    };
    for (const auto& c : cases) {
        desk->client->session_set("sync", c.sync);
        EXPECT_EQ(page->_state()["volume"], c.volume) << c.name;
    }
    core().last_error.set(QStringLiteral("failed on vless://abc@host:443"));
    const Json s = page->_state();
    EXPECT_EQ(s["screen"], "Daza");
    EXPECT_EQ(s["server"], "");
    EXPECT_EQ(s["last_error"], "");
}

TEST_F(AskPage, AQuestionSendsTheSnapshotAndTheReplyTakesTheWaitingLine) {
    sign_in();
    desk->client->session_set("sync", Json{{"header", {{"quota_bytes", 50000000000LL}}}});
    core().last_error.set(QStringLiteral("vless://secret@host"));
    say_yes = false;
    ask(QStringLiteral("  how much volume?  "));

    auto body = last_body("/api/assistant/ask");
    ASSERT_TRUE(body);
    EXPECT_EQ((*body)["text"], "how much volume?");
    EXPECT_EQ((*body)["screen"], "Daza");
    EXPECT_EQ((*body)["state"]["screen"], "Daza");
    EXPECT_EQ((*body)["state"]["server"], "");
    EXPECT_EQ((*body)["state"]["volume"], "50000000000");
    EXPECT_EQ((*body)["state"]["last_error"], "");

    EXPECT_EQ(texts(), (QStringList{QStringLiteral("how much volume?"),
                                    QStringLiteral("Here is what I can do from this screen.")}));
    EXPECT_EQ(page->_lines[0].who, QStringLiteral("You"));
    EXPECT_EQ(page->_lines[1].who, QStringLiteral("Assistant"));
    EXPECT_EQ(page->status->text(), QStringLiteral("Answered"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], QStringLiteral("Should I do this?\nHere is what I can do from this screen.\nOpen the wallet"));
    EXPECT_TRUE(desk->pages.isEmpty());  // No runs nothing
}

TEST_F(AskPage, SignedOutOrBlankQuestionsStayInTheBox) {
    page->box->setText(QStringLiteral("   "));
    page->go->click();
    EXPECT_EQ(desk->gates, 0);
    page->box->setText(QStringLiteral("hello"));
    page->go->click();
    EXPECT_EQ(desk->gates, 1);
    EXPECT_EQ(page->box->text(), QStringLiteral("hello"));
    EXPECT_TRUE(page->_lines.isEmpty());
    EXPECT_TRUE(server.received().empty());
}

TEST_F(AskPage, LongQuestionsAndAnswersAreCut) {
    sign_in();
    server.script("/api/assistant/ask", Answer::json(200, {{"reply", std::string(1000, 'r')},
                                                          {"actions", {{{"id", "open_shop"}}}}}));
    ask(QString(600, QLatin1Char('q')));
    EXPECT_EQ((*last_body("/api/assistant/ask"))["text"], std::string(500, 'q'));
    EXPECT_EQ(page->_lines[0].text, QString(500, QLatin1Char('q')));
    EXPECT_EQ(page->_lines[1].text, QString(800, QLatin1Char('r')));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], QStringLiteral("Should I do this?\n") + QString(240, QLatin1Char('r')) +
                            QStringLiteral("\nopen_shop"));
    EXPECT_EQ(desk->pages, QStringList{QStringLiteral("shop")});
}

TEST_F(AskPage, RepliesAndTheirActions) {
    sign_in();
    struct Case {
        const char* name;
        Answer answer;
        QString line;
        int boxes;
        QStringList pages;
    };
    const Case cases[] = {
        {"404", Answer::json(404, {{"reply", "x"}, {"actions", {{{"id", "open_shop"}}}}}),
         QStringLiteral("The assistant is not live yet"), 0, {}},
        {"empty reply still offers", Answer::json(200, {{"reply", ""}, {"actions", {{{"id", "open_gifts"}}}}}),
         QStringLiteral("No answer came back."), 1, {QStringLiteral("gifts")}},
        {"500 with detail offers nothing",
         Answer::json(500, {{"detail", "Broken"}, {"actions", {{{"id", "open_shop"}}}}}), QStringLiteral("Broken"),
         0, {}},
        {"actions not a list", Answer::json(200, {{"reply", "r"}, {"actions", "open_shop"}}), QStringLiteral("r"), 0,
         {}},
        {"first item not allowed", Answer::json(200, {{"reply", "r"},
                                                      {"actions", {{{"id", "format_disk"}}, {{"id", "open_shop"}}}}}),
         QStringLiteral("r"), 0, {}},
        {"first item not an object", Answer::json(200, {{"reply", "r"}, {"actions", {"open_shop"}}}),
         QStringLiteral("r"), 0, {}},
        {"settings open the profile", Answer::json(200, {{"reply", "r"}, {"actions", {{{"id", "open_settings"}}}}}),
         QStringLiteral("r"), 1, {QStringLiteral("profile")}},
        {"daily", Answer::json(200, {{"reply", "r"}, {"actions", {{{"id", "open_daily"}}}}}), QStringLiteral("r"), 1,
         {QStringLiteral("daily")}},
        {"support", Answer::json(200, {{"reply", "r"}, {"actions", {{{"id", "open_support"}}}}}), QStringLiteral("r"),
         1, {QStringLiteral("support")}},
        {"volume", Answer::json(200, {{"reply", "r"}, {"actions", {{{"id", "show_volume"}}}}}), QStringLiteral("r"), 1,
         {QStringLiteral("wallet")}},
    };
    for (const auto& c : cases) {
        asked.clear();
        desk->pages.clear();
        page->_lines.clear();
        server.script("/api/assistant/ask", c.answer);
        ask(QStringLiteral("q"));
        ASSERT_EQ(page->_lines.size(), 2) << c.name;
        EXPECT_EQ(page->_lines[1].text, c.line) << c.name;
        EXPECT_EQ(asked.size(), c.boxes) << c.name;
        EXPECT_EQ(desk->pages, c.pages) << c.name;
    }
}

TEST_F(AskPage, ALongLabelIsCutAndConnectStartsTheVpn) {
    sign_in();
    server.script("/api/assistant/ask", Answer::json(200, {{"reply", "ok"},
                                                          {"actions", {{{"id", "connect_best"},
                                                                        {"label", std::string(100, 'l')}}}}}));
    ask(QStringLiteral("connect me"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].endsWith(QStringLiteral("\n") + QString(80, QLatin1Char('l'))));
    EXPECT_EQ(desk->pages, QStringList{QStringLiteral("vpn")});
    EXPECT_EQ(vpn.connects, 1);
}

TEST_F(AskPage, AFailedRequestKeepsTheWaitingLine) {
    sign_in();
    setenv("DAZA_BASE_OVERRIDE", ("http://127.0.0.1:" + std::to_string(standin::closed_port())).c_str(), 1);
    page.reset();
    auto session = desk->client->session_copy();
    desk = std::make_unique<FakeWindow>();
    desk->client->session_set("key", session["key"]);
    desk->client->session_set("username", session["username"]);
    page = std::make_unique<AssistantPage>(desk.get());
    ask(QStringLiteral("anyone?"));
    EXPECT_EQ(page->_lines.last().text, QStringLiteral("Thinking…"));
    EXPECT_FALSE(page->status->text().isEmpty());
}

TEST_F(AskPage, FortyLinesAreKeptAndALateReplyFindsItsOwnLine) {
    sign_in();
    for (int i = 0; i < 41; ++i) page->_add(QStringLiteral("You"), QString::number(i));
    ASSERT_EQ(page->_lines.size(), 40);
    EXPECT_EQ(page->_lines.first().text, QStringLiteral("1"));
    EXPECT_EQ(page->_lines.last().text, QStringLiteral("40"));

    // A slow reply: while it is out, more lines push the list along.
    Answer slow = Answer::json(200, {{"reply", "late answer"}});
    slow.delay = std::chrono::milliseconds(600);
    server.script("/api/assistant/ask", slow);
    page->box->setText(QStringLiteral("slow one"));
    page->go->click();
    for (int i = 0; i < 5; ++i) page->_add(QStringLiteral("You"), QStringLiteral("more %1").arg(i));
    ASSERT_TRUE(desk->settle());
    const QStringList now = texts();
    EXPECT_EQ(now.count(QStringLiteral("late answer")), 1);
    const int at = now.indexOf(QStringLiteral("late answer"));
    ASSERT_GE(at, 1);
    EXPECT_EQ(now[at - 1], QStringLiteral("slow one"));
    EXPECT_EQ(now.last(), QStringLiteral("more 4"));
    EXPECT_FALSE(now.contains(QStringLiteral("Thinking…")));
}

TEST_F(AskPage, ALateReplyForATrimmedLineChangesNothing) {
    page->_add(QStringLiteral("Assistant"), QStringLiteral("waiting"));
    const int gone = page->_lines.first().id;
    for (int i = 0; i < 40; ++i) page->_add(QStringLiteral("You"), QString::number(i));
    const QStringList before = texts();
    page->_replace(gone, QStringLiteral("late"));
    page->_replace(-1, QStringLiteral("late"));
    EXPECT_EQ(texts(), before);
}

TEST_F(AskPage, FoldingShowsAndHidesTheCards) {
    page->_add(QStringLiteral("You"), QStringLiteral("<b>hi</b>"));
    page->_add(QStringLiteral("Assistant"), QStringLiteral("hello"));
    EXPECT_TRUE(cards().isEmpty());
    EXPECT_EQ(page->fold->text(), QStringLiteral("Chat"));
    page->fold->click();
    EXPECT_EQ(page->fold->text(), QStringLiteral("Hide chat"));
    EXPECT_EQ(cards(), (QStringList{QStringLiteral("You: <b>hi</b>"), QStringLiteral("Assistant: hello")}));
    auto* first = qobject_cast<QLabel*>(page->body->itemAt(1)->widget());
    EXPECT_EQ(first->textFormat(), Qt::PlainText);
    EXPECT_EQ(first->objectName(), QStringLiteral("card"));
    page->fold->click();
    EXPECT_TRUE(cards().isEmpty());
    EXPECT_EQ(page->_lines.size(), 2);
    EXPECT_EQ(page->fold->text(), QStringLiteral("Chat"));
}

TEST_F(AskPage, TheTitleIsTwentyPixelsInTheThemeText) {
    const DazaTheme& th = themes::use(themes::ALL()[2].id);
    page->restyle();
    EXPECT_EQ(page->title_lbl->styleSheet(), QStringLiteral("color:") + th.text +
                                                 QStringLiteral("; font-family:Georgia; font-size:20px; "
                                                                "background:transparent;"));
}

TEST_F(AskPage, FilesAreAnnouncedByNameAndSizeOnly) {
    sign_in();
    QTemporaryDir dir;
    auto make = [&](const QString& name, qint64 size) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.resize(size);
        return path;
    };

    picked = make(QStringLiteral("big.bin"), 2000001);
    page->up->click();
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ(page->status->text(), QStringLiteral("That file is over the limit"));
    EXPECT_FALSE(server.last("/api/assistant/upload"));

    picked = make(QString(50, QLatin1Char('n')), 2000000);
    page->up->click();
    ASSERT_TRUE(desk->settle());
    auto body = last_body("/api/assistant/upload");
    ASSERT_TRUE(body);
    EXPECT_EQ((*body)["name"], std::string(40, 'n'));
    EXPECT_EQ((*body)["bytes"], 2000000);
    EXPECT_EQ(page->status->text(), QStringLiteral("The file name was sent to the assistant"));

    picked = make(QStringLiteral("empty.txt"), 0);
    page->up->click();
    ASSERT_TRUE(desk->settle());
    EXPECT_EQ((*last_body("/api/assistant/upload"))["bytes"], 0);

    server.clear_received();
    picked = dir.filePath(QStringLiteral("missing.txt"));
    page->up->click();
    EXPECT_EQ(page->status->text(), QStringLiteral("That file is not a photo"));
    picked.clear();
    page->up->click();
    ASSERT_TRUE(desk->settle());
    EXPECT_TRUE(server.received().empty());
}

}  // namespace
