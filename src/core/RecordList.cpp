#include "RecordList.h"

#include "Cp1251.h"
#include "TalmeraError.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace {

constexpr int Room = RecordList::TextWidth - 1; // a text field holds 99 bytes and its NUL

qint32 getInt(const char *at) {
    const auto *b = reinterpret_cast<const unsigned char *>(at);
    return static_cast<qint32>(quint32(b[0]) | (quint32(b[1]) << 8) | (quint32(b[2]) << 16) |
                               (quint32(b[3]) << 24));
}

void putInt(char *at, qint32 v) {
    const auto u = static_cast<quint32>(v);
    for (int i = 0; i < 4; ++i)
        at[i] = char((u >> (8 * i)) & 0xFF);
}

qsizetype textLength(const char *field) {
    const void *nul = std::memchr(field, 0, Room);
    return nul ? static_cast<const char *>(nul) - field : Room;
}

// The same for a field of a block, sixteen bytes at a time: Open asks it of
// every text of every record.
qsizetype fieldLength(const char *field) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (int at = 0; at + 16 <= Room; at += 16)
        if (const unsigned nul = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(field + at)), zero))))
            return at + __builtin_ctz(nul);
    for (int at = Room / 16 * 16; at < Room; ++at)
        if (field[at] == 0) return at;
    return Room;
#else
    return textLength(field);
#endif
}

// The first place in `text` (`length` bytes) where `needle` (two bytes or
// more) starts, or nullptr. Places whose first and last bytes match are picked
// sixteen at a time, then compared whole.
const char *search(const char *text, qsizetype length, QByteArrayView needle) {
    const qsizetype n = needle.size();
    const char *p = needle.data();
    qsizetype at = 0;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(p[0]), last = _mm_set1_epi8(p[n - 1]);
    for (; at + n - 1 + 16 <= length; at += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + at + n - 1));
        for (unsigned mask = unsigned(_mm_movemask_epi8(
                 _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
             mask != 0; mask &= mask - 1) {
            const char *candidate = text + at + __builtin_ctz(mask);
            if (std::memcmp(candidate + 1, p + 1, size_t(n - 2)) == 0) return candidate;
        }
    }
#endif
    for (; at + n <= length; ++at)
        if (text[at] == p[0] && text[at + n - 1] == p[n - 1] &&
            std::memcmp(text + at + 1, p + 1, size_t(n - 2)) == 0)
            return text + at;
    return nullptr;
}

// Large pages for a large buffer: far fewer faults while it is first filled.
void adviseLarge([[maybe_unused]] char *data, [[maybe_unused]] qsizetype size) {
#ifdef MADV_HUGEPAGE
    constexpr quintptr large = 2 << 20;
    const quintptr begin = (quintptr(data) + large - 1) & ~(large - 1);
    const quintptr end = (quintptr(data) + quintptr(size)) & ~(large - 1);
    if (end > begin) madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

} // namespace

RecordList::RecordList(std::initializer_list<Record> records) {
    m_rows.reserve(qsizetype(records.size()));
    for (const Record &r : records)
        push_back(r);
}

RecordList::Reading::Reading(qsizetype count, qsizetype first) {
    // Room to grow, so the first records added do not move every row.
    m_list.m_rows.reserve(count + count / 8 + 16);
    Pack pack;
    pack.first = first;
    pack.at.reserve(count + 1);
    m_list.m_packs.append(std::move(pack));
}

void RecordList::Reading::arrived(const char *blocks, qsizetype first, qsizetype n) {
    Pack &pack = m_list.m_packs.first();
    Q_ASSERT(first == pack.end());
    QByteArray &packed = pack.texts;
    // Room for the longest texts; what they do not fill is never touched.
    const qsizetype used = packed.size(), most = used + n * Record::TextCount * TextWidth;
    if (packed.capacity() < most) {
        packed.reserve(std::max(most, packed.capacity() * 2));
        adviseLarge(packed.data(), packed.capacity());
    }
    packed.resize(most);
    char *out = packed.data() + used;
    const char *p = blocks;
    for (qsizetype i = 0; i < n; ++i, p += BlockSize) {
        const qint32 number = getInt(p);
        m_inTurn = m_inTurn && number == first + i + 1;
        m_list.m_rows.append(Row{number, qint32(first + i)});
        for (int k = 0; k < Record::TextCount; ++k) {
            const char *text = p + TextsAt + TextWidth * k;
            const qsizetype length = fieldLength(text);
            m_list.m_filled[size_t(k)] += length != 0;
            // The whole width, a copy of fixed size, though only the text is kept:
            // the room reserved is the whole width of every text.
            std::memcpy(out, text, TextWidth);
            out[length] = '\0';
            out += length + 1;
        }
        pack.at.append(out - packed.constData());
    }
    packed.resize(out - packed.constData());
}

