#pragma once

#include "TextList.h"

#include <QString>

#include <functional>

// Checking that a long list of history values is in order, as a file the
// program wrote holds them, mostly without the collation: where two values
// first differ in a letter or digit, a table of those characters decides.
// The table is built from `less` itself, and only when `less` is seen to
// order letters and digits one by one, as a dictionary does; every other pair
// is asked of `less`.
namespace HistoryOrder {

using Less = std::function<bool(const QString &, const QString &)>;

// True when no value of `texts` comes before the one ahead of it by `less`.
// `key` names the comparison: the table made for it is kept for the next
// list, so one key must always stand for one order.
bool isSorted(const TextList &texts, const Less &less, const QString &key);

} // namespace HistoryOrder
