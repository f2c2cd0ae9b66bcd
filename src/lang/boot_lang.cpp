/*
 * Reads the saved language and maps a language to its layout direction; matching is exact, so "FA"
 * or " fa" gives no value.
 */
#include "lang/boot_lang.h"

namespace daza {

std::optional<QString> boot_lang(const Json& saved) {
    if (!saved.is_object()) return std::nullopt;
    const Json* l = member(saved, "lang");
    if (!l || !l->is_string()) return std::nullopt;
    const std::string& v = l->get_ref<const std::string&>();
    if (v == "fa" || v == "en") return QString::fromStdString(v);
    return std::nullopt;
}

Qt::LayoutDirection direction_for(const QString& lang) {
    return lang == QLatin1String("fa") ? Qt::RightToLeft : Qt::LeftToRight;
}

}  // namespace daza
