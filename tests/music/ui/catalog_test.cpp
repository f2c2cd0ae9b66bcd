#include "music/catalog.h"
#include "music/track_row.h"
#include "lang/i18n.h"
#include "lang/themes.h"
#include "ink.h"

#include <QApplication>
#include <QCursor>
#include <QHash>
#include <QSet>
#include <QWheelEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QVector>

#include <string>
#include <vector>

#include <gtest/gtest.h>

using daza::Catalog;
using daza::Track;
using daza::TrackRow;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// What a tooltip shows: Qt reads a tooltip that looks like markup as rich text.
QString tip_as_shown(const QString& tip) {
    if (!Qt::mightBeRichText(tip)) return tip;
    QTextDocument doc;
    doc.setHtml(tip);
    return doc.toPlainText();
}

Track track(const char* id, const char* title, const char* artist = "", const char* photo = "") {
    Track t;
    t.id = u(id);
    t.title = u(title);
    t.artist = u(artist);
    t.url = QStringLiteral("http://127.0.0.1/") + t.id + QStringLiteral(".mp3");
    t.photo = u(photo);
    t.source = QStringLiteral("Tonight");
    return t;
}

QPixmap solid(QColor c) {
    QPixmap pm(60, 60);
    pm.fill(c);
    return pm;
}

QStringList numbers(const Catalog& c) {
    QStringList out;
    for (TrackRow* r : c._rows) out << (r->num->isHidden() ? QStringLiteral("-") : r->num->text());
    return out;
}

// What the user reads on each row of the list, top to bottom, scrolling through all of it half
// a screen at a time; also the most row widgets the list held on the way.
struct Seen {
    QString number;  // "-" without a number
    QString id;
    bool current = false;
};
struct Walk {
    QVector<Seen> rows;
    int most_widgets = 0;
    bool in_order = true;
    // Where the covers of the rows seen stand across the row: one place when they line up.
    QSet<int> cover_x;
};
Walk walk(Catalog& c) {
    Walk out;
    out.rows.resize(c._shown.size());
    QScrollBar* bar = c.scroll->verticalScrollBar();
    for (int v = 0;; v = std::min(bar->maximum(), v + std::max(1, c.scroll->viewport()->height() / 2))) {
        bar->setValue(v);
        QCoreApplication::processEvents();
        int last_y = -1;
        for (TrackRow* r : c._rows) {
            const int k = c.pool->index_of(r);
            if (k < 0 || k >= out.rows.size()) continue;
            out.rows[k] = {r->num->isHidden() ? QStringLiteral("-") : r->num->text(), r->track.id, r->_current};
            out.cover_x.insert(r->cover->x());
            const int y = r->mapTo(c.host, QPoint()).y();
            if (y <= last_y) out.in_order = false;
            last_y = y;
        }
        out.most_widgets = std::max(out.most_widgets, static_cast<int>(c.pool->made().size()));
        if (v >= bar->maximum()) break;
    }
    return out;
}

QStringList numbers_of(const Walk& w) {
    QStringList out;
    for (const Seen& s : w.rows) out << s.number;
    return out;
}

QStringList ids_of(const Walk& w) {
    QStringList out;
    for (const Seen& s : w.rows) out << s.id;
    return out;
}

// The empty note, when the list shows it.
QString note_of(const Catalog& c) {
    for (int i = 0; i < c.list->count(); ++i)
        if (auto* l = qobject_cast<QLabel*>(c.list->itemAt(i)->widget()); l && !l->isHidden()) return l->text();
    return {};
}

TEST(TrackRow, LinesTipAndLetter) {
    struct Case {
        Track t;
        const char *letter, *title, *artist, *tip;
    };
    Track plain = track("1", " Rain", "", "");
    plain.title_en = QStringLiteral("Rain");
    Track empty = track("2", "", "", "");
    empty.source.clear();
    Track fa = track("3", u8"باران", u8"دریا");
    fa.artist_en = QStringLiteral("Darya");
    Track lab = track("4", "R&D", "<b>Lab</b>");
    lab.title_en = QStringLiteral("R&D");
    lab.artist_en = QStringLiteral("<b>Lab</b>");
    Case cases[] = {
        {plain, " ", u8"\u200ERain", u8"\u200ETonight", u8"Rain · Tonight"},
        {empty, "V", "", "", ""},
        {fa, u8"ب", u8"\u200Eباران", u8"\u200Eدریا", u8"Darya · Tonight"},
        // Shown as written: neither an entity nor markup.
        {lab, "R", u8"\u200ER&D", u8"\u200E<b>Lab</b>", u8"R&D · <b>Lab</b> · Tonight"},
    };
    for (const Case& c : cases) {
        TrackRow row(c.t, QString());
        EXPECT_EQ(row.cover->text(), u(c.letter));
        EXPECT_EQ(row.title->text(), u(c.title));
        EXPECT_EQ(row.artist->text(), u(c.artist));
        EXPECT_EQ(tip_as_shown(row.toolTip()), u(c.tip));
        EXPECT_TRUE(row.num->isHidden());
        EXPECT_EQ(row.title->layoutDirection(), Qt::LeftToRight);
        EXPECT_EQ(row.title->textFormat(), Qt::PlainText);
    }
}

