// The program's entry: the start-up sequence, in its fixed order.

#include "base/json.h"
#include "base/version.h"
#include "platform/console_events.h"
#include "platform/shell_os.h"
#include "shell/app_style.h"
#include "window/app_look.h"
#include "shell/bench_probe.h"
#include "shell/bench_scenario.h"
#include "lang/boot_lang.h"
#include "lang/boot_theme.h"
#include "shell/crash_hook.h"
#include "shell/daza_application.h"
#include "shell/high_dpi.h"
#include "lang/i18n.h"
#include "shell/single_instance.h"
#include "lang/themes.h"
#include "music_data/audio_cache.h"
#include "transport/data_dir.h"
#include "transport/http.h"
#include "transport/session.h"
#include "service/ops_assistant.h"
#include "window/daza_window.h"
#include "pages/page_maker.h"
#include "vpn/proxy_guard.h"
#include "vpn/vpn_core.h"

#if __has_include("window/helpers.h")
#include "window/helpers.h"
#define DAZA_HAVE_APP_ICON 1
#endif

#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QStyleFactory>
#include <QTimer>

#ifdef _WIN32
#include <curl/curl.h>
#endif

#include <clocale>
#include <cstdio>
#include <exception>
#include <memory>
#include <thread>

namespace {

// The stop routine of start-up: stops the VPN engine quietly (the system proxy goes back,
// the core ends) on quit, at process exit and on console events; its errors are ignored.
void restore() noexcept {
    try {
        daza::core().stop(true);
    } catch (...) {
    }
    // A download cut off by the quit leaves no partial file behind.
    try {
        daza::end_downloads();
    } catch (...) {
    }
}

QPixmap window_icon() {
#ifdef DAZA_HAVE_APP_ICON
    return daza::app_icon();
#else
    return QPixmap();
#endif
}

void print_report(const QString& report) {
    QByteArray err = report.toUtf8();
    std::fprintf(stderr, "%s\n", err.constData());
}

int run(int& argc, char** argv) {
    using namespace daza;

    high_dpi_setup();

    DazaApplication app(argc, argv);
    // Qt set the user's locale for everything; numbers we read and write stay in C form.
    std::setlocale(LC_NUMERIC, "C");
    app.setApplicationName(QString::fromUtf8(APP_NAME));

    if (_already_running()) {
        _raise_existing();
        return 0;
    }
    // The running copy's answer to a second copy's "raise".
    RaiseListener raise_listener;

    // libcurl and its libraries load on a thread of their own while the window is built.
    // Loading libraries holds the dynamic loader's lock: under the first request (the
    // tonight shelf, started with the window) it held up the window's own loading as the
    // window was shown. The thread is joined when the program ends.
    struct Joined {
        std::thread thread;
        ~Joined() { thread.join(); }
    } transport_loader{std::thread(load_transport)};

    Json saved = Json::object();
    try {
        Json s = load_session();
        if (!s.is_null() && !(s.is_object() && s.empty())) saved = s;
    } catch (...) {
        saved = Json::object();
    }

    // Set even when the session names none, so that Qt's own texts follow the default language.
    set_lang(boot_lang(saved).value_or(lang()));
    app.setLayoutDirection(direction_for(lang()));

    app.setStyle(program_style());
    app.setFont(interface_font());

    const DazaTheme& boot = themes::by_id(boot_theme_id(saved.is_object() ? saved : Json::object()));
    app.setPalette(app_palette(boot));
    app.setStyleSheet(app_style_sheet());
    mute_placeholders(app);

    install_crash_hook();
    std::unique_ptr<DazaWindow> window;
    try {
        banner(QStringLiteral("OPEN"), QStringLiteral("START"));
        log(QStringLiteral("FOUND — room: ") + QString::fromUtf8(APP_NAME));
        app.setWindowIcon(QIcon(window_icon()));

        // The window applies the saved theme to itself while it is built.
        window = std::make_unique<DazaWindow>(page_maker(), DazaWindow::Pages::start_page_first);
        // "Send to support" in the crash box goes through the service client of the window
        // that is active when the user clicks it.
        set_crash_sender(crash_report_sender([w = QPointer<DazaWindow>(window.get())]() -> const DazaApi* {
            return w && is_active_window(w.data()) ? &w->api() : nullptr;
        }));
        window->show();

        arm(restore);
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [] { restore(); });

        banner(QStringLiteral("OPEN"), QStringLiteral("COMPLETE"));
    } catch (...) {
        run_crash_hook(error_report(std::current_exception()));
        return 1;
    }

    // Test runs end themselves after a while (no effect when unset).
    bool ok = false;
    int quit_after = qEnvironmentVariableIntValue("DAZA_QUIT_AFTER_MS", &ok);
    if (ok && quit_after >= 0) QTimer::singleShot(quit_after, &app, &QCoreApplication::quit);
    arm_bench_probe(app);
    arm_bench_scenario(*window);

    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    // Console signals go to the engine's console thread only; this must come before any
    // thread exists.
    daza::hold_console_signals();
    daza::os::set_taskbar_identity();
#ifdef _WIN32
    // Once, before any thread exists. Elsewhere libcurl is loaded and initialised by the
    // first request, after the window has appeared.
    curl_global_init(CURL_GLOBAL_DEFAULT);
#endif
    try {
        return run(argc, argv);
    } catch (...) {
        // Before the crash hook exists an error gets the default treatment only.
        print_report(daza::error_report(std::current_exception()));
        return 1;
    }
}
