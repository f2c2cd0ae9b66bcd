// The library page against the fake window: its three sections, saving the queue as a
// list, playing a list from its remembered track, and playing a cached file.
#include "charts/library_page.h"

#include "base/text.h"
#include "fake_window.h"
#include "lang/i18n.h"
#include "lang/themes.h"
#include "test_env.h"
#include "transport/data_dir.h"
#include "test_files.h"
#include "window/row_pool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>
#include <QVector>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Readable failures for texts and lists of texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace daza;
using daza::test::FakeWindow;

namespace {

using test::file_bytes;
using test::put_bytes;

// The source is "Tonight" on purpose: a test can then tell a track played from the queue from one
// played out of a saved list, whose source reads "Library".
Track song(const QString& id, const QString& title, const QString& url) {
    Track t;
    t.id = id;
    t.title = title;
    t.artist = QStringLiteral("Artist");
    t.url = url;
    t.source = QStringLiteral("Tonight");
    return t;
}

// A button's caption as the user reads it: "&&" shows one "&", a lone "&" marks a shortcut.
QString shown(const QPushButton* b) {
    QString out;
    const QString text = b->text();
    for (int i = 0; i < text.size(); ++i) {
        // At an ampersand the loop steps to the next character and keeps that one: "R&&B" gives
        // "R&B" and "&Play" gives "Play". An ampersand at the very end has nothing after it and is
        // kept as it is.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

struct LibraryPageTest : ::testing::Test {
    // The folder, language and theme are set before the page is built, because the page puts its
    // header texts in place while it is constructed and a test may read them without showing it.
    void SetUp() override {
        dir = test::fresh_appdata();
        set_lang(QStringLiteral("en"));
        themes::use(QStringLiteral("tovrin"));
        desk = std::make_unique<FakeWindow>();
        page = std::make_unique<LibraryPage>(desk.get());
    }
    void TearDown() override {
        // The page was given a bare pointer to the fake window, so it has to go first.
        page.reset();
        desk.reset();
        // Widgets given to deleteLater wait for an event loop that these tests do not run, so
        // their deletion is carried out here, before the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        set_lang(QStringLiteral("fa"));
    }

    QString lists_path() const { return dir + QStringLiteral("/playlists.json"); }
    // Opens the page as the window does, and lets it read the playlists file and the cache folder.
    void show_page() {
        // Showing only starts the reading; settle() waits until the results have been painted. A
        // failed ASSERT leaves this helper but not the test that called it.
        page->on_show();
        ASSERT_TRUE(desk->settle());
    }

    // Everything under the name row, top to bottom: "section:…", "card:…" or "button:…".
    QStringList sections() const {
        // Labels are written as their object name and text, so the expected lists check both the
        // kind of a row and its wording. A widget of any other kind shows up as "other" and breaks
        // the comparison instead of being passed over.
        QStringList out;
        for (QWidget* w : laid_out_rows(page->body)) {
            if (auto* b = qobject_cast<QPushButton*>(w))
                out << QStringLiteral("button:") + shown(b);
            else if (auto* l = qobject_cast<QLabel*>(w))
                out << l->objectName() + QStringLiteral(":") + l->text();
            else
                out << QStringLiteral("other");
        }
        return out;
    }
    // The entry buttons, top to bottom.
    QList<QPushButton*> buttons() const {
        QList<QPushButton*> out;
        for (QWidget* w : laid_out_rows(page->body))
            if (auto* b = qobject_cast<QPushButton*>(w)) out << b;
        return out;
    }
    // The caption is compared as the user reads it, with "&&" already shown as "&". Of several
    // entries with the same caption the topmost is returned, and null when there is none.
    QPushButton* button(const QString& caption) const {
        for (QPushButton* b : buttons())
            if (shown(b) == caption) return b;
        return nullptr;
    }
    // Clicks the entry with this caption (a failure when there is none).
    void click(const QString& caption) {
        QPushButton* b = button(caption);
        // Stops before the click when the entry is missing, since a null button could not be
        // clicked; the caption in the message tells which one was sought.
        ASSERT_NE(b, nullptr) << caption.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    QPushButton* save_button() const {
        return page->findChild<QPushButton*>(QStringLiteral("go"));
    }
    // Types the name and presses the button without waiting for anything. The tests read the file
    // and the status right afterwards, so a save has to be complete when the click returns.
    void save_as(const QString& name) {
        page->name->setText(name);
        QTest::mouseClick(save_button(), Qt::LeftButton);
    }

    // Reverse destruction gives the same order as TearDown: the page before the window it points
    // to.
    QString dir;
    std::unique_ptr<FakeWindow> desk;
    std::unique_ptr<LibraryPage> page;
};

}  // namespace

TEST_F(LibraryPageTest, HeaderAndNameRow) {
    EXPECT_EQ(page->kicker->text(), "LIBRARY");
    EXPECT_EQ(page->title_lbl->text(), "Library");
    EXPECT_EQ(page->sub->text(), "The queue, lists saved on this Windows, and cached files.");
    EXPECT_EQ(page->name->placeholderText(), "List name");
    ASSERT_NE(save_button(), nullptr);
    EXPECT_EQ(save_button()->text(), "Save this queue");
    // Nothing is painted before the page is first shown.
    EXPECT_EQ(page->body->count(), 1);
}

TEST_F(LibraryPageTest, EmptySectionsEachShowTheEmptyCard) {
    struct Case {
        const char* lang;
        QStringList want;
    };
    const std::vector<Case> cases = {
        {"en", {"section:In the queue", "card:No list yet", "section:Library", "card:No list yet",
                "section:Cached downloads", "card:No list yet"}},
        {"fa", {QStringLiteral("section:الان در صف"), QStringLiteral("card:لیستی نیست"), QStringLiteral("section:کتابخانه"),
                QStringLiteral("card:لیستی نیست"), QStringLiteral("section:دانلودهای کش"), QStringLiteral("card:لیستی نیست")}},
    };
    for (const Case& c : cases) {
        // The same page is shown again in another language, so the headings and the empty card
        // have to be translated at each showing and not just once at construction.
        set_lang(QString::fromLatin1(c.lang));
        show_page();
        EXPECT_EQ(sections(), c.want) << c.lang;
    }
    // A damaged lists file and a cache that cannot be a folder read as nothing.
    set_lang(QStringLiteral("en"));
    // JSON that breaks off in the middle of an entry.
    put_bytes(lists_path(), "[{\"id\": ");
    // The folder has to go first, because a file cannot be created under a name that a folder
    // still holds.
    ASSERT_TRUE(QDir(dir + QStringLiteral("/cache")).removeRecursively());
    put_bytes(dir + QStringLiteral("/cache"), "not a folder");
    show_page();
    EXPECT_EQ(sections(), cases[0].want);
}

// The titles cover three caption rules: an ampersand is shown as typed, an empty title falls back
// to the word for play, and markup appears as plain text.
TEST_F(LibraryPageTest, QueueEntriesPlayInsideTheQueueAsPainted) {
    const QList<Track> queue = {song("1", "Tom & Jerry", "https://m/1"), song("2", "", "https://m/2"),
                                song("3", "<b>Three</b>", "https://m/3")};
    desk->queue = queue;
    show_page();
    EXPECT_EQ(sections().mid(0, 4),
              (QStringList{"section:In the queue", "button:Tom & Jerry", "button:Play", "button:<b>Three</b>"}));

    // The queue changes after the paint; the buttons keep what they showed.
    desk->queue = {song("9", "Other", "https://m/9")};
    // "Play" is the caption of the second track, which has no title. The click plays that track
    // and puts back the three painted ones as the queue, in place of the single track set after
    // the paint.
    click(QStringLiteral("Play"));
    EXPECT_EQ(desk->played, queue[1]);
    EXPECT_EQ(desk->queue, queue);

    // The click restored the painted queue, so the track without a title is listed again and its
    // fallback caption now has to be in Persian.
    set_lang(QStringLiteral("fa"));
    show_page();
    EXPECT_NE(button(QStringLiteral("پخش")), nullptr);
}

TEST_F(LibraryPageTest, SavedListsShowNameAndTrackCount) {
    // The last list holds only an ftp address, which is not accepted as a track, so it counts 0;
    // it also has no "best" at all, which must not keep it from being read. Two lists may share a
    // name, and both are shown.
    put_bytes(lists_path(),
              R"([{"id": "a", "name": "R&B", "tracks": [{"url": "https://1"}, {"url": "https://2"}, {"url": "https://3"}], "best": ""},
                  {"id": "b", "name": "Mix", "tracks": [], "best": ""}, {"id": "c", "name": "Mix", "tracks": [{"url": "ftp://x"}]}])");
    show_page();
    // Rows 0 and 1 are the queue's heading and its empty card, so the saved lists' section begins
    // at row 2.
    EXPECT_EQ(sections().mid(2, 4),
              (QStringList{"section:Library", QStringLiteral("button:R&B \u00B7 3"), QStringLiteral("button:Mix \u00B7 0"),
                           QStringLiteral("button:Mix \u00B7 0")}));
    // The count is written in Persian digits in this language: 3 becomes U+06F3.
    set_lang(QStringLiteral("fa"));
    show_page();
    EXPECT_NE(button(QStringLiteral("R&B \u00B7 \u06F3")), nullptr);
}

TEST_F(LibraryPageTest, SavingStoresTheQueueUnderTheTypedName) {
    // 45 letters, typed below after two spaces. The spaces are trimmed before the cut to 40, so 40
    // letters are stored; cutting first would leave just 38.
    const QString name45 = QStringLiteral("abcdefghij").repeated(4) + QStringLiteral("vwxyz");
    // The emoji is the 40th character but takes two UTF-16 units, 40 and 41. The limit therefore
    // has to count whole characters: a cut at 40 units would store half of the pair.
    const QString emoji = QStringLiteral("n").repeated(39) + QStringLiteral("\U0001F3B6tail");
    struct Case {
        const char* lang;
        QString typed;
        QString stored;
    };
    const std::vector<Case> cases = {
        {"en", QString(), QStringLiteral("Library")},
        {"en", QStringLiteral(" \t "), QStringLiteral("Library")},
        {"fa", QString(), QStringLiteral("کتابخانه")},
        {"en", QStringLiteral("  ") + name45, name45.left(40)},
        {"en", emoji, QStringLiteral("n").repeated(39) + QStringLiteral("\U0001F3B6")},
        {"en", QStringLiteral(" Night & Day "), QStringLiteral("Night & Day")},
    };
    desk->queue = {song("1", "One", "https://m/1"), song("2", "Two", "https://m/2")};
    for (const Case& c : cases) {
        // Each case begins without a file, so exactly one list may be found afterwards and its
        // name can only come from this save.
        QFile::remove(lists_path());
        set_lang(QString::fromLatin1(c.lang));
        save_as(c.typed);
        const QList<PlaylistRow> rows = load_playlists();
        ASSERT_EQ(rows.size(), 1) << c.typed.toStdString();
        EXPECT_EQ(qs(rows[0]["name"].get<std::string>()), c.stored) << c.typed.toStdString();
        // The field is emptied after a successful save; a save that stores nothing leaves the
        // typed name in place.
        EXPECT_EQ(page->name->text(), QString());
        EXPECT_EQ(page->status->text(), t("playlist_saved"));
    }
}

TEST_F(LibraryPageTest, ASavedListIsAppendedWithTheQueueAndTheTrackPlaying) {
    // The unknown "extra" key does not survive: the file is written anew from the lists as they
    // were read, so the expected text below has the old list without it.
    const QByteArray before(R"([{"id": "old", "name": "Old", "tracks": [], "best": "", "extra": 1}])");
    put_bytes(lists_path(), before);
    // The local file in the middle is left out of the stored list, since only web addresses are
    // saved. The two tracks around it keep their order.
    QList<Track> queue = {song("1", "One", "https://m/1"), song("f", "File", "file:///tmp/f.mp3"),
                          song("2", "Two", "http://m/2")};
    // Makes the third track the one playing, which is why "best" is expected to be "2" and not the
    // first track's id.
    desk->_play(queue[2], queue);
    show_page();
    save_as(QStringLiteral("Evening"));

    // The raw bytes are compared, so the order of the keys and the spacing are part of what is
    // checked. The id is made during the save, so it is read back and put into the expected text.
    const QByteArray after = file_bytes(lists_path());
    const QList<PlaylistRow> rows = load_playlists();
    ASSERT_EQ(rows.size(), 2);
    const std::string id = rows[1]["id"].get<std::string>();
    EXPECT_EQ(QString::fromUtf8(after),
              QStringLiteral(R"([{"id": "old", "name": "Old", "tracks": [], "best": ""}, {"id": "%1", "name": "Evening", "tracks": [{"id": "1", "title": "One", "artist": "Artist", "url": "https://m/1"}, {"id": "2", "title": "Two", "artist": "Artist", "url": "http://m/2"}], "best": "2"}])")
                  .arg(qs(id)));
    EXPECT_EQ(id.size(), 12u);
    EXPECT_EQ(page->status->text(), "List saved");
    // The page shows the new list at once.
    EXPECT_NE(button(QStringLiteral("Evening \u00B7 2")), nullptr);
    // The old file could be read, so no copy of it is set aside.
    EXPECT_FALSE(QFileInfo::exists(lists_path() + QStringLiteral(".bad")));
}

TEST_F(LibraryPageTest, BestIsTheTrackPlayingOrTheFirst) {
    const QList<Track> queue = {song("1", "One", "https://m/1"), song("2", "Two", "https://m/2")};
    struct Case {
        const char* name;
        std::optional<Track> current;
        std::string best;
    };
    // "best" is the id of the track playing when it has one, else the id of the first track. It is
    // not checked against the stored tracks, so an id from outside the queue, such as "zz", is
    // written too.
    const std::vector<Case> cases = {
        {"the track playing", queue[1], "2"},
        {"nothing playing", std::nullopt, "1"},
        {"a playing track without id", song("", "Loose", "https://m/x"), "1"},
        {"a playing track outside the queue is stored all the same", song("zz", "Z", "https://m/z"), "zz"},
    };
    for (const Case& c : cases) {
        QFile::remove(lists_path());
        desk->queue = queue;
        desk->current = c.current;
        save_as(QStringLiteral("L"));
        const QList<PlaylistRow> rows = load_playlists();
        ASSERT_EQ(rows.size(), 1) << c.name;
        EXPECT_EQ(rows[0]["best"], c.best) << c.name;
    }
}

TEST_F(LibraryPageTest, NothingToSaveLeavesTheFileAlone) {
    // These bytes could not be read as lists, yet no copy is made of them either: a save that has
    // nothing to store must stop before it touches the file.
    const QByteArray before("\xEF\xBB\xBF[not even json");
    struct Case {
        const char* name;
        QList<Track> queue;
        bool file;
    };
    const std::vector<Case> cases = {
        {"empty queue, no file", {}, false},
        {"empty queue, a damaged file", {}, true},
        {"only local files and empty addresses", {song("f", "F", "file:///tmp/a.mp3"), song("e", "E", "")}, true},
    };
    for (const Case& c : cases) {
        QFile::remove(lists_path());
        if (c.file) put_bytes(lists_path(), before);
        desk->queue = c.queue;
        // Cleared so that the text checked below can only come from this case's click.
        page->status->clear();
        save_as(QStringLiteral("Typed"));
        EXPECT_EQ(page->status->text(), "No list yet") << c.name;
        EXPECT_EQ(page->name->text(), "Typed") << c.name;
        // file_bytes answers "<missing>" for a file that does not exist, so one comparison covers
        // both a file left as it was and a file that was never created.
        EXPECT_EQ(file_bytes(lists_path()), c.file ? before : QByteArray("<missing>")) << c.name;
        EXPECT_FALSE(QFileInfo::exists(lists_path() + QStringLiteral(".bad"))) << c.name;
    }
}

TEST_F(LibraryPageTest, AFileThatCannotBeReadIsKeptAsideBeforeTheFirstSave) {
    const QByteArray valid(R"([{"id": "a", "name": "Mine", "tracks": [{"id": "t", "title": "", "artist": "", "url": "https://x"}], "best": "t"}])");
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // Each case wraps or damages the same kind of content in a way the reader refuses. Cutting the
    // last three bytes leaves the string of "best" open, and in the invalid UTF-8 the byte C3 asks
    // for a continuation byte that 28 is not.
    const std::vector<Case> cases = {
        {"a byte-order mark before valid lists", QByteArray("\xEF\xBB\xBF") + valid},
        {"broken JSON", valid.left(valid.size() - 3)},
        {"invalid UTF-8", QByteArray("[{\"id\": \"a\", \"name\": \"\xC3\x28\"}]")},
        {"lists wrapped in an object", QByteArray(R"({"lists": )") + valid + "}"},
    };
    desk->queue = {song("1", "One", "https://m/1")};
    // The copies found so far, oldest first. It grows by one in every round, which is how a copy
    // that was overwritten or renamed would be noticed.
    QStringList kept;
    for (const Case& c : cases) {
        put_bytes(lists_path(), c.bytes);
        show_page();
        // A file that cannot be read shows as no lists at all; the page does not try to rescue a
        // part of it.
        EXPECT_EQ(sections().mid(2, 2), (QStringList{"section:Library", "card:No list yet"})) << c.name;
        save_as(QStringLiteral("New"));
        // Every damaged file keeps a copy of its own; none replaces one kept before.
        const QStringList now = daza::test::kept_copies(lists_path());
        ASSERT_EQ(now.size(), kept.size() + 1) << c.name;
        // The earlier copies must come back with the same names and in the same places, so the new
        // one is the last, and that is the one whose bytes are compared next.
        EXPECT_EQ(now.mid(0, kept.size()), kept) << c.name;
        kept = now;
        EXPECT_EQ(file_bytes(kept.last()), c.bytes) << c.name;
        const QList<PlaylistRow> rows = load_playlists();
        // Only the new list is in the file: nothing from the damaged one is merged into it.
        ASSERT_EQ(rows.size(), 1) << c.name;
        EXPECT_EQ(rows[0]["name"], "New") << c.name;
        EXPECT_EQ(page->status->text(), "List saved. The old lists file could not be read and was kept as " +
                                             QFileInfo(kept.last()).fileName() + ".")
            << c.name;
    }

    // One that could not be read at all (a folder holds its name) is kept aside the same way.
    QFile::remove(lists_path());
    // mkpath makes a folder named playlists.json with another folder inside, so the name is taken
    // but there is no file to read.
    ASSERT_TRUE(QDir().mkpath(lists_path() + QStringLiteral("/inside")));
    save_as(QStringLiteral("New"));
    const QStringList with_folder = daza::test::kept_copies(lists_path());
    ASSERT_EQ(with_folder.size(), kept.size() + 1);
    // The inner folder came along, so the whole folder was moved aside and not replaced by an
    // empty one.
    EXPECT_TRUE(QFileInfo(with_folder.last() + QStringLiteral("/inside")).isDir());
    EXPECT_EQ(load_playlists().size(), 1);

    // A file of no bytes holds nothing to keep.
    put_bytes(lists_path(), QByteArray());
    save_as(QStringLiteral("New"));
    // Neither a new copy nor a change to the old ones, and the status below is the plain message
    // that names no kept file.
    EXPECT_EQ(daza::test::kept_copies(lists_path()), with_folder);
    EXPECT_EQ(load_playlists().size(), 1);
    EXPECT_EQ(page->status->text(), "List saved");
}

TEST_F(LibraryPageTest, ACopyKeptUnderTheOldNameIsLeftAlone) {
    // An empty array would be valid, but the byte-order mark before it makes the file unreadable,
    // so the save has to keep a copy.
    const QByteArray damaged("\xEF\xBB\xBF[]");
    put_bytes(lists_path(), damaged);
    // Whatever holds the plain ".bad" name (here a folder) stays: the copy takes its own name.
    ASSERT_TRUE(QDir().mkpath(lists_path() + QStringLiteral(".bad/inside")));
    desk->queue = {song("1", "One", "https://m/1")};
    save_as(QStringLiteral("Typed"));
    const QStringList kept = daza::test::kept_copies(lists_path());
    // The folder already holding the ".bad" name is not counted as a copy, so this one entry is
    // the file that was just set aside.
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(file_bytes(kept.first()), damaged);
    EXPECT_TRUE(QFileInfo(lists_path() + QStringLiteral(".bad/inside")).isDir());
    EXPECT_TRUE(page->status->text().startsWith("List saved. The old lists file could not be read and was kept as"))
        << page->status->text().toStdString();
    EXPECT_EQ(load_playlists().size(), 1);
}

TEST_F(LibraryPageTest, AFailedWriteKeepsTheOldListsAndTheTypedName) {
    const QByteArray before(R"([{"id": "a", "name": "Mine", "tracks": [], "best": ""}])");
    put_bytes(lists_path(), before);
    // A folder under the ".part" name stands in the way of the file that is written before it
    // takes the place of the real one, which makes the write fail while the old lists are still
    // whole.
    ASSERT_TRUE(QDir().mkpath(lists_path() + QStringLiteral(".part")));
    desk->queue = {song("1", "One", "https://m/1")};
    show_page();
    save_as(QStringLiteral("Typed"));
    // The reason in the brackets depends on the system, so only the fixed beginning is compared.
    EXPECT_TRUE(page->status->text().startsWith("The list was not saved. (")) << page->status->text().toStdString();
    EXPECT_EQ(file_bytes(lists_path()), before);
    // The name stays in the field, so the user can try again without typing it anew.
    EXPECT_EQ(page->name->text(), "Typed");
    EXPECT_NE(button(QStringLiteral("Mine \u00B7 0")), nullptr);
}

TEST_F(LibraryPageTest, AListPlaysFromItsBestTrackOrItsFirst) {
    // "2" names the second track, "9" names none of the tracks, the third list has no "best" at
    // all, and the fourth loses its only track because of the ftp address. The last has nothing
    // left to play, whatever its "best" says.
    put_bytes(lists_path(), R"([
        {"id": "a", "name": "Best second", "tracks": [{"id": "1", "title": "One", "artist": "A", "url": "https://m/1"}, {"id": "2", "title": "Two", "artist": "B", "url": "https://m/2"}], "best": "2"},
        {"id": "b", "name": "Best gone", "tracks": [{"id": "1", "title": "One", "artist": "A", "url": "https://m/1"}, {"id": "2", "title": "Two", "artist": "B", "url": "https://m/2"}], "best": "9"},
        {"id": "c", "name": "No best", "tracks": [{"id": "", "title": "One", "artist": "A", "url": "https://m/1"}, {"id": "2", "title": "Two", "artist": "B", "url": "https://m/2"}]},
        {"id": "d", "name": "Empty", "tracks": [{"url": "ftp://x"}], "best": "x"}])");
    show_page();
    struct Case {
        QString button;
        QString played;  // title of the track that starts; empty: nothing plays
    };
    const std::vector<Case> cases = {
        {QStringLiteral("Best second \u00B7 2"), QStringLiteral("Two")},
        {QStringLiteral("Best gone \u00B7 2"), QStringLiteral("One")},
        {QStringLiteral("No best \u00B7 2"), QStringLiteral("One")},
        {QStringLiteral("Empty \u00B7 0"), QString()},
    };
    for (const Case& c : cases) {
        // The track, the queue and the status are cleared for each case, so what an earlier click
        // left behind cannot pass for the result of this one.
        desk->played = Track();
        desk->queue.clear();
        page->status->clear();
        click(c.button);
        EXPECT_EQ(desk->played.title, c.played) << c.button.toStdString();
        if (c.played.isEmpty()) {
            EXPECT_EQ(page->status->text(), "No list yet");
            EXPECT_TRUE(desk->queue.isEmpty());
            continue;
        }
        // The whole list becomes the queue even when play starts at its second track, so the
        // tracks before it can still be reached.
        ASSERT_EQ(desk->queue.size(), 2);
        EXPECT_EQ(desk->queue[0].title, "One");
        EXPECT_EQ(desk->queue[1].title, "Two");
        EXPECT_EQ(desk->queue[1].url, "https://m/2");
        // The file stores no source with a track, so it is filled in with the library's title when
        // the list is played.
        EXPECT_EQ(desk->played.source, "Library");
    }
    // Playing a list does not repaint the page: the queue section is as it was.
    EXPECT_EQ(sections().mid(0, 2), (QStringList{"section:In the queue", "card:No list yet"}));
}

TEST_F(LibraryPageTest, CachedFilesAreListedByNameAndPlayOnTheirOwn) {
    const QString cache = cache_dir();
    for (const char* name : {"b.mp3", "a.mp3", "A.mp3", ".hidden", "x.mp3.part", "\xC3\xA9.mp3", "\xF0\x9F\x8E\xB5.mp3",
                             "\xEF\xBC\xA1.mp3", "R&B.mp3"})
        put_bytes(cache + QStringLiteral("/") + QString::fromUtf8(name), "ID3");
    // A folder inside the cache is not a song, and it does not appear among the expected entries.
    ASSERT_TRUE(QDir().mkpath(cache + QStringLiteral("/folder")));
    desk->queue = {song("1", "One", "https://m/1")};
    show_page();
    const QStringList all = sections();
    // The queue and the saved lists come first, so the cached section is found by its heading and
    // not by a fixed row. Its names are sorted with capitals before small letters: "R&B.mp3"
    // stands between "A.mp3" and "a.mp3".
    const int at = all.indexOf(QStringLiteral("section:Cached downloads"));
    ASSERT_GE(at, 0);
    // Code-point order: U+FF21 comes before U+1F3B5, though UTF-16 would put it after. A
    // download's partial file is no song: it is not listed.
    EXPECT_EQ(all.mid(at + 1),
              (QStringList{"button:.hidden", "button:A.mp3", "button:R&B.mp3", "button:a.mp3", "button:b.mp3",
                           QStringLiteral("button:\u00E9.mp3"), QStringLiteral("button:\uFF21.mp3"),
                           QStringLiteral("button:\U0001F3B5.mp3")}));

    // The ampersand is doubled only in the caption: the stream is given the file's real name, and
    // its address leads back to the same file.
    click(QStringLiteral("R&B.mp3"));
    ASSERT_EQ(desk->streams.size(), 1);
    const QString url = QUrl::fromLocalFile(cache + QStringLiteral("/R&B.mp3")).toString();
    EXPECT_EQ(desk->streams[0], (QStringList{"R&B.mp3", "Cached downloads", url}));
    EXPECT_TRUE(url.startsWith("file:///"));
    EXPECT_EQ(QUrl(url).toLocalFile(), QFileInfo(cache + QStringLiteral("/R&B.mp3")).absoluteFilePath());

    // The stream emptied the queue: the next showing says so.
    show_page();
    EXPECT_EQ(sections().mid(0, 2), (QStringList{"section:In the queue", "card:No list yet"}));

    // The page is not shown again, so its entries are still those painted in English. The stream's
    // second text comes out in Persian all the same, because it is looked up at the click.
    set_lang(QStringLiteral("fa"));
    click(QStringLiteral("a.mp3"));
    EXPECT_EQ(desk->streams.last()[1], QStringLiteral("دانلودهای کش"));
}

TEST_F(LibraryPageTest, ShowingAgainUnchangedKeepsTheEntriesAndAChangeRebuildsThem) {
    QList<Track> queue;
    for (int i = 0; i < 40; ++i) queue << song(qPrintable(QString::number(i)), qPrintable("Song " + QString::number(i)), "https://m/x");
    desk->queue = queue;
    show_page();
    const QStringList painted = sections();
    ASSERT_EQ(painted.mid(0, 3), (QStringList{"section:In the queue", "button:Song 0", "button:Song 1"}));
    // A QPointer turns null when its button is deleted. With plain pointers, a new button made at
    // the address of a deleted one could pass as the same button.
    QList<QPointer<QPushButton>> before;
    for (QPushButton* b : buttons()) before << b;

    show_page();
    // Buttons replaced during the second showing might only be marked for later deletion; running
    // those deletions now makes their pointers null, so the comparison below would fail.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(sections(), painted);
    const QList<QPushButton*> after = buttons();
    ASSERT_EQ(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], before[i].data()) << i;

    // The kept buttons still play inside the queue they showed.
    QPushButton* seven = button(QStringLiteral("Song 7"));
    ASSERT_NE(seven, nullptr);
    seven->click();  // (the page is not shown, so 40 entries are squeezed too flat for a mouse click)
    EXPECT_EQ(desk->played, queue[7]);

    // Another queue: the section is built again, in the new order.
    desk->queue = {queue[3], queue[1]};
    show_page();
    EXPECT_EQ(sections().mid(0, 4), (QStringList{"section:In the queue", "button:Song 3", "button:Song 1", "section:Library"}));
}

// Each opening reads the playlists file again off the window's thread: lists read back as they
// are on show leave their entries as they are, lists changed on disk show as they now are.
TEST_F(LibraryPageTest, SavedListsReadBackUnchangedStayAsShownAndChangedOnesShowAnew) {
    const QString one = R"([{"id": "a", "name": "Rain", "tracks": [{"url": "https://1"}, {"url": "https://2"}], "best": ""}])";
    const QString two = R"([{"id": "a", "name": "Rain", "tracks": [{"url": "https://1"}], "best": ""},
                            {"id": "b", "name": "Road", "tracks": [{"url": "https://3"}], "best": ""}])";
    struct Case {
        const char* what;
        QString file;
        QStringList entries;
        bool same;  // the same entry widgets as before
    };
    // The file is written again in every round, also when its text is the same, so what decides
    // between keeping and rebuilding is the content that was read and not the fact of a new write.
    const Case cases[] = {
        {"first read", one, {QStringLiteral("button:Rain \u00B7 2")}, false},
        {"unchanged", one, {QStringLiteral("button:Rain \u00B7 2")}, true},
        {"changed", two, {QStringLiteral("button:Rain \u00B7 1"), QStringLiteral("button:Road \u00B7 1")}, false},
        {"unchanged again", two, {QStringLiteral("button:Rain \u00B7 1"), QStringLiteral("button:Road \u00B7 1")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put_bytes(lists_path(), c.file.toUtf8());
        // Taken before the showing: these are the widgets that an unchanged file must leave in
        // place.
        const QList<QPushButton*> before = buttons();
        QList<QPointer<QPushButton>> kept;
        for (QPushButton* b : before) kept << b;
        show_page();
        // The queue is empty here, so its heading, its card and the library's heading fill rows 0
        // to 2 and the saved lists begin at row 3.
        EXPECT_EQ(sections().mid(3, c.entries.size()), c.entries);
        // Only the unchanged rounds compare widgets. After a change the captions alone matter, and
        // the page is free to reuse a button or to make a new one.
        if (c.same) {
            const QList<QPushButton*> after = buttons();
            ASSERT_EQ(after.size(), kept.size());
            for (int i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], kept[i].data()) << i;
        }
    }
}

TEST_F(LibraryPageTest, ALongQueueComesAsTheUserScrollsAndTheSectionsAfterItFollow) {
    QList<Track> queue;
    for (int i = 0; i < 3000; ++i)
        queue << song(QString::number(i), QStringLiteral("Song ") + QString::number(i), QStringLiteral("https://m/") + QString::number(i));
    desk->queue = queue;
    put_bytes(cache_dir() + QStringLiteral("/last.mp3"), "ID3");
    // The number of rows made depends on how much of the page can be seen, so it needs a real size
    // and has to be shown, unlike in the other tests.
    page->resize(700, 500);
    page->show();
    show_page();
    // Layout and scrolling settle over several rounds of events, so a fixed number of rounds is
    // run before the rows are counted.
    for (int i = 0; i < 100; ++i) QCoreApplication::processEvents();
    // A few screens of the queue, not three thousand buttons.
    const QStringList first = sections();
    EXPECT_EQ(first.front(), "section:In the queue");
    EXPECT_EQ(first[1], "button:Song 0");
    EXPECT_GT(first.size(), 3);
    EXPECT_LT(first.size(), 60);

    // Down to the end half a screen at a time: every entry in order, the sections after the queue.
    QScrollBar* bar = page->scroll->verticalScrollBar();
    // One empty slot for each entry of the queue. A slot still empty after the scroll means that
    // an entry was skipped.
    QVector<QString> seen(3000);
    int most = 0;
    // Half a screen per step makes neighbouring stops overlap, so every entry is in view at some
    // stop. The maximum is read again each time, because the height of the page may change as rows
    // are made; min() lands the last step exactly on the end.
    for (int v = 0;; v = std::min(bar->maximum(), v + page->scroll->viewport()->height() / 2)) {
        bar->setValue(v);
        QCoreApplication::processEvents();
        // index_of tells which entry of the queue a widget stands for at this moment, since its
        // place among the bound rows says nothing about that. The cast relies on every row of the
        // queue being a push button.
        for (QWidget* w : page->queued->bound()) seen[page->queued->index_of(w)] = shown(static_cast<QPushButton*>(w));
        most = std::max(most, static_cast<int>(page->queued->made().size()));
        if (v >= bar->maximum()) break;
    }
    EXPECT_EQ(seen.front(), "Song 0");
    EXPECT_EQ(seen[1234], "Song 1234");
    EXPECT_EQ(seen.back(), "Song 2999");
    EXPECT_EQ(seen.count(QString()), 0);
    // At no stop did more than 59 row widgets exist, so rows that are scrolled away must be given
    // up or used again.
    EXPECT_LT(most, 60);
    const QStringList end = sections();
    // The last four rows: the sections after the queue are reached only once the whole queue has
    // gone by.
    EXPECT_EQ(end.mid(end.size() - 4),
              (QStringList{"section:Library", "card:No list yet", "section:Cached downloads", "button:last.mp3"}));
    // An entry reached late plays inside the whole queue, and looks like the others.
    QPushButton* late = button(QStringLiteral("Song 2999"));
    ASSERT_NE(late, nullptr);
    // A button made while scrolling must carry the same style as an ordinary entry. The check
    // below rules out that the two match only because both are empty.
    EXPECT_EQ(late->styleSheet(), button(QStringLiteral("last.mp3"))->styleSheet());
    EXPECT_FALSE(late->styleSheet().isEmpty());
    // The page is shown here and its rows have their full height, so a real mouse click reaches
    // the button.
    QTest::mouseClick(late, Qt::LeftButton);
    EXPECT_EQ(desk->played, queue[2999]);
    // The queue handed over has all 3000 tracks, not just the few that had buttons when the click
    // came.
    EXPECT_EQ(desk->queue, queue);
}