TEST(TrackRow, EveryNumberShowsWhole) {
    // A list of thousands numbers its rows past what the 28-pixel column holds.
    TrackRow row(track("1", "Rain"), QStringLiteral("01"));
    row.show();
    const char* numbers[] = {"01", "99", "999", "1000", "9997", "10000", u8"۱۰۰۰۰", "01"};
    for (const char* n : numbers) {
        row.set_track(track("1", "Rain"), u(n));
        QApplication::processEvents();
        const int ink = QFontMetrics(row.num->font()).horizontalAdvance(u(n));
        EXPECT_GE(row.num->contentsRect().width(), ink) << n;
        // Short numbers keep the column as it is.
        if (qstrlen(n) <= 2) {
            EXPECT_EQ(row.num->width(), 28) << n;
        }
    }
}

TEST(TrackRow, OnlyTheLeftButtonPicks) {
    TrackRow row(track("7", "Seven"), QStringLiteral("07"));
    row.resize(400, 74);
    QSignalSpy picked(&row, &TrackRow::picked);
    QTest::mouseRelease(&row, Qt::RightButton);
    QTest::mouseRelease(&row, Qt::MiddleButton);
    EXPECT_EQ(picked.count(), 0);
    QTest::mouseRelease(&row, Qt::LeftButton);
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked[0][0].value<Track>().id, "7");
    EXPECT_EQ(row.num->text(), "07");
    EXPECT_EQ(row.num->width(), 28);
}

