// The support page against the stand-in: topics, the ticket list, a thread, answers,
// closing, reports, refusals, a service that is down and a user who is signed out.
#include "account/support_page.h"
#include "page_fixture.h"
#include "reading_side.h"
#include "window/row_pool.h"

#include <QAbstractTextDocumentLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

using namespace daza;
using daza::test::StandInPage;

namespace {

struct SupportFixture : StandInPage {
    void make() { page = std::make_unique<SupportPage>(desk.get()); }
    void drop_page() override { page.reset(); }

    QPushButton* button(const QString& text) {
        for (auto* b : page->findChildren<QPushButton*>())
            if (b->text() == text) return b;
        ADD_FAILURE() << "no button " << text.toStdString();
        return nullptr;
    }
    void click(const QString& text) {
        if (QPushButton* b = button(text)) b->click();
        settle();
    }
    // What the list area shows: the card's text, or the rows' captions.
    QStringList list_shown() {
        QStringList out;
        for (QWidget* w : laid_out_rows(page->list)) {
            if (auto* l = qobject_cast<QLabel*>(w)) out << QStringLiteral("card: ") + l->text();
            if (auto* b = qobject_cast<QPushButton*>(w)) out << b->text();
        }
        return out;
    }
    QPushButton* row(int i) { return qobject_cast<QPushButton*>(page->ticket_pool->widget_of(i)); }
    // What the thread shows: the card's text, then each message's line that has a row now.
    QString thread_shown() {
        QStringList lines{page->thread->text()};
        for (int k = 0; k < page->message_pool->count(); ++k)
            if (auto* l = qobject_cast<QLabel*>(page->message_pool->widget_of(k))) lines << l->text();
        return lines.join(QLatin1Char('\n'));
    }
    std::unique_ptr<SupportPage> page;
};

QString u(const char* s) { return QString::fromUtf8(s); }

}  // namespace

TEST_F(SupportFixture, BuildsTheControlsInOrder) {
    make();
    EXPECT_EQ(page->kicker->text(), u("DAZA"));
    EXPECT_EQ(page->title_lbl->text(), t("support"));
    EXPECT_EQ(page->text->placeholderText(), t("support_hint"));
    QStringList all;
    for (auto* b : page->findChildren<QPushButton*>()) all << b->text();
    EXPECT_EQ(all, (QStringList{u("Connection"), u("Buy"), u("Account"), u("Other"), u("New ticket"),
                                u("Send a message"), u("Close ticket"), u("Report")}));
    EXPECT_EQ(page->topic, u("other"));
    EXPECT_EQ(page->thread->objectName(), u("card"));
    EXPECT_EQ(page->thread->textFormat(), Qt::PlainText);
}

TEST_F(SupportFixture, TicketFromOpeningToClosing) {
    sign_in();
    make();
    page->on_show();
    settle();
    EXPECT_EQ(list_shown(), (QStringList{u("card: No tickets")}));

    click(u("Account"));
    EXPECT_EQ(page->status->text(), u("Topic · account"));
    page->text->setText(u("  VPN drops at night "));
    click(u("New ticket"));
    EXPECT_EQ(page->status->text(), u("Ticket opened"));
    EXPECT_EQ(page->text->text(), QString());
    settle();
    ASSERT_EQ(list_shown(), (QStringList{u("account · open")}));
    const auto sent = server.last("/api/support/ticket");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->json()->at("topic"), "account");
    EXPECT_EQ(sent->json()->at("text"), "VPN drops at night");
    EXPECT_EQ(thread_shown(), QString());

    row(0)->click();
    settle();
    EXPECT_EQ(thread_shown(), u("account\nopen\nsara: VPN drops at night"));

    page->text->setText(u("Still dropping"));
    click(u("Send a message"));
    settle();
    EXPECT_EQ(page->status->text(), u("Sent"));
    EXPECT_EQ(thread_shown(), u("account\nopen\nsara: VPN drops at night\nsara: Still dropping"));

    click(u("Close ticket"));
    settle();
    EXPECT_EQ(page->status->text(), u("Closed"));
    EXPECT_EQ(list_shown(), (QStringList{u("account · closed")}));
    // The thread card keeps its text until the next read.
    EXPECT_EQ(thread_shown(), u("account\nopen\nsara: VPN drops at night\nsara: Still dropping"));

    // The service refuses an answer to a closed ticket; its message stands and the text stays.
    page->text->setText(u("one more"));
    click(u("Send a message"));
    EXPECT_EQ(page->status->text(), u("This ticket is closed."));
    EXPECT_EQ(page->text->text(), u("one more"));
}

