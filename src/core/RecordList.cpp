#include "RecordList.h"

#include "Cp1251.h"
#include "TalmeraError.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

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

} // namespace

RecordList::RecordList(std::initializer_list<Record> records) {
    m_rows.reserve(qsizetype(records.size()));
    for (const Record &r : records)
        push_back(r);
}

RecordList::Reading::Reading(qsizetype count) {
    // Room to grow, so the first records added do not move every row.
    m_list.m_rows.reserve(count + count / 8 + 16);
}

void RecordList::Reading::arrived(const char *blocks, qsizetype first, qsizetype n) {
    const char *p = blocks;
    for (qsizetype i = 0; i < n; ++i, p += BlockSize) {
        const qint32 number = getInt(p);
        m_inTurn = m_inTurn && number == first + i + 1;
        m_list.m_rows.append(Row{number, qint32(first + i)});
        for (int k = 0; k < Record::TextCount; ++k)
            m_list.m_filled[size_t(k)] += p[TextsAt + TextWidth * k] != 0;
    }
}

RecordList RecordList::Reading::finish(QByteArray blocks) {
    m_list.m_read = std::move(blocks);
    // A file numbered 1, 2, 3, ... as the program writes it is numbered by
    // place from the start: asking whether the rows after a deleted one are
    // in turn then reads no row.
    if (m_inTurn && !m_list.m_rows.isEmpty()) {
        m_list.m_countedFrom = 0;
        m_list.m_offset = 1;
    }
    return std::move(m_list);
}

RecordList RecordList::fromBlocks(QByteArray blocks) {
    const qsizetype count = blocks.size() / BlockSize;
    Reading reading(count);
    reading.arrived(blocks.constData(), 0, count);
    return reading.finish(std::move(blocks));
}

const char *RecordList::block(qint32 id) const {
    return id >= 0 ? m_read.constData() + qsizetype(id) * BlockSize
                   : m_added.constData() + qsizetype(-1 - id) * BlockSize;
}

Record RecordList::at(size_t row) const {
    Record r;
    r.Number = number(row);
    for (int i = 0; i < Record::TextCount; ++i)
        r.Texts[size_t(i)] = text(row, i);
    return r;
}

QByteArrayView RecordList::textBytes(size_t row, int field) const {
    const char *f = block(m_rows.at(qsizetype(row)).block) + TextsAt + TextWidth * field;
    return QByteArrayView(f, textLength(f));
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
    const char *b = block(id) + TextsAt;
    for (int k = 0; k < Record::TextCount; ++k)
        if (b[TextWidth * k] != 0) m_filled[size_t(k)] += sign;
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
    const auto matches = [&](qsizetype r) {
        const char *texts = block(m_rows[r].block) + TextsAt;
        for (int i = 0; i < Record::TextCount; ++i)
            if (holds(texts + TextWidth * i)) return true;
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
    const auto search = [&](int slice) {
        const qsizetype lo = begin + (end - begin) * slice / slices;
        const qsizetype hi = begin + (end - begin) * (slice + 1) / slices;
        for (qsizetype r = lo; r < hi; ++r) {
            if ((r & 255) == 0 && firstHit.load(std::memory_order_relaxed) < slice) return;
            if (matches(r)) {
                hits[size_t(slice)] = r;
                for (int seen = firstHit.load(); slice < seen;)
                    if (firstHit.compare_exchange_weak(seen, slice)) break;
                return;
            }
        }
    };
    std::vector<std::thread> helpers;
    for (int slice = 1; slice < slices; ++slice)
        helpers.emplace_back(search, slice);
    search(0);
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
    const char *from = block(r.block) + TextsAt;
    for (int i = 0; i < Record::TextCount; ++i) {
        const char *field = from + TextWidth * i;
        std::memcpy(out + TextsAt + TextWidth * i, field, size_t(textLength(field)));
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
