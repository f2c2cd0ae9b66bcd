#include "window/reading_side.h"

#include <QGuiApplication>
#include <QLabel>

namespace daza {

void align_reading(QLabel* label) {
    label->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter |
                        (label->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
}

QString reading_line(const QString& text) {
    if (text.isEmpty() || QGuiApplication::layoutDirection() != Qt::RightToLeft) return text;
    return QChar(0x200F) + text;
}

QString reading_lines(const QStringList& lines) {
    if (lines.isEmpty() || QGuiApplication::layoutDirection() != Qt::RightToLeft) return lines.join(QLatin1Char('\n'));
    const QString rtl(QChar(0x200F));
    const QString ltr(QChar(0x200E));
    QStringList marked;
    // Every line opens in the page's direction: a label that wraps its words lays each line out
    // by itself, and a Latin line would otherwise stand at the far side.
    for (const QString& line : lines) {
        if (line.isEmpty())
            marked << line;
        else if (line.isRightToLeft())
            marked << rtl + line;
        else
            marked << rtl + ltr + line + ltr;
    }
    const QString out = marked.join(QLatin1Char('\n'));
    return out.startsWith(rtl) ? out : rtl + out;
}

}  // namespace daza
