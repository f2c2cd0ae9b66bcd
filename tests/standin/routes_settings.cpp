// The service's public version file: the phone app's update manifest.
#include "routes.h"
#include "standin.h"

namespace daza::standin {

void add_settings_routes(StandIn& server) {
    server.route("GET", "/download/version.json", [](Call&) {
        return Answer::json(200, {{"apkUrl", "http://127.0.0.1/download/velk-v.apk"},
                                  {"changelog", "Smaller fixes."},
                                  {"sha256", std::string(64, '0')},
                                  {"size", 31457280},
                                  {"versionCode", 162},
                                  {"versionName", "1.6.2"}});
    });
}

}  // namespace daza::standin
