#pragma once
// The check of the service's public version file. The file describes the phone app only,
// so the check never offers anything: it sorts the outcome into a state and words it.
// An outcome record is a map {"state": ..., "offer": null, "relation": ""}.

#include "base/json.h"

#include <QString>

namespace daza {

// The version file's address: the service's own host with "/download/version.json".
// DAZA_VERSION_URL_OVERRIDE may point it at a loopback origin (tests, the local demo);
// while DAZA_BASE_OVERRIDE names one, the file is read from there.
QString VERSION_URL();

// How remote stands to local: "equal", "newer" or "older" (dotted numbers, "-" splits
// like "."; only the digits of each piece count).
QString version_relation(const QString& local, const QString& remote);

// "android_only" for a JSON object, "invalid" for anything else.
Json manifest_result(const Json& payload);
// error "timeout", another error, or none (then the reply text is judged).
Json classify_fetch(const QString& error = {}, const QString& text = {});
// One GET of the version file; a record for every outcome of the transport. Any thread.
Json pull_manifest(double timeout = 6);

// The words for a record in the current language.
QString update_text(const Json& result);

}  // namespace daza
