// The main window with its tray icon, for a look under a display with a notification area.
//   tray_demo [fa|en] [share link]
// DAZA_DEMO_CLOSE_AFTER_MS asks the window to close once after that many milliseconds, as
// the title bar's close button would (there is no window manager under a bare display).
// With a share link the engine first connects through the core of the package folder
// (DAZA_PACKAGE_DIR), so that quitting from the tray can be seen to stop it. The process
// ends through the window's own quit path; its exit status is the event loop's.
#include "platform/console_events.h"
#include "lang/i18n.h"
#include "vpn/proxy_guard.h"
#include "vpn/vpn_core.h"
#include "window/daza_window.h"
#include "window/helpers.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QIcon>
#include <QTimer>

#include <cstdio>

using namespace daza;

namespace {

void restore() noexcept {
    try {
        core().stop(true);
    } catch (...) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    hold_console_signals();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Velk V Daza"));
    const QStringList args = app.arguments();
    set_lang(args.value(1, QStringLiteral("fa")));
    const QDir fonts(QStringLiteral(DAZA_SOURCE_DIR "/third_party/fonts"));
    for (const QString& f : fonts.entryList({QStringLiteral("*.ttf")}))
        QFontDatabase::addApplicationFont(fonts.filePath(f));
    if (lang() == QStringLiteral("fa")) {
        app.setFont(QFont(QStringLiteral("Vazirmatn"), 10));
        app.setLayoutDirection(Qt::RightToLeft);
    }
    app.setWindowIcon(QIcon(app_icon()));

    if (args.size() > 2) {
        core().set_links({args.at(2)});
        const QString result = core().start(0);
        std::printf("CONNECT %s\n", result.isEmpty() ? "up" : result.toUtf8().constData());
        std::fflush(stdout);
    }

    DazaWindow w;
    w.show();
    bool ok = false;
    const int close_after = qEnvironmentVariableIntValue("DAZA_DEMO_CLOSE_AFTER_MS", &ok);
    if (ok && close_after >= 0) QTimer::singleShot(close_after, &w, [&w] { w.close(); });
    arm(restore);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [] { restore(); });
    const int status = app.exec();
    std::printf("EXIT %d core %s\n", status, core().running() ? "running" : "stopped");
    std::fflush(stdout);
    return status;
}
