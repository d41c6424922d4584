/*
 * Chooses which stored records are shown and in what order, and presents them as a table model.
 * computeView() filters the rows, sorts them by rank and gathers duplicates, giving stored row
 * numbers in the form show() takes, or nothing when cancelled. RecordView either passes the source
 * through whole or maps its rows through m_rows. Because m_rows holds source row numbers, the
 * handlers for the source's signals must renumber it at each insertion and removal, and a reset of
 * the source makes the view whole again.
 */
#include "RecordView.h"

#include "core/Cp1251.h"
#include "core/RecordModel.h"
#include "core/ValueHistory.h"

#include <QCollator>
#include <QHash>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <array>
#include <numeric>
#include <string_view>

namespace talmera {

namespace {

// Every Windows-1251 byte as the filter compares it: its small letter, «е»
// for «ё» and «Ё».
const std::array<unsigned char, 256> &foldTable() {
    // Built once at first use. The language guards the initialisation of a local static, so search
    // parts running side by side may all come here first.
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t{};
        for (int b = 0; b < 256; ++b) {
            // The byte stands for itself unless its small letter also fits in one byte: 0x41 (A)
            // becomes 0x61 (a), while a digit stays as it is.
            t[size_t(b)] = uchar(b);
            const char c = char(b);
            QString s = Cp1251::decode(&c, 1).toLower();
            if (s == u"ё") s = QStringLiteral("е");
            QByteArray out;
            if (s.size() == 1 && Cp1251::encode(s, out) && out.size() == 1)
                t[size_t(b)] = uchar(out.at(0));
        }
        return t;
    }();
    return table;
}

// One byte in, one byte out, so a folded text has the length of the original.
QByteArray folded(QByteArrayView bytes) {
    const auto &fold = foldTable();
    QByteArray out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = char(fold[uchar(bytes[i])]);
    return out;
}

// The needle folded; nothing when a character of it has no byte, so no text
// can hold it.
std::optional<QByteArray> needleOf(const QString &text) {
    QByteArray bytes;
    // A Chinese character, for example, has no place in Windows-1251, so a needle with one gives
    // nothing.
    if (!Cp1251::encode(text, bytes)) return std::nullopt;
    return folded(bytes);
}

// True when one of the record's texts contains the needle, which must be folded already. Texts are
// folded into a buffer on the stack, so searching many rows allocates no memory here.
bool holds(const RecordList &records, size_t row, std::string_view needle) {
    const auto &fold = foldTable();
    char buffer[RecordList::TextWidth];
    for (int k = 0; k < Record::TextCount; ++k) {
        const QByteArrayView text = records.textBytes(row, k);
        // Keeps the copy within the buffer, even if a text were longer than TextWidth.
        const size_t n = size_t(std::min<qsizetype>(text.size(), RecordList::TextWidth));
        if (n < needle.size()) continue;
        for (size_t i = 0; i < n; ++i)
            buffer[i] = char(fold[uchar(text[qsizetype(i)])]);
        if (std::string_view(buffer, n).find(needle) != std::string_view::npos) return true;
    }
    return false;
}

// Strips spaces and control bytes at both ends by narrowing the view, and copies only once, when
// folding. Texts that differ in case or outer blanks thus give equal keys.
QByteArray trimmedFolded(QByteArrayView bytes) {
    while (!bytes.isEmpty() && uchar(bytes.front()) <= ' ')
        bytes = bytes.sliced(1);
    while (!bytes.isEmpty() && uchar(bytes.back()) <= ' ')
        bytes.chop(1);
    return folded(bytes);
}

// Rows between two looks at the cancel flag, 65536, so that the atomic read costs next to nothing
// per row.
constexpr size_t kCheckEvery = 1 << 16;

// A null pointer means the work cannot be cancelled. Relaxed order is enough, since the flag alone
// is read and no other data depends on it.
bool stop(const std::atomic<bool> *cancelled, size_t i) {
    return cancelled && i % kCheckEvery == 0 && cancelled->load(std::memory_order_relaxed);
}

// Each stored row's place in the order of the column's texts: equal texts,
// as the history compares them, share one.
std::optional<std::vector<qint32>> ranks(const RecordList &records, int column,
                                         const std::atomic<bool> *cancelled) {
    const size_t n = records.size();
    std::vector<qint32> rank(n);
    if (column == 0) {
        // The numbers themselves.
        for (size_t r = 0; r < n; ++r)
            rank[r] = records.number(r);
        return rank;
    }
    const int field = column - 1;
    // The keys are views of the records' own bytes, not copies, so the records must stay unchanged
    // while this runs.
    QHash<QByteArrayView, qint32> ids;
    std::vector<QByteArrayView> distinct;
    for (size_t r = 0; r < n; ++r) {
        if (stop(cancelled, r)) return std::nullopt;
        const QByteArrayView text = records.textBytes(r, field);
        auto it = ids.constFind(text);
        if (it == ids.cend()) {
            it = ids.insert(text, qint32(distinct.size()));
            distinct.push_back(text);
        }
        // For now the number of the distinct text, in order of first appearance; the last loop
        // turns it into a place.
        rank[r] = *it;
    }
    std::vector<QString> texts;
    texts.reserve(distinct.size());
    for (const QByteArrayView t : distinct)
        texts.push_back(Cp1251::decode(t.data(), t.size()));
    std::vector<qint32> order(distinct.size());
    std::iota(order.begin(), order.end(), 0);
    // A history of this thread's own: every history orders alike.
    const ValueHistory history;
    // The fallback when sort keys cannot be used.
    const auto compare = [&](const QString &a, const QString &b) { return history.compare(a, b); };
    // Where the locale collates, its sort keys order as its comparison does
    // and are compared many times faster.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Tries the collator out: it must treat "a" and "A" as equal and put "a" before "B". In the C
    // locale, or where case is not ignored, the texts are compared by the history's own rule.
    const bool keyed = collator.locale().language() != QLocale::C &&
                       collator.compare(QStringLiteral("a"), QStringLiteral("A")) == 0 &&
                       collator.compare(QStringLiteral("a"), QStringLiteral("B")) < 0;
    std::vector<std::optional<QCollatorSortKey>> keys;
    if (keyed) {
        // In parts side by side, each with a collator of its own.
        keys.resize(distinct.size());
        // Below 65536 distinct texts one part does it all.
        const size_t parts = distinct.size() < 65536 ? 1 : 4;
        std::vector<size_t> partIndex(parts);
        std::iota(partIndex.begin(), partIndex.end(), size_t(0));
        QtConcurrent::blockingMap(partIndex, [&](size_t part) {
            QCollator own;
            own.setCaseSensitivity(Qt::CaseInsensitive);
            // Neighbouring parts share their bound, so no key is missed or made twice: 100000 keys
            // in 4 parts give 0 to 25000, 25000 to 50000 and so on. Each part writes its own slots
            // and needs no lock.
            const size_t from = keys.size() * part / parts, to = keys.size() * (part + 1) / parts;
            for (size_t i = from; i < to; ++i)
                keys[i].emplace(own.sortKey(texts[i]));
        });
        // The flag is looked at between the stages; making the keys and sorting them run through
        // once begun.
        if (cancelled && cancelled->load()) return std::nullopt;
    }
    // Takes numbers of distinct texts, not rows. Sorting and the sharing of places both use it, so
    // they agree on what is equal.
    const auto order3 = [&](qint32 a, qint32 b) {
        return keyed ? keys[size_t(a)]->compare(*keys[size_t(b)])
                     : compare(texts[size_t(a)], texts[size_t(b)]);
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](qint32 a, qint32 b) { return order3(a, b) < 0; });
    if (cancelled && cancelled->load()) return std::nullopt;
    std::vector<qint32> place(distinct.size());
    qint32 p = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        // The place moves on only where the text differs from the one before, so texts that
        // compare equal share a place although their bytes differ.
        if (i > 0 && order3(order[i - 1], order[i]) != 0) ++p;
        place[size_t(order[i])] = p;
    }
    // Texts B, A, B were numbered 0, 1, 0; sorted, A has place 0 and B place 1, so the rows end
    // with ranks 1, 0, 1.
    for (size_t r = 0; r < n; ++r)
        rank[r] = place[size_t(rank[r])];
    return rank;
}

} // namespace

