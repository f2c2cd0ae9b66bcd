#include "gift_catalog.h"

#include "base/text.h"
#include "base/values.h"
#include "transport/data_dir.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <mutex>
#include <stdexcept>

namespace daza {

namespace {

// One load may save while another reads; both go through this lock.
std::mutex& cache_lock() {
    static std::mutex m;
    return m;
}

// A text as it is, a whole number in decimal; other kinds in their general text form.
QString text_of(const Json* v) {
    if (!v || !truthy(*v)) return {};
    if (v->is_string()) return qs(v->get<std::string>());
    return qs(text_form(*v));
}

bool missing_price(const Json* v) { return !v || v->is_null() || (v->is_string() && v->get<std::string>().empty()); }

}  // namespace

QList<GiftRow> gift_rows(const Json& raw) {
    QList<GiftRow> out;
    if (!raw.is_object()) return out;
    const Json* list = nullptr;
    for (const char* key : {"gifts", "items", "catalog"}) {
        const Json* v = member(raw, key);
        if (truthy(v)) {
            list = v;
            break;
        }
    }
    if (!list || !list->is_array()) return out;
    for (const Json& e : *list) {
        if (!e.is_object()) continue;
        const QString id = trim_ws(text_of(member(e, "id")));
        if (id.isEmpty()) continue;
        const Json* coins = member(e, "coins");
        const Json* price = missing_price(coins) ? member(e, "price") : coins;
        QString name = text_of(member(e, "name"));
        if (name.isEmpty()) name = text_of(member(e, "title"));
        if (name.isEmpty()) name = id;
        QString kind = text_of(member(e, "kind"));
        if (kind.isEmpty()) kind = QStringLiteral("gem");
        GiftRow row = Json::object();
        row["id"] = ss(id);
        row["name"] = ss(name);
        row["kind"] = ss(kind);
        // A price in any form the service writes amounts in ("1,200", "۱۲۰", 12e3); none
        // given is 0, and a value that is no amount (-5, 1e30, a word) is -1, no price, which
        // the page leaves out rather than showing it raw.
        row["coins"] = missing_price(price) ? std::int64_t{0} : received_amount(price).value_or(-1);
        out.append(row);
    }
    return out;
}

QList<GiftRow> gift_rows(const std::optional<Json>& raw) { return raw ? gift_rows(*raw) : QList<GiftRow>{}; }

QString gift_cache_path() { return QDir(daza_dir()).filePath(QStringLiteral("gift_catalog.json")); }

void save_gift_cache(const QList<GiftRow>& rows) {
    Json list = Json::array();
    for (const GiftRow& r : rows) list.push_back(r);
    Json doc = Json::object();
    doc["gifts"] = list;
    const std::string text = dump_line(doc, false);
    std::lock_guard<std::mutex> hold(cache_lock());
    try {
        QSaveFile f(gift_cache_path());
        if (!f.open(QIODevice::WriteOnly)) return;
        if (f.write(text.data(), qint64(text.size())) != qint64(text.size())) {
            f.cancelWriting();
            return;
        }
        f.commit();
    } catch (const std::exception&) {
        // No data folder: the copy is simply not kept.
    }
}

QList<GiftRow> read_gift_cache() {
    QByteArray bytes;
    {
        std::lock_guard<std::mutex> hold(cache_lock());
        try {
            QFile f(gift_cache_path());
            if (!f.open(QIODevice::ReadOnly)) return {};
            bytes = f.readAll();
        } catch (const std::exception&) {
            return {};
        }
    }
    return gift_rows(parse_strict(std::string_view(bytes.constData(), size_t(bytes.size()))));
}

}  // namespace daza
