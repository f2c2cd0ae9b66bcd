// The shipped core: its one place, the manifest check, and the label.

#include "vpn/core_file.h"

#include "base/paths.h"

#include "support/fresh_process.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

const char* const VERSION_LINE = "Xray 25.1.30 (Xray, Penetrates Everything.) 8b6d7e1 (go1.23.5 windows/amd64)";

// A package folder of this test's own, named through DAZA_PACKAGE_DIR.
class CoreFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        setenv("DAZA_PACKAGE_DIR", dir_.path().toLocal8Bit().constData(), 1);
        ASSERT_TRUE(QDir().mkpath(bin()));
    }
    void TearDown() override { unsetenv("DAZA_PACKAGE_DIR"); }

    QString bin() const { return dir_.path() + QStringLiteral("/bin"); }
    QString core() const { return bin() + QStringLiteral("/xray.exe"); }

    void write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    static QByteArray sha(const QByteArray& bytes) {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    }
    void manifest(const QByteArray& text) { write(bin() + QStringLiteral("/MANIFEST.json"), text); }
    void manifest_for(const QByteArray& core_bytes) {
        manifest("{\"name\": \"xray\", \"sha256\": \"" + sha(core_bytes) + "\"}");
    }

    QTemporaryDir dir_;
};

// A stand-in version query that counts how often the core is asked.
struct CountingVersion {
    std::atomic<int>* calls;
    QString line;
    QString operator()(const QString&) const {
        ++*calls;
        return line;
    }
};

}  // namespace

TEST_F(CoreFile, PathIsTheBinFolderOfThePackage) {
    EXPECT_EQ(daza::bundled_xray(), QDir(dir_.path()).absoluteFilePath(QStringLiteral("bin/xray.exe")));
    EXPECT_TRUE(QDir::isAbsolutePath(daza::bundled_xray()));
}