// The same test computeView() makes for its text filter, for a single row.
bool filterMatches(const RecordList &records, size_t row, const QString &text) {
    const std::optional<QByteArray> needle = needleOf(text);
    return needle && holds(records, row, std::string_view(needle->constData(), needle->size()));
}

// An empty list means that nothing matched; no value means that the work was cancelled and there
// is no result to show.
std::optional<std::vector<qint32>> computeView(const RecordList &records, const ViewQuery &query,
                                               const std::atomic<bool> *cancelled) {
    const size_t n = records.size();
    std::vector<qint32> rows;
    // No filter text gives an empty needle, which skips the text search below; it must not be
    // confused with a missing one.
    const std::optional<QByteArray> needle =
        query.text.isEmpty() ? std::optional<QByteArray>(QByteArray()) : needleOf(query.text);
    if (!needle) return rows; // a character no record can hold
    const std::string_view sv(needle->constData(), size_t(needle->size()));

    // Records whose name and author another has too, by their group.
    std::vector<qint32> group;
    if (query.duplicates) {
        QHash<QByteArray, qint32> first; // a key's first stored row
        std::vector<qint32> count(n, 0);
        // Group -1 is a record outside any group; otherwise the group is the first stored row with
        // the same key, and count is indexed by that row.
        group.assign(n, -1);
        for (size_t r = 0; r < n; ++r) {
            if (stop(cancelled, r)) return std::nullopt;
            const QByteArray name = trimmedFolded(records.textBytes(r, 0));
            const QByteArray author = trimmedFolded(records.textBytes(r, 1));
            if (name.isEmpty() && author.isEmpty()) continue; // a blank record is no disc
            // The zero byte keeps the two parts apart: "ab" with "c" must not equal "a" with "bc".
            const QByteArray key = name + '\0' + author;
            auto it = first.constFind(key);
            if (it == first.cend()) it = first.insert(key, qint32(r));
            const qint32 g = *it;
            group[r] = g;
            ++count[size_t(g)];
        }
        // A group of one is no duplicate. The counting covers all the records, before the text and
        // lent filters, so a shown record's twin may itself be filtered out.
        for (size_t r = 0; r < n; ++r)
            if (group[r] >= 0 && count[size_t(group[r])] < 2) group[r] = -1;
    }

    // In parts side by side: a million records are searched in a few
    // hundredths of a second so.
    const size_t parts = n < 65536 ? 1 : size_t(std::clamp(QThread::idealThreadCount(), 1, 4));
    // A list for each part, so the parts share no output. Joined in the order of the parts, they
    // give ascending stored rows.
    std::vector<std::vector<qint32>> found(parts);
    std::vector<size_t> partIndex(parts);
    std::iota(partIndex.begin(), partIndex.end(), size_t(0));
    std::atomic<bool> gaveUp = false;
    const auto search = [&](size_t part) {
        const size_t from = n * part / parts, to = n * (part + 1) / parts;
        std::vector<qint32> &out = found[part];
        for (size_t r = from; r < to; ++r) {
            // Counted from 1, so a part first looks at the flag at its 65536th row. A shorter part
            // runs to its end, and the check before the return catches the cancelling.
            if (stop(cancelled, r - from + 1)) {
                gaveUp = true;
                return;
            }
            // The group list is empty unless duplicates are asked for, so that test must come
            // first. The cheap tests go before the text search.
            if (query.duplicates && group[r] < 0) continue;
            if (query.lentOnly && records.textBytes(r, BorrowedField).isEmpty()) continue;
            if (!sv.empty() && !holds(records, r, sv)) continue;
            out.push_back(qint32(r));
        }
    };
    if (parts == 1)
        search(0);
    else
        QtConcurrent::blockingMap(partIndex, search);
    if (gaveUp) return std::nullopt;
    size_t total = 0;
    for (const auto &f : found)
        total += f.size();
    rows.reserve(total);
    for (const auto &f : found)
        rows.insert(rows.end(), f.begin(), f.end());

    // A column outside the range, such as -1, leaves the rows in stored order.
    if (query.sortColumn >= 0 && query.sortColumn < RecordModel::ColumnCount) {
        // Ranks cover all the stored records, not just those found, because the comparisons below
        // index them by stored row.
        const std::optional<std::vector<qint32>> rank = ranks(records, query.sortColumn, cancelled);
        if (!rank) return std::nullopt;
        // Compared the other way round rather than reversed afterwards, so that equal rows keep
        // their stored order in both directions.
        if (query.descending)
            std::stable_sort(rows.begin(), rows.end(), [&](qint32 a, qint32 b) {
                return (*rank)[size_t(a)] > (*rank)[size_t(b)];
            });
        else
            std::stable_sort(rows.begin(), rows.end(), [&](qint32 a, qint32 b) {
                return (*rank)[size_t(a)] < (*rank)[size_t(b)];
            });
    }
    if (query.duplicates) {
        // Each group together, where its first member stands.
        std::vector<qint32> firstAt(n, -1);
        // Rows 7, 2, 3, 5 in groups 3, 2, 3, 2 put group 3 first at 0 and group 2 at 1, which
        // gives 7, 3, 2, 5. The stable sort keeps the chosen order inside a group.
        for (size_t i = 0; i < rows.size(); ++i) {
            qint32 &at = firstAt[size_t(group[size_t(rows[i])])];
            if (at < 0) at = qint32(i);
        }
        std::stable_sort(rows.begin(), rows.end(), [&](qint32 a, qint32 b) {
            return firstAt[size_t(group[size_t(a)])] < firstAt[size_t(group[size_t(b)])];
        });
    }
    if (cancelled && cancelled->load()) return std::nullopt;
    return rows;
}

