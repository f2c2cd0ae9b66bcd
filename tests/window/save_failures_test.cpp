// A data folder that cannot be written, met by the actions that remember a choice: each one
// finishes and says its own result, the failure is told once on the status line and in the
// log, and nothing escapes the handler (which the program would report as a crash).
#include "base/text.h"
#include "lang/i18n.h"
#include "lang/themes.h"
#include "service/daza_api.h"
#include "settings/settings_page.h"
#include "test_env.h"
#include "transport/data_dir.h"
#include "vpn/lanes.h"
#include "vpn/loopback_server.h"
#include "vpn_page/fake_engine.h"
#include "vpn_page/vpn_page.h"
#include "window/daza_window.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>

using namespace daza;

namespace {

QString log_text() {
    QFile f(log_path());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

struct Unwritable : ::testing::Test {
    test::FakeEngine engine;
    std::unique_ptr<test::LoopbackServer> listener;
    std::unique_ptr<DazaWindow> w;
    VpnPage* vpn = nullptr;
    SettingsPage* settings = nullptr;

    void SetUp() override {
        test::fresh_appdata();
        set_lang(QStringLiteral("en"));
        themes::use(QStringLiteral("tovrin"));
        listener = std::make_unique<test::LoopbackServer>();
        w = std::make_unique<DazaWindow>(
            [this](const QString& key, DazaWindow& desk) -> QWidget* {
                if (key == QLatin1String("vpn")) return vpn = new VpnPage(&desk, &engine);
                if (key == QLatin1String("settings")) return settings = new SettingsPage(&desk);
                return nullptr;
            },
            DazaWindow::Pages::all_at_once);
        ASSERT_TRUE(vpn && settings);
        // What the window starts with (the shelf) has finished before the folder turns.
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->_busy == 0; }, 30000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w->_status_pace || !w->_status_pace->isActive(); }, 30000));
        const QString link = QStringLiteral("trojan://p@127.0.0.1:%1?type=grpc&security=tls#up").arg(listener->port());
        Json links = Json::array({ss(link)});
        Json rows = Json::array({Json{{"remark", "A"}, {"scheme", "vless"}, {"lane", "vless:ws/tls"}, {"host", ""}, {"port", 0}},
                                 Json{{"remark", "B"}, {"scheme", "trojan"}, {"lane", "trojan:grpc/tls"}, {"host", ""}, {"port", 0}}});
        vpn->pretest_timeout_ms = 2000;
        vpn->show_plan(Json{{"links", links}, {"rows", rows}, {"active", true}, {"note", ""}}, Json::object());
        // Something the file cannot replace holds the save's working name: every save fails,
        // also for root, who may write into a read-only folder.
        ASSERT_TRUE(QDir().mkpath(session_path() + QStringLiteral(".part/inside")));
    }
    void TearDown() override {
        if (w) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return w->_busy == 0; }, 30000));
            w.reset();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QDir(session_path() + QStringLiteral(".part")).removeRecursively();
        set_lang(QStringLiteral("fa"));
    }
    QPushButton* scheme_button(const QString& caption) {
        for (QPushButton* b : vpn->findChildren<QPushButton*>())
            if (b->text() == caption) return b;
        return nullptr;
    }
};

int save_failures_logged() { return log_text().count(QStringLiteral("FAILED — session save")); }