TEST_F(CoreFile, MatchingCoreIsUsableAndLabelledWithItsVersion) {
    // A small script stands in for the core: it answers "version" with its version line.
    const QByteArray script = QByteArray("#!/bin/sh\necho '") + VERSION_LINE + "'\n";
    write(core(), script);
    QFile::setPermissions(core(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    manifest_for(script);
    EXPECT_EQ(daza::core_problem(), QString());
    EXPECT_EQ(daza::find_xray(), daza::bundled_xray());
    EXPECT_EQ(daza::core_label(), QStringLiteral("bundled ") + QLatin1String(VERSION_LINE).left(56));

    // One changed byte is a changed core, and the label then says the core is missing.
    QByteArray changed = script;
    changed[changed.size() - 2] = 'X';
    write(core(), changed);
    EXPECT_EQ(daza::core_problem(), QStringLiteral("mismatch"));
    EXPECT_EQ(daza::find_xray(), QString());
    std::atomic<int> calls{0};
    EXPECT_EQ(daza::core_label(CountingVersion{&calls, QStringLiteral("v")}), QStringLiteral("xray missing"));
    EXPECT_EQ(calls.load(), 0);
}

TEST_F(CoreFile, ProblemCodes) {
    const QByteArray bytes("core bytes");
    const QByteArray digest = sha(bytes);
    struct Case {
        const char* name;
        bool core_file;
        std::optional<QByteArray> manifest;  // no value: no manifest
        const char* want;
    };
    const Case cases[] = {
        {"digest in capitals", true, "{\"sha256\": \"" + digest.toUpper() + "\"}", ""},
        {"digest with blanks and a line break", true, "{\"sha256\": \"  " + digest + "\\n \"}", ""},
        {"no manifest", true, std::nullopt, "mismatch"},
        {"core absent, manifest present", false, "{\"sha256\": \"" + digest + "\"}", "missing"},
        {"63 characters", true, "{\"sha256\": \"" + digest.left(63) + "\"}", "mismatch"},
        {"65 characters", true, "{\"sha256\": \"" + digest + "0\"}", "mismatch"},
        {"null digest", true, QByteArray("{\"sha256\": null}"), "mismatch"},
        {"no digest", true, QByteArray("{\"sha\": \"x\"}"), "mismatch"},
        {"byte-order mark", true, "\xEF\xBB\xBF{\"sha256\": \"" + digest + "\"}", "mismatch"},
        {"not JSON", true, QByteArray("sha256=") + digest, "mismatch"},
        {"JSON array", true, "[\"" + digest + "\"]", "mismatch"},
        {"other digest", true, "{\"sha256\": \"" + sha("other") + "\"}", "mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(core());
        QFile::remove(bin() + QStringLiteral("/MANIFEST.json"));
        if (c.core_file) write(core(), bytes);
        if (c.manifest) manifest(*c.manifest);
        EXPECT_EQ(daza::core_problem(), QLatin1String(c.want));
    }
}

TEST_F(CoreFile, EmptyCoreWithTheDigestOfNothingPasses) {
    write(core(), QByteArray());
    manifest_for(QByteArray());
    EXPECT_EQ(daza::core_problem(), QString());
}

TEST_F(CoreFile, FolderInPlaceOfTheCoreIsMissing) {
    ASSERT_TRUE(QDir().mkpath(core()));
    manifest_for(QByteArray());
    EXPECT_EQ(daza::core_problem(), QStringLiteral("missing"));
    EXPECT_EQ(daza::find_xray(), QString());
}

TEST_F(CoreFile, ShortManifestDigestNeverReadsTheCore) {
    // A core that no user can read, root included (this file errors on every read at
    // offset 0): opening it for hashing would throw.
    ASSERT_TRUE(QFileInfo(QStringLiteral("/proc/self/mem")).isFile());
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), core()));
    for (const char* digest : {"abc", "", "   ", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde"}) {
        SCOPED_TRACE(std::string("digest \"") + digest + "\"");
        manifest(QByteArray("{\"sha256\": \"") + digest + "\"}");
        EXPECT_EQ(daza::core_problem(), QStringLiteral("mismatch"));
    }
    // The same core with a digest of the right length is read, and that read fails.
    manifest("{\"sha256\": \"" + sha("x") + "\"}");
    EXPECT_THROW(daza::core_problem(), std::runtime_error);
}

TEST_F(CoreFile, CachedLabelShowsDotsUntilWarmedThenTheLabel) {
    // The label is kept for the process's life: this needs a process where nothing warmed it.
    if (!daza::test::in_fresh_process()) return;
    EXPECT_EQ(daza::cached_label(), QStringLiteral("..."));
    write(core(), "c");
    manifest_for("c");
    std::atomic<int> calls{0};
    const QString seventy(70, QLatin1Char('v'));
    const QString cut = seventy.left(56);
    EXPECT_EQ(daza::warm_label(CountingVersion{&calls, cut}), QStringLiteral("bundled ") + cut);
    EXPECT_EQ(daza::cached_label(), QStringLiteral("bundled ") + cut);
    EXPECT_EQ(calls.load(), 1);
}

TEST_F(CoreFile, DigestLengthCountsCharactersNotCodeUnits) {
    // A core that fails on read (this file errors on every read at offset 0): any hash
    // attempt throws, so "mismatch" shows the manifest was judged before the core.
    ASSERT_TRUE(QFileInfo(QStringLiteral("/proc/self/mem")).isFile());
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), core()));
    // 32 characters outside the basic plane: 64 UTF-16 code units, but 32 characters.
    QByteArray wide;
    for (int i = 0; i < 32; ++i) wide += "\xF0\x9F\x98\x80";
    manifest("{\"sha256\": \"" + wide + "\"}");
    EXPECT_EQ(daza::core_problem(), QStringLiteral("mismatch"));
    // With a digest of the right length the core is read, and its read error travels out.
    manifest("{\"sha256\": \"" + sha("x") + "\"}");
    EXPECT_THROW(daza::core_problem(), std::runtime_error);
}
