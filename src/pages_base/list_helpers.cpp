/*
 * Builds captions in the interface language and for buttons, escaped so that Qt draws them as
 * written.
 */
#include "pages_base/list_helpers.h"

#include "base/text.h"
#include "lang/i18n.h"

#include <QCursor>
#include <QLabel>
#include <QPushButton>

namespace daza {

QString rows_more_text(std::size_t more) {
    return fill(t("rows_more"), {{QStringLiteral("n"), fa_digits(static_cast<std::int64_t>(more))}});
}

QString as_typed(const QString& text) {
    QString out = text;
    // "A & B" becomes "A && B", which Qt draws as "A & B".
    out.replace(QLatin1Char('&'), QLatin1String("&&"));
    return out;
}

QPushButton* _btn(const QString& text) {
    auto* b = new QPushButton(as_typed(text));
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedHeight(34);
    return b;
}

}  // namespace daza
