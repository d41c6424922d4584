#pragma once

#include "RecordList.h"
#include "RecordModel.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include "TextList.h"

#include <array>
#include <functional>
#include <optional>

// One column of the record list as the collection file keeps it.
struct Column {
    QString Caption;
    qint32 Width = 0;
    bool operator==(const Column &) const = default;
};

// A whole collection as a plain value: what a .tlm file holds.
struct Collection {
    QString Name;
    QString Author;
    QString CreationDate;
    QString ModificationDate;
    std::array<Column, RecordModel::ColumnCount> Columns;
    RecordList Records;
    std::array<TextList, Record::TextCount> Histories; // name, author, type, person, comment

    bool operator==(const Collection &) const = default;
};

// The .tlm collection file: a 1172-byte header, one 604-byte block per record
// and one 100-byte entry per history value, integers little-endian, texts in
// Windows-1251 followed by a NUL.
namespace CollectionFile {

inline constexpr int HeaderSize = 1172;
inline constexpr int RecordSize = 604;
inline constexpr int HistoryEntrySize = 100;
inline constexpr qint32 Signature = 24749;
inline constexpr int TextWidth = 100;   // name, author, record texts, history values
inline constexpr int CaptionWidth = 50; // column captions
inline constexpr int DateWidth = 10;    // dates, without a NUL when full

// The same in every file we write; never examined when reading.
inline constexpr char Banner[] = "Talmera 1.6 collection file: a catalogue of a home disc library";
static_assert(sizeof(Banner) == 64, "63 characters and a NUL");

// The name the writer writes to: ".tlm" appended unless the fourth character
// from the end is a point.
QString targetName(const QString &fileName);

// The bytes of `c`. Throws talmera::Error when a text has a character that
// Windows-1251 cannot hold (the entry fields refuse such characters).
QByteArray encode(const Collection &c);
// The same, handed out in pieces of about `chunk` bytes.
void encode(const Collection &c, qsizetype chunk, const std::function<bool(QByteArrayView)> &sink);

// Reads a collection from its bytes; nothing when they are not a collection
// file: too short for the header, a wrong signature, negative counts or counts
// that need more bytes than there are. Column 0's caption always reads "№".
std::optional<Collection> decode(QByteArrayView bytes);

// The bytes a collection file takes in all, as the counts of its header
// (its first HeaderSize bytes) tell; nothing when they are not a collection's.
std::optional<qint64> sizeOf(QByteArrayView header);

// Told the bytes done and the bytes in all as reading or writing goes on.
// May be called on any thread: the one that reads or writes.
using Progress = std::function<void(qint64 done, qint64 total)>;

// Writes `c` to targetName(fileName), atomically: the old file stays whole
// unless the new one was written completely. Throws talmera::Error with the
// system's reason when the file cannot be created; false when writing fails.
// Touches nothing but `c`, so it may run on a thread of its own.
bool write(const QString &fileName, const Collection &c, const Progress &progress = {});

// Reads the file with read() into memory of its own (never a mapping, which a
// file that shrinks meanwhile turns into a crash); nothing when it is not a
// collection file or ends before the blocks its counts name. Throws
// talmera::Error with the system's reason when it cannot be opened or read.
// The histories are read on threads of their own; `historyRead` is called on
// each one's thread with its index and values as soon as it is whole.
using HistoryRead = std::function<void(int, const TextList &)>;
std::optional<Collection> read(const QString &fileName, const Progress &progress = {},
                               const HistoryRead &historyRead = {});
// Large files have their records read in up to four parts at once, a part
// for every this many records; tests make the parts small.
qint32 setRecordsPerPartForTesting(qint32 records); // returns the number before

} // namespace CollectionFile