TEST_F(Unwritable, EveryActionThatSavesSaysItsResultAndTellsTheFailureOnce) {
    struct Case {
        const char* name;
        std::function<void(Unwritable&)> act;
        // Where the action says its result, and the text it says (worked out after the act:
        // a language choice changes the language of the texts that follow).
        std::function<QString(Unwritable&)> shown;
        std::function<QString(Unwritable&)> result;
    };
    auto status_line = [](Unwritable& f) { return f.w->status->text(); };
    const QString link_label = lane_of(QStringLiteral("trojan://p@127.0.0.1:1?type=grpc&security=tls#up")).label;
    const std::vector<Case> cases = {
        {"connect", [](Unwritable& f) { f.vpn->connect_btn->click(); }, status_line,
         [](Unwritable&) { return t("connected") + QStringLiteral(" \u00B7 vless:ws/tls"); }},
        {"scheme button",
         [](Unwritable& f) {
             QPushButton* b = f.scheme_button(QStringLiteral("Prefer trojan"));
             ASSERT_NE(b, nullptr);
             b->click();
         },
         status_line, [](Unwritable&) { return QStringLiteral("Prefer trojan"); }},
        {"test routes", [](Unwritable& f) { f.vpn->test_btn->click(); }, status_line,
         [link_label](Unwritable&) { return QStringLiteral("Prefer ") + link_label; }},
        {"import",
         [](Unwritable& f) {
             f.vpn->import_box->setText(QStringLiteral("vless://id@127.0.0.1:443?type=ws&security=tls#mine"));
             f.vpn->import_btn->click();
         },
         [](Unwritable& f) { return f.vpn->more->text(); },
         [](Unwritable&) { return fill(t("vpn_import_ok"), {{QStringLiteral("n"), fa_digits(1)}}); }},
        {"language",
         [](Unwritable& f) {
             QComboBox* box = f.settings->lang_box;
             box->setCurrentIndex(box->findData(box->currentData().toString() == QLatin1String("fa")
                                                    ? QStringLiteral("en")
                                                    : QStringLiteral("fa")));
         },
         [](Unwritable& f) { return f.settings->status->text(); }, [](Unwritable&) { return t("lang_unsaved"); }},
        {"theme",
         [](Unwritable& f) {
             QComboBox* box = f.settings->theme_box;
             box->setCurrentIndex(box->findData(QStringLiteral("day_time")));
         },
         status_line,
         [](Unwritable&) { return fill(t("theme_unsaved"), {{QStringLiteral("name"), QStringLiteral("Day Time")}}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString failure = t("data_folder_unwritable");
        const int logged = save_failures_logged();
        // An error escaping a handler is what the program's crash box would report.
        QString escaped;
        try {
            c.act(*this);
            // The failure is told first, and held there long enough to be read ...
            EXPECT_TRUE(QTest::qWaitFor([&] { return w->status->text() == failure; }, 30000))
                << w->status->text().toStdString();
            EXPECT_TRUE(w->status->styleSheet().contains(QStringLiteral("#C47A6A")));
            // ... then the action's own result follows.
            if (w->_status_pace && w->_status_pace->isActive()) w->_status_pace->start(0);
            EXPECT_TRUE(QTest::qWaitFor([&] { return c.shown(*this) == c.result(*this); }, 30000))
                << c.shown(*this).toStdString();
            EXPECT_TRUE(QTest::qWaitFor([&] { return w->_busy == 0; }, 30000));
        } catch (const std::exception& e) {
            escaped = QString::fromUtf8(e.what());
        }
        EXPECT_EQ(escaped, QString());
        EXPECT_EQ(save_failures_logged(), logged + 1);
        TearDown();
        SetUp();
    }
}

// A failure that repeats while the folder stays unwritable is told once, not queued again
// behind itself: the next result is not kept waiting by copies of the same notice.
TEST_F(Unwritable, ARepeatedFailureIsNotQueuedAgainBehindItself) {
    const QString failure = t("data_folder_unwritable");
    for (const QString& scheme : {QStringLiteral("trojan"), QStringLiteral("vless"), QStringLiteral("trojan")}) {
        QPushButton* b = scheme_button(QStringLiteral("Prefer ") + scheme);
        ASSERT_NE(b, nullptr);
        b->click();
    }
    EXPECT_EQ(w->status->text(), failure);
    // What waits to be shown next: the three results in turn, and no copy of the notice.
    QStringList waiting;
    for (const auto& entry : w->_status_queue) waiting << entry.text;
    EXPECT_EQ(waiting, (QStringList{"Prefer trojan", "Prefer vless", "Prefer trojan"}));
}

}  // namespace
