/*
 * Answers start-up and close questions from the saved session, with a fallback for when it holds
 * no usable value.
 */
#include "lang/boot_theme.h"

#include "base/text.h"
#include "lang/themes.h"

namespace daza {

QString boot_theme_id(const Json& session) {
    if (session.is_object()) {
        const Json* v = member(session, "theme");
        if (v && v->is_string()) {
            QString id = trim_ws(qs(v->get<std::string>()));
            // The id is not looked up here, so one outside the catalogue is returned as it stands.
            if (!id.isEmpty()) return id;
        }
    }
    return QString::fromLatin1(DEFAULT_THEME);
}

bool wants_tray(const Json& session) {
    if (!session.is_object()) return true;
    const Json* v = member(session, "close_tray");
    if (!v || v->is_null()) return true;
    return truthy(*v);
}

bool close_hides(bool close_tray, bool tray_ok, bool quitting) { return close_tray && tray_ok && !quitting; }

}  // namespace daza
