/*
 * Holds one sorted list of texts and shows it to Qt views as a flat list model. Binary searches
 * over the entries find the place for a single insert and the range for exact lookups, while bulk
 * inserts append or merge. All of them rely on the entries being sorted by compare(), yet
 * insertAt() and insertInOrder() do not check this, so their callers answer for it. Each change
 * stands between the matching begin and end calls, which keep attached views in step.
 */
#include "ValueHistory.h"

#include "HistoryOrder.h"

#include <algorithm>

ValueHistory::ValueHistory(QObject *parent) : QAbstractListModel(parent) {
    // Must come before collates(), which expects "a" and "A" to compare equal.
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The C/POSIX locale has no collation: there the collator compares one
    // way and builds sort keys another (by code, with case). A collator that
    // does not put "a" beside "A" and before "B" is no use either.
    m_collating = collates(m_collator);
}

bool ValueHistory::collates(const QCollator &collator) {
    return collator.locale().language() != QLocale::C &&
           collator.compare(QStringLiteral("a"), QStringLiteral("A")) == 0 &&
           collator.compare(QStringLiteral("a"), QStringLiteral("B")) < 0;
}

namespace {

// Names the order for HistoryOrder::isSorted(). Both callers use collators of the same locale, so
// they pass the same key, such as "ru_RU/ci".
QString orderKey(const QCollator &collator) {
    return collator.locale().name() + QStringLiteral("/ci");
}

} // namespace

bool ValueHistory::inOrder(const TextList &texts) const {
    // QCollator is reentrant but not thread-safe, so this call builds its own from the constant
    // locale and leaves m_collator, and less() which uses it, to the model's thread.
    QCollator collator(m_locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const bool collating = collates(collator);
    const auto less = [&](const QString &a, const QString &b) {
        return (collating ? collator.compare(a, b) : QString::compare(a, b, Qt::CaseInsensitive)) <
               0;
    };
    return HistoryOrder::isSorted(texts, less, orderKey(collator));
}

void ValueHistory::insertInOrder(const TextList &texts) {
    // Empty input must not reach beginInsertRows(), where the last row would be -1; insertMany()
    // returns at once for it.
    if (!m_entries.isEmpty() || texts.isEmpty()) {
        insertMany(texts);
        return;
    }
    beginInsertRows({}, 0, int(texts.size()) - 1);
    m_entries = texts; // shared rather than copied
    endInsertRows();
}

int ValueHistory::rowCount(const QModelIndex &parent) const {
    // Entries have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : count();
}

QVariant ValueHistory::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.parent().isValid() || index.row() < 0 || index.row() >= count())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) return m_entries.at(index.row());
    return {};
}

int ValueHistory::compare(const QString &a, const QString &b) const {
    if (m_collating) return m_collator.compare(a, b);
    return QString::compare(a, b, Qt::CaseInsensitive);
}

bool ValueHistory::less(const QString &a, const QString &b) const {
    return compare(a, b) < 0;
}

