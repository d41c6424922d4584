#include "HistoryOrder.h"

#include "Cp1251.h"

#include <QHash>
#include <QMutex>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace HistoryOrder {

namespace {

// Digits, Latin letters and the 64 Cyrillic letters without ё, all below this.
constexpr char16_t TableEnd = 0x0450;
// Below this many values, building the table costs more than it saves.
constexpr qsizetype WorthATable = 4096;

class Table {
public:
    explicit Table(const Less &less) {
        m_usable = build(less);
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            m_byteRank[size_t(b)] = quint16(rank(Cp1251::decode(&byte, 1).at(0)));
        }
    }
    bool usable() const { return m_usable; }

    // -1, 0 or 1 as a comes before, with or after b; 2 when the table cannot tell.
    int order(const QString &a, const QString &b) const {
        const qsizetype n = std::min(a.size(), b.size());
        const QChar *pa = a.constData(), *pb = b.constData();
        for (qsizetype i = 0; i < n; ++i) {
            if (pa[i] == pb[i]) continue;
            const int ra = rank(pa[i]), rb = rank(pb[i]);
            if (ra == 0 || rb == 0) return 2;
            if (ra != rb) return ra < rb ? -1 : 1;
        }
        if (a.size() == b.size()) return 0;
        // One is the start of the other: the shorter comes first when the
        // longer goes on with a letter or digit.
        const QString &longer = a.size() > b.size() ? a : b;
        if (rank(longer.at(n)) == 0) return 2;
        return a.size() < b.size() ? -1 : 1;
    }

    // The same for texts in Windows-1251, byte by byte: every byte stands
    // for one character, so this is order() of the decoded texts.
    int order(QByteArrayView a, QByteArrayView b) const {
        const qsizetype n = std::min(a.size(), b.size());
        const auto *pa = reinterpret_cast<const unsigned char *>(a.data());
        const auto *pb = reinterpret_cast<const unsigned char *>(b.data());
        for (qsizetype i = 0; i < n; ++i) {
            if (pa[i] == pb[i]) continue;
            const int ra = m_byteRank[pa[i]], rb = m_byteRank[pb[i]];
            if (ra == 0 || rb == 0) return 2;
            if (ra != rb) return ra < rb ? -1 : 1;
        }
        if (a.size() == b.size()) return 0;
        const QByteArrayView longer = a.size() > b.size() ? a : b;
        if (m_byteRank[static_cast<unsigned char>(longer[n])] == 0) return 2;
        return a.size() < b.size() ? -1 : 1;
    }

private:
    int rank(QChar c) const { return c.unicode() < TableEnd ? m_rank[c.unicode()] : 0; }

    bool build(const Less &less) {
        std::vector<QChar> chars;
        for (char16_t c = u'0'; c <= u'9'; ++c)
            chars.push_back(QChar(c));
        for (char16_t c = u'A'; c <= u'Z'; ++c)
            chars.push_back(QChar(c)), chars.push_back(QChar(char16_t(c + 32)));
        for (char16_t c = 0x0410; c < 0x0450; ++c)
            chars.push_back(QChar(c));
        const auto one = [](QChar c) { return QString(c); };
        std::stable_sort(chars.begin(), chars.end(),
                         [&](QChar x, QChar y) { return less(one(x), one(y)); });
        int r = 0;
        for (size_t i = 0; i < chars.size(); ++i) {
            const bool tie = i > 0 && !less(one(chars[i - 1]), one(chars[i]));
            // Only a letter and its other case may tie.
            if (tie && chars[i - 1].toLower() != chars[i].toLower()) return false;
            if (!tie) ++r;
            m_rank[chars[i].unicode()] = quint16(r);
        }
        // Every text of one or two of these characters, in the order the table
        // gives, must be in the order `less` gives: this shows that `less`
        // decides at the first letter that differs, and that no two letters
        // make one (as "ch" or "aa" do in some languages).
        std::vector<QString> texts;
        texts.reserve(chars.size() * (chars.size() + 1));
        for (QChar x : chars) {
            texts.push_back(one(x));
            for (QChar y : chars) {
                const QChar pair[] = {x, y};
                texts.push_back(QString(pair, 2));
            }
        }
        std::stable_sort(texts.begin(), texts.end(),
                         [this](const QString &x, const QString &y) { return order(x, y) < 0; });
        for (size_t i = 1; i < texts.size(); ++i) {
            const QString &x = texts[i - 1], &y = texts[i];
            if (order(x, y) < 0 ? !less(x, y) : less(x, y) || less(y, x)) return false;
        }
        return true;
    }

    std::array<quint16, TableEnd> m_rank{};
    std::array<quint16, 256> m_byteRank{}; // m_rank of each byte's character
    bool m_usable = false;
};

// Built once for each comparison: it costs some thirty thousand comparisons.
std::shared_ptr<const Table> tableFor(const QString &key, const Less &less) {
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<const Table>> tables;
    const QMutexLocker lock(&mutex);
    std::shared_ptr<const Table> &table = tables[key];
    if (!table) table = std::make_shared<const Table>(less);
    return table;
}

} // namespace

bool isSorted(const TextList &texts, const Less &less, const QString &key) {
    if (texts.size() < 2) return true;
    // Text i - 1 and text i, each decoded into a string used again and again.
    QString before, after;
    texts.get(0, before);
    const std::shared_ptr<const Table> table =
        texts.size() < WorthATable ? nullptr : tableFor(key, less);
    // Texts read as bytes are first compared as bytes; the strings are made
    // only when the table cannot tell.
    const bool tabled = table && table->usable();
    QByteArrayView bytesBefore, bytesAfter;
    bool hadBytes = texts.bytes(0, bytesBefore), decoded = true;
    for (qsizetype i = 1; i < texts.size(); ++i) {
        const bool hasBytes = texts.bytes(i, bytesAfter);
        int o = 2;
        if (tabled && hadBytes && hasBytes) o = table->order(bytesBefore, bytesAfter);
        if (o == 2) {
            if (!decoded) texts.get(i - 1, before);
            texts.get(i, after);
            if (tabled && !(hadBytes && hasBytes)) o = table->order(before, after);
            if (o == 2 && less(after, before)) return false;
            std::swap(before, after);
            decoded = true;
        } else {
            decoded = false;
        }
        if (o == 1) return false;
        bytesBefore = bytesAfter;
        hadBytes = hasBytes;
    }
    return true;
}

} // namespace HistoryOrder
