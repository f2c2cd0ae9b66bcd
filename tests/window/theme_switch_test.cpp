// A change of theme from either place that offers it: the settings page's box and the theme
// wall show the same theme afterwards, and the window's frame is not restyled as a whole.
#include "base/text.h"
#include "lang/themes.h"
#include "service/daza_api.h"
#include "settings/settings_page.h"
#include "settings/themes_page.h"
#include "test_env.h"
#include "window/daza_window.h"
#include "window/motion.h"

#include <QColor>
#include <QComboBox>
#include <QEvent>
#include <QImage>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace daza;

namespace {

// The window with the two pages that choose a theme, a page without a ground of its own in the
// search slot, and placeholders elsewhere.
struct ThemeWindow {
    std::unique_ptr<DazaWindow> w;
    SettingsPage* settings = nullptr;
    ThemePage* wall = nullptr;
    QWidget* bare = nullptr;

    ThemeWindow() {
        test::fresh_appdata();
        set_motion_prefs(Json(0), Json(false));
        themes::use(QString::fromUtf8(DEFAULT_THEME));
        w = std::make_unique<DazaWindow>([this](const QString& key, DazaWindow& desk) -> QWidget* {
            if (key == QLatin1String("settings")) return settings = new SettingsPage(&desk);
            if (key == QLatin1String("themes")) return wall = new ThemePage(&desk);
            if (key == QLatin1String("search")) return bare = new QWidget;
            return nullptr;
        });
        w->resize(1100, 700);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        EXPECT_TRUE(QTest::qWaitFor([this] { return w->_busy == 0; }, 30000));
    }
    ~ThemeWindow() {
        if (w) {
            EXPECT_TRUE(QTest::qWaitFor([this] { return w->_busy == 0; }, 30000));
        }
        w.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QPushButton* wall_button(const QString& id) const {
        for (const auto& [button, theme] : wall->_buttons)
            if (theme->id == id) return button;
        return nullptr;
    }
    // The theme names the wall shows in bold.
    QStringList bold_on_wall() const {
        QStringList bold;
        for (const auto& [button, theme] : wall->_buttons)
            if (button->font().bold()) bold << theme->name;
        return bold;
    }
    QString saved_theme() const {
        const Json id = w->api().session_get("theme");
        return id.is_string() ? qs(id.get<std::string>()) : QString();
    }
};

class StyleChanges : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::StyleChange) ++count;
        return false;
    }
};

// Chosen on the wall, the theme shows in the settings page's box; chosen in the box, it is the
// one in bold on the wall. Either way it is applied and saved once.
TEST(ThemeSwitch, TheSettingsBoxAndTheThemeWallShowTheThemeChosenOnTheOther) {
    ThemeWindow f;
    ASSERT_TRUE(f.settings && f.wall);
    ASSERT_EQ(f.settings->theme_box->currentData().toString().toStdString(), std::string(DEFAULT_THEME));
    struct Case {
        const char* id;
        bool on_wall;  // else in the settings page's box
    };
    for (const Case& c : {Case{"matrix_green", true}, Case{"day_time", false}, Case{"yahoo_lounge", true},
                          Case{"snow_sapphire", false}}) {
        const QString id = QString::fromLatin1(c.id);
        SCOPED_TRACE(c.id);
        const DazaTheme& th = themes::by_id(id);
        int boxed = 0;
        const QMetaObject::Connection seen = QObject::connect(
            f.settings->theme_box, qOverload<int>(&QComboBox::currentIndexChanged), [&boxed](int) { ++boxed; });
        if (c.on_wall) {
            QPushButton* b = f.wall_button(id);
            ASSERT_TRUE(b);
            f.w->open_page(QStringLiteral("themes"));
            QTest::mouseClick(b, Qt::LeftButton);
            // Moving the box to match is no choice of its own.
            EXPECT_EQ(boxed, 0);
        } else {
            f.w->open_page(QStringLiteral("settings"));
            f.settings->theme_box->setCurrentIndex(f.settings->theme_box->findData(id));
            EXPECT_EQ(boxed, 1);
        }
        QObject::disconnect(seen);
        QCoreApplication::processEvents();
        EXPECT_EQ(themes::current().id.toStdString(), c.id);
        EXPECT_EQ(f.saved_theme().toStdString(), c.id);
        EXPECT_EQ(f.w->status->text().toStdString(), th.name.toStdString());
        EXPECT_EQ(f.settings->theme_box->currentText().toStdString(), th.name.toStdString());
        EXPECT_EQ(f.bold_on_wall().join(QLatin1Char('|')).toStdString(), th.name.toStdString());
    }
}

// A switch leaves the desk, the page area and the page stack as they are (setting a sheet on
// them again restyled every widget of the window), and a page without a ground of its own
// still shows the new theme's ground.
TEST(ThemeSwitch, TheFrameIsNotRestyledAndABarePageShowsTheNewGround) {
    ThemeWindow f;
    ASSERT_TRUE(f.bare);
    f.w->open_page(QStringLiteral("search"));
    QCoreApplication::processEvents();
    StyleChanges frame;
    for (QWidget* w : {f.w->centralWidget(), f.w->stage, static_cast<QWidget*>(f.w->stack)})
        w->installEventFilter(&frame);
    for (const char* id : {"daza", "day_time", "matrix_green", "lavender_cloud"}) {
        SCOPED_TRACE(id);
        const DazaTheme& th = themes::by_id(QString::fromLatin1(id));
        f.w->apply_theme(th.id, false);
        QCoreApplication::processEvents();
        EXPECT_EQ(frame.count, 0);
        const QImage shot = f.w->grab().toImage();
        const QPoint mid = f.bare->mapTo(f.w.get(), f.bare->rect().center());
        EXPECT_EQ(QColor(shot.pixel(mid)).name().toUpper().toStdString(), th.bg.toStdString());
    }
}

}  // namespace
