// Signs a user in against DAZA_BASE_OVERRIDE and keeps the session in APPDATA.
//   bench_sign_in <user> <password>
#include "service/daza_api.h"
#include "transport/errors.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_sign_in <user> <password>\n");
        return 2;
    }
    daza::DazaApi api;
    try {
        api.login(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    } catch (const daza::DazaError& e) {
        std::fprintf(stderr, "%s\n", e.text().toUtf8().constData());
        return 1;
    }
    return api.signed_in() ? 0 : 1;
}