// ---------------------------------------------------------------------------

RecordView::RecordView(RecordModel *source, QObject *parent)
    : QAbstractTableModel(parent), m_source(source) {
    // A whole view must announce an insertion before the source makes it, since its row count is
    // the source's own. A filtered view does all of it in sourceInserted().
    connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex &, int first, int last) {
                if (m_whole) beginInsertRows({}, first, last);
            });
    connect(source, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { sourceInserted(first, last); });
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) { sourceAboutToRemove(first, last); });
    connect(source, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int last) { sourceRemoved(first, last); });
    connect(source, &QAbstractItemModel::dataChanged, this, &RecordView::sourceChanged);
    // Passed straight on: the columns are the same in both models.
    connect(source, &QAbstractItemModel::headerDataChanged, this,
            &QAbstractItemModel::headerDataChanged);
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        // Noted before it is overwritten; wentWhole() is emitted only if a filtered or sorted view
        // was lost, and after the reset is complete.
        const bool was = m_whole;
        m_whole = m_ascending = true;
        m_rows = {};
        m_removedAt = -1;
        endResetModel();
        if (!was) emit wentWhole();
    });
}

int RecordView::rowCount(const QModelIndex &parent) const {
    if (parent.isValid()) return 0;
    return m_whole ? m_source->rowCount() : int(m_rows.size());
}