TEST(TrackRow, SheetsOfThePlainHoveredAndCurrentLooks) {
    const daza::DazaTheme& th = daza::themes::use(QStringLiteral("snow_sapphire"));
    TrackRow row(track("1", "One"), QString());
    const QString plain = "#track_row { background:transparent; border:none; border-left:2px solid transparent; }";
    const QString hover = "#track_row { background:" + th.card + "; border:none; border-left:2px solid transparent; }";
    const QString current = "#track_row { background:" + th.card + "; border:none; border-left:2px solid " + th.primary + "; }";
    EXPECT_EQ(row.styleSheet(), plain);
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QApplication::sendEvent(&row, &enter);
    EXPECT_EQ(row.styleSheet(), hover);
    QApplication::sendEvent(&row, &leave);
    EXPECT_EQ(row.styleSheet(), plain);
    row.set_current(true);
    EXPECT_EQ(row.styleSheet(), current);
    QApplication::sendEvent(&row, &enter);
    EXPECT_EQ(row.styleSheet(), current);
    QApplication::sendEvent(&row, &leave);
    EXPECT_EQ(row.styleSheet(), current);
    QApplication::sendEvent(&row, &enter);
    row.set_current(false);
    EXPECT_EQ(row.styleSheet(), plain);

    row.set_cover(solid(Qt::red));
    EXPECT_TRUE(row.cover->text().isEmpty());
    row.restyle();
    EXPECT_TRUE(row.cover->text().isEmpty());
    EXPECT_FALSE(row.cover->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(row.title->styleSheet(),
              "color:" + th.text + "; font-family:'Segoe UI'; font-size:14px; font-weight:600; background:transparent;");
}

// The playing row's edge is the row's own: none of the lines inside it gets an edge of its own.
TEST(TrackRow, OnlyThePlayingRowItselfHasTheEdge) {
    const daza::DazaTheme& th = daza::themes::use(QStringLiteral("snow_sapphire"));
    TrackRow row(track("1", "Rain", "Darya"), QStringLiteral("01"));
    row.resize(600, 74);
    row.set_current(true);
    QApplication::processEvents();
    const QImage img = row.grab().toImage();
    const QColor edge(th.primary);
    EXPECT_LE(daza::test::apart(img.pixelColor(0, 37), edge), 8);
    for (QLabel* line : {row.num, row.title, row.artist, row.dur}) {
        SCOPED_TRACE(line->text().toStdString());
        const QPoint left = line->mapTo(&row, QPoint(0, line->height() / 2));
        EXPECT_GT(daza::test::apart(img.pixelColor(left), edge), 40);
    }
}

// A row's lines measure and paint their texts themselves (rows are bound again at every scroll
// step): each line asks for the size a plain label with its sheet and text would, and shows the
// same picture, on the plain and the playing row, in both themes and with either script.
TEST(TrackRow, LinesLookAndMeasureAsPlainLabels) {
    Track fa = track("2", u8"باران در شب", u8"دریا");
    fa.duration = QStringLiteral("12:05");
    Track latin = track("3", "Rain over the long road home", "Darya");
    latin.duration = QStringLiteral("3:07");
    struct Case {
        const char* theme;
        Track t;
        const char* number;
        bool current;
    };
    const Case cases[] = {
        {"snow_sapphire", latin, "07", false},
        {"snow_sapphire", fa, "", true},
        {"daza", fa, "120", false},
        {"daza", latin, "01", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.theme) + " " + c.t.title.toStdString());
        daza::themes::use(QString::fromLatin1(c.theme));
        QWidget frame;
        frame.setStyleSheet("background:" + daza::themes::current().bg + ";");
        auto* row = new TrackRow(c.t, QString::fromLatin1(c.number), &frame);
        row->restyle();
        row->set_current(c.current);
        frame.resize(640, 74);
        row->resize(640, 74);
        frame.show();
        QApplication::processEvents();
        for (QLabel* line : {row->num, row->title, row->artist, row->dur}) {
            if (line->isHidden()) continue;
            SCOPED_TRACE(line->text().toStdString());
            // The plain label a line stands for, in the same row at the same place.
            QLabel plain(line->text(), row);
            plain.setTextFormat(Qt::PlainText);
            plain.setStyleSheet(line->styleSheet());
            plain.setAlignment(line->alignment());
            plain.setLayoutDirection(line->layoutDirection());
            plain.setMinimumSize(line->minimumSize());
            plain.setMaximumSize(line->maximumSize());
            plain.setGeometry(line->geometry());
            plain.show();
            EXPECT_EQ(line->sizeHint(), plain.sizeHint());
            EXPECT_EQ(line->minimumSizeHint(), plain.minimumSizeHint());
            // Each drawn on the row's ground.
            QImage ground(line->size(), QImage::Format_ARGB32_Premultiplied);
            ground.fill(QColor(c.current ? daza::themes::current().card : daza::themes::current().bg));
            QImage ours = ground, theirs = ground;
            line->render(&ours, QPoint(), QRegion(), QWidget::DrawChildren);
            plain.render(&theirs, QPoint(), QRegion(), QWidget::DrawChildren);
            EXPECT_TRUE(ours == theirs);
        }
    }
}

TEST(Catalog, LiveFilterNumbersTheShownList) {
    Catalog c(u("tonight"), u("Tonight"), u("sub"), u("search"), true);
    c.resize(600, 500);
    c.show();
    EXPECT_TRUE(c.action->isHidden());
    QList<Track> shelf;
    for (int i = 0; i < 100; ++i)
        shelf << track(qPrintable(QString::number(i)), i == 41 ? "Rain Song" : qPrintable("Song " + QString::number(i)),
                       i == 7 ? "RAINY" : "");
    c.set_tracks(shelf, true);
    EXPECT_EQ(c._shown.size(), 100);
    const QStringList every = numbers_of(walk(c));
    ASSERT_EQ(every.size(), 100);
    EXPECT_EQ(every.front(), "01");
    EXPECT_EQ(every[8], "09");
    EXPECT_EQ(every[9], "10");
    EXPECT_EQ(every.back(), "100");

    QSignalSpy chosen(&c, &Catalog::chosen);
    for (const char* q : {"rain", "RAIN", "  rAiN  "}) {
        c.box->setText(u(q));
        EXPECT_EQ(numbers(c), QStringList({"01", "02"})) << q;  // the artist "RAINY" (7), then "Rain Song" (41)
        EXPECT_EQ(c._shown.size(), 2);
    }
    QTest::mouseRelease(c._rows[1], Qt::LeftButton);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen[0][0].value<Track>().id, "41");
    const auto shown = chosen[0][1].value<QList<Track>>();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].id, "7");

    c.box->setText(u("nothing like it"));
    EXPECT_TRUE(c._rows.isEmpty());
    EXPECT_EQ(note_of(c), daza::t("nothing_tonight"));
    c.box->setText(u("   "));
    EXPECT_EQ(c._shown.size(), 100);
    EXPECT_EQ(numbers_of(walk(c)).back(), "100");

    // A shelf that arrives while the box holds text comes in filtered.
    c.box->setText(u("song 1"));
    c.set_tracks(shelf.mid(0, 20), true);
    EXPECT_EQ(c._shown.size(), 11);  // Song 1, Song 10..19
}

