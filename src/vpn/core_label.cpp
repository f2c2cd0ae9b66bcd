/*
 * Supplies _version_of as the version query for the argument-free overloads.
 */
#include "vpn/core_file.h"
#include "vpn/local_checks.h"

namespace daza {

QString core_label() { return core_label(&_version_of); }

QString warm_label() { return warm_label(&_version_of); }

}  // namespace daza
