#pragma once
// The chat page on a stand-in window (fake_window.h) with a real service client talking
// to a fresh stand-in service, and readers of what the page's list areas show.

#include "chat/chat_page.h"

#include "fake_window.h"
#include "routes.h"
#include "service/daza_api.h"
#include "lang/i18n.h"
#include "lang/themes.h"
#include "standin.h"
#include "test_env.h"
#include "window/row_pool.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

using namespace daza;

namespace daza::test {

using daza::standin::Answer;
using daza::standin::StandIn;

inline const char* const FRIENDS = "/api/phone/friends";

// The rows a list area shows, in order: its widgets that are not hidden, with the rows a
// pool in it holds now (those near the view) in its place.
inline QList<QWidget*> widgets_of(QLayout* layout) {
    QList<QWidget*> out;
    for (QWidget* w : laid_out_rows(layout))
        if (!w->isHidden()) out << w;
    return out;
}

// What a user reads in a list area: button captions as shown (without the invisible
// direction mark) and label texts.
inline QString shown(QWidget* w) {
    if (auto* b = qobject_cast<QPushButton*>(w))
        return b->text().replace(QStringLiteral("&&"), QStringLiteral("&")).remove(QChar(0x200E));
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    // A thread row: the bubble inside it.
    if (auto* l = w->findChild<QLabel*>()) return l->text();
    return QStringLiteral("<?>");
}

// Whether a thread row's bubble stands in the row's right half, as laid out.
inline bool bubble_at_right(QWidget* row) {
    row->layout()->activate();
    const QLabel* l = row->findChild<QLabel*>();
    return l && l->geometry().center().x() > row->width() / 2;
}

inline QStringList texts_of(QLayout* layout) {
    QStringList out;
    for (QWidget* w : widgets_of(layout)) out << shown(w);
    return out;
}

class ChatPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::fresh_appdata();
        set_lang(QStringLiteral("en"));
        themes::use(QStringLiteral("tovrin"));
        server = std::make_unique<StandIn>();
        ASSERT_TRUE(server->start());
        setenv("DAZA_BASE_OVERRIDE", server->origin().c_str(), 1);
        desk = std::make_unique<FakeWindow>();
        page = std::make_unique<ChatPage>(desk.get());
    }
    void TearDown() override {
        desk->settle();
        page.reset();
        desk.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        server.reset();
        unsetenv("DAZA_BASE_OVERRIDE");
        set_lang(QStringLiteral("fa"));
    }
    void sign_in(const std::string& name) {
        std::string token;
        {
            std::lock_guard<std::mutex> lock(server->state().mutex);
            token = server->state().account_by_name(name)->key;
        }
        desk->client->session_set("key", token);
        desk->client->session_set("username", name);
    }
    // Shows the page as the active window (the friend thread is polled only then).
    void activate() {
        page->resize(900, 600);
        page->show();
        QApplication::setActiveWindow(page.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    }
    // Requests that reached the friends path, by their "op" and "peer".
    QStringList friends_requests() const {
        QStringList out;
        for (const auto& r : server->received()) {
            if (r.path != FRIENDS) continue;
            const Json body = r.json().value_or(Json::object());
            QString line = QString::fromStdString(body.value("op", std::string("?")));
            if (body.contains("peer")) line += QStringLiteral(" ") + QString::fromStdString(body["peer"].get<std::string>());
            out << line;
        }
        return out;
    }
    QStringList column() const { return texts_of(page->people); }
    QStringList thread() const { return texts_of(page->thread); }

    // Scrolls the pool's area until its k-th row is in view, as a user would, and gives the
    // widget that shows it (null when it never comes).
    static QWidget* scroll_to_row(QScrollArea* area, RowPool* pool, int k) {
        QScrollBar* bar = area->verticalScrollBar();
        // Again while the area is still being laid out (its range grows in steps).
        for (int round = 0; round < 20; ++round) {
            const int top = pool->mapTo(area->widget(), QPoint(0, pool->top_of(k))).y();
            bar->setValue(std::min(bar->maximum(), top));
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            if (QWidget* w = pool->widget_of(k)) return w;
        }
        return nullptr;
    }
    // Every line of the open thread, read by scrolling through it from the top.
    QStringList thread_lines() const {
        QStringList out;
        for (int k = 0; k < page->bubble_rows->count(); ++k) {
            QWidget* row = scroll_to_row(page->thread_scroll, page->bubble_rows, k);
            out << (row ? shown(row) : QStringLiteral("<unreachable>"));
        }
        return out;
    }

    std::unique_ptr<StandIn> server;
    std::unique_ptr<FakeWindow> desk;
    std::unique_ptr<ChatPage> page;
};

}  // namespace daza::test