TEST(Catalog, SearchPageHandsItsQueryOverAlsoWhileBusy) {
    Catalog c(u("search"), u("Search"), u("sub"), u("search"), false);
    QSignalSpy look(&c, &Catalog::look);
    c.box->setText(u("  mo  "));
    c.action->click();
    c.set_busy(true);
    EXPECT_FALSE(c.action->isEnabled());
    EXPECT_EQ(c.action->text(), u("Looking…"));
    c.action->click();  // disabled: nothing
    QTest::keyClick(c.box, Qt::Key_Return);
    c.box->clear();
    QTest::keyClick(c.box, Qt::Key_Enter);
    ASSERT_EQ(look.count(), 3);
    EXPECT_EQ(look[0][0].toString(), "mo");
    EXPECT_EQ(look[1][0].toString(), "mo");
    EXPECT_EQ(look[2][0].toString(), "");
    c.set_busy(false);
    EXPECT_TRUE(c.action->isEnabled());
    EXPECT_EQ(c.action->text(), "Look");

    c.set_tracks({track("a", "A"), track("b", "B")}, false);
    EXPECT_EQ(numbers(c), QStringList({"-", "-"}));
    c.set_tracks({}, false);
    EXPECT_EQ(note_of(c), daza::t("nothing_named"));
}

TEST(Catalog, CoversMarksAndRowsThatComeAndGo) {
    Catalog c(u("tonight"), u("Tonight"), u("sub"), u("search"), true);
    c.give_cover(u("http://127.0.0.1/a.png"), solid(Qt::red));  // before any row
    c.give_cover(QString(), solid(Qt::blue));                    // stored nowhere
    EXPECT_EQ(c._round.size(), 1);
    c.set_tracks({track("1", "One", "", "http://127.0.0.1/a.png"), track("2", "Two", "", "http://127.0.0.1/b.png"),
                  track("3", "Three", "", "http://127.0.0.1/b.png")},
                 true);
    EXPECT_TRUE(c._rows[0]->cover->text().isEmpty());
    EXPECT_EQ(c._rows[1]->cover->text(), "T");
    c.give_cover(u("http://127.0.0.1/b.png"), solid(Qt::green));
    EXPECT_TRUE(c._rows[1]->cover->text().isEmpty());
    EXPECT_TRUE(c._rows[2]->cover->text().isEmpty());

    c.mark(u("2"));
    EXPECT_FALSE(c._rows[0]->_current);
    EXPECT_TRUE(c._rows[1]->_current);
    c.mark(u("nobody"));
    for (TrackRow* r : c._rows) EXPECT_FALSE(r->_current);
    c.mark(u("3"));
    c.box->setText(u("t"));  // Two and Three stay; the playing track keeps its mark
    ASSERT_EQ(c._rows.size(), 2);
    EXPECT_FALSE(c._rows[0]->_current);
    EXPECT_TRUE(c._rows[1]->_current);
    c.mark(u("1"));  // a hidden row is marked for when it shows again
    c.box->setText(QString());
    ASSERT_EQ(c._rows.size(), 3);
    EXPECT_TRUE(c._rows[0]->_current);

    // A new shelf replaces the rows: one row shows it, the spare widgets are hidden.
    c.set_tracks({track("4", "Four")}, true);
    ASSERT_EQ(c._rows.size(), 1);
    EXPECT_EQ(c._rows[0]->track.id, "4");
    EXPECT_EQ(c._rows[0]->cover->text(), "F");
    EXPECT_FALSE(c._rows[0]->_current);
    for (QWidget* w : c.pool->made()) EXPECT_EQ(w->isHidden(), w != c._rows[0]);
    EXPECT_EQ(c.list->count(), 3);  // the hidden empty note, the rows and the closing stretch
}