TEST_F(SupportFixture, ShortMessagesAreRefusedBeforeSending) {
    sign_in();
    make();
    struct Case {
        const char* button;
        const char* typed;
    };
    const Case cases[] = {{"New ticket", " x "}, {"Report", "x"}, {"Send a message", "a long enough message"}};
    for (const Case& c : cases) {
        page->status->clear();
        page->text->setText(u(c.typed));
        click(u(c.button));
        EXPECT_EQ(page->status->text(), t("support_short")) << c.button;
        EXPECT_EQ(page->text->text(), u(c.typed)) << c.button;
    }
    // Close with no ticket open does nothing at all.
    click(u("Close ticket"));
    EXPECT_EQ(page->status->text(), t("support_short"));
    EXPECT_EQ(server.received().size(), 0u);

    // Two characters go out, trimmed.
    page->text->setText(u(" ok "));
    click(u("Report"));
    EXPECT_EQ(page->status->text(), u("Report received"));
    EXPECT_EQ(server.last("/api/support/report")->json()->at("text"), "ok");
    EXPECT_EQ(page->text->text(), QString());
}

TEST_F(SupportFixture, RowsOpenTheirOwnIdAndSendTheCapturedTicket) {
    sign_in();
    make();
    server.script("/api/support/tickets",
                  standin::Answer::json(200, {{"tickets", {{{"id", 7}, {"status", "open"}},
                                                           {{"topic", "buy"}},
                                                           {{"id", "a.b"}, {"topic", "buy"}, {"status", "new"}}}}}));
    page->on_show();
    settle();
    ASSERT_EQ(list_shown(), (QStringList{u("other · open"), u("buy · "), u("buy · new")}));

    row(1)->click();  // no id: nothing happens
    settle();
    EXPECT_EQ(page->ticket_id, QString());
    EXPECT_EQ(hits("/api/support/ticket/7"), 0);

    row(0)->click();
    EXPECT_EQ(page->ticket_id, u("7"));
    settle();
    EXPECT_EQ(hits("/api/support/ticket/7"), 1);
    // Not the user's ticket: the service's message goes into the thread card.
    EXPECT_EQ(thread_shown(), u("No such ticket."));

    row(2)->click();
    settle();
    EXPECT_EQ(page->ticket_id, u("a.b"));
    EXPECT_EQ(hits("/api/support/ticket/a%2Eb"), 1);
}

TEST_F(SupportFixture, FailuresKeepWhatWasTyped) {
    sign_in();
    make();
    page->on_show();
    settle();
    service_down();
    page->text->setText(u("VPN drops at night"));
    click(u("New ticket"));
    EXPECT_EQ(page->status->text(), t("net_down"));
    EXPECT_EQ(page->text->text(), u("VPN drops at night"));
    EXPECT_EQ(list_shown(), (QStringList{u("card: No tickets")}));
}

TEST_F(SupportFixture, ServiceAnswersOnTheStatusLine) {
    sign_in();
    make();
    page->ticket_id = u("T1");
    struct Case {
        const char* path;
        standin::Answer answer;
        const char* button;
        QString want;
    };
    const Case cases[] = {
        {"/api/support/ticket/T1/close", standin::Answer::json(404, {{"detail", "x"}}), "Close ticket", t("soon")},
        {"/api/support/ticket/T1/reply", standin::Answer::json(500, Json::object()), "Send a message",
         t("server_silent")},
        {"/api/support/report", standin::Answer::json(200, {{"reward", "+1 gold"}}), "Report", u("+1 gold")},
    };
    for (const Case& c : cases) {
        server.script_once(c.path, c.answer);
        page->text->setText(u("some words"));
        click(u(c.button));
        EXPECT_EQ(page->status->text(), c.want) << c.button;
    }
    // The close answered 404 and still reloaded the list.
    settle();
    EXPECT_GE(hits("/api/support/tickets"), 1);
}

