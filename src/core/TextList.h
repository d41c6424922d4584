#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>

// A list of texts, for the value histories. The texts read from a file stay
// in Windows-1251 as the file holds them, packed, and become QStrings only
// when asked for: opening a file of half a million history values makes no
// string at all. Texts put in since are kept as given. Copies are cheap and
// share everything until one of them changes.
class TextList {
public:
    TextList() = default;
    TextList(const QStringList &texts); // NOLINT: stands in for a QStringList
    TextList(std::initializer_list<QString> texts) : TextList(QStringList(texts)) {}

    qsizetype size() const { return m_at.size(); }
    bool isEmpty() const { return m_at.isEmpty(); }
    QString at(qsizetype i) const;
    QString front() const { return at(0); }
    QString back() const { return at(size() - 1); }
    // Text i into `out`, reusing its room: no allocation in a long loop.
    void get(qsizetype i, QString &out) const;
    // Text i's Windows-1251 bytes when it was read so; otherwise false.
    bool bytes(qsizetype i, QByteArrayView &out) const;

    void reserve(qsizetype n) { m_at.reserve(n); }
    void append(const QString &text);
    void append(const TextList &texts);
    TextList &operator<<(const QString &text) {
        append(text);
        return *this;
    }
    void insert(qsizetype i, const QString &text);
    void removeAt(qsizetype i) { m_at.removeAt(i); }
    void remove(qsizetype i, qsizetype n = 1) { m_at.remove(i, n); }
    void clear() { *this = TextList(); }

    // `count` entries of `width` bytes each, as a file holds them: the bytes
    // up to the first NUL, at most width - 1 of them.
    void appendEntries(const char *entries, qsizetype count, int width);

    // The texts that start with `prefix` without regard to case, in order,
    // as QString::startsWith(prefix, Qt::CaseInsensitive) tells them: a
    // list sharing this one's storage. The texts read are compared as their
    // bytes, through the code page's case folding, and none is decoded.
    TextList startingWith(const QString &prefix) const;

    qsizetype indexOf(const QString &text) const;
    QStringList mid(qsizetype pos, qsizetype n) const;
    QStringList toStringList() const;

    bool operator==(const TextList &other) const;

    // Reading through a range-for: each text as a QString.
    class const_iterator {
    public:
        const_iterator(const TextList *list, qsizetype i) : m_list(list), m_i(i) {}
        QString operator*() const { return m_list->at(m_i); }
        const_iterator &operator++() {
            ++m_i;
            return *this;
        }
        bool operator!=(const const_iterator &other) const { return m_i != other.m_i; }

    private:
        const TextList *m_list;
        qsizetype m_i;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    QByteArray m_bytes;   // texts read, each ended by a NUL; only ever appended to
    QStringList m_others; // texts put in since
    QList<qint64> m_at;   // >= 0: where a text read starts in m_bytes; < 0: -1 - index in m_others
};