// Covers are kept at the row's size and only so many: a row scrolled back to whose cover
// fell out asks for it again, and a row always shows its own track's cover.
TEST(Catalog, RowCoversAreBoundedAndAskedForAgain) {
    Catalog c(u("tonight"), u("Tonight"), u("sub"), u("search"), true);
    c.resize(600, 700);
    c.show();
    QList<Track> shelf;
    std::vector<std::string> photos;
    for (int i = 0; i < 1000; ++i) photos.push_back("http://127.0.0.1/c/" + std::to_string(i) + ".png");
    for (int i = 0; i < 1000; ++i)
        shelf << track(qPrintable(QString::number(i)), qPrintable("Song " + QString::number(i)), "", photos[size_t(i)].c_str());
    QStringList asked;
    c.on_want_cover([&](const QString& url) { asked << url; });
    c.set_tracks(shelf, true);
    // The covers asked for arrive, each in a colour of its own number.
    auto colour_of = [](const QString& url) { return QColor::fromHsv(qHash(url) % 360, 200, 200); };
    auto serve = [&] {
        const QStringList now = asked;
        asked.clear();
        for (const QString& url : now) c.give_cover(url, solid(colour_of(url)));
    };
    auto rows_show_their_covers = [&] {
        for (TrackRow* row : c._rows) {
            const QPixmap pm = row->cover->pixmap(Qt::ReturnByValue);
            if (pm.isNull() || pm.toImage().pixel(24, 24) != colour_of(row->track.photo).rgb()) return false;
        }
        return true;
    };
    serve();
    ASSERT_TRUE(rows_show_their_covers());
    QScrollBar* bar = c.scroll->verticalScrollBar();
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + bar->pageStep());
        QCoreApplication::processEvents();
        serve();
        ASSERT_TRUE(rows_show_their_covers()) << bar->value();
    }
    // A thousand covers were given; what is kept stays within the bound.
    EXPECT_LE(c.cover_bytes(), Catalog::ROW_COVER_BYTES_MAX);
    EXPECT_LT(c._round.size(), 1000);
    EXPECT_TRUE(c.shows_cover(c._rows.last()->track.photo));
    EXPECT_FALSE(c.shows_cover(u(photos[0].c_str())));
    // Back at the top: the first rows ask again, and show their covers once given.
    bar->setValue(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(asked.contains(u(photos[0].c_str())));
    serve();
    EXPECT_TRUE(rows_show_their_covers());
}

TEST(Catalog, TypingHidesAndShowsTheRowsItHas) {
    Catalog c(u("tonight"), u("Tonight"), u("sub"), u("search"), true);
    c.resize(600, 500);
    c.show();
    QList<Track> shelf;
    for (int i = 0; i < 30; ++i)
        shelf << track(qPrintable(QString::number(i)), qPrintable((i % 3 ? "Song " : "Rain ") + QString::number(i)));
    c.set_tracks(shelf, true);
    QStringList all;
    for (const Track& t : shelf) all << t.id;

    struct Case {
        const char* typed;
        QStringList ids;  // the rows on show, top to bottom
    };
    const Case cases[] = {
        {"rain 1", {"12", "15", "18"}},
        {"SONG 2", {"2", "20", "22", "23", "25", "26", "28", "29"}},
        {"rain 1", {"12", "15", "18"}},
        {"nobody", {}},
        {"", all},
    };
    for (const Case& k : cases) {
        c.box->setText(u(k.typed));
        const Walk seen = walk(c);
        QStringList shown_ids, want_numbers;
        for (const Track& t : c._shown) shown_ids << t.id;
        const QStringList& want = k.ids;
        for (int i = 0; i < want.size(); ++i) want_numbers << daza::row_number(i);
        EXPECT_EQ(ids_of(seen), want) << k.typed;
        EXPECT_EQ(shown_ids, want) << k.typed;
        EXPECT_EQ(numbers_of(seen), want_numbers) << k.typed;
        EXPECT_TRUE(seen.in_order) << k.typed;
        // Widgets that show no row are hidden.
        for (QWidget* w : c.pool->made()) EXPECT_EQ(w->isVisible(), c._rows.contains(static_cast<TrackRow*>(w)));
        EXPECT_EQ(note_of(c), want.isEmpty() ? daza::t("nothing_tonight") : QString()) << k.typed;
    }
    // Fewer widgets than tracks: the ones near the view, shown again for other tracks.
    EXPECT_LT(c.pool->made().size(), 30);
}

