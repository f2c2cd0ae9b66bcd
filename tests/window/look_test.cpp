// Theme, density and motion of the main window: what a theme change recolours, where the
// chosen theme is kept, the sidebar's width, and when the busy mark turns.
#include "ink.h"
#include "base/text.h"
#include "service/daza_api.h"
#include "window/app_look.h"
#include "lang/i18n.h"
#include "lang/themes.h"
#include "test_env.h"
#include "transport/data_dir.h"
#include "transport/session.h"
#include "window/daza_window.h"
#include "window/flower_mark.h"
#include "window/gate.h"
#include "window/motion.h"
#include "window/palette.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <ostream>

using namespace daza;
using daza::test::apart;
using daza::test::ink_in;

// Readable failures for texts.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << s.toStdString();
}

namespace {

Json read_session_file() {
    QFile f(session_path());
    if (!f.open(QIODevice::ReadOnly)) return Json();
    return Json::parse(f.readAll().toStdString(), nullptr, false);
}

// A page that paints itself from the theme and notes what it found when restyled.
class ColourPage : public QWidget, public PageProtocol {
public:
    void restyle() override {
        bg = themes::current().bg;
        setStyleSheet(QStringLiteral("background:") + bg + QStringLiteral(";"));
        const Json s = read_session_file();
        const Json* id = s.is_object() ? member(s, "theme") : nullptr;
        stored = id && id->is_string() ? qs(id->get<std::string>()) : QString();
    }
    QString bg;
    QString stored;  // the session file's "theme" at the moment of the restyle
};

// The colour a widget shows at a point, as "#RRGGBB".
QString colour_at(QWidget* w, QPoint at) {
    const QImage img = w->grab().toImage();
    return QColor(img.pixel(at)).name().toUpper();
}

// The program's package folder, with the flower bitmap, for the whole test binary.
QTemporaryDir& package() {
    static QTemporaryDir dir;
    static bool ready = [] {
        QDir(dir.path()).mkpath(QStringLiteral("assets"));
        QFile::copy(QStringLiteral(DAZA_SOURCE_DIR "/assets/ic_velk_v.png"),
                    dir.path() + QStringLiteral("/assets/ic_velk_v.png"));
        qputenv("DAZA_PACKAGE_DIR", dir.path().toUtf8());
        return true;
    }();
    (void)ready;
    return dir;
}

struct Fixture {
    std::unique_ptr<DazaWindow> w;
    QList<ColourPage*> pages;
    std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>>(false);

    explicit Fixture(const Json& session = Json()) {
        package();
        test::fresh_appdata();
        set_motion_prefs(Json(0), Json(false));
        if (!session.is_null()) save_session(session);
        w = std::make_unique<DazaWindow>([this](const QString& key, DazaWindow&) -> QWidget* {
            if (key == QLatin1String("tonight")) return nullptr;  // the program's own
            auto* p = new ColourPage;
            pages << p;
            return p;
        });
        // Start-up jobs end first, so that only the test's own jobs are counted.
        EXPECT_TRUE(QTest::qWaitFor([&] { return w->_busy == 0; }, 30000));
    }
    ~Fixture() {
        *release = true;
        if (w) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return w->_busy == 0; }, 30000));
            w.reset();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        set_motion_prefs(Json(0), Json(false));
    }

    void show() {
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    }

    // A job that runs until the fixture lets it go.
    void hold_job() {
        auto flag = release;
        w->_start(
            [flag](const Job::Emit&) {
                while (!*flag) QThread::msleep(5);
                return QVariant();
            },
            [](const QVariant&) {}, [](const QString&) {});
    }
};

}  // namespace

// ---- theme -------------------------------------------------------------------------------