// A file numbered 1, 2, 3, ... as the program writes it is numbered by place
// from the start: asking whether the rows after a deleted one are in turn
// then reads no row.
void RecordList::numberByPlace() {
    if (m_rows.isEmpty()) return;
    m_countedFrom = 0;
    m_offset = 1;
}

RecordList RecordList::Reading::finish() {
    if (m_inTurn) m_list.numberByPlace();
    return std::move(m_list);
}

RecordList RecordList::Reading::join(std::vector<Reading> &&parts) {
    if (parts.size() == 1) return parts.front().finish();
    RecordList list;
    qsizetype count = 0;
    for (const Reading &part : parts)
        count += part.m_list.m_rows.size();
    list.m_rows.reserve(count + count / 8 + 16);
    bool inTurn = true;
    for (Reading &part : parts) {
        inTurn = inTurn && part.m_inTurn;
        Q_ASSERT(part.m_list.m_packs.first().first == list.m_rows.size());
        list.m_rows.append(part.m_list.m_rows);
        list.m_packs.append(std::move(part.m_list.m_packs.first()));
        for (size_t k = 0; k < list.m_filled.size(); ++k)
            list.m_filled[k] += part.m_list.m_filled[k];
    }
    if (inTurn) list.numberByPlace();
    return list;
}

RecordList RecordList::fromBlocks(const char *blocks, qsizetype n) {
    Reading reading(n);
    reading.arrived(blocks, 0, n);
    return reading.finish();
}

QByteArrayView RecordList::field(qint32 id, int k) const {
    if (id < 0) {
        const char *text = addedBlock(id) + TextsAt + TextWidth * k;
        return QByteArrayView(text, textLength(text));
    }
    const Pack &pack = packOf(id);
    const char *text = pack.texts.constData() + pack.at[id - pack.first];
    for (; k > 0; --k)
        text += std::strlen(text) + 1;
    return QByteArrayView(text, qsizetype(std::strlen(text)));
}

Record RecordList::at(size_t row) const {
    Record r;
    r.Number = number(row);
    for (int i = 0; i < Record::TextCount; ++i)
        r.Texts[size_t(i)] = text(row, i);
    return r;
}

QByteArrayView RecordList::textBytes(size_t row, int k) const {
    return field(m_rows.at(qsizetype(row)).block, k);
}

QString RecordList::text(size_t row, int field) const {
    const QByteArrayView bytes = textBytes(row, field);
    return Cp1251::decode(bytes.data(), bytes.size());
}

namespace {

[[noreturn]] void refuse(const QString &text) {
    throw talmera::Error(
        QStringLiteral("Текст «%1» содержит знаки, которых нет в кодировке Windows-1251")
            .arg(text));
}

} // namespace

void RecordList::check(const Record &record) {
    for (const QString &text : record.Texts)
        if (!Cp1251::canEncode(QStringView(text).left(Room))) refuse(text);
}

qint32 RecordList::addBlock(const Record &record) {
    char b[BlockSize] = {};
    putInt(b, record.Number);
    for (int i = 0; i < Record::TextCount; ++i) {
        const QString &text = record.Texts[size_t(i)];
        if (!Cp1251::encodeInto(QStringView(text).left(Room), b + TextsAt + TextWidth * i))
            refuse(text);
    }
    const qint32 id = -1 - qint32(m_added.size() / BlockSize);
    m_added.append(b, BlockSize);
    return id;
}

void RecordList::tally(qint32 id, int sign) {
    for (int k = 0; k < Record::TextCount; ++k)
        if (!field(id, k).isEmpty()) m_filled[size_t(k)] += sign;
}

