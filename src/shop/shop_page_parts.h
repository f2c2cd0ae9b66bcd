#pragma once
// What the shop page's files share: the box a job's reply comes back in, and the small
// texts of the plan rows and the order.

#include "base/json.h"
#include "shop/shop_plans.h"
#include "transport/http.h"

#include <QMetaType>
#include <QString>

namespace daza::shop_parts {

// Results of the page's jobs, carried through QVariant.
struct ReplyBox {
    Reply reply;
};

// The separator between the parts of a line.
extern const QString DOT;

QString text_of_json(const Json* v);
// The member's text when it is truthy, else the empty text.
QString truthy_text(const Json& obj, const char* key);
QString volume_text(const ShopPlan& p);
QString term_text(const ShopPlan& p);
// The plan's prices; a price the service sent as no amount is left out, and with neither
// the line is empty.
QString price_line(const ShopPlan& p);

}  // namespace daza::shop_parts

Q_DECLARE_METATYPE(daza::shop_parts::ReplyBox)
