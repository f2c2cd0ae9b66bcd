#include "shell/daza_application.h"

#include "shell/crash_hook.h"

#include <cstdio>
#include <exception>

namespace daza {

DazaApplication::DazaApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool DazaApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // Nothing may cross the event loop: report, abandon this handler, go on.
        QString report = error_report(std::current_exception());
        if (crash_hook_installed()) {
            run_crash_hook(report);
        } else {
            QByteArray err = report.toUtf8();
            std::fprintf(stderr, "%s\n", err.constData());
        }
        return false;
    }
}

}  // namespace daza
