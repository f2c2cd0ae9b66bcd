/*
 * Checks how the text in a machine's identity file becomes the raw identity and the 32-digit id
 * made from it. The fixture names a new path in DAZA_MACHINE_ID_FILE, a test writes that file with
 * identity() or leaves it out, then reads _machine_raw and fresh_mid. Both follow a rewritten file
 * within one process, so the tests change the content between calls.
 */
#include "transport/device_id.h"

#include "support/test_env.h"

#include <QFile>
#include <QRegularExpression>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Points the machine identity at a file of this test's choosing.
class DeviceId : public ::testing::Test {
protected:
    void SetUp() override {
        // Only names the file. Until identity() is called it does not exist, which the
        // missing-file case relies on.
        file = daza::test::temp_root() + QStringLiteral("/machine-id-") + QUuid::createUuid().toString(QUuid::Id128);
        setenv("DAZA_MACHINE_ID_FILE", QFile::encodeName(file).constData(), 1);
    }
    void TearDown() override { unsetenv("DAZA_MACHINE_ID_FILE"); }
    // Replaces the whole content, so a short text leaves no tail of a longer one. The file closes
    // on return, before the test reads the identity.
    void identity(const std::string& text) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.data(), static_cast<qint64>(text.size()));
    }
    QString file;
};

TEST_F(DeviceId, KnownMachineGivesKnownId) {
    const std::vector<std::string> forms = {
        "01234567-89ab-cdef-0123-456789abcdef",
        "01234567-89ab-cdef-0123-456789abcdef\n",
        "  01234567-89ab-cdef-0123-456789abcdef \r\n",
        "\t01234567-89ab-cdef-0123-456789abcdef\t",
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f);
        identity(f);
        EXPECT_EQ(daza::_machine_raw(), QStringLiteral("01234567-89ab-cdef-0123-456789abcdef"));
        EXPECT_EQ(daza::fresh_mid(), QStringLiteral("3BD7FA860C2FD9C88D99BE50F5091962"));
    }
    // Letter case is part of the identity.
    identity("01234567-89AB-CDEF-0123-456789ABCDEF");
    EXPECT_NE(daza::fresh_mid(), QStringLiteral("3BD7FA860C2FD9C88D99BE50F5091962"));
}

TEST_F(DeviceId, MissingOrBlankIdentityFallsBackToNodeHostAndArchitecture) {
    const QRegularExpression fallback(QStringLiteral("^[0-9]+\\|[^|]*\\|[^|]*$"));
    const QRegularExpression id(QStringLiteral("^[0-9A-F]{32}$"));
    // The null entry has to stay first: it needs a path with no file, and the entries after it
    // create one that stays.
    for (const char* content : {static_cast<const char*>(nullptr), "", "  \n\t "}) {
        SCOPED_TRACE(content ? content : "<no file>");
        if (content) identity(content);
        const QString raw = daza::_machine_raw();
        EXPECT_TRUE(fallback.match(raw).hasMatch()) << raw.toStdString();
        // The first field is a node number and must fit in 48 bits, the width of a MAC address.
        EXPECT_LT(raw.section(QLatin1Char('|'), 0, 0).toULongLong(), 1ull << 48);
        // The same on every call of the run.
        EXPECT_EQ(daza::_machine_raw(), raw);
        const QString mid = daza::fresh_mid();
        EXPECT_TRUE(id.match(mid).hasMatch()) << mid.toStdString();
        EXPECT_EQ(daza::fresh_mid(), mid);
    }
}

}  // namespace
