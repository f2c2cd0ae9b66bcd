#include "window/bundle_takers.h"

#include "base/json.h"

#include <utility>

namespace daza {

SyncParts sync_parts(Json bundle, const SharedJson& last) {
    SyncParts parts;
    Json plan = Json::object();
    if (bundle.is_object()) {
        for (auto it = bundle.begin(); it != bundle.end(); ++it)
            if (it.key() != "book") parts.record[it.key()] = it.value();
        // The plan itself is moved out of the bundle, not copied again.
        const auto at = bundle.find("v2");
        if (at != bundle.end()) {
            if (truthy(*at)) plan = std::move(*at);
            bundle.erase(at);
        }
        // So is the chat book, which the chat page reads in a job of its own.
        Json book = Json::object();
        const auto book_at = bundle.find("book");
        if (book_at != bundle.end()) {
            if (truthy(*book_at)) book = std::move(*book_at);
            bundle.erase(book_at);
        }
        parts.book = std::make_shared<const Json>(std::move(book));
    }
    if (!parts.book) parts.book = std::make_shared<const Json>(Json::object());
    parts.bundle = std::move(bundle);
    // An unchanged plan is handed on as the object the pages have already: they keep what
    // they show, and this copy is let go here rather than on the UI thread.
    if (last && *last == plan)
        parts.plan = last;
    else
        parts.plan = std::make_shared<const Json>(std::move(plan));
    return parts;
}

}  // namespace daza
