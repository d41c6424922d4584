#include "RecordList.h"

#include "Cp1251.h"
#include "TalmeraError.h"

#include <algorithm>
#include <cstring>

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

const char *search(const char *hay, qsizetype length, QByteArrayView needle) {
#if defined(__GLIBC__) || defined(__APPLE__)
    return static_cast<const char *>(
        memmem(hay, size_t(length), needle.data(), size_t(needle.size())));
#else
    const char *end = hay + length;
    const char *at = std::search(hay, end, needle.begin(), needle.end());
    return at == end ? nullptr : at;
#endif
}

} // namespace

RecordList::RecordList(std::initializer_list<Record> records) {
    m_rows.reserve(qsizetype(records.size()));
    for (const Record &r : records)
        push_back(r);
}

RecordList RecordList::fromBlocks(QByteArray blocks) {
    RecordList list;
    const qsizetype count = blocks.size() / BlockSize;
    // Room to grow, so the first records added do not move every row.
    list.m_rows.reserve(count + count / 8 + 16);
    const char *p = blocks.constData();
    for (qsizetype i = 0; i < count; ++i, p += BlockSize) {
        list.m_rows.append(Row{getInt(p), qint32(i)});
        for (int k = 0; k < Record::TextCount; ++k)
            list.m_filled[size_t(k)] += p[TextsAt + TextWidth * k] != 0;
    }
    list.m_read = std::move(blocks);
    return list;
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

void RecordList::push_back(const Record &record) {
    const qint32 id = addBlock(record);
    m_rows.append(Row{record.Number, id});
    tally(id, +1);
}

void RecordList::set(size_t row, const Record &record) {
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
    tally(m_rows.at(qsizetype(row)).block, -1);
    m_rows.remove(qsizetype(row));
}

void RecordList::swapTexts(size_t a, size_t b) {
    std::swap(m_rows[qsizetype(a)].block, m_rows[qsizetype(b)].block);
}

void RecordList::renumberFrom(size_t row) {
    for (qsizetype i = qsizetype(row); i < m_rows.size(); ++i)
        m_rows[i].number = qint32(i + 1);
}

void RecordList::clear() {
    *this = RecordList();
}

qsizetype RecordList::find(qsizetype from, QByteArrayView needle) const {
    if (needle.isEmpty() || needle.size() > Room) return -1;
    constexpr int area = TextWidth * Record::TextCount;
    for (qsizetype r = std::max<qsizetype>(from, 0); r < m_rows.size(); ++r) {
        // One search over the five fields; a hit counts only inside one text.
        const char *texts = block(m_rows[r].block) + TextsAt;
        const char *end = texts + area;
        for (const char *p = texts; (p = search(p, end - p, needle)); ++p) {
            const char *field = texts + (p - texts) / TextWidth * TextWidth;
            if (p + needle.size() <= field + textLength(field)) return r;
        }
    }
    return -1;
}

void RecordList::writeBlock(size_t row, char *out) const {
    std::memset(out, 0, BlockSize);
    const Row &r = m_rows.at(qsizetype(row));
    putInt(out, r.number);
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
