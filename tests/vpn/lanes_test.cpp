// Lane classification of share links from their text alone.

#include "vpn/engine_settings.h"
#include "vpn/lanes.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

// One table row: a link as typed, then the four LaneInfo fields that lane_of must give for it.
struct Case {
    QString link;
    QString label;
    QString cls;
    bool ok;
    QString scheme;
};

// The three special hosts come from the engine settings, so the rows built on them follow a change
// of host without an edit here.
QString cdn() { return QLatin1String(daza::engine_settings::CDN_CONTENT_HOST); }
QString media() { return QLatin1String(daza::engine_settings::CDN_MEDIA_HOST); }
QString turkey() { return QLatin1String(daza::engine_settings::TURKEY_HOST); }

}  // namespace

// cls reads as place, colon, kind. A CDN host beats a #velk-de tag, a tag starting with tr beats
// Velk-DE when both are present, and with no hint the place is fi. For the kind, type beats
// security: security=reality&type=grpc gives fi:grpc. When type is repeated the last one counts,
// so grpc then xhttp gives fi:xhttp. Values ignore case but keys do not, so Type=ws is passed over
// and reality decides.
TEST(Lanes, ClassLabelUsabilityAndScheme) {
    // In the table these place names appear only on CDN and reality lanes. Other links are
    // labelled with their bare scheme, as with #tr-1 over ws, and an empty link is labelled
    // "route".
    const QString cf_ws = QString::fromUtf8("کلودفلر · WS");
    const QString cf_xhttp = QString::fromUtf8("کلودفلر · XHTTP");
    const QString tr_direct = QString::fromUtf8("ترکیه · مستقیم");
    const QString de_direct = QString::fromUtf8("آلمان · مستقیم");
    const QString fi_direct = QString::fromUtf8("فنلاند · مستقیم");
    const QString vless = QStringLiteral("vless");
    // Usability turns on scheme, host and port. Ports 0, 7, 1080, 3128 and 8118 are refused, as
    // are 65536 and 99999, while 65535 passes; the six digits of 123456 are expected to pass too.
    // A bracketed IPv6 host or a slash before the @ makes a link unusable. The fragment starts at
    // the first #, so x#Velk-DE still names de, and a ?type=ws after the # is not a query.
    const Case cases[] = {
        {QString(), QStringLiteral("route"), QStringLiteral("fi:other"), false, QString()},
        {QStringLiteral("vmess://eyJhZGQiOiJ4In0="), QStringLiteral("vmess"), QStringLiteral("fi:other"), false,
         QStringLiteral("vmess")},
        {QStringLiteral("  VLESS://u@h.example:443  "), vless, QStringLiteral("fi:other"), true, vless},
        {QStringLiteral("vless://u@[2001:db8::1]:443"), vless, QStringLiteral("fi:other"), false, vless},
        {QStringLiteral("ss://YWJj/ZGVm@h.example:443"), QStringLiteral("ss"), QStringLiteral("fi:other"), false,
         QStringLiteral("ss")},
        {QStringLiteral("vless://u@h.example:0"), vless, QStringLiteral("fi:other"), false, vless},
        {QStringLiteral("vless://u@h.example:7"), vless, QStringLiteral("fi:other"), false, vless},
        {QStringLiteral("vless://u@h.example:123456"), vless, QStringLiteral("fi:other"), true, vless},
        {QStringLiteral("vless://u@h.example:1080"), vless, QStringLiteral("fi:other"), false, vless},
        {QStringLiteral("vless://u@h.example:3128"), vless, QStringLiteral("fi:other"), false, vless},
        {QStringLiteral("vless://u@h.example:8118"), vless, QStringLiteral("fi:other"), false, vless},
        {QStringLiteral("vless://u@h.example:65536"), vless, QStringLiteral("fi:other"), false, vless},
        {QStringLiteral("vless://u@h.example:99999"), vless, QStringLiteral("fi:other"), false, vless},
        {QStringLiteral("vless://u@h.example:65535"), vless, QStringLiteral("fi:other"), true, vless},
        {QString::fromUtf8("vless://u@h.example:٤٤٣"), vless, QStringLiteral("fi:other"), true, vless},
        {QStringLiteral("http://u@h.example:443"), QStringLiteral("http"), QStringLiteral("fi:other"), false,
         QStringLiteral("http")},
        {QStringLiteral("vless://u@h.example:443?security=reality#trial"), tr_direct, QStringLiteral("tr:reality"),
         true, vless},
        {QStringLiteral("vless://u@h.example:443?security=reality#Velk-DE%20velk-tr"), tr_direct,
         QStringLiteral("tr:reality"), true, vless},
        {QStringLiteral("vless://u@h.example:443?security=reality#x#Velk-DE"), de_direct,
         QStringLiteral("de:reality"), true, vless},
        {QStringLiteral("vless://u@h.example:443?security=REALITY"), fi_direct, QStringLiteral("fi:reality"), true,
         vless},
        {QStringLiteral("vless://u@") + cdn().toUpper() + QStringLiteral(":443?type=ws#velk-de"), cf_ws,
         QStringLiteral("cdn:ws"), true, vless},
        {QStringLiteral("vless://u@") + media() + QStringLiteral(":443?type=splithttp"), cf_xhttp,
         QStringLiteral("cdn:xhttp"), true, vless},
        {QStringLiteral("vless://u@") + turkey() + QStringLiteral(":443?security=reality"), tr_direct,
         QStringLiteral("tr:reality"), true, vless},
        {QStringLiteral("vless://u@h.example:443?type=WS"), vless, QStringLiteral("fi:ws"), true, vless},
        {QStringLiteral("vless://u@h.example:443?Type=ws&security=reality"), fi_direct, QStringLiteral("fi:reality"),
         true, vless},
        {QStringLiteral("vless://u@h.example:443?security=reality&type=grpc"), vless, QStringLiteral("fi:grpc"), true,
         vless},
        {QStringLiteral("vless://u@h.example:443?type=grpc&type=xhttp"), vless, QStringLiteral("fi:xhttp"), true,
         vless},
        {QStringLiteral("vless://u@h.example:443?type=ws#tr-1"), vless, QStringLiteral("tr:ws"), true, vless},
        {QStringLiteral("trojan://p@h.example:443?x=1#q?type=ws"), QStringLiteral("trojan"),
         QStringLiteral("fi:other"), true, QStringLiteral("trojan")},
    };
    for (const Case& c : cases) {
        // The checks below are shared by all rows, so the trace is what tells which link failed.
        SCOPED_TRACE(c.link.toStdString());
        const daza::LaneInfo info = daza::lane_of(c.link);
        EXPECT_EQ(info.label, c.label);
        EXPECT_EQ(info.cls, c.cls);
        EXPECT_EQ(info.ok, c.ok);
        EXPECT_EQ(info.scheme, c.scheme);
    }
    // An absent link must land in the same class as the empty string in the first row.
    EXPECT_EQ(daza::lane_of(std::nullopt).cls, QStringLiteral("fi:other"));
    // The comparison is on exact text, so key order and the blanks after colons and commas are
    // part of the format.
    EXPECT_EQ(daza::dump_line(daza::lane_of(QStringLiteral("vless://u@h.example:443")).to_json()),
              "{\"label\": \"vless\", \"cls\": \"fi:other\", \"ok\": true, \"scheme\": \"vless\"}");
}

TEST(Lanes, PortPatternReadsDigitsOfAnyScriptByValue) {
    const QRegularExpressionMatch m = daza::_PORT().match(QString::fromUtf8("vless://u@h:٤٤٣"));
    ASSERT_TRUE(m.hasMatch());
    // The capture keeps the digits as they were written; turning them into 443 is left to the code
    // that uses the match.
    EXPECT_EQ(m.captured(1), QString::fromUtf8("٤٤٣"));
    // The host pattern must not reach past a slash to find an @, in line with the ss row above
    // whose user part holds a slash.
    EXPECT_FALSE(daza::_HOST().match(QStringLiteral("vless://a/b@h:443")).hasMatch());
}