int RecordView::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : RecordModel::ColumnCount;
}

QVariant RecordView::data(const QModelIndex &index, int role) const {
    const int stored = storedRow(index.row());
    if (stored < 0) return {};
    return m_source->data(m_source->index(stored, index.column()), role);
}

QVariant RecordView::headerData(int section, Qt::Orientation orientation, int role) const {
    return m_source->headerData(section, orientation, role);
}

// Gives -1 for a row outside the view, which data() turns into an empty value.
int RecordView::storedRow(int row) const {
    if (row < 0 || row >= rowCount()) return -1;
    return m_whole ? row : m_rows[size_t(row)];
}

// The reverse of storedRow(): -1 when the record is not shown. Rows in stored order are searched
// by halves, others one by one.
int RecordView::viewRow(int stored) const {
    if (stored < 0 || stored >= m_source->count()) return -1;
    if (m_whole) return stored;
    if (m_ascending) {
        const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), stored);
        return it != m_rows.end() && *it == stored ? int(it - m_rows.begin()) : -1;
    }
    const auto it = std::find(m_rows.begin(), m_rows.end(), stored);
    return it != m_rows.end() ? int(it - m_rows.begin()) : -1;
}

void RecordView::show(std::vector<qint32> rows, bool inStoredOrder) {
    beginResetModel();
    m_whole = false;
    // Must be true only if the rows ascend, because viewRow(), include() and the source handlers
    // then use binary search on them.
    m_ascending = inStoredOrder;
    m_rows = std::move(rows);
    m_removedAt = -1;
    endResetModel();
}

void RecordView::showWhole() {
    beginResetModel();
    m_whole = m_ascending = true;
    m_rows = {};
    m_removedAt = -1;
    endResetModel();
}