void RecordList::storeCounted(qsizetype from, qsizetype to) {
    for (qsizetype i = from; i < to; ++i)
        m_rows[i].number = qint32(i + m_offset);
}

void RecordList::storeAllCounted() {
    if (m_countedFrom >= m_rows.size()) return;
    storeCounted(m_countedFrom, m_rows.size());
    m_countedFrom = std::numeric_limits<qsizetype>::max();
}

void RecordList::push_back(const Record &record) {
    if (m_countedFrom <= m_rows.size() && record.Number != m_rows.size() + m_offset)
        storeAllCounted();
    const qint32 id = addBlock(record);
    m_rows.append(Row{record.Number, id});
    tally(id, +1);
}

void RecordList::set(size_t row, const Record &record) {
    if (qsizetype(row) >= m_countedFrom && record.Number != qsizetype(row) + m_offset)
        storeAllCounted();
    const qint32 id = addBlock(record);
    tally(m_rows.at(qsizetype(row)).block, -1);
    m_rows[qsizetype(row)] = Row{record.Number, id};
    tally(id, +1);
}

void RecordList::resize(size_t count) {
    while (size() > count)
        remove(size() - 1);
    while (size() < count)
        push_back(Record{});
}

void RecordList::remove(size_t row) {
    const qsizetype r = qsizetype(row);
    tally(m_rows.at(r).block, -1);
    if (r + 1 < m_rows.size() && m_countedFrom < m_rows.size()) {
        // The rows after it move up a place and keep their numbers.
        if (r >= m_countedFrom) {
            storeCounted(m_countedFrom, r);
            m_countedFrom = r;
        } else {
            --m_countedFrom;
        }
        ++m_offset;
    }
    m_rows.remove(r);
    if (m_countedFrom >= m_rows.size()) m_countedFrom = std::numeric_limits<qsizetype>::max();
}

void RecordList::insert(size_t row, const Record &record) {
    const qsizetype r = qsizetype(row);
    if (r >= m_rows.size()) {
        push_back(record);
        return;
    }
    const qint32 id = addBlock(record);
    if (m_countedFrom < m_rows.size()) {
        // The rows from `row` on move down a place and keep their numbers.
        if (r > m_countedFrom) {
            storeCounted(m_countedFrom, r);
            m_countedFrom = r + 1;
        } else {
            ++m_countedFrom;
        }
        --m_offset;
    }
    m_rows.insert(r, Row{record.Number, id});
    tally(id, +1);
}

bool RecordList::numberedInTurnFrom(size_t row) const {
    if (qsizetype(row) >= m_rows.size()) return true;
    const qsizetype end = std::min(m_countedFrom, m_rows.size());
    for (qsizetype i = qsizetype(row); i < end; ++i)
        if (m_rows[i].number != i + 1) return false;
    return m_countedFrom >= m_rows.size() || m_offset == 1;
}

void RecordList::swapTexts(size_t a, size_t b) {
    std::swap(m_rows[qsizetype(a)].block, m_rows[qsizetype(b)].block);
}

void RecordList::renumberFrom(size_t row) {
    const qsizetype r = qsizetype(row);
    if (r >= m_rows.size()) return;
    if (r > m_countedFrom && m_offset != 1) storeCounted(m_countedFrom, r);
    if (r > m_countedFrom && m_offset == 1) return;
    m_countedFrom = r;
    m_offset = 1;
}

void RecordList::clear() {
    *this = RecordList();
}

