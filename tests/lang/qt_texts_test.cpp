// Qt's own texts (the standard dialog buttons) follow the chosen language.
#include "lang/i18n.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

namespace daza {
namespace {

QString bare(QString text) { return text.remove(QLatin1Char('&')); }

struct Buttons {
    QString box_ok, box_cancel, message_ok;
};

Buttons buttons_now() {
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QMessageBox message(QMessageBox::Information, QStringLiteral("t"), QStringLiteral("x"), QMessageBox::Ok);
    return {bare(box.button(QDialogButtonBox::Ok)->text()), bare(box.button(QDialogButtonBox::Cancel)->text()),
            bare(message.button(QMessageBox::Ok)->text())};
}

TEST(QtTexts, StandardButtonsAreInPersianOnlyWhilePersianIsChosen) {
    const QString file = QLibraryInfo::location(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_fa.qm");
    if (!QFile::exists(file)) GTEST_SKIP() << "Qt's Persian translation is not installed: " << file.toStdString();
    const QString old = lang();

    // Persian, English, and Persian again: the catalogue goes in, out and back in.
    for (const char* code : {"fa", "en", "fa", "de"}) {
        set_lang(QString::fromLatin1(code));
        const Buttons b = buttons_now();
        if (QLatin1String(code) == QLatin1String("fa")) {
            EXPECT_NE(b.box_ok, QStringLiteral("OK")) << code;
            EXPECT_FALSE(b.box_ok.isEmpty()) << code;
            EXPECT_NE(b.box_cancel, QStringLiteral("Cancel")) << code;
            EXPECT_NE(b.message_ok, QStringLiteral("OK")) << code;
        } else {
            EXPECT_EQ(b.box_ok, QStringLiteral("OK")) << code;
            EXPECT_EQ(b.box_cancel, QStringLiteral("Cancel")) << code;
            EXPECT_EQ(b.message_ok, QStringLiteral("OK")) << code;
        }
    }
    // Choosing Persian twice puts the catalogue in once: one English switch takes it away.
    set_lang(QStringLiteral("fa"));
    set_lang(QStringLiteral("fa"));
    set_lang(QStringLiteral("en"));
    EXPECT_EQ(buttons_now().box_ok, QStringLiteral("OK"));
    set_lang(old);
}

}  // namespace
}  // namespace daza