TEST_F(SupportFixture, SignedOutShowsTheSignInCard) {
    make();
    page->on_show();
    settle();
    EXPECT_EQ(page->status->text(), t("need_login"));
    EXPECT_EQ(desk->gates, 1);
    page->text->setText(u("VPN drops at night"));
    for (const char* b : {"New ticket", "Report"}) click(u(b));
    page->ticket_id = u("T1");
    click(u("Close ticket"));
    EXPECT_EQ(desk->gates, 4);
    EXPECT_EQ(server.received().size(), 0u);
    EXPECT_EQ(page->text->text(), u("VPN drops at night"));
}

namespace {

// Where each character of each line of a plain-text card stands, laid out as the card lays it
// out (each line by its own first strong character, one line per paragraph): x of its middle.
QList<QVector<qreal>> card_middles(QLabel* card, QStringList* lines) {
    QTextDocument doc;
    doc.setDefaultFont(card->font());
    doc.setPlainText(card->text());
    doc.setTextWidth(100000);
    doc.documentLayout();
    QList<QVector<qreal>> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QTextLine line = b.layout()->lineAt(0);
        QVector<qreal> mid;
        for (int i = 0; i < b.length() - 1; ++i) mid << (line.cursorToX(i) + line.cursorToX(i + 1)) / 2;
        out << mid;
        *lines << b.text();
    }
    return out;
}

}  // namespace