qsizetype RecordList::find(qsizetype from, QByteArrayView needle) const {
    const qsizetype n = needle.size();
    // No text holds a NUL: it ends there.
    if (n == 0 || n > Room || needle.contains('\0')) return -1;
    // Horspool's search, its shift table made once for all the texts.
    std::array<quint8, 256> shift;
    shift.fill(quint8(n));
    const auto *pattern = reinterpret_cast<const unsigned char *>(needle.data());
    for (qsizetype i = 0; i + 1 < n; ++i)
        shift[pattern[i]] = quint8(n - 1 - i);
    const unsigned char last = pattern[n - 1];
    const auto holds = [&](const char *field) {
        const auto *text = reinterpret_cast<const unsigned char *>(field);
        for (qsizetype at = 0; at + n <= Room;) {
            const unsigned char c = text[at + n - 1];
            // A NUL there ends the text before any match not yet tried could end.
            if (c == 0) return false;
            if (c == last && std::memcmp(text + at, pattern, size_t(n - 1)) == 0)
                // Inside the text only, not in what a file may hold after its NUL.
                return std::memchr(text, 0, size_t(at)) == nullptr;
            at += shift[c];
        }
        return false;
    };
    const qsizetype begin = std::max<qsizetype>(from, 0), end = m_rows.size();
    // A long search is memory-bound: a few threads, each on a slice, read
    // faster than one. A slice stops once a slice before it has a hit.
    constexpr qsizetype perThread = 16384;
    const int slices =
        int(std::clamp<qsizetype>((end - begin) / perThread, 1,
                                  std::min(4u, std::max(1u, std::thread::hardware_concurrency()))));
    std::vector<qsizetype> hits(size_t(slices), -1);
    std::atomic<int> firstHit{slices};
    // Rows `r` to `r + count - 1` hold the texts read of records `id` on: the
    // packed texts are searched in one go. No match crosses the NUL that ends
    // each text, as the needle holds none.
    const auto packedHit = [&](qsizetype r, const Pack &pack, qint32 id,
                               qsizetype count) -> qsizetype {
        const qint64 *at = pack.at.constData() + (id - pack.first);
        const char *texts = pack.texts.constData();
        const char *hit = n == 1 ? static_cast<const char *>(std::memchr(
                                       texts + at[0], needle.front(), size_t(at[count] - at[0])))
                                 : search(texts + at[0], qsizetype(at[count] - at[0]), needle);
        if (!hit) return -1;
        return r + (std::upper_bound(at, at + count + 1, hit - texts) - at - 1);
    };
    const auto searchSlice = [&](int slice) {
        const qsizetype lo = begin + (end - begin) * slice / slices;
        const qsizetype hi = begin + (end - begin) * (slice + 1) / slices;
        const auto found = [&](qsizetype r) {
            hits[size_t(slice)] = r;
            for (int seen = firstHit.load(); slice < seen;)
                if (firstHit.compare_exchange_weak(seen, slice)) break;
        };
        for (qsizetype r = lo; r < hi;) {
            if (firstHit.load(std::memory_order_relaxed) < slice) return;
            const qint32 id = m_rows[r].block;
            if (id < 0) {
                const char *texts = addedBlock(id) + TextsAt;
                for (int i = 0; i < Record::TextCount; ++i)
                    if (holds(texts + TextWidth * i)) return found(r);
                ++r;
                continue;
            }
            // The run of rows holding records read one after another from
            // one pack, as most rows do; at most a few thousand, to look for
            // an earlier slice's hit between runs.
            const Pack &pack = packOf(id);
            const qsizetype most = std::min<qsizetype>(4096, pack.end() - id);
            qsizetype count = 1;
            while (r + count < hi && count < most && m_rows[r + count].block == id + count)
                ++count;
            if (const qsizetype hit = packedHit(r, pack, id, count); hit >= 0) return found(hit);
            r += count;
        }
    };
    std::vector<std::thread> helpers;
    for (int slice = 1; slice < slices; ++slice)
        helpers.emplace_back(searchSlice, slice);
    searchSlice(0);
    for (std::thread &t : helpers)
        t.join();
    for (qsizetype hit : hits)
        if (hit >= 0) return hit;
    return -1;
}

void RecordList::writeBlock(size_t row, char *out) const {
    std::memset(out, 0, BlockSize);
    const Row &r = m_rows.at(qsizetype(row));
    putInt(out, number(row));
    for (int i = 0; i < Record::TextCount; ++i) {
        const QByteArrayView text = field(r.block, i);
        std::memcpy(out + TextsAt + TextWidth * i, text.data(), size_t(text.size()));
    }
}

bool RecordList::operator==(const RecordList &other) const {
    if (size() != other.size()) return false;
    for (size_t r = 0; r < size(); ++r) {
        if (number(r) != other.number(r)) return false;
        for (int i = 0; i < Record::TextCount; ++i)
            if (textBytes(r, i) != other.textBytes(r, i)) return false;
    }
    return true;
}
