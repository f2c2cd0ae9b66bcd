#pragma once
// The application object: a QApplication through which every event, queued signal and
// timer passes, so that an error escaping a handler reaches the crash hook instead of
// the event loop.

#include <QApplication>

namespace daza {

class DazaApplication : public QApplication {
    Q_OBJECT
public:
    DazaApplication(int& argc, char** argv);

    // Delivers the event; an escaping error runs the crash hook (once it is installed,
    // and only on the UI thread; else only its report is printed) and the handler counts
    // as abandoned.
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace daza
