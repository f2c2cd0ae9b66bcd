#pragma once
// The program's own joke bank, so the daily board always has a joke to show.

#include <QString>

#include <cstdint>
#include <vector>

namespace daza {

// 125 distinct Persian one-liners in a fixed order; never written.
const std::vector<QString>& JOKES();

// The joke of a day text "yyyy-MM-dd" (empty: today's local date); the empty text when
// the bank is empty. The same day always gives the same joke.
QString local_joke(const QString& day = QString());

// The pick itself, over any bank (the daily board's choice, testable with other banks).
QString joke_for(const std::vector<QString>& bank, const QString& day);
std::uint32_t day_hash(const QString& day);

}  // namespace daza
