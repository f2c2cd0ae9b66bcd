#include "shell/daza_application.h"

#include "shell/crash_hook.h"

#include <QThread>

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
        // The hook shows a box: only the UI thread may. An error in another thread's
        // event loop gets the report on the standard error stream alone.
        if (crash_hook_installed() && QThread::currentThread() == thread()) {
            run_crash_hook(report);
        } else {
            QByteArray err = report.toUtf8();
            std::fprintf(stderr, "%s\n", err.constData());
        }
        return false;
    }
}

}  // namespace daza