// Rows before `lo` are less than `text`, and rows from `hi` on are not. For "b" in a, b, B, c the
// middles 2, 1, 0 are tried and the result is 1.
int ValueHistory::lowerBound(const QString &text) const {
    int lo = 0, hi = count();
    QString entry;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        m_entries.get(mid, entry);
        if (less(entry, text))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The swapped arguments move past equal entries as well: for "b" in a, b, B, c the result is 3, so
// the equal range is rows 1 and 2.
int ValueHistory::upperBound(const QString &text) const {
    int lo = 0, hi = count();
    QString entry;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        m_entries.get(mid, entry);
        if (!less(text, entry))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

std::pair<int, int> ValueHistory::equalRange(const QString &text) const {
    return {lowerBound(text), upperBound(text)};
}

bool ValueHistory::containsExact(const QString &text) const {
    const auto [first, last] = equalRange(text);
    // The range ignores case, so an exact comparison is still needed: "b" is not found where only
    // "B" is held.
    for (int i = first; i < last; ++i)
        if (m_entries.at(i) == text) return true;
    return false;
}

QModelIndexList ValueHistory::match(const QModelIndex &start, int role, const QVariant &value,
                                    int hits, Qt::MatchFlags flags) const {
    const Qt::MatchFlags how = flags & Qt::MatchTypeMask;
    const bool exact = how == Qt::MatchExactly || how == Qt::MatchFixedString;
    // Only exact searches from the first row can use the sorted order without handling a start
    // offset or wrapping; the base class does the others.
    if (!exact || (role != Qt::DisplayRole && role != Qt::EditRole) || start.row() != 0 ||
        (flags & Qt::MatchRecursive))
        return QAbstractListModel::match(start, role, value, hits, flags);
    const QString text = value.toString();
    // MatchFixedString ignores case unless MatchCaseSensitive comes with it.
    const Qt::CaseSensitivity cs = how == Qt::MatchExactly || (flags & Qt::MatchCaseSensitive)
                                       ? Qt::CaseSensitive
                                       : Qt::CaseInsensitive;
    QModelIndexList found;
    const auto [first, last] = equalRange(text);
    // A negative `hits` asks for every match.
    for (int i = first; i < last && (hits < 0 || found.size() < hits); ++i)
        if (m_entries.at(i).compare(text, cs) == 0) found << index(i);
    return found;
}

int ValueHistory::insert(const QString &text) {
    const int row = upperBound(text);
    beginInsertRows({}, row, row);
    m_entries.insert(row, text);
    endInsertRows();
    return row;
}

void ValueHistory::insertMany(const TextList &texts) {
    if (texts.isEmpty()) return;
    // A file written by the program holds each history in order already: then
    // the new entries simply follow, which one check of neighbours proves.
    const auto lessHere = [this](const QString &a, const QString &b) { return less(a, b); };
    const QString order = orderKey(m_collator);
    // Appending is right even when the first new text equals the last old one, since new texts go
    // after their equals: a, c takes C, d this way, but b, d has to be merged.
    if (HistoryOrder::isSorted(texts, lessHere, order) &&
        (m_entries.isEmpty() || !less(texts.front(), m_entries.back()))) {
        const int first = count();
        beginInsertRows({}, first, first + int(texts.size()) - 1);
        // Into an empty history the list itself, shared rather than copied.
        if (m_entries.isEmpty())
            m_entries = texts;
        else
            m_entries.append(texts);
        endInsertRows();
        return;
    }
    // Otherwise sort, then merge after the old entries: a stable sort of the
    // new ones and a stable merge are exactly one-by-one insertion after
    // equal entries.
    QStringList merged;
    merged.reserve(m_entries.size() + texts.size());
    if (m_collating) {
        // The collator's sort keys order exactly as compare() does, and
        // comparing keys is much cheaper than collating each pair anew.
        struct Keyed {
            QCollatorSortKey key;
            QString text;
        };
        std::vector<Keyed> items;
        items.reserve(size_t(m_entries.size() + texts.size()));
        for (const QString t : std::as_const(m_entries))
            items.push_back({m_collator.sortKey(t), t});
        // The old entries before this point are sorted already, so only the new ones after it are
        // sorted. Old b, d with new C, B, a: the tail becomes a, B, C and the merge gives a, b, B,
        // C, d.
        const auto middle = qsizetype(items.size());
        for (const QString t : texts)
            items.push_back({m_collator.sortKey(t), t});
        const auto byKey = [](const Keyed &a, const Keyed &b) { return a.key.compare(b.key) < 0; };
        std::stable_sort(items.begin() + middle, items.end(), byKey);
        std::inplace_merge(items.begin(), items.begin() + middle, items.end(), byKey);
        for (Keyed &k : items)
            merged.append(std::move(k.text));
    } else {
        // Here compare() does not use m_collator, so its sort keys could give another order; the
        // texts are compared directly.
        merged = m_entries.toStringList() + texts.toStringList();
        const auto byText = [this](const QString &a, const QString &b) { return less(a, b); };
        std::stable_sort(merged.begin() + m_entries.size(), merged.end(), byText);
        std::inplace_merge(merged.begin(), merged.begin() + m_entries.size(), merged.end(), byText);
    }
    // The new texts may land in many separate places, which one row range cannot describe, so
    // views are told to reread everything.
    beginResetModel();
    // From here on all entries are held as QStrings, including those that were bytes before.
    m_entries = std::move(merged);
    endResetModel();
}

void ValueHistory::removeAt(int i) {
    beginRemoveRows({}, i, i);
    m_entries.removeAt(i);
    endRemoveRows();
}

void ValueHistory::clear() {
    // Views are spared a reset when nothing would change.
    if (m_entries.isEmpty()) return;
    beginResetModel();
    m_entries.clear();
    endResetModel();
}

// insert() could not restore a place among equals: with "b" removed from b, B, it would give B, b,
// while index 0 brings back the old order.
void ValueHistory::insertAt(int i, const QString &text) {
    beginInsertRows({}, i, i);
    m_entries.insert(i, text);
    endInsertRows();
}