TEST(WindowTheme, TwoThemesInTurnRecolourBarsSidebarCardAndPages) {
    Fixture f;
    DazaWindow& w = *f.w;
    f.show();
    w.show_gate();

    QStringList top_seen;
    for (const QString& id : {QStringLiteral("day_time"), QStringLiteral("matrix_green")}) {
        w.apply_theme(id);
        QCoreApplication::processEvents();
        const DazaTheme& th = themes::by_id(id);
        ASSERT_EQ(themes::current().id, id);

        // What the user sees: the bars, the sidebar and the card in the theme's colours.
        const QString top = colour_at(w._mast_bar, {2, 2});
        EXPECT_EQ(top, th.bg) << qPrintable(id);
        EXPECT_EQ(colour_at(w._player_bar, {2, w._player_bar->height() / 2}), th.ink) << qPrintable(id);
        EXPECT_EQ(colour_at(w._spine_w, {2, w._spine_w->height() - 2}), th.ink) << qPrintable(id);
        EXPECT_EQ(colour_at(w.gate, {6, 6}), th.card) << qPrintable(id);
        top_seen << top;

        // Every page restyled under the new theme and painted itself with it.
        ASSERT_EQ(f.pages.size(), 18);  // 17 pages and the assistant chat widget
        for (ColourPage* p : std::as_const(f.pages)) EXPECT_EQ(p->bg, th.bg);
        EXPECT_EQ(colour_at(w.search, {3, 3}), th.bg);

        // The sheets that carry the theme's other roles.
        EXPECT_EQ(w._word->text(), wordmark(th.text, seen_on(th.primary, th.bg), th.muted));
        EXPECT_TRUE(w.account->styleSheet().contains(QStringLiteral("color:") + seen_on(th.primary, th.bg) +
                                                     QLatin1Char(';')));
        EXPECT_TRUE(w.account->styleSheet().contains(QStringLiteral("border:1px solid ") + seen_on(th.accent, th.bg)));
        EXPECT_TRUE(w.account->styleSheet().contains(QStringLiteral(":hover { background:") + th.card));
        EXPECT_TRUE(w._site->styleSheet().contains(QStringLiteral("color:") + seen_on(th.primary, th.ink)));
        for (QLabel* small : {w._credit, w._ver})
            EXPECT_EQ(small->styleSheet(), QStringLiteral("color:") + th.muted +
                                               QStringLiteral("; font-family:'Segoe UI'; font-size:11px; "
                                                              "background:transparent;"));
        EXPECT_EQ(w.vol->styleSheet(), w._slider_css());
        EXPECT_TRUE(w._slider_css().contains(QStringLiteral("background:") + th.primary));
        EXPECT_TRUE(w._nav_scroll->styleSheet().startsWith(QStringLiteral("QScrollArea { background:") + th.ink));
        EXPECT_TRUE(w._nav_scroll->styleSheet().contains(QStringLiteral("handle:vertical { background:") + th.line));
        EXPECT_EQ(w.meter->styleSheet(),
                  QStringLiteral("color:") + seen_on(th.primary, th.bg) +
                      QStringLiteral("; font-family:'Segoe UI'; font-size:12px; background:transparent;"));

        // The status line names the theme in its ordinary colour; the session keeps it.
        EXPECT_EQ(w.status->text(), th.name);
        EXPECT_TRUE(w.status->styleSheet().contains(MIST));
        EXPECT_EQ(read_session_file().value("theme", std::string()), id.toStdString());
    }
    EXPECT_NE(top_seen[0], top_seen[1]);
}

// The header's words in a theme colour (the wordmark's second word, the account button and its
// outline, the meter) stand 3:1 from the top bar on every theme.
TEST(WindowTheme, TheHeaderReadsOnTheTopBarOfEveryTheme) {
    Fixture f;
    DazaWindow& w = *f.w;
    f.show();
    w.meter->setText(QStringLiteral("Level 5  ·  12 GB"));
    w.meter->show();
    for (const DazaTheme& th : themes::ALL()) {
        SCOPED_TRACE(th.id.toStdString());
        w.apply_theme(th.id, false);
        QCoreApplication::processEvents();
        const QImage img = w._mast_bar->grab().toImage();
        const QColor ground(th.bg);
        for (QWidget* part : {static_cast<QWidget*>(w.meter), static_cast<QWidget*>(w.account)}) {
            const QRect area(part->mapTo(w._mast_bar, QPoint(0, 0)), part->size());
            const QColor ink = ink_in(img, area, ground);
            EXPECT_GE(contrast(ink, ground), EDGE_CONTRAST) << part->metaObject()->className() << " " << qPrintable(ink.name());
        }
    }
}