TEST(Catalog, RestyleDropsTheFocusAndHoverRules) {
    const daza::DazaTheme& th = daza::themes::use(QStringLiteral("tovrin"));
    Catalog c(u("search"), u("Search"), u("sub"), u("search"), false);
    EXPECT_TRUE(c.box->styleSheet().contains(":focus"));
    c.restyle();
    EXPECT_FALSE(c.box->styleSheet().contains(":focus"));
    EXPECT_FALSE(c.action->styleSheet().contains(":hover"));
    EXPECT_EQ(c.styleSheet(), "background:" + th.bg + ";");
    EXPECT_EQ(c.kick->text(), "SEARCH");
}

}  // namespace

TEST(Catalog, ALongShelfMakesRowsAsTheUserScrollsAndFiltersEveryTrack) {
    Catalog c(u("tonight"), u("Tonight"), u("sub"), u("search"), true);
    c.resize(600, 500);
    c.show();
    QList<Track> shelf;
    for (int i = 0; i < 2000; ++i) shelf << track(qPrintable(QString::number(i)), qPrintable("Song " + QString::number(i)));
    c.set_tracks(shelf, true);
    for (int i = 0; i < 100; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(c._shown.size(), 2000);
    // Rows enough to fill the view, not two thousand.
    EXPECT_GE(c._rows.size() * c._rows[0]->height(), c.scroll->viewport()->height());
    EXPECT_LT(c._rows.size(), 30);

    // The playing track has no row yet: its row is marked when it is made.
    c.mark(u("1500"));
    // A track far down the shelf is found by the filter although its row was never made.
    c.box->setText(u("song 1999"));
    ASSERT_EQ(c._rows.size(), 1);
    EXPECT_EQ(c._rows[0]->track.id, "1999");
    EXPECT_EQ(numbers(c), QStringList({"01"}));

    c.box->setText(QString());
    const Walk seen = walk(c);
    ASSERT_EQ(seen.rows.size(), 2000);
    const QStringList n = numbers_of(seen);
    EXPECT_EQ(n[0], "01");
    EXPECT_EQ(n[99], "100");
    EXPECT_EQ(n[1999], "2000");
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(seen.rows[i].id, QString::number(i));
        EXPECT_EQ(seen.rows[i].current, i == 1500) << i;
    }
    // Rows sit top to bottom in track order.
    EXPECT_TRUE(seen.in_order);
}

TEST(Catalog, TenThousandTracksHoldAFewRowsAndATrackStartTouchesTwo) {
    Catalog c(u("tonight"), u("Tonight"), u("sub"), u("search"), true);
    c.resize(600, 700);
    c.show();
    QList<Track> shelf;
    for (int i = 0; i < 10000; ++i)
        shelf << track(qPrintable(QString::number(i)), qPrintable("Song " + QString::number(i)), "", "http://127.0.0.1/c.png");
    c.set_tracks(shelf, true);
    c.give_cover(u("http://127.0.0.1/c.png"), solid(Qt::red));
    c.mark(u("9990"));

    // To the end and back: every track seen once in order, a few screens of widgets throughout.
    Walk seen = walk(c);
    ASSERT_EQ(seen.rows.size(), 10000);
    EXPECT_EQ(seen.rows[9999].number, "10000");
    EXPECT_EQ(seen.rows[9999].id, "9999");
    EXPECT_TRUE(seen.rows[9990].current);
    EXPECT_TRUE(seen.in_order);
    EXPECT_LE(seen.most_widgets, 30);
    // From "01" to "10000" every number stands in one column: the covers line up.
    EXPECT_EQ(seen.cover_x.size(), 1);
    const int wide_cover_x = *seen.cover_x.begin();
    c.scroll->verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    ASSERT_FALSE(c._rows.isEmpty());
    EXPECT_EQ(c._rows[0]->track.id, "0");
    EXPECT_TRUE(c._rows[0]->cover->text().isEmpty());  // the cover, on every widget it came to
    EXPECT_LE(c.pool->made().size(), 30);

    // A track start: of the rows on hand, the old mark's row and the new one's alone change.
    c.mark(u("2"));
    QMap<TrackRow*, QString> before;
    for (QWidget* w : c.pool->made()) before.insert(static_cast<TrackRow*>(w), w->styleSheet());
    c.mark(u("4"));
    QStringList changed;
    for (QWidget* w : c.pool->made()) {
        auto* r = static_cast<TrackRow*>(w);
        if (r->styleSheet() != before.value(r)) changed << r->track.id;
        if (c._rows.contains(r)) {
            EXPECT_EQ(r->_current, r->track.id == "4") << r->track.id.toStdString();
        }
    }
    changed.sort();
    EXPECT_EQ(changed, QStringList({"2", "4"}));

    // The filter reaches tracks far below the view; numbers follow the filtered list.
    c.box->setText(u("song 999"));
    seen = walk(c);
    EXPECT_EQ(ids_of(seen), QStringList({"999", "9990", "9991", "9992", "9993", "9994", "9995", "9996", "9997", "9998",
                                         "9999"}));
    EXPECT_EQ(numbers_of(seen).back(), "11");
    // Eleven rows need no more than the narrow column.
    ASSERT_EQ(seen.cover_x.size(), 1);
    EXPECT_LT(*seen.cover_x.begin(), wide_cover_x);
    c.mark(u("9995"));
    EXPECT_TRUE(walk(c).rows[6].current);
}

