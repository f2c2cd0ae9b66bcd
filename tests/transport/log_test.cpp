// The data folder and the log: where they live, line ends, rotation, threads.
#include "transport/data_dir.h"

#include "support/test_env.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace daza {
namespace {

// A file that can't be opened reads as empty bytes, the same as an empty file, so tests that care
// whether a file is there ask QFileInfo::exists as well.
QByteArray read_all(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

// Returns nothing because ASSERT_TRUE needs a void function. A failed open is recorded and leaves
// only this helper; the calling test goes on.
void write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

TEST(DataFolder, InsideAppDataAndCreatedOnDemand) {
    QString dir = test::fresh_appdata();
    // Only the path is handed out here. The folder must still be missing, or the next two checks
    // would not show that daza_dir() makes it.
    EXPECT_FALSE(QFileInfo::exists(dir));
    EXPECT_EQ(QDir::fromNativeSeparators(daza_dir()), dir);
    EXPECT_TRUE(QFileInfo(dir).isDir());
    EXPECT_EQ(QDir::fromNativeSeparators(log_path()), dir + QStringLiteral("/daza.log"));
    EXPECT_EQ(QDir::fromNativeSeparators(session_path()), dir + QStringLiteral("/session.json"));
    EXPECT_EQ(QDir::fromNativeSeparators(cache_dir()), dir + QStringLiteral("/cache"));
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/cache")).isDir());
}

TEST(DataFolder, HomeFolderWhenAppDataIsUnsetOrEmpty) {
    QTemporaryDir home;
    const QByteArray old_home = qgetenv("HOME");
    const QByteArray old_app = qgetenv("APPDATA");
    qputenv("HOME", home.path().toLocal8Bit());
    // The first pass removes APPDATA, the second sets it to an empty value; both must lead to the
    // same folder under HOME.
    for (bool unset : {true, false}) {
        if (unset)
            qunsetenv("APPDATA");
        else
            qputenv("APPDATA", QByteArray());
        EXPECT_EQ(QDir::fromNativeSeparators(daza_dir()), home.path() + QStringLiteral("/VelkVDaza"));
    }
    qputenv("HOME", old_home);
    qputenv("APPDATA", old_app);
}

TEST(DataFolder, AFileInTheWayIsAnError) {
    QString dir = test::fresh_appdata();
    // A regular file now holds the folder's own path, so the folder can't be made.
    write_file(dir, "in the way");
    EXPECT_THROW(daza_dir(), std::exception);
    // The log loses the line without a word.
    EXPECT_NO_THROW(log("still printed"));
}

TEST(Log, EveryLineEndsWithCrLf) {
    QString dir = test::fresh_appdata();
    log("plain");
    log(QStringLiteral("two\nlines"));
    log(5);
    log(QString::fromUtf8(u8"سلام دنیا"));
    log(std::string("from std"));
    banner(QStringLiteral("OPEN"), QStringLiteral("START"));
    log(QString());
    // Line ends inside an entry are converted too: "two\nlines" becomes "two\r\nlines\r\n". The
    // null QString at the end still writes a bare "\r\n", which is why the expected text closes
    // with two line ends after the banner.
    QByteArray want = QByteArray("plain\r\ntwo\r\nlines\r\n5\r\n") + QString::fromUtf8(u8"سلام دنیا").toUtf8() +
                      "\r\nfrom std\r\n--- [Velk V Daza] OPEN START ---\r\n\r\n";
    EXPECT_EQ(read_all(dir + QStringLiteral("/daza.log")), want);
}

struct RotationCase {
    const char* name;
    qint64 size;           // size of daza.log before the entry
    int copies;            // copies 1..n present before
    bool copy3_is_folder;  // a folder sits where copy 3 would go
    // After the entry:
    bool rotated;
    QByteArray copy1, copy2, copy3;  // expected contents ("" = absent; "<dir>" = a folder)
};

// The size is measured before the entry is added. A log of 999,999 bytes grows to 1,000,006 with
// the 7 bytes of "entry\r\n" and stays; one of exactly 1,000,000 is moved to copy 1 first.
TEST(Log, RotationBeforeTheEntryAtOneMillionBytes) {
    const QByteArray big = QByteArray(1000000, 'x');
    const QByteArray almost = QByteArray(999999, 'x');
    const RotationCase cases[] = {
        {"below the limit", 999999, 0, false, false, "", "", ""},
        {"at the limit, no copies", 1000000, 0, false, true, big, "", ""},
        {"with copy 1 only", 1000000, 1, false, true, big, "one", ""},
        {"with all copies", 1000000, 3, false, true, big, "one", "two"},
        {"folder as copy 3", 1000000, 2, true, false, "one", "two", "<dir>"},
    };
    for (const RotationCase& c : cases) {
        SCOPED_TRACE(c.name);
        QString dir = test::fresh_appdata();
        QDir().mkpath(dir);
        const QString cur = dir + QStringLiteral("/daza.log");
        // Only the two sizes in the table work here: any size other than 1,000,000 would be filled
        // with the 999,999 bytes.
        write_file(cur, c.size == 1000000 ? big : almost);
        const char* old[] = {"one", "two", "three"};
        // With copies = 2 this writes "one" to daza.log.1 and "two" to daza.log.2. After a
        // rotation each text should sit one number higher, and "three" is gone.
        for (int i = 1; i <= c.copies; ++i) write_file(cur + QStringLiteral(".%1").arg(i), old[i - 1]);
        // With the last place blocked nothing may move: copies 1 and 2 keep their texts and the
        // entry goes onto the full log.
        if (c.copy3_is_folder) QDir().mkpath(cur + QStringLiteral(".3"));

        log("entry");

        QByteArray now = read_all(cur);
        if (c.rotated)
            EXPECT_EQ(now, QByteArray("entry\r\n"));
        else
            EXPECT_EQ(now, (c.size == 1000000 ? big : almost) + "entry\r\n");
        const QByteArray* want[] = {&c.copy1, &c.copy2, &c.copy3};
        for (int i = 1; i <= 3; ++i) {
            QString p = cur + QStringLiteral(".%1").arg(i);
            const QByteArray& w = *want[i - 1];
            if (w.isEmpty())
                EXPECT_FALSE(QFileInfo::exists(p)) << "copy " << i;
            else if (w == "<dir>")
                EXPECT_TRUE(QFileInfo(p).isDir()) << "copy " << i;
            else
                EXPECT_EQ(read_all(p), w) << "copy " << i;
        }
    }
}

TEST(Log, AFolderNamedLikeTheLogLosesTheEntryQuietly) {
    QString dir = test::fresh_appdata();
    QDir().mkpath(dir + QStringLiteral("/daza.log"));
    EXPECT_NO_THROW(log("nowhere to go"));
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/daza.log")).isDir());
    // The failed entry must not push the folder aside as if it were a full log.
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/daza.log.1")));
}

// Runs `fn` with the standard output going to a file, in the given character set.
QByteArray console_output(const char* ctype, const std::function<void()>& fn) {
    QTemporaryDir tmp;
    const std::string path = (tmp.path() + QStringLiteral("/out")).toStdString();
    // Text already buffered must go to the real output now, or it would land in the captured file.
    std::fflush(stdout);
    // Keeps a second handle on the real output, the only way back once descriptor 1 points at the
    // file.
    int saved = ::dup(1);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 1);
    ::close(fd);
    // Copied into a string because a later setlocale call may overwrite the text it returned.
    std::string old = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, ctype);
    fn();
    std::setlocale(LC_CTYPE, old.c_str());
    // Must come before descriptor 1 is put back, or what fn printed could still be in the buffer
    // and miss the file.
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    // The bytes are read before tmp goes out of scope and removes its folder.
    return read_all(QString::fromStdString(path));
}