// A saved theme is in place from the first paint, and choosing the theme in use again
// (nothing to change) leaves every colour as it was.
TEST(WindowTheme, ASavedThemeShowsFromTheStartAndStaysWhenChosenAgain) {
    for (const QString& id : {QStringLiteral("day_time"), QStringLiteral("matrix_green")}) {
        Json s = Json::object();
        s["theme"] = id.toStdString();
        Fixture f(s);
        DazaWindow& w = *f.w;
        f.show();
        w.show_gate();
        QCoreApplication::processEvents();
        const DazaTheme& th = themes::by_id(id);
        for (const char* when : {"at start", "chosen again"}) {
            SCOPED_TRACE(id.toStdString() + " " + when);
            EXPECT_EQ(colour_at(w._mast_bar, {2, 2}), th.bg);
            EXPECT_EQ(colour_at(w._player_bar, {2, w._player_bar->height() / 2}), th.ink);
            EXPECT_EQ(colour_at(w._spine_w, {2, w._spine_w->height() - 2}), th.ink);
            EXPECT_EQ(colour_at(w.gate, {6, 6}), th.card);
            EXPECT_EQ(colour_at(w.search, {3, 3}), th.bg);
            for (ColourPage* p : std::as_const(f.pages)) EXPECT_EQ(p->bg, th.bg);
            EXPECT_EQ(w.status->text(), th.name);
            w.apply_theme(id);
            QCoreApplication::processEvents();
        }
    }
}

TEST(WindowTheme, TheSignInCardTitleReadsOnTheCardOfEveryTheme) {
    Fixture f;
    f.show();
    f.w->show_gate();
    for (const DazaTheme& th : themes::ALL()) {
        SCOPED_TRACE(th.id.toStdString());
        f.w->apply_theme(th.id, false);
        QCoreApplication::processEvents();
        const QColor card(th.card);
        const QColor ink = ink_in(f.w->gate->grab().toImage(), f.w->gate->title->geometry(), card);
        EXPECT_GE(contrast(ink, card), 4.5) << qPrintable(ink.name());
        // The dark themes keep the paper title they always had.
        if (th.night) {
            EXPECT_EQ(ink.name().toUpper(), PAPER);
        }
    }
}

TEST(WindowTheme, TheSignInCardKickerNoteAndCheckBoxReadOnTheCardOfEveryTheme) {
    Fixture f;
    f.show();
    f.w->show_gate();
    Gate* g = f.w->gate;
    for (const DazaTheme& th : themes::ALL()) {
        SCOPED_TRACE(th.id.toStdString());
        f.w->apply_theme(th.id, false);
        QCoreApplication::processEvents();
        const QColor card(th.card);
        const QImage img = g->grab().toImage();
        for (QWidget* part : {static_cast<QWidget*>(g->kicker), static_cast<QWidget*>(g->note),
                              static_cast<QWidget*>(g->remember)}) {
            const QColor ink = ink_in(img, part->geometry(), card);
            EXPECT_GE(contrast(ink, card), 4.5) << qPrintable(part->metaObject()->className() + (" " + ink.name()));
        }
        // The dark cards keep their brass kicker.
        if (th.night) {
            EXPECT_EQ(ink_in(img, g->kicker->geometry(), card).name().toUpper(), BRASS);
        }
    }
}