namespace {

// Counts the paints of each track row.
struct RowPaints : QObject {
    QHash<QObject*, int> paints;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && qobject_cast<TrackRow*>(o)) ++paints[o];
        return false;
    }
};

// The track rows the user sees in the shelf's view, top to bottom, with the track each shows
// (with `whole`, only the rows seen from top to bottom).
QList<QPair<TrackRow*, QString>> rows_in_view(Catalog& c, bool whole = false) {
    QList<QPair<TrackRow*, QString>> out;
    QWidget* view = c.scroll->viewport();
    for (TrackRow* r : std::as_const(c._rows)) {
        const QRect at(r->mapTo(view, QPoint(0, 0)), r->size());
        if (r->isVisible() && (whole ? view->rect().contains(at) : at.intersects(view->rect())))
            out << qMakePair(r, r->track.id);
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first->y() < b.first->y(); });
    return out;
}

}  // namespace

// The wheel over the tonight shelf as the window shows it (its theme's ground): a notch moves
// three rows; the rows that stay in view are not drawn again, only those the notch uncovers.
TEST(CatalogWheel, ANotchMovesThreeRowsAndPaintsOnlyTheRowsItUncovers) {
    daza::themes::use(QStringLiteral("snow_sapphire"));
    Catalog c(u("tonight"), u("Tonight"), u("sub"), u("search"), true);
    c.restyle();
    c.resize(600, 700);
    QList<Track> shelf;
    for (int i = 0; i < 2000; ++i) shelf << track(qPrintable(QString::number(i)), qPrintable("Song " + QString::number(i)));
    c.set_tracks(shelf, true);
    c.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c));
    QScrollBar* bar = c.scroll->verticalScrollBar();
    bar->setValue(74 * 1000);
    RowPaints counter;
    qApp->installEventFilter(&counter);
    // Every row in view drawn once at the new place before the wheel turns.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const auto& [row, id] : rows_in_view(c))
                if (!counter.paints.value(row)) return false;
            return true;
        },
        30000));
    // And nothing left to draw: a turn of the loop passes without a row painted.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const bool quiet = counter.paints.isEmpty();
            counter.paints.clear();
            return quiet;
        },
        30000));

    for (int notches : {1, 1, -1}) {
        SCOPED_TRACE(notches);
        const auto before = rows_in_view(c);
        const auto whole_before = rows_in_view(c, true);
        ASSERT_GE(whole_before.size(), 6);
        const int from = bar->value();
        counter.paints.clear();
        const QPoint mid = c.scroll->viewport()->rect().center();
        QWheelEvent e(QPointF(mid), QPointF(c.scroll->viewport()->mapToGlobal(mid)), QPoint(), QPoint(0, -120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(c.scroll->viewport(), &e);
        EXPECT_EQ(bar->value(), from + notches * 3 * 74);

        QSet<QString> shown_before;
        for (const auto& [row, id] : before) shown_before << id;
        // The rows the notch uncovered are drawn ...
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (const auto& [row, id] : rows_in_view(c))
                    if (!shown_before.contains(id) && !counter.paints.value(row)) return false;
                return true;
            },
            30000));
        // ... those seen whole before and after are moved as they were drawn.
        QSet<QString> whole_ids;
        for (const auto& [row, id] : whole_before) whole_ids << id;
        int kept = 0;
        for (const auto& [row, id] : rows_in_view(c, true)) {
            if (!whole_ids.contains(id)) continue;
            ++kept;
            EXPECT_EQ(counter.paints.value(row), 0) << "track " << id.toStdString() << " was drawn again";
        }
        EXPECT_EQ(kept, whole_before.size() - 3);
        // Three tracks further on (or back) at the top of the view.
        EXPECT_EQ(rows_in_view(c).first().second.toInt(), before.first().second.toInt() + 3 * notches);
    }
    qApp->removeEventFilter(&counter);
}

