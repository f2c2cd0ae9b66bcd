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
    QStringList marked;
    for (const QString& line : lines)
        marked << (line.isEmpty() || line.isRightToLeft() ? line : QChar(0x200E) + line);
    return QChar(0x200F) + marked.join(QLatin1Char('\n'));
}

}  // namespace daza