TEST(Log, ConsoleThatTakesOnlyAsciiGetsEscapesTheFileGetsUtf8) {
    QString dir = test::fresh_appdata();
    const QString line = QString::fromUtf8(u8"FOUND — سلام é 😀");
    QByteArray ascii = console_output("C", [&] { log(line); });
    EXPECT_EQ(ascii, QByteArray("FOUND \\u2014 \\u0633\\u0644\\u0627\\u0645 \\xe9 \\U0001f600\n"));
    QByteArray utf8 = console_output("C.UTF-8", [&] { log(line); });
    EXPECT_EQ(utf8, line.toUtf8() + "\n");
    // Both calls left the same UTF-8 line in the file, whatever the console's character set. The
    // file ends lines with "\r\n", the console with "\n".
    EXPECT_EQ(read_all(dir + QStringLiteral("/daza.log")), line.toUtf8() + "\r\n" + line.toUtf8() + "\r\n");
}

TEST(Log, LinesFromManyThreadsStayWhole) {
    QString dir = test::fresh_appdata();
    // Makes the folder before the threads start.
    daza_dir();
    const int threads = 8, each = 150;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([t] {
            // An entry is at most 60 bytes with its line end, so all 1,200 stay under 72,000 bytes
            // and no rotation can split them over two files.
            for (int i = 0; i < each; ++i) log(QStringLiteral("thread %1 line %2 ").arg(t).arg(i) + QString(40, QLatin1Char('.')));
        });
    for (auto& th : pool) th.join();
    // The text ends in '\n', so the split gives one empty piece after the last entry: 8 * 150 + 1
    // = 1201.
    QList<QByteArray> lines = read_all(dir + QStringLiteral("/daza.log")).split('\n');
    ASSERT_EQ(lines.size(), threads * each + 1);
    EXPECT_TRUE(lines.last().isEmpty());
    lines.removeLast();
    for (const QByteArray& l : lines) {
        EXPECT_TRUE(l.startsWith("thread ")) << l.constData();
        // The split took only the '\n', so a whole line still ends in '\r'.
        EXPECT_TRUE(l.endsWith(QByteArray(40, '.') + "\r")) << l.constData();
    }
}

TEST(Log, AnEntryFromOutsideIsCutToItsMost) {
    test::fresh_appdata();
    log(QStringLiteral("FAILED \u2014 ") + QString(3 * 1024 * 1024, QLatin1Char('z')));
    log("after");
    const QByteArray file = read_all(log_path());
    const QByteArray first = file.left(file.indexOf("\r\n"));
    // The extra one is the ellipsis put after the LOG_LINE_MAX characters that are kept.
    EXPECT_EQ(QString::fromUtf8(first).size(), LOG_LINE_MAX + 1);
    // The three bytes are the ellipsis, U+2026, in UTF-8.
    EXPECT_TRUE(first.endsWith("zz\xe2\x80\xa6"));
    EXPECT_TRUE(file.endsWith("\r\nafter\r\n"));
}

}  // namespace
}  // namespace daza
