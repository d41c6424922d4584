#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <array>
#include <initializer_list>
#include <limits>
#include <vector>

// One record of a collection: its number and five texts (name, author, genre,
// who has borrowed the disc, comment).
struct Record {
    static constexpr int TextCount = 5;
    qint32 Number = 0;
    std::array<QString, TextCount> Texts;

    bool operator==(const Record &) const = default;
};

// The records of a collection with their texts in Windows-1251, as the file
// holds them, decoded only when a record is asked for. The texts read from a
// file are packed (each ended by its NUL, record after record), which is
// about a sixth of the file's 604-byte blocks; a record added or changed since
// gets a block of its own. A row is a number and the texts it shows, so every
// command touches one row and one record's texts whatever the size. Copies are
// cheap and are snapshots: the texts are shared, and none a copy can see is
// ever written to again, so another thread may read a copy while this one
// changes.
class RecordList {
public:
    static constexpr int BlockSize = 604;
    static constexpr int TextWidth = 100;
    static constexpr int TextsAt = 4; // the number comes first

    RecordList() = default;
    RecordList(std::initializer_list<Record> records);
    // The records of `n` whole 604-byte blocks at `blocks`, as a file holds them.
    static RecordList fromBlocks(const char *blocks, qsizetype n);

    // The same for a reader that reads `count` blocks piece by piece: it
    // hands over each piece's blocks as they arrive, and may reuse the piece's
    // buffer after.
    class Reading;

    size_t size() const { return size_t(m_rows.size()); }
    bool empty() const { return m_rows.isEmpty(); }
    Record at(size_t row) const;
    const Record operator[](size_t row) const { return at(row); }
    const Record back() const { return at(size() - 1); }
    qint32 number(size_t row) const {
        const qsizetype r = qsizetype(row);
        return r >= m_countedFrom ? qint32(r + m_offset) : m_rows.at(r).number;
    }
    QString text(size_t row, int field) const;
    // The text's bytes: up to the NUL, at most 99.
    QByteArrayView textBytes(size_t row, int field) const;

    // How many records have a non-empty text in `field`.
    qint64 filled(int field) const { return m_filled[size_t(field)]; }

    // Throws talmera::Error for a text with a character Windows-1251 lacks, as
    // push_back and set do.
    static void check(const Record &record);
    void push_back(const Record &record);
    void set(size_t row, const Record &record);
    // Appends empty records numbered 0, or drops records from the end.
    void resize(size_t count);
    void remove(size_t row);
    // Puts a record in at `row`, moving the rows from there down.
    void insert(size_t row, const Record &record);
    // Exchanges the texts of two rows; each keeps its number.
    void swapTexts(size_t a, size_t b);
    // Numbers rows from `row` to the end as row + 1, row + 2, ...
    void renumberFrom(size_t row);
    // Whether rows from `row` on are numbered so already.
    bool numberedInTurnFrom(size_t row) const;
    void clear();

    // The first row from `from` on with a text that holds `needle`, compared
    // byte for byte; -1 when none does or the needle is empty.
    qsizetype find(qsizetype from, QByteArrayView needle) const;

    // Row `row` as a file block: its number, its texts zero-padded, zeros in
    // the reserved bytes, whatever the block it came from held after the NULs.
    void writeBlock(size_t row, char *out) const;

    // The same numbers and texts.
    bool operator==(const RecordList &other) const;

private:
    struct Row {
        qint32 number;
        qint32 block; // >= 0: texts read, in m_packs; < 0: -1 - index in m_added
    };
    // Text `k` of the record whose texts are `id`.
    QByteArrayView field(qint32 id, int k) const;
    const char *addedBlock(qint32 id) const {
        return m_added.constData() + qsizetype(-1 - id) * BlockSize;
    }
    qint32 addBlock(const Record &record);
    // Counts the block's non-empty texts in, or out with `sign` -1.
    void tally(qint32 id, int sign);
    // Stores the counted numbers of rows `from` to `to` - 1 in their rows.
    void storeCounted(qsizetype from, qsizetype to);
    void storeAllCounted();
    // Numbers every row by its place, from 1.
    void numberByPlace();

    // The texts read from a file, never written to again, in one pack for
    // each part of the file read on its own. A pack holds the records read
    // from `first` on: record first + i's five texts, each ended by a NUL,
    // start at at[i] and end where the next record's start.
    struct Pack {
        qsizetype first = 0;
        QByteArray texts;
        QList<qint64> at{0};
        qsizetype end() const { return first + at.size() - 1; }
    };
    // The pack that holds the texts of record `id` read.
    const Pack &packOf(qint32 id) const {
        const Pack *p = m_packs.constData();
        while (id >= p->end())
            ++p;
        return *p;
    }
    QList<Pack> m_packs;
    QByteArray m_added; // blocks of records added or changed since
    QList<Row> m_rows;
    // Rows from m_countedFrom on are numbered by place, row + m_offset, not
    // by what their Row holds: renumbering a million rows after a delete
    // costs nothing until something needs other numbers there.
    qsizetype m_countedFrom = std::numeric_limits<qsizetype>::max();
    qsizetype m_offset = 0;
    std::array<qint64, Record::TextCount> m_filled{};
};

class RecordList::Reading {
public:
    // For `count` blocks, the first of them the file's block `first`.
    explicit Reading(qsizetype count, qsizetype first = 0);
    // Blocks `first` to `first + n - 1`, at `blocks`.
    void arrived(const char *blocks, qsizetype first, qsizetype n);
    RecordList finish();
    // The records of readings of parts of a file that follow one another.
    static RecordList join(std::vector<Reading> &&parts);

private:
    RecordList m_list;
    bool m_inTurn = true; // every number so far its row's place, from 1
};
