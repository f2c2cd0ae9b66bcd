#pragma once
// The theme catalogue: 25 immutable theme records, the theme in use, and lookups.

#include <QString>

#include <vector>

namespace daza {

struct DazaTheme {
    QString id;
    QString name;
    bool night;
    QString primary;
    QString accent;
    QString bg;
    QString card;
    QString text;
    QString muted;
    QString ink;
    QString line;

    bool operator==(const DazaTheme& o) const;
    bool operator!=(const DazaTheme& o) const { return !(*this == o); }
};

namespace themes {

// The catalogue in the order it is offered to the user.
const std::vector<DazaTheme>& ALL();
// The record of ALL with this id, or `tovrin` for an unknown id. Never a copy.
const DazaTheme& by_id(const QString& theme_id);
// by_id, with the empty id meaning `tovrin`.
const DazaTheme& find(const QString& theme_id);
// Makes the theme current and returns it.
const DazaTheme& use(const QString& theme_id);
// The theme in use: `tovrin` until the first use().
const DazaTheme& current();

// Builds a record; ink and line are derived from `night`.
DazaTheme make(const QString& i, const QString& name, bool night, const QString& primary, const QString& accent,
               const QString& bg, const QString& card, const QString& text, const QString& muted);

}  // namespace themes

// The settings module's default theme and the boot theme lookup.
extern const char* const DEFAULT_THEME;

}  // namespace daza
