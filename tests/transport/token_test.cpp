/*
 * Exercises the pair that turns a token into stored text and back: protecting gives Base64 over
 * sealed bytes, and unprotecting reverses both layers. Failures come in two kinds,
 * std::invalid_argument when the text does not decode as Base64 and ProtectError when the decoded
 * bytes cannot be opened or are not UTF-8. The sealing key depends on DAZA_USER_DIR, which one
 * test swaps and then puts back.
 */
#include "transport/token.h"

#include "base/paths.h"
#include "platform/token_protect.h"
#include "support/test_env.h"

#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

namespace {

TEST(TokenProtection, EmptyInputsNeedNoProtection) {
    // QString compares a null and an empty string as equal, so these checks do not tell the two
    // apart.
    EXPECT_EQ(daza::_protect(QString()), QString());
    EXPECT_EQ(daza::_protect(QStringLiteral("")), QString());
    EXPECT_EQ(daza::_unprotect(QString()), QString());
    EXPECT_EQ(daza::_unprotect(QStringLiteral("   \n ")), QString());
}

TEST(TokenProtection, RoundTripsAnyTextAndNeverRepeatsItself) {
    // The leading U+FEFF would be lost if decoding treated it as a byte order mark.
    for (const QString& token : {QStringLiteral("tok"), QStringLiteral(u"تُکِن \U0001F511 é"),
                                 QString(QChar(0xFEFF)) + QStringLiteral("bom-led"), QString(600, QLatin1Char('x'))}) {
        SCOPED_TRACE(token.toStdString());
        const QString a = daza::_protect(token), b = daza::_protect(token);
        ASSERT_FALSE(a.isEmpty());
        EXPECT_NE(a, b);
        EXPECT_FALSE(a.contains(token));
        EXPECT_EQ(daza::_unprotect(a), token);
        EXPECT_EQ(daza::_unprotect(b), token);
        // Blanks and line breaks inside the stored text are skipped.
        QString spaced = a;
        spaced.insert(4, QStringLiteral(" \r\n"));
        EXPECT_EQ(daza::_unprotect(spaced), token);
    }
}

TEST(TokenProtection, StoredTextsThatAreNotOursFail) {
    const QString good = daza::_protect(QStringLiteral("tok"));
    ASSERT_TRUE(good.endsWith(QLatin1Char('=')) || good.size() % 4 == 0);
    QString flipped = good;
    // Character 20 holds the top six bits of decoded byte 15, so swapping it for another alphabet
    // letter keeps the Base64 valid but always changes the sealed bytes.
    flipped[20] = flipped[20] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');

    // Not Base64: fails before the bytes are looked at.
    EXPECT_THROW(daza::_unprotect(good + QStringLiteral("\u00e9")), std::invalid_argument);
    EXPECT_THROW(daza::_unprotect(QStringLiteral("\u00e9") + good), std::invalid_argument);
    EXPECT_THROW(daza::_unprotect(QStringLiteral("YWJ")), std::invalid_argument);  // "=" cut off
    // Base64, but not a blob of ours.
    EXPECT_THROW(daza::_unprotect(QStringLiteral("aGVsbG8gd29ybGQ=")), daza::ProtectError);
    EXPECT_THROW(daza::_unprotect(QString::fromLatin1(QByteArray(64, 'z').toBase64())), daza::ProtectError);
    EXPECT_THROW(daza::_unprotect(flipped), daza::ProtectError);
    try {
        // Opened a second time because EXPECT_THROW does not hand over the exception whose text is
        // compared.
        daza::_unprotect(flipped);
    } catch (const daza::ProtectError& e) {
        EXPECT_STREQ(e.what(), "dpapi");
    }
}

TEST(TokenProtection, OpenedBytesThatAreNotUtf8Fail) {
    std::string sealed;
    // Sealed directly, since a QString could not carry these bytes: 0xC3 needs a continuation byte
    // after it, and 0x28 is not one.
    ASSERT_TRUE(daza::protect_for_user("ab\xC3\x28", sealed));
    const QString stored = QString::fromLatin1(QByteArray::fromStdString(sealed).toBase64());
    EXPECT_THROW(daza::_unprotect(stored), daza::ProtectError);
}

TEST(TokenProtection, AnotherUsersStoredTextFails) {
    const QByteArray mine = qgetenv("DAZA_USER_DIR");
    const QString other = daza::test::temp_root() + QStringLiteral("/other-") + QUuid::createUuid().toString(QUuid::Id128);
    setenv("DAZA_USER_DIR", QFile::encodeName(other).constData(), 1);
    const QString theirs = daza::_protect(QStringLiteral("tok"));
    setenv("DAZA_USER_DIR", mine.constData(), 1);
    ASSERT_FALSE(theirs.isEmpty());
    // With a key present for the restored directory, the failure below comes from a mismatch and
    // not from a missing key.
    daza::_protect(QStringLiteral("make sure this user has a key too"));
    EXPECT_THROW(daza::_unprotect(theirs), daza::ProtectError);
}

}  // namespace
