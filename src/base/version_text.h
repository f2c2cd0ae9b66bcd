#pragma once
// The program's version text for people: the file version of the version file that ships
// in the package's tools folder, else the package version.

#include <QString>

namespace daza {

QString daza_version();

}  // namespace daza