// Brings a stored record into the view even if the filter left it out, and returns its view row.
// One already shown is not added again.
int RecordView::include(int stored) {
    if (const int row = viewRow(stored); row >= 0 || m_whole) return row;
    if (stored < 0 || stored >= m_source->count()) return -1;
    // In stored order, adding 7 to rows 2, 5, 9 puts it at 2, between 5 and 9; in a sorted view it
    // goes to the end.
    const int at =
        m_ascending ? int(std::lower_bound(m_rows.begin(), m_rows.end(), stored) - m_rows.begin())
                    : int(m_rows.size());
    beginInsertRows({}, at, at);
    m_rows.insert(m_rows.begin() + at, stored);
    endInsertRows();
    return at;
}

void RecordView::sourceInserted(int first, int last) {
    if (m_whole) {
        endInsertRows();
        return;
    }
    // Existing rows are shifted before the new ones go in. With rows 1, 4, 6 and two records
    // inserted at 4, they become 1, 6, 8, and then 1, 4, 5, 6, 8.
    const int n = last - first + 1;
    for (qint32 &r : m_rows)
        if (r >= first) r += n;
    // Records added are shown with the rest until the view changes.
    const int at = m_ascending
                       ? int(std::lower_bound(m_rows.begin(), m_rows.end(), first) - m_rows.begin())
                       : int(m_rows.size());
    beginInsertRows({}, at, at + n - 1);
    std::vector<qint32> added(static_cast<size_t>(n));
    std::iota(added.begin(), added.end(), first);
    m_rows.insert(m_rows.begin() + at, added.begin(), added.end());
    endInsertRows();
}

// A filtered view drops its rows here, while the source still has the records. The remaining
// numbers are corrected in sourceRemoved(), once the source has changed.
void RecordView::sourceAboutToRemove(int first, int last) {
    if (m_whole) {
        m_removedAt = first;
        beginRemoveRows({}, first, last);
        return;
    }
    const auto gone = [&](qint32 r) { return r >= first && r <= last; };
    if (m_ascending) {
        // With rows 1, 4, 6, 9 and records 4 to 6 going, from is 1 and to is 3, so 4 and 6 leave
        // as one run. When from equals to, none of them was shown and no signal is due.
        const int from =
            int(std::lower_bound(m_rows.begin(), m_rows.end(), first) - m_rows.begin());
        const int to =
            int(std::lower_bound(m_rows.begin(), m_rows.end(), last + 1) - m_rows.begin());
        m_removedAt = from;
        if (from == to) return;
        beginRemoveRows({}, from, to - 1);
        m_rows.erase(m_rows.begin() + from, m_rows.begin() + to);
        endRemoveRows();
        return;
    }
    const auto firstGone = std::find_if(m_rows.begin(), m_rows.end(), gone);
    // Set even if no shown row goes; it is then the end of the list.
    m_removedAt = int(firstGone - m_rows.begin());
    if (firstGone == m_rows.end()) return;
    if (first == last) {
        beginRemoveRows({}, m_removedAt, m_removedAt);
        m_rows.erase(firstGone);
        endRemoveRows();
        return;
    }
    // In a sorted view the rows may be scattered, which one removal of a continuous range cannot
    // describe, so the view is reset.
    beginResetModel();
    m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(), gone), m_rows.end());
    endResetModel();
}

void RecordView::sourceRemoved(int first, int last) {
    if (m_whole) {
        endRemoveRows();
        return;
    }
    const int n = last - first + 1;
    // After records 4 to 6 are gone, stored row 9 becomes 6.
    for (qint32 &r : m_rows)
        if (r > last) r -= n;
}

// Passes changes on in view rows. The rows are neither filtered nor sorted again, so a changed
// record keeps its place until a new view is shown.
void RecordView::sourceChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                               const QList<int> &roles) {
    if (m_whole) {
        emit dataChanged(index(topLeft.row(), topLeft.column()),
                         index(bottomRight.row(), bottomRight.column()), roles);
        return;
    }
    if (m_rows.empty()) return;
    // Up to 64 rows are looked up singly. For more, one signal covers all the shown rows, as each
    // lookup in a sorted view may scan the whole list.
    if (bottomRight.row() - topLeft.row() < 64) {
        for (int r = topLeft.row(); r <= bottomRight.row(); ++r)
            if (const int v = viewRow(r); v >= 0)
                emit dataChanged(index(v, topLeft.column()), index(v, bottomRight.column()), roles);
        return;
    }
    emit dataChanged(index(0, topLeft.column()), index(rowCount() - 1, bottomRight.column()),
                     roles);
}

} // namespace talmera
