// Shows the sign-in card centred over the dimmed content area, for a look under a display.
//   gate_demo [fa|en] [theme id] [status text]
// Without a theme id the card keeps its build-time look.
#include "lang/i18n.h"
#include "lang/themes.h"
#include "window/dim.h"
#include "window/gate.h"
#include "window/helpers.h"
#include "window/palette.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

using namespace daza;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    set_lang(args.value(1, QStringLiteral("fa")));
    const bool fa = lang() == QStringLiteral("fa");

    const QDir fonts(QStringLiteral(DAZA_SOURCE_DIR "/third_party/fonts"));
    for (const QString& f : fonts.entryList({QStringLiteral("*.ttf")}))
        QFontDatabase::addApplicationFont(fonts.filePath(f));
    if (fa) {
        app.setFont(QFont(QStringLiteral("Vazirmatn"), 10));
        app.setLayoutDirection(Qt::RightToLeft);
    }
    app.setWindowIcon(QIcon(app_icon()));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Velk V Daza"));
    window.setStyleSheet(QStringLiteral("background:") + INK + QStringLiteral(";"));
    auto* outer = new QVBoxLayout(&window);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* stage = new QWidget(&window);
    outer->addWidget(stage);

    // Something to dim: a headline and a few lines standing in for a page.
    auto* page = new QVBoxLayout(stage);
    page->setContentsMargins(40, 40, 40, 40);
    page->addWidget(label(QStringLiteral("TONIGHT"), BRASS, 11));
    page->addWidget(label(fa ? QStringLiteral("\u0627\u0645\u0634\u0628") : QStringLiteral("Tonight"), PAPER, 34,
                          QStringLiteral("Georgia")));
    for (int i = 1; i <= 6; ++i)
        page->addWidget(label(QStringLiteral("%1.  Track %1 \u2014 Artist").arg(i), MIST, 15));
    page->addStretch(1);

    auto* dim = new Dim(stage);
    auto* gate = new Gate(stage);
    if (args.size() > 2 && !args.at(2).isEmpty()) {
        themes::use(args.at(2));
        gate->restyle();
    }
    if (args.size() > 3) gate->show_error(args.at(3));
    QObject::connect(dim, &Dim::pressed, &app, &QApplication::quit);

    window.resize(1120, 680);
    window.show();
    QApplication::processEvents();
    dim->setGeometry(stage->rect());
    gate->setGeometry(gate_geometry(stage->size()));
    dim->show();
    gate->show();
    gate->raise();
    gate->who->setFocus();
    return app.exec();
}