TEST(WindowTheme, ADialogOpenedAfterASwitchToADarkThemeReads) {
    Fixture f;  // the default light theme
    f.show();
    for (const char* id : {"daza", "opera_red"}) {
        SCOPED_TRACE(id);
        f.w->apply_theme(QString::fromLatin1(id), false);
        const DazaTheme& th = themes::current();
        // A dialog of a page: inside the window's content area.
        QMessageBox box(QMessageBox::Information, QStringLiteral("Velk V"), QStringLiteral("Not enough coins"),
                        QMessageBox::Ok, f.w->stage);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        auto* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(text, nullptr);
        const QImage img = box.grab().toImage();
        const QRect area(text->mapTo(&box, QPoint(0, 0)), text->size());
        const QColor ground = img.pixelColor(area.topLeft());
        EXPECT_LE(apart(ground, QColor(th.bg)), 2) << qPrintable(ground.name());
        const QColor ink = ink_in(img, area, ground);
        EXPECT_GE(contrast(ink, ground), 4.5) << qPrintable(ink.name());
        // Its button is the system's own, not a flat patch of the content area's ground.
        QAbstractButton* ok = box.buttons().value(0);
        ASSERT_NE(ok, nullptr);
        EXPECT_GT(apart(img.pixelColor(ok->mapTo(&box, QPoint(6, ok->height() / 2))), QColor(th.bg)), 4);
        EXPECT_EQ(QApplication::palette().color(QPalette::WindowText), QColor(th.text));
    }
}

TEST(WindowTheme, TooltipsShowInTheCardAndTextOfEveryTheme) {
    Fixture f;
    f.show();
    // A label as the pages make them: a text colour over a transparent ground.
    QLabel* lab = f.w->now_title;
    lab->setToolTip(QStringLiteral("R&D night"));
    for (const char* id : {"snow_sapphire", "lavender_cloud", "day_time", "daza"}) {
        SCOPED_TRACE(id);
        f.w->apply_theme(QString::fromLatin1(id), false);
        const DazaTheme& th = themes::current();
        QCoreApplication::processEvents();
        QHelpEvent ask(QEvent::ToolTip, QPoint(5, 5), lab->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(lab, &ask);
        QLabel* tip = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == QLatin1String("qtooltip_label") && top->isVisible())
                    tip = qobject_cast<QLabel*>(top);
            return tip != nullptr;
        }));
        QCoreApplication::processEvents();
        const QImage img = tip->grab().toImage();
        const QColor ground = img.pixelColor(img.width() / 2, 3);
        EXPECT_LE(apart(ground, QColor(th.card)), 2) << qPrintable(ground.name());
        const QColor ink = ink_in(img, img.rect().adjusted(2, 2, -2, -2), ground);
        EXPECT_LE(apart(ink, QColor(th.text)), 24) << qPrintable(ink.name());
        QToolTip::hideText();
        ASSERT_TRUE(QTest::qWaitFor([] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == QLatin1String("qtooltip_label") && top->isVisible()) return false;
            return true;
        }));
    }
}

TEST(WindowLook, PreviousAndNextLookDifferentWhenThereIsNowhereToGo) {
    Fixture f;
    f.show();
    for (const char* id : {"snow_sapphire", "daza"}) {
        SCOPED_TRACE(id);
        f.w->apply_theme(QString::fromLatin1(id), false);
        const DazaTheme& th = themes::current();
        const QColor ground(th.ink);
        for (QPushButton* b : {f.w->prev_btn, f.w->next_btn}) {
            QWidget* bar = f.w->_player_bar;
            const QRect area(b->mapTo(bar, QPoint(0, 0)), b->size());
            b->setEnabled(true);
            const QColor on = ink_in(bar->grab().toImage(), area, ground);
            b->setEnabled(false);
            const QColor off = ink_in(bar->grab().toImage(), area, ground);
            EXPECT_GE(contrast(on, ground), 4.5) << qPrintable(on.name());
            EXPECT_GT(apart(on, off), 40) << qPrintable(on.name() + " " + off.name());
        }
    }
}

