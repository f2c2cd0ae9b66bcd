/*
 * Makes the process DPI-aware, then sets Qt's scaling options, which Qt reads while the
 * application object is being created.
 */
#include "shell/high_dpi.h"

#include "platform/shell_os.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace daza {

void high_dpi_setup() {
    os::set_dpi_awareness();
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

}  // namespace daza
