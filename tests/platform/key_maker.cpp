// Makes first keys, one folder after another (<root>/0, <root>/1, ...), until it is
// killed: the folders show what a kill in the middle of making a key leaves behind.
#include "platform/token_protect.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const QString root = QFile::decodeName(argv[1]);
    for (int i = 0;; ++i) {
        const QString dir = root + QLatin1Char('/') + QString::number(i);
        QDir().mkpath(dir);
        setenv("DAZA_USER_DIR", QFile::encodeName(dir).constData(), 1);
        std::string sealed;
        if (!daza::protect_for_user("token", sealed)) return 1;
    }
}