TEST(WindowLook, InPersianThePositionReadsLeftToRightWithItsTimesOnTheRightEnds) {
    QApplication::setLayoutDirection(Qt::RightToLeft);
    {
        Fixture f;
        f.show();
        DazaWindow& w = *f.w;
        const auto x_of = [&w](QWidget* part) { return part->mapTo(&w, QPoint(0, 0)).x(); };
        EXPECT_EQ(w.seek->layoutDirection(), Qt::LeftToRight);
        EXPECT_LT(x_of(w.time_now), x_of(w.seek));
        EXPECT_LT(x_of(w.seek), x_of(w.time_end));
        // The rest of the bar is mirrored: the buttons stand on the right.
        EXPECT_GT(x_of(w.prev_btn), x_of(w.time_end));
    }
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST(WindowTheme, EmptySignInFieldsShowTheirPlaceholderInTheMutedColourOfEveryTheme) {
    // As at start-up.
    static const bool muted = [] {
        mute_placeholders(*qApp);
        return true;
    }();
    (void)muted;
    Fixture f;
    f.show();
    f.w->show_gate();
    // The password field: the name field has the focus and its blinking cursor.
    QLineEdit* field = f.w->gate->secret;
    for (const DazaTheme& th : themes::ALL()) {
        SCOPED_TRACE(th.id.toStdString());
        f.w->apply_theme(th.id, false);
        QCoreApplication::processEvents();
        const QColor card(th.card);
        // The field's bottom rule is left out: only its text.
        const QRect text_area = field->geometry().adjusted(0, 2, 0, -4);

        field->clear();
        const QColor empty = ink_in(f.w->gate->grab().toImage(), text_area, card);
        field->setText(QStringLiteral("MMMMMM"));
        const QColor typed = ink_in(f.w->gate->grab().toImage(), text_area, card);
        field->clear();

        EXPECT_LE(apart(typed, QColor(th.text)), 8) << qPrintable(typed.name());
        EXPECT_LE(apart(empty, QColor(th.muted)), 8) << qPrintable(empty.name());
        EXPECT_GT(apart(empty, typed), 40);
    }
}

TEST(WindowLook, TheVolumeSliderIsFilledUpToItsValueInEitherDirection) {
    struct Keep {
        Qt::LayoutDirection before = QGuiApplication::layoutDirection();
        ~Keep() { QGuiApplication::setLayoutDirection(before); }
    } keep;
    for (Qt::LayoutDirection dir : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(dir == Qt::RightToLeft ? "right to left" : "left to right");
        QGuiApplication::setLayoutDirection(dir);
        Fixture f;
        f.w->vol->setValue(72);
        f.show();
        const DazaTheme& th = themes::current();
        const QImage img = f.w->vol->grab().toImage();
        // The groove's row: the one with the most of the groove's two colours.
        int filled = 0;
        int rest = 0;
        int first_filled = -1;
        int first_rest = -1;
        for (int y = 0; y < img.height(); ++y) {
            int f_row = 0, r_row = 0, ff = -1, fr = -1;
            for (int x = 0; x < img.width(); ++x) {
                const QString c = QColor(img.pixel(x, y)).name().toUpper();
                if (c == th.primary) {
                    ++f_row;
                    if (ff < 0) ff = x;
                } else if (c == th.line) {
                    ++r_row;
                    if (fr < 0) fr = x;
                }
            }
            if (f_row + r_row > filled + rest) {
                filled = f_row;
                rest = r_row;
                first_filled = ff;
                first_rest = fr;
            }
        }
        ASSERT_GT(filled + rest, 60);
        const double share = double(filled) / (filled + rest);
        EXPECT_NEAR(share, 0.72, 0.08);
        // Filled from the left: the fill comes before the empty part of the groove.
        EXPECT_LT(first_filled, first_rest);
    }
}

TEST(WindowTheme, TheChosenIdIsSavedBeforeAnythingIsRestyled) {
    struct Case {
        QString asked;
        QString kept;  // an unknown id is kept as the theme actually used
    };
    const Case cases[] = {{QStringLiteral("cyber_cyan"), QStringLiteral("cyber_cyan")},
                          {QStringLiteral("no_such_theme"), QStringLiteral("tovrin")}};
    for (const Case& c : cases) {
        Fixture f;
        f.w->apply_theme(c.asked);
        EXPECT_EQ(themes::current().id, c.kept);
        for (ColourPage* p : std::as_const(f.pages)) EXPECT_EQ(p->stored, c.kept) << qPrintable(c.asked);
        EXPECT_EQ(f.w->status->text(), themes::current().name);
    }
}

TEST(WindowTheme, WithoutSavingTheSessionFileIsLeftAlone) {
    Json s = Json::object();
    s["theme"] = "day_time";
    Fixture f(s);
    EXPECT_EQ(themes::current().id, QStringLiteral("day_time"));
    EXPECT_EQ(f.w->status->text(), QStringLiteral("Day Time"));
    QFile file(session_path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    f.w->apply_theme(QStringLiteral("matrix_green"), false);
    EXPECT_EQ(themes::current().id, QStringLiteral("matrix_green"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

TEST(WindowTheme, ASessionThatCannotBeWrittenStillRecoloursAndSaysSo) {
    Fixture f;
    // A folder where the session file should go makes every save fail.
    QFile::remove(session_path());
    ASSERT_TRUE(QDir().mkpath(session_path()));
    f.w->apply_theme(QStringLiteral("day_time"));
    EXPECT_EQ(themes::current().id, QStringLiteral("day_time"));
    for (ColourPage* p : std::as_const(f.pages)) EXPECT_EQ(p->bg, QStringLiteral("#FFFFFF"));
    EXPECT_TRUE(f.w->_mast_bar->styleSheet().startsWith(QStringLiteral("background:#FFFFFF;")));
    // The save's failure is told first and held; the theme's own line follows it.
    EXPECT_EQ(f.w->status->text(), t("data_folder_unwritable"));
    ASSERT_TRUE(f.w->_status_pace && f.w->_status_pace->isActive());
    f.w->_status_pace->start(0);
    const QString unsaved = fill(t("theme_unsaved"), {{QStringLiteral("name"), QStringLiteral("Day Time")}});
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.w->status->text() == unsaved; }, 30000)) << f.w->status->text().toStdString();
    EXPECT_TRUE(f.w->status->styleSheet().contains(ROSE));
    // The choice stays in memory and is written by the next save that succeeds.
    EXPECT_EQ(f.w->api().session_get("theme"), Json("day_time"));
    QDir(session_path()).removeRecursively();
}

// ---- density ------------------------------------------------------------------------------

TEST(WindowDensity, CompactNarrowsTheSidebarAndNormalWidensItAgain) {
    Fixture f;
    DazaWindow& w = *f.w;
    f.show();
    struct Step {
        Json density;
        int width;
        QSize minimum;
    };
    const Step steps[] = {
        {Json("compact"), 168, {860, 520}}, {Json("normal"), 196, {880, 540}},  {Json("compact"), 168, {860, 520}},
        {Json("Compact"), 196, {880, 540}}, {Json("compact"), 168, {860, 520}}, {Json(), 196, {880, 540}},
    };
    for (const Step& s : steps) {
        if (s.density.is_null())
            w.api().session_remove("density");
        else
            w.api().session_set("density", s.density);
        w.apply_density();
        QCoreApplication::processEvents();
        EXPECT_EQ(w._spine_w->width(), s.width) << s.density.dump();
        EXPECT_EQ(w.minimumSize(), s.minimum) << s.density.dump();
        EXPECT_EQ(w.size(), QSize(1120, 680));  // only the limits move
    }
}

// ---- motion -------------------------------------------------------------------------------

TEST(WindowMotion, SettingsComeFromTheSessionAtEveryCall) {
    Fixture f;
    struct Case {
        Json motion;
        Json reduced;
        int mode;
        bool still;
    };
    const Case cases[] = {
        {Json(13), Json(), 1, false},      {Json(-1), Json(false), 11, false}, {Json("5"), Json(true), 5, true},
        {Json("2.5"), Json(1), 0, true},   {Json(3.7), Json(0), 3, false},     {Json(), Json(""), 0, false},
        {Json("x"), Json("yes"), 0, true},
    };
    for (const Case& c : cases) {
        set_motion_prefs(Json(9), Json(!c.still));
        if (c.motion.is_null())
            f.w->api().session_remove("motion");
        else
            f.w->api().session_set("motion", c.motion);
        if (c.reduced.is_null())
            f.w->api().session_remove("reduced_motion");
        else
            f.w->api().session_set("reduced_motion", c.reduced);
        f.w->_apply_motion();
        EXPECT_EQ(MOTION.mode, c.mode) << c.motion.dump();
        EXPECT_EQ(MOTION.reduced, c.still) << c.reduced.dump();
    }
}

TEST(WindowMotion, TheBusyMarkTurnsWhileJobsRunInTheShownWindow) {
    Fixture f;
    DazaWindow& w = *f.w;
    FlowerMark* mark = w.load_flower;
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->size(), QSize(36, 36));
    f.show();
    EXPECT_FALSE(mark->_on);
    EXPECT_FALSE(mark->_timer->isActive());

    f.hold_job();
    f.hold_job();
    EXPECT_TRUE(mark->_on);
    EXPECT_TRUE(mark->_timer->isActive());
    const std::int64_t from = mark->_tick;
    ASSERT_TRUE(QTest::qWaitFor([&] { return mark->_tick >= from + 3; }, 30000));

    // Hidden (as in the tray) with two jobs still running: not wanted; shown again: turning.
    w.hide();
    w._flowers();
    EXPECT_FALSE(mark->_on);
    EXPECT_FALSE(mark->_timer->isActive());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w._flowers();
    EXPECT_TRUE(mark->_on);
    EXPECT_TRUE(mark->_timer->isActive());

    // The last job over: still.
    *f.release = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return w._busy == 0; }, 30000));
    EXPECT_FALSE(mark->_on);
    EXPECT_FALSE(mark->_timer->isActive());
}