// A row under the pointer takes the playing row's ground. Scrolled without a move of the mouse,
// its widget comes to show another track elsewhere: that row, neither under the pointer nor
// playing, is drawn on the list's own ground, and only the playing row keeps the other one.
TEST(CatalogHover, ARowShownAgainAfterAScrollHasTheListsGround) {
    const daza::DazaTheme& th = daza::themes::use(QStringLiteral("snow_sapphire"));
    const QColor ground(th.bg), marked(th.card);
    ASSERT_GT(daza::test::apart(ground, marked), 6);
    Catalog c(u("tonight"), u("Tonight"), u("sub"), u("search"), true);
    c.restyle();
    c.resize(600, 700);
    QList<Track> shelf;
    for (int i = 0; i < 1000; ++i) shelf << track(qPrintable(QString::number(i)), qPrintable("Song " + QString::number(i)));
    c.set_tracks(shelf, true);
    c.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c));
    QScrollBar* bar = c.scroll->verticalScrollBar();

    // The ground a user sees at the far end of a row (away from the playing row's edge).
    auto ground_of = [&](TrackRow* row) {
        const QImage img = c.grab().toImage();
        return img.pixelColor(row->mapTo(&c, QPoint(row->width() - 4, 3)));
    };
    struct Case {
        const char* what;
        int scroll_rows;  // how far the list scrolls under the resting pointer
    } cases[] = {{"a screen and more down", 12}, {"far down", 400}, {"back up", -300}};
    for (const Case& c2 : cases) {
        SCOPED_TRACE(c2.what);
        // The pointer comes to rest over the third row in view; the playing track is further on.
        QApplication::processEvents();
        TrackRow* under = nullptr;
        for (TrackRow* r : c._rows)
            if (r->mapTo(c.scroll->viewport(), QPoint()).y() >= 2 * 74) {
                under = r;
                break;
            }
        ASSERT_TRUE(under);
        c.mark(QString::number(c.pool->index_of(under) + c2.scroll_rows + 1));
        const QPoint rest = under->mapToGlobal(under->rect().center());
        QCursor::setPos(rest);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QColor seen = ground_of(under);
                return daza::test::apart(seen, marked) < daza::test::apart(seen, ground);
            },
            30000));

        const QString was = under->track.id;
        bar->setValue(bar->value() + c2.scroll_rows * 74);
        QApplication::processEvents();
        // The widget that was under the pointer shows another track, away from the pointer.
        ASSERT_GE(c.pool->index_of(under), 0);
        ASSERT_NE(under->track.id, was);
        ASSERT_FALSE(under->rect().contains(under->mapFromGlobal(rest)));
        int checked = 0, playing = 0;
        bool under_seen = false;
        for (TrackRow* r : c._rows) {
            if (r->rect().contains(r->mapFromGlobal(rest))) continue;
            const QRect in_view = QRect(r->mapTo(c.scroll->viewport(), QPoint()), r->size());
            if (!c.scroll->viewport()->rect().contains(in_view)) continue;
            const QColor seen = ground_of(r);
            if (r->_current) {
                ++playing;
                EXPECT_LT(daza::test::apart(seen, marked), daza::test::apart(seen, ground))
                    << "the playing track " << r->track.id.toStdString();
            } else {
                ++checked;
                under_seen |= r == under;
                EXPECT_LT(daza::test::apart(seen, ground), daza::test::apart(seen, marked))
                    << "track " << r->track.id.toStdString();
            }
        }
        EXPECT_EQ(playing, 1);
        EXPECT_GE(checked, 4);
        EXPECT_TRUE(under_seen);
        // The pointer leaves the list before the next case.
        QCursor::setPos(c.mapToGlobal(QPoint(-50, -50)));
        QApplication::processEvents();
    }
}