// In Persian every line of the thread card reads from the right: a Persian reply after its
// sender's name ends in its full stop on the left, a Latin one keeps its own order with its
// full stop at its right end, and the name comes first, on the right.
TEST_F(SupportFixture, InPersianTheThreadReadsFromTheRight) {
    test::PersianRightToLeft persian;
    sign_in();
    make();
    page->resize(700, 500);
    page->show();
    const QString fa_reply = u("اتصال شب‌ها قطع می‌شود.");
    struct Case {
        const char* what;
        Json message;
        QString words;   // the message's words as they show
        bool persian;    // read from the right
        bool name_right; // the name stands right of the words (a Latin line reads from the left)
    } cases[] = {
        {"a Persian reply from a Latin name", {{"from", "sara"}, {"text", fa_reply.toStdString()}}, fa_reply, true, true},
        {"a Latin reply from a Latin name", {{"from", "support"}, {"text", "Try the other server."}},
         u("Try the other server."), false, false},
        {"a Latin reply from a Persian name", {{"from", u8"پشتیبان"}, {"text", "Try again."}}, u("Try again."), false,
         true},
        {"a Persian line without a name", Json(fa_reply.toStdString()), fa_reply, true, true},
        {"a Latin line without a name", Json("It works now."), u("It works now."), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.script_once("/api/support/ticket/T9",
                           standin::Answer::json(200, {{"id", "T9"}, {"topic", "connection"}, {"status", "open"},
                                                       {"messages", Json::array({c.message})}}));
        page->_open(u("T9"));
        settle();
        // Topic and status on the card, each opening on the right; the message in its row below.
        EXPECT_TRUE(test::first_line_at_right(page->thread));
        ASSERT_EQ(page->message_pool->count(), 1);
        auto* row = qobject_cast<QLabel*>(page->message_pool->widget_of(0));
        ASSERT_NE(row, nullptr);
        QStringList lines;
        const QList<QVector<qreal>> mid = card_middles(row, &lines);
        ASSERT_EQ(lines.size(), 1) << row->text().toStdString();
        const QString& line = lines[0];
        const QVector<qreal>& x = mid[0];
        const int start = line.indexOf(c.words), stop = line.lastIndexOf(QLatin1Char('.'));
        ASSERT_GE(start, 0) << line.toStdString();
        // The first letter of the words, then their full stop, in the words' own order.
        if (c.persian)
            EXPECT_GT(x[start], x[stop]);
        else
            EXPECT_LT(x[start], x[stop]);
        // The full stop ends the words: nothing of them beyond it.
        for (int i = start; i < stop; ++i)
            EXPECT_TRUE(c.persian ? x[i] > x[stop] : x[i] < x[stop]) << "at " << i;
        // The sender's name, when there is one, comes first: on the right, or on the left of a
        // line all in Latin letters.
        const int colon = line.indexOf(u(": "));
        if (colon > 0) {
            for (int i = start; i <= stop; ++i)
                EXPECT_TRUE(c.name_right ? x[colon - 1] > x[i] : x[colon - 1] < x[i]) << "at " << i;
        }
        // The message's row opens on the right too.
        EXPECT_TRUE(test::first_line_at_right(row));
    }
}

// Scrolls the page down as a user's wheel does until the k-th row of the pool is whole in view;
// its widget, or null when the end of the page came first.
static QWidget* scroll_to_row(SupportPage& p, RowPool* pool, int k) {
    QScrollBar* bar = p.scroll->verticalScrollBar();
    for (int v = 0;; v = std::min(bar->maximum(), v + bar->singleStep())) {
        bar->setValue(v);
        QCoreApplication::processEvents();
        if (QWidget* w = pool->widget_of(k)) {
            const QRect seen(w->mapTo(p.scroll->viewport(), QPoint(0, 0)), w->size());
            if (seen.top() >= 0 && seen.bottom() < p.scroll->viewport()->height()) return w;
        }
        if (v >= bar->maximum()) return nullptr;
    }
}

TEST_F(SupportFixture, EveryTicketAndTheNewestAnswerOfALongThreadAreReached) {
    sign_in();
    make();
    Json tickets = Json::array();
    for (int i = 0; i < 250; ++i) tickets.push_back({{"id", "T" + std::to_string(i)}, {"topic", "buy"}, {"status", "open"}});
    server.script("/api/support/tickets", standin::Answer::json(200, {{"tickets", tickets}}));
    Json messages = Json::array();
    for (int i = 0; i < 249; ++i) messages.push_back({{"from", i % 2 ? "desk" : "sara"}, {"text", "message " + std::to_string(i)}});
    // The desk's newest answer, long enough to wrap over several lines.
    const std::string newest = "Your plan was renewed today; " + std::string(300, 'w');
    messages.push_back({{"from", "desk"}, {"text", newest}});
    server.script("/api/support/ticket/T249",
                  standin::Answer::json(200, {{"topic", "buy"}, {"status", "answered"}, {"messages", messages}}));
    page->resize(700, 600);
    page->show();
    page->on_show();
    settle();

    // The last ticket, past the old limit of 200 rows, is reached by scrolling and opens.
    auto* last = qobject_cast<QPushButton*>(scroll_to_row(*page, page->ticket_pool, 249));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->text(), u("buy · open"));
    QTest::mouseClick(last, Qt::LeftButton);
    EXPECT_EQ(page->ticket_id, u("T249"));
    settle();
    EXPECT_EQ(page->thread->text(), u("buy\nanswered"));

    // Every message is there, the newest last, whole in its row.
    ASSERT_EQ(page->message_pool->count(), 250);
    auto* answer = qobject_cast<QLabel*>(scroll_to_row(*page, page->message_pool, 249));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->text(), u("desk: ") + QString::fromStdString(newest));
    EXPECT_GE(answer->height(), answer->heightForWidth(answer->width()));
    auto* first = qobject_cast<QLabel*>(scroll_to_row(*page, page->message_pool, 0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(), u("sara: message 0"));
    // A long thread costs a few screens of rows.
    EXPECT_LT(page->message_pool->made().size(), 60);
    EXPECT_LT(page->ticket_pool->made().size(), 60);
}
