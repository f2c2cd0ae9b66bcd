/*
 * Builds the theme catalogue on first use and keeps one atomic pointer to the record in use.
 * Lookups by id scan the catalogue and return references into it, and use() stores the address of
 * such a record for current() to read. The records are never freed or moved, so those references
 * and the stored pointer stay good for the life of the process. No call has to come first: every
 * lookup builds the catalogue if need be, and an unknown id or an unset theme ends at the second
 * row.
 */
#include "lang/themes.h"

#include <atomic>

namespace daza {

// Must name a row of ALL. It is not the fallback of the lookups: by_id(DEFAULT_THEME) gives the
// light Snow Sapphire, while an unknown id gives tovrin.
const char* const DEFAULT_THEME = "snow_sapphire";

// Compares by value, so two records built apart from the same arguments are equal. Colours are
// compared as text, where "#ffffff" and "#FFFFFF" differ. A field added to the struct has to be
// added here too, or records differing only in it would count as equal.
bool DazaTheme::operator==(const DazaTheme& o) const {
    return id == o.id && name == o.name && night == o.night && primary == o.primary && accent == o.accent &&
           bg == o.bg && card == o.card && text == o.text && muted == o.muted && ink == o.ink && line == o.line;
}

namespace themes {

// Takes the nine chosen values and works out the last two, so a catalogue row cannot set ink or
// line itself.
DazaTheme make(const QString& i, const QString& name, bool night, const QString& primary, const QString& accent,
               const QString& bg, const QString& card, const QString& text, const QString& muted) {
    // Night themes share one near-black ink; a day theme reuses its card colour, so snow_sapphire
    // gets "#FFFFFF" and day_time "#F1F3F4".
    QString ink = night ? QStringLiteral("#07060A") : card;
    QString line = night ? QStringLiteral("#2A2433") : QStringLiteral("#D5D8DE");
    // Filled by position, so the order must follow the struct's fields. All but night are strings,
    // and two swapped colours would still compile.
    return DazaTheme{i, name, night, primary, accent, bg, card, text, muted, ink, line};
}

const std::vector<DazaTheme>& ALL() {
    // A local static is initialised once, even when threads race to the first call. The vector is
    // allocated and never deleted, so no destructor at exit can pull the records from under a held
    // reference. Row order matters beyond display: by_id and current() take index 1 as their
    // fallback, so tovrin has to stay second.
    static const std::vector<DazaTheme>* all = new std::vector<DazaTheme>{
        make(QStringLiteral("daza"), QStringLiteral("Daza Brass"), true, QStringLiteral("#C6A36A"), QStringLiteral("#8C7348"), QStringLiteral("#12141A"), QStringLiteral("#1A1D26"), QStringLiteral("#E7E1D6"), QStringLiteral("#9A948A")),
        make(QStringLiteral("tovrin"), QStringLiteral("Tovrin"), true, QStringLiteral("#B026FF"), QStringLiteral("#FF7A18"), QStringLiteral("#07060C"), QStringLiteral("#120C1C"), QStringLiteral("#F7F4FF"), QStringLiteral("#B7ADC8")),
        make(QStringLiteral("opera_red"), QStringLiteral("Opera GX Crimson"), true, QStringLiteral("#FF0055"), QStringLiteral("#FF3366"), QStringLiteral("#080508"), QStringLiteral("#150A10"), QStringLiteral("#FFF0F5"), QStringLiteral("#8E6B7A")),
        make(QStringLiteral("yahoo_lounge"), QStringLiteral("Yahoo Lounge"), true, QStringLiteral("#6B2D8B"), QStringLiteral("#F5C518"), QStringLiteral("#1B1030"), QStringLiteral("#2A1844"), QStringLiteral("#FFF6E8"), QStringLiteral("#C9B6A0")),
        make(QStringLiteral("matrix_green"), QStringLiteral("Matrix Neon Green"), true, QStringLiteral("#00FF88"), QStringLiteral("#00CC66"), QStringLiteral("#050D08"), QStringLiteral("#0D1A12"), QStringLiteral("#E8FFEF"), QStringLiteral("#5A8871")),
        make(QStringLiteral("cyber_cyan"), QStringLiteral("Cyberpunk Cyan"), true, QStringLiteral("#00E5FF"), QStringLiteral("#00B0FF"), QStringLiteral("#050E17"), QStringLiteral("#0D1D2C"), QStringLiteral("#E0F7FA"), QStringLiteral("#537792")),
        make(QStringLiteral("tokyo_purple"), QStringLiteral("Tokyo Synthwave"), true, QStringLiteral("#B026FF"), QStringLiteral("#D500F9"), QStringLiteral("#0A0512"), QStringLiteral("#180D28"), QStringLiteral("#F3E5F5"), QStringLiteral("#8A679F")),
        make(QStringLiteral("vip_gold"), QStringLiteral("Royal Luxury Gold"), true, QStringLiteral("#FFD700"), QStringLiteral("#FFA000"), QStringLiteral("#0A0905"), QStringLiteral("#1B170B"), QStringLiteral("#FFFDE7"), QStringLiteral("#9E8B54")),
        make(QStringLiteral("electric_orange"), QStringLiteral("Electric Blaze"), true, QStringLiteral("#FF6D00"), QStringLiteral("#FF9100"), QStringLiteral("#0D0703"), QStringLiteral("#1E1107"), QStringLiteral("#FFF3E0"), QStringLiteral("#9C6E4E")),
        make(QStringLiteral("neon_pink"), QStringLiteral("Hot Neon Pink"), true, QStringLiteral("#FF1493"), QStringLiteral("#FF4081"), QStringLiteral("#0D040A"), QStringLiteral("#200818"), QStringLiteral("#FCE4EC"), QStringLiteral("#995B7E")),
        make(QStringLiteral("ice_diamond"), QStringLiteral("Diamond Ice"), true, QStringLiteral("#E0F7FA"), QStringLiteral("#80DEEA"), QStringLiteral("#080B10"), QStringLiteral("#121924"), QStringLiteral("#FFFFFF"), QStringLiteral("#78909C")),
        make(QStringLiteral("radioactive_lime"), QStringLiteral("Radioactive Lime"), true, QStringLiteral("#76FF03"), QStringLiteral("#64DD17"), QStringLiteral("#060C03"), QStringLiteral("#0F1C07"), QStringLiteral("#F1F8E9"), QStringLiteral("#688258")),
        make(QStringLiteral("blood_crimson"), QStringLiteral("Blood Red Stealth"), true, QStringLiteral("#D50000"), QStringLiteral("#FF1744"), QStringLiteral("#0C0404"), QStringLiteral("#1F0A0A"), QStringLiteral("#FFEBEE"), QStringLiteral("#8C5454")),
        make(QStringLiteral("deep_indigo"), QStringLiteral("Ultra Deep Indigo"), true, QStringLiteral("#3D5AFE"), QStringLiteral("#536DFE"), QStringLiteral("#050614"), QStringLiteral("#0E1029"), QStringLiteral("#E8EAF6"), QStringLiteral("#5C6699")),
        make(QStringLiteral("electric_teal"), QStringLiteral("Electric Teal"), true, QStringLiteral("#00BFA5"), QStringLiteral("#1DE9B6"), QStringLiteral("#030C0B"), QStringLiteral("#0A1C1A"), QStringLiteral("#E0F2F1"), QStringLiteral("#4D7D78")),
        make(QStringLiteral("sunburst_yellow"), QStringLiteral("Sunburst Yellow"), true, QStringLiteral("#FFEA00"), QStringLiteral("#FFD600"), QStringLiteral("#0D0C02"), QStringLiteral("#201E06"), QStringLiteral("#FFFDE7"), QStringLiteral("#8E8746")),
        make(QStringLiteral("hot_coral"), QStringLiteral("Hot Coral Flare"), true, QStringLiteral("#FF3D00"), QStringLiteral("#FF6E40"), QStringLiteral("#0E0502"), QStringLiteral("#200D06"), QStringLiteral("#FBE9E7"), QStringLiteral("#92594E")),
        make(QStringLiteral("phantom_purple"), QStringLiteral("Phantom Violet"), true, QStringLiteral("#7C4DFF"), QStringLiteral("#651FFF"), QStringLiteral("#080512"), QStringLiteral("#140D26"), QStringLiteral("#EDE7F6"), QStringLiteral("#6E5B8E")),
        make(QStringLiteral("rainbow_spectrum"), QStringLiteral("Rainbow Spectrum"), true, QStringLiteral("#FF007F"), QStringLiteral("#00E5FF"), QStringLiteral("#070610"), QStringLiteral("#121024"), QStringLiteral("#FFFFFF"), QStringLiteral("#7F78A8")),
        make(QStringLiteral("sar"), QStringLiteral("Sar"), true, QStringLiteral("#00FFD1"), QStringLiteral("#B24BFF"), QStringLiteral("#05060A"), QStringLiteral("#0C1220"), QStringLiteral("#F2FBFF"), QStringLiteral("#7F95B3")),
        make(QStringLiteral("day_time"), QStringLiteral("Day Time"), false, QStringLiteral("#1A73E8"), QStringLiteral("#8AB4F8"), QStringLiteral("#FFFFFF"), QStringLiteral("#F1F3F4"), QStringLiteral("#202124"), QStringLiteral("#5F6368")),
        make(QStringLiteral("snow_sapphire"), QStringLiteral("Snow Sapphire"), false, QStringLiteral("#0066FF"), QStringLiteral("#0052CC"), QStringLiteral("#F4F7FB"), QStringLiteral("#FFFFFF"), QStringLiteral("#0B1A30"), QStringLiteral("#5A6B82")),
        make(QStringLiteral("arctic_frost"), QStringLiteral("Arctic Frost"), false, QStringLiteral("#0097A7"), QStringLiteral("#00838F"), QStringLiteral("#F0F7F8"), QStringLiteral("#FFFFFF"), QStringLiteral("#062428"), QStringLiteral("#4D7175")),
        make(QStringLiteral("emerald_mint"), QStringLiteral("Mint Emerald"), false, QStringLiteral("#00897B"), QStringLiteral("#00695C"), QStringLiteral("#E8F5E9"), QStringLiteral("#FFFFFF"), QStringLiteral("#09281C"), QStringLiteral("#43735D")),
        make(QStringLiteral("lavender_cloud"), QStringLiteral("Lavender Pearl"), false, QStringLiteral("#6A1B9A"), QStringLiteral("#4A148C"), QStringLiteral("#F3E5F5"), QStringLiteral("#FFFFFF"), QStringLiteral("#1F062E"), QStringLiteral("#6A4D78")),
    };
    return *all;
}

namespace {
// Null until the first use(), afterwards an address inside ALL's storage. Since the records never
// change, a thread reading during a switch gets either the old theme or the new one, whole.
std::atomic<const DazaTheme*> g_current{nullptr};
}

// A linear scan with exact, case-sensitive comparison; the ids in the table are distinct, so the
// first match is the only one.
const DazaTheme& by_id(const QString& theme_id) {
    for (const DazaTheme& t : ALL())
        if (t.id == theme_id) return t;
    // Index 1 is tovrin. A reference is always returned, so a caller who must know whether the id
    // was found has to compare it with the result's id.
    return ALL()[1];
}

const DazaTheme& find(const QString& theme_id) {
    // by_id would bring the empty id to the same record through its fallback; naming it here keeps
    // that meaning even if the fallback row changes.
    return by_id(theme_id.isEmpty() ? QStringLiteral("tovrin") : theme_id);
}

// An unknown id still switches the theme: with snow_sapphire in use, use("nope") makes tovrin
// current. Only the pointer changes here, so telling widgets about it is left to the caller.
const DazaTheme& use(const QString& theme_id) {
    const DazaTheme& t = by_id(theme_id);
    g_current.store(&t);
    return t;
}

const DazaTheme& current() {
    // Loaded once into a local, so the null test and the dereference see the same pointer.
    const DazaTheme* t = g_current.load();
    return t ? *t : ALL()[1];
}

}  // namespace themes
}  // namespace daza
