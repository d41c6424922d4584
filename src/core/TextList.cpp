/*
 * Keeps texts in two pools, packed bytes and QStrings, with a list of signed positions giving
 * their order. Readers choose the pool by the sign and decode bytes only when a QString is needed.
 * Inserting and removing act on positions alone, so a text's place in its pool stays fixed; a
 * filtered list can therefore share both pools and hold just its own positions.
 */
#include "TextList.h"

#include "Cp1251.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cstring>

TextList::TextList(const QStringList &texts) : m_others(texts) {
    m_at.reserve(texts.size());
    // Counting from -1 keeps text 0 apart from byte offset 0: texts 0, 1, 2 get -1, -2, -3, and
    // the same formula turns them back.
    for (qsizetype i = 0; i < texts.size(); ++i)
        m_at.append(-1 - i);
}

QString TextList::at(qsizetype i) const {
    const qint64 at = m_at.at(i);
    if (at < 0) return m_others.at(-1 - at);
    const char *text = m_bytes.constData() + at;
    return Cp1251::decode(text, qsizetype(std::strlen(text)));
}

void TextList::get(qsizetype i, QString &out) const {
    const qint64 at = m_at.at(i);
    if (at < 0) {
        out = m_others.at(-1 - at);
        return;
    }
    const char *text = m_bytes.constData() + at;
    Cp1251::decodeInto(text, qsizetype(std::strlen(text)), out);
}

// The view points into m_bytes, so it must not be used after this list changes or goes away. On
// false, `out` is left as it was.
bool TextList::bytes(qsizetype i, QByteArrayView &out) const {
    const qint64 at = m_at.at(i);
    if (at < 0) return false;
    const char *text = m_bytes.constData() + at;
    out = QByteArrayView(text, qsizetype(std::strlen(text)));
    return true;
}

void TextList::append(const QString &text) {
    m_at.append(-1 - m_others.size());
    m_others.append(text);
}

void TextList::append(const TextList &texts) {
    if (isEmpty()) {
        *this = texts;
        // A list emptied by removals may still have full pools; the assignment lets go of those
        // too.
        return;
    }
    m_at.reserve(size() + texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        QByteArrayView b;
        if (texts.bytes(i, b)) {
            // Positions from the other list mean nothing in these pools, so each text gets a new
            // one, taken before its bytes are added.
            m_at.append(m_bytes.size());
            m_bytes.append(b.data(), b.size()).append('\0');
        } else {
            append(texts.at(i));
        }
    }
}

// The text goes to the end of m_others whatever `i` is. With two strings held, inserting at 0
// gives the positions -3, -1, -2.
void TextList::insert(qsizetype i, const QString &text) {
    m_at.insert(i, -1 - m_others.size());
    m_others.append(text);
}

void TextList::appendEntries(const char *entries, qsizetype count, int width) {
    const qsizetype used = m_bytes.size();
    // Room for the longest texts, each copied whole; the room they do not
    // fill is cut off after.
    m_bytes.resize(used + count * width);
    // Taken only after the resize, which may move the buffer. With width 4, the entries "ab" and
    // "cdef" become "ab", NUL, "cde", NUL: 7 of the 8 bytes reserved, with the second text
    // starting 3 after the first.
    char *out = m_bytes.data() + used;
    m_at.reserve(size() + count);
    for (qsizetype k = 0; k < count; ++k, entries += width) {
        const void *nul = std::memchr(entries, 0, size_t(width - 1));
        const qsizetype length = nul ? static_cast<const char *>(nul) - entries : width - 1;
        m_at.append(out - m_bytes.constData());
        std::memcpy(out, entries, size_t(length));
        out[length] = '\0';
        out += length + 1;
    }
    m_bytes.resize(out - m_bytes.constData());
}

TextList TextList::startingWith(const QString &prefix) const {
    TextList found;
    found.m_bytes = m_bytes;
    found.m_others = m_others;
    // The prefix as fold classes of bytes; a character no byte folds to, or
    // a NUL, which a text read never holds, leaves no text read to match.
    const std::array<unsigned char, 256> &classes = Cp1251::foldClasses();
    QVarLengthArray<unsigned char, 100> wanted;
    bool bytesCanMatch = true;
    for (QChar c : prefix) {
        const int k = Cp1251::foldClass(c);
        if (k <= 0) bytesCanMatch = false;
        // The 0 is only a filler: with bytesCanMatch false, no byte text gets compared with it.
        wanted.append(static_cast<unsigned char>(std::max(k, 0)));
    }
    const qsizetype n = wanted.size();
    const auto *bytes = reinterpret_cast<const unsigned char *>(m_bytes.constData());
    for (const qint64 at : m_at) {
        if (at < 0) {
            if (m_others.at(-1 - at).startsWith(prefix, Qt::CaseInsensitive)) found.m_at.append(at);
            continue;
        }
        // Texts held as QStrings were tested above and may match even when no byte text can.
        if (!bytesCanMatch) continue;
        // The NUL after a text differs from every class wanted: a shorter
        // text stops there.
        const unsigned char *text = bytes + at;
        qsizetype k = 0;
        while (k < n && classes[text[k]] == wanted[k])
            ++k;
        if (k == n) found.m_at.append(at);
    }
    return found;
}

qsizetype TextList::indexOf(const QString &text) const {
    QString t;
    for (qsizetype i = 0; i < size(); ++i) {
        get(i, t);
        if (t == text) return i;
    }
    return -1;
}

QStringList TextList::mid(qsizetype pos, qsizetype n) const {
    QStringList out;
    // A range past the end is cut short: mid(3, 10) of five texts gives the last two. `pos` must
    // not be negative.
    for (qsizetype i = pos; i < pos + n && i < size(); ++i)
        out.append(at(i));
    return out;
}

QStringList TextList::toStringList() const {
    QStringList out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        out.append(at(i));
    return out;
}

bool TextList::operator==(const TextList &other) const {
    if (size() != other.size()) return false;
    QString a, b;
    for (qsizetype i = 0; i < size(); ++i) {
        QByteArrayView x, y;
        // Only a pair held in different pools, or both as QStrings, needs the slower comparison
        // below.
        if (bytes(i, x) && other.bytes(i, y)) {
            if (x != y) return false;
            continue;
        }
        get(i, a);
        other.get(i, b);
        if (a != b) return false;
    }
    return true;
}
