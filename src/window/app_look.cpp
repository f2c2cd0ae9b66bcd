#include "window/app_look.h"

#include "window/palette.h"

#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextEdit>

namespace daza {

QPalette app_palette(const DazaTheme& th) {
    QPalette pal;
    pal.setColor(QPalette::Window, QColor(th.bg));
    pal.setColor(QPalette::WindowText, QColor(th.text));
    pal.setColor(QPalette::Base, QColor(th.card));
    pal.setColor(QPalette::AlternateBase, QColor(th.ink));
    pal.setColor(QPalette::Text, QColor(th.text));
    pal.setColor(QPalette::Button, QColor(th.card));
    pal.setColor(QPalette::ButtonText, QColor(th.text));
    pal.setColor(QPalette::Highlight, QColor(th.primary));
    pal.setColor(QPalette::HighlightedText, QColor(th.night ? th.ink : QStringLiteral("#FFFFFF")));
    pal.setColor(QPalette::ToolTipBase, QColor(th.card));
    pal.setColor(QPalette::ToolTipText, QColor(th.text));
    pal.setColor(QPalette::PlaceholderText, QColor(th.muted));
    pal.setColor(QPalette::Mid, QColor(th.line));
    return pal;
}

QString app_style_sheet() {
    return QStringLiteral(
        "QToolTip { background: palette(base); color: palette(text); border: 1px solid palette(mid); }\n"
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 6px 2px 6px 0; }\n"
        "QScrollBar::handle:vertical { background: palette(mid); min-height: 28px; border-radius: 4px; }\n"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }\n"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }");
}

namespace {

// The outline that makes an unticked box stand out from what is under it: the theme's muted
// colour, stepped until it stands 3:1 from the ground and from the card (both lie on the same
// side, dark or light, so the second step keeps the first).
QColor box_edge(const DazaTheme& th) {
    return QColor(readable(readable(th.muted, th.bg, EDGE_CONTRAST), th.card, EDGE_CONTRAST));
}

class ProgramStyle : public QProxyStyle {
public:
    ProgramStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    // The buttons of Qt's own dialogs (message boxes, the file dialog, a page's small forms)
    // carry their words alone, as on Windows: beside Qt's icon a Persian word was measured short
    // and lost its last letter at the button's edge.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* answer) const override {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 0;
        return QProxyStyle::styleHint(hint, option, widget, answer);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) return;
        painter->save();
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(box_edge(themes::current()), 1));
        if (element == PE_IndicatorRadioButton) {
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->drawEllipse(QRectF(option->rect).adjusted(1, 1, -1, -1));
        } else {
            painter->setRenderHint(QPainter::Antialiasing, false);
            painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        }
        painter->restore();
    }
};

QPointer<QStyle>& made_style() {
    static QPointer<QStyle> style;
    return style;
}

class PlaceholderTone : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A style sheet reaches the field's palette on polish and on every change of the sheet.
        if (event->type() != QEvent::PaletteChange && event->type() != QEvent::Polish) return false;
        if (!qobject_cast<QLineEdit*>(watched) && !qobject_cast<QTextEdit*>(watched) &&
            !qobject_cast<QPlainTextEdit*>(watched))
            return false;
        auto* field = static_cast<QWidget*>(watched);
        const QColor muted(themes::current().muted);
        QPalette pal = field->palette();
        bool changed = false;
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            const QColor now = pal.color(g, QPalette::PlaceholderText);
            if (now == pal.color(g, QPalette::Text) && now != muted) {
                pal.setColor(g, QPalette::PlaceholderText, muted);
                changed = true;
            }
        }
        // The palette change this causes comes back here with nothing left to do.
        if (changed) field->setPalette(pal);
        return false;
    }
};

QString tip_sheet(const DazaTheme& th) {
    return QStringLiteral("background:") + th.card + QStringLiteral("; color:") + th.text +
           QStringLiteral("; border:1px solid ") + th.line + QStringLiteral(";");
}

// Qt styles a tooltip with the sheets of the widget it belongs to, as if it lay inside it: a
// label's "background:transparent" gave a black box, its text colour the ink. The tooltip
// gets a sheet of its own, which wins over everything it would inherit; Qt resets it each
// time it places the tooltip, and it comes back at once.
class TipTone : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::StyleChange && event->type() != QEvent::Show) return false;
        if (watched->objectName() != QLatin1String("qtooltip_label")) return false;
        auto* tip = qobject_cast<QWidget*>(watched);
        const QString sheet = tip_sheet(themes::current());
        if (tip && tip->styleSheet() != sheet) tip->setStyleSheet(sheet);
        return false;
    }
};

}  // namespace

QStyle* program_style() {
    QPointer<QStyle>& style = made_style();
    if (!style) style = new ProgramStyle;
    return style;
}

void mute_placeholders(QApplication& app) {
    app.installEventFilter(new PlaceholderTone(&app));
}

void follow_theme(const DazaTheme& theme) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return;
    static QPointer<QObject> tips;
    if (!tips) {
        tips = new TipTone(app);
        app->installEventFilter(tips);
    }
    // Start-up puts the style and sheet in place before any window exists; they are the same
    // for every theme and never set again here. (The application deletes a style it owns when
    // another replaces it, which empties the pointer.)
    if (!made_style()) QApplication::setStyle(program_style());
    const QPalette pal = app_palette(theme);
    if (QApplication::palette() != pal) QApplication::setPalette(pal);
    const QString sheet = app_style_sheet();
    if (app->styleSheet() != sheet) app->setStyleSheet(sheet);
}

}  // namespace daza