TEST(WindowMotion, WithReducedMotionTheBusyMarkStandsStill) {
    Json s = Json::object();
    s["reduced_motion"] = true;
    Fixture f(s);
    DazaWindow& w = *f.w;
    FlowerMark* mark = w.load_flower;
    f.show();
    EXPECT_TRUE(MOTION.reduced);

    f.hold_job();
    EXPECT_TRUE(mark->_on);  // wanted, but not moving
    EXPECT_FALSE(mark->_timer->isActive());
    const std::int64_t still = mark->_tick;
    QTest::qWait(200);
    EXPECT_EQ(mark->_tick, still);
    // Still, but painted: the flower stands in the middle of the mark.
    EXPECT_NE(colour_at(mark, {18, 12}), colour_at(w._mast_bar, {2, 2}));

    // Motion allowed again: a theme change applies the motion settings too.
    w.api().session_set("reduced_motion", false);
    w.apply_theme(QStringLiteral("day_time"), false);
    EXPECT_TRUE(mark->_timer->isActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return mark->_tick > still; }, 30000));

    // And reduced once more through the settings: stops at once.
    w.api().session_set("reduced_motion", true);
    w._apply_motion();
    EXPECT_FALSE(mark->_timer->isActive());
}
TEST(WindowTheme, AtStartTheSidebarScrollBarWearsTheSavedTheme) {
    // A light theme shows any part left in the construction-time dark look.
    Json s = Json::object();
    s["theme"] = "day_time";
    Fixture f(s);
    f.show();
    QScrollBar* bar = f.w->_nav_scroll->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    // The foot of the track, below the handle of a list scrolled to the top.
    const QPoint foot = bar->mapTo(f.w->_spine_w, QPoint(bar->width() / 2, bar->height() - 10));
    EXPECT_EQ(colour_at(f.w->_spine_w, foot), QStringLiteral("#F1F3F4"));
}
