// A bare Qt Widgets window of the program's size: the yardstick of start-up and memory.
#include "shell/bench_probe.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget w;
    w.resize(1120, 680);
    w.show();
    daza::arm_bench_probe(app);
    return app.exec();
}
