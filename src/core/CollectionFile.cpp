/*
 * Turns a collection into its file's bytes and back: a fixed header, then fixed-size record
 * blocks, then the fixed-size entries of each history in turn. encode() streams pieces to a sink;
 * write() runs it on a second thread and passes the pieces through a short queue to the file.
 * parseHeader() checks the counts before decode(), from memory, or read(), from disk on several
 * threads, derives positions from them. A bad header or a short file gives nullopt, while I/O
 * errors and text that cannot be encoded throw. The layout is worked out separately in encode(),
 * decode(), sizeOf(), write() and read(), so a change to it must reach them all.
 */
#include "CollectionFile.h"

#include "Cp1251.h"
#include "SafeWrite.h"
#include "TalmeraError.h"

#include <QFile>
#include <QFileInfo>

#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

namespace CollectionFile {

namespace {

// Header offsets.
constexpr int OffName = 100;
constexpr int OffAuthor = 200;
constexpr int OffCreation = 300;
constexpr int OffModification = 310;
constexpr int OffSignature = 320;
constexpr int OffRecordCount = 324;
// Counts and widths take 4 bytes each, so the gaps leave room for five counts (328 to 348) and six
// widths (348 to 372).
constexpr int OffHistoryCounts = 328;
constexpr int OffWidths = 348;
constexpr int OffCaptions = 372;

// Writes the low byte first whatever the machine's own order: 50000 (0xC350) becomes 50 C3 00 00.
// Going through quint32 makes negative values well defined, -1 giving four FF bytes.
void putInt(char *at, qint32 v) {
    const auto u = static_cast<quint32>(v);
    at[0] = char(u & 0xFF);
    at[1] = char((u >> 8) & 0xFF);
    at[2] = char((u >> 16) & 0xFF);
    at[3] = char((u >> 24) & 0xFF);
}

// The inverse of putInt. Reading through unsigned char keeps bytes of 0x80 and above from being
// sign-extended and spoiling the higher bits.
qint32 getInt(const char *at) {
    const auto *b = reinterpret_cast<const unsigned char *>(at);
    return static_cast<qint32>(quint32(b[0]) | (quint32(b[1]) << 8) | (quint32(b[2]) << 16) |
                               (quint32(b[3]) << 24));
}

[[noreturn]] void refuse(const QString &text) {
    throw talmera::Error(
        QStringLiteral("Текст «%1» содержит знаки, которых нет в кодировке Windows-1251")
            .arg(text));
}

// A text field: the text, a NUL, zeros to the field's end. The field is zeroed
// already; a text longer than the field holds is cut to fit.
void putText(char *at, int width, const QString &text) {
    // One byte stays free for the NUL. Only the part that fits is encoded, so an unsupported
    // character past the cut does not cause a refusal.
    const QStringView fits = QStringView(text).left(width - 1);
    if (!Cp1251::encodeInto(fits, at)) refuse(text);
}

// A date field: its first ten characters, no NUL when full.
void putDate(char *at, const QString &text) {
    if (!Cp1251::encodeInto(QStringView(text).left(DateWidth), at)) refuse(text);
}

// The bytes up to the first NUL, at most `room` of them: a text field of width
// w holds w - 1 characters and its NUL, a date field all ten.
QString getText(const char *at, int room) {
    // A field without a NUL is legal here: the text then takes the whole room, and nothing beyond
    // it is looked at.
    const void *nul = std::memchr(at, 0, size_t(room));
    const auto length = nul ? static_cast<const char *>(nul) - at : room;
    return Cp1251::decode(at, length);
}

QString getTextField(const char *at, int width) {
    return getText(at, width - 1);
}

// A buffer to read() into, page-aligned as dd's and cat's are: the kernel
// copies into one that is not aligned to the processor's cache lines several
// times slower.
class ReadBuffer {
public:
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up to
    // whole pages: 5000 becomes 8192. Callers ask for at least one entry, since a size of 0 may
    // yield null and so bad_alloc.
    explicit ReadBuffer(qint64 size)
        : m_data(static_cast<char *>(
              std::aligned_alloc(Page, size_t((size + Page - 1) / Page * Page)))) {
        if (!m_data) throw std::bad_alloc();
    }
    char *data() const { return m_data.get(); }

private:
    static constexpr qint64 Page = 4096;
    // Memory from aligned_alloc has to go back through free, not delete.
    struct Free {
        void operator()(char *p) const { std::free(p); }
    };
    std::unique_ptr<char, Free> m_data;
};

// read() divides the record count by this and clamps the result to 1 to 4 parts: 30000 records
// make one part, 120000 two, 1000000 four.
qint32 recordsPerPart = 50000;

} // namespace

// Returns the former value so that the caller can put it back. The new one must be above zero,
// because read() divides by it.
qint32 setRecordsPerPartForTesting(qint32 records) {
    return std::exchange(recordsPerPart, records);
}

// Only a dot in the fourth place from the end counts as an extension: "a.txt" stays, while
// "a.json" becomes "a.json.tlm".
QString targetName(const QString &fileName) {
    if (fileName.size() < 4 || fileName.at(fileName.size() - 4) != u'.')
        return fileName + QStringLiteral(".tlm");
    return fileName;
}

// Hands the file's bytes to `sink` in order, the header first, then pieces of about `chunk` bytes.
// A false from the sink ends the encoding early. Each view is valid only during the call, as the
// buffer behind it is reused. Throws when a text cannot be encoded, possibly after some pieces
// have gone out.
void encode(const Collection &c, qsizetype chunk, const std::function<bool(QByteArrayView)> &sink) {
    // Zeroed in full, because putText and putDate write no padding of their own.
    char header[HeaderSize] = {};
    std::memcpy(header, Banner, sizeof(Banner));
    putText(header + OffName, TextWidth, c.Name);
    putText(header + OffAuthor, TextWidth, c.Author);
    putDate(header + OffCreation, c.CreationDate);
    putDate(header + OffModification, c.ModificationDate);
    putInt(header + OffSignature, Signature);
    putInt(header + OffRecordCount, qint32(c.Records.size()));
    for (int h = 0; h < Record::TextCount; ++h)
        putInt(header + OffHistoryCounts + 4 * h, qint32(c.Histories[size_t(h)].size()));
    for (int col = 0; col < RecordModel::ColumnCount; ++col) {
        putInt(header + OffWidths + 4 * col, c.Columns[size_t(col)].Width);
        putText(header + OffCaptions + CaptionWidth * col, CaptionWidth,
                c.Columns[size_t(col)].Caption);
    }
    if (!sink(QByteArrayView(header, HeaderSize))) return;

    QByteArray buffer;
    buffer.reserve(chunk + RecordSize);
    const auto flush = [&] {
        const bool ok = sink(buffer);
        // resize(0) keeps the reserved memory for the next piece, where clear() would give it up.
        buffer.resize(0);
        return ok;
    };
    // writeBlock fills the space reserved with RecordSize, so the two sizes have to agree.
    static_assert(RecordList::BlockSize == RecordSize);
    for (size_t r = 0; r < c.Records.size(); ++r) {
        const qsizetype at = buffer.size();
        buffer.resize(at + RecordSize);
        c.Records.writeBlock(r, buffer.data() + at);
        if (buffer.size() >= chunk && !flush()) return;
    }
    for (const TextList &history : c.Histories)
        for (qsizetype i = 0; i < history.size(); ++i) {
            const qsizetype at = buffer.size();
            // The zero fill matters: the reused buffer may still hold bytes of the previous piece,
            // and a short text must be followed by zeros.
            buffer.resize(at + HistoryEntrySize, '\0');
            // A value as read goes back as its bytes, unchanged.
            if (QByteArrayView bytes; history.bytes(i, bytes))
                std::memcpy(buffer.data() + at, bytes.data(), size_t(bytes.size()));
            else
                putText(buffer.data() + at, TextWidth, history.at(i));
            if (buffer.size() >= chunk && !flush()) return;
        }
    if (!buffer.isEmpty()) flush();
}

QByteArray encode(const Collection &c) {
    QByteArray out;
    encode(c, 1 << 20, [&out](QByteArrayView piece) {
        out.append(piece);
        return true;
    });
    return out;
}

namespace {

using Counts = std::array<qint32, Record::TextCount>;

// The header's fields, and how many history entries follow; false when it is
// not a collection's, or its counts need more than `available` bytes in all.
bool parseHeader(const char *h, qint64 available, Collection &c, qint32 &recordCount,
                 Counts &historyCounts) {
    // `c` is touched only after the signature and all counts have passed, so a false leaves it as
    // it was.
    if (getInt(h + OffSignature) != Signature) return false;
    recordCount = getInt(h + OffRecordCount);
    if (recordCount < 0) return false;
    // Summed in 64 bits, as a 32-bit product of count and size could overflow. Bytes beyond the
    // sum are accepted; only too few are refused.
    qint64 needed = HeaderSize + qint64(RecordSize) * recordCount;
    for (int i = 0; i < Record::TextCount; ++i) {
        historyCounts[size_t(i)] = getInt(h + OffHistoryCounts + 4 * i);
        if (historyCounts[size_t(i)] < 0) return false;
        needed += qint64(HistoryEntrySize) * historyCounts[size_t(i)];
    }
    // Every count is now backed by bytes of the file, so allocating from it is safe.
    if (needed > available) return false;

    c.Name = getTextField(h + OffName, TextWidth);
    c.Author = getTextField(h + OffAuthor, TextWidth);
    c.CreationDate = getText(h + OffCreation, DateWidth);
    c.ModificationDate = getText(h + OffModification, DateWidth);
    for (int col = 0; col < RecordModel::ColumnCount; ++col) {
        c.Columns[size_t(col)].Width = getInt(h + OffWidths + 4 * col);
        c.Columns[size_t(col)].Caption =
            getTextField(h + OffCaptions + CaptionWidth * col, CaptionWidth);
    }
    // The first column's caption is fixed, whatever the file holds for it.
    c.Columns[0].Caption = QStringLiteral("№");
    return true;
}

} // namespace

// The length the header calls for, worked out from the header alone; it is not compared with the
// bytes at hand.
std::optional<qint64> sizeOf(QByteArrayView header) {
    if (header.size() < HeaderSize) return std::nullopt;
    const char *h = header.data();
    if (getInt(h + OffSignature) != Signature || getInt(h + OffRecordCount) < 0)
        return std::nullopt;
    qint64 size = HeaderSize + qint64(RecordSize) * getInt(h + OffRecordCount);
    for (int i = 0; i < Record::TextCount; ++i) {
        const qint32 count = getInt(h + OffHistoryCounts + 4 * i);
        if (count < 0) return std::nullopt;
        size += qint64(HistoryEntrySize) * count;
    }
    return size;
}

std::optional<Collection> decode(QByteArrayView bytes) {
    if (bytes.size() < HeaderSize) return std::nullopt;
    Collection c;
    qint32 recordCount = 0;
    Counts historyCounts{};
    if (!parseHeader(bytes.data(), bytes.size(), c, recordCount, historyCounts))
        return std::nullopt;
    // `p` walks the sections in the order encode() wrote them. parseHeader has already matched the
    // counts against bytes.size(), so no step leaves the buffer.
    const char *p = bytes.data() + HeaderSize;
    c.Records = RecordList::fromBlocks(p, recordCount);
    p += qsizetype(RecordSize) * recordCount;
    for (int i = 0; i < Record::TextCount; ++i) {
        c.Histories[size_t(i)].appendEntries(p, historyCounts[size_t(i)], HistoryEntrySize);
        p += qsizetype(HistoryEntrySize) * historyCounts[size_t(i)];
    }
    return c;
}

// Throws when the file cannot be opened or the encoding fails; returns false when writing falls
// short or the commit fails. `progress` is called on the calling thread.
bool write(const QString &fileName, const Collection &c, const Progress &progress) {
    talmera::SafeFile file(targetName(fileName));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw talmera::Error(file.errorString());
    qint64 entries = 0;
    for (const TextList &history : c.Histories)
        entries += history.size();
    // Worked out independently of encode(), this serves both as the progress total and as a check
    // that every byte was produced.
    const qint64 expected =
        HeaderSize + qint64(RecordSize) * qint64(c.Records.size()) + HistoryEntrySize * entries;

    // A second thread encodes the next pieces while this one writes, so that
    // saving costs about what writing the bytes does.
    std::mutex mutex;
    std::condition_variable changed;
    // `mutex` guards `ready`, `encoded` and `stop`; `changed` signals a change to them in both
    // directions.
    std::deque<QByteArray> ready;
    bool encoded = false, stop = false;
    std::exception_ptr error;
    std::thread encoder([&] {
        try {
            encode(c, 1 << 20, [&](QByteArrayView piece) {
                std::unique_lock lock(mutex);
                // At most four pieces wait in the queue, so a slow disk does not make the whole
                // encoded file pile up in memory.
                changed.wait(lock, [&] { return ready.size() < 4 || stop; });
                if (stop) return false;
                // A copy is needed, since encode() reuses its buffer once the sink returns.
                ready.push_back(piece.toByteArray());
                changed.notify_all();
                return true;
            });
        } catch (...) {
            // An exception leaving a thread's function would end the program, so it is kept here
            // and rethrown by the writing thread after the join.
            error = std::current_exception();
        }
        const std::lock_guard lock(mutex);
        // Set after a failure too, or the writing loop would wait forever for another piece.
        encoded = true;
        changed.notify_all();
    });
    bool ok = true;
    qint64 total = 0;
    for (;;) {
        QByteArray piece;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return !ready.empty() || encoded; });
            // Pieces still queued when `encoded` turns true are taken first; only an empty queue
            // ends the loop.
            if (ready.empty()) break;
            piece = std::move(ready.front());
            ready.pop_front();
            changed.notify_all();
        }
        // After a failed write the loop goes on emptying the queue without writing, until the
        // encoder has seen `stop` and finished.
        if (!ok) continue;
        ok = talmera::writeFully(file, piece);
        total += piece.size();
        if (progress) progress(total, expected);
        if (!ok) {
            const std::lock_guard lock(mutex);
            stop = true;
            changed.notify_all();
        }
    }
    encoder.join();
    // Only a file that holds every byte replaces the old one.
    if (error || !ok || total != expected || file.size() != total) {
        file.cancelWriting();
        if (error) std::rethrow_exception(error);
        return false;
    }
    return file.commit();
}

std::optional<Collection> read(const QString &fileName, const Progress &progress,
                               const HistoryRead &historyRead) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw talmera::Error(file.errorString());
    const int fd = file.handle();
    // False when the file ends first: it was cut short, perhaps while being read.
    const auto readFully = [fd](char *to, qint64 n, qint64 at) {
        while (n > 0) {
            // pread takes its own offset and leaves the file position alone, so all the threads
            // can share one descriptor. It may return fewer bytes than asked, hence the loop.
            const ssize_t got = ::pread(fd, to, size_t(n), off_t(at));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) throw talmera::Error(QString::fromLocal8Bit(std::strerror(errno)));
            if (got == 0) return false;
            to += got;
            at += got;
            n -= got;
        }
        return true;
    };
    char header[HeaderSize];
    Collection c;
    qint32 recordCount = 0;
    Counts historyCounts{};
    if (!readFully(header, HeaderSize, 0) ||
        !parseHeader(header, file.size(), c, recordCount, historyCounts))
        return std::nullopt;
    qint64 entries = 0;
    for (qint32 n : historyCounts)
        entries += n;
    const qint64 total = HeaderSize + qint64(RecordSize) * recordCount + HistoryEntrySize * entries;
    std::atomic<qint64> done = HeaderSize;
    // Told on this thread only; the histories' threads just count.
    const auto tell = [&] {
        if (progress) progress(done.load(), total);
    };
    tell();

    // Each history is read and made into texts on a thread of its own, through
    // a small buffer, while this one reads the records.
    std::array<std::exception_ptr, Record::TextCount> errors;
    std::array<bool, Record::TextCount> whole{};
    std::vector<std::thread> readers;
    qint64 historyAt = HeaderSize + qint64(RecordSize) * recordCount;
    for (int i = 0; i < Record::TextCount; ++i) {
        const qint32 count = historyCounts[size_t(i)];
        if (count == 0) {
            whole[size_t(i)] = true;
            continue;
        }
        // `i`, `count` and `at` are copied because the loop changes them while the thread runs.
        // Each thread writes only to its own history and its own slots in `whole` and `errors`.
        readers.emplace_back([&, i, count, at = historyAt] {
            try {
                TextList &history = c.Histories[size_t(i)];
                history.reserve(count);
                constexpr qint32 perPiece = (1 << 20) / HistoryEntrySize;
                const ReadBuffer buffer(qint64(std::min(count, perPiece)) * HistoryEntrySize);
                qint64 from = at;
                for (qint32 left = count; left > 0;) {
                    const qint32 n = std::min(left, perPiece);
                    const qint64 bytes = qint64(n) * HistoryEntrySize;
                    // Leaving here keeps whole[i] false, which makes read() return nullopt in the
                    // end.
                    if (!readFully(buffer.data(), bytes, from)) return;
                    history.appendEntries(buffer.data(), n, HistoryEntrySize);
                    from += bytes;
                    done += bytes;
                    left -= n;
                }
                whole[size_t(i)] = true;
                // Called on the history's own thread, so calls for different histories may
                // overlap, and before the rest of the file is known to be whole. Empty histories
                // get no call.
                if (historyRead) historyRead(i, history);
            } catch (...) {
                errors[size_t(i)] = std::current_exception();
            }
        });
        historyAt += qint64(HistoryEntrySize) * count;
    }
    // Destroying a thread that is still joinable ends the program, so leaving early by an
    // exception has to join first.
    const auto joinReaders = qScopeGuard([&] {
        for (std::thread &t : readers)
            t.join();
    });

    // The records' texts are kept as read, and decoded when they are shown.
    // A large file's records are read in parts, each on a thread of its own
    // (this one reads the first), each part through its own small buffer.
    const int parts = int(std::clamp<qint32>(recordCount / recordsPerPart, 1, 4));
    std::vector<RecordList::Reading> readings;
    readings.reserve(size_t(parts));
    std::vector<std::exception_ptr> partErrors(static_cast<size_t>(parts));
    // char rather than bool: vector<bool> packs its flags into shared bytes, which threads could
    // not set independently.
    std::vector<char> partWhole(static_cast<size_t>(parts), 0);
    for (int part = 0; part < parts; ++part) {
        // Each part ends where the next begins, so rounding loses no record: 200003 records in
        // four parts start at 0, 50000, 100001 and 150002. The 64-bit product avoids overflow.
        const qint32 lo = qint32(qint64(recordCount) * part / parts);
        readings.emplace_back(qint64(recordCount) * (part + 1) / parts - lo, lo);
    }
    const auto readPart = [&](int part) {
        try {
            const qint32 lo = qint32(qint64(recordCount) * part / parts);
            const qint32 hi = qint32(qint64(recordCount) * (part + 1) / parts);
            constexpr qint32 blocksPerPiece = (4 << 20) / RecordSize;
            // The max keeps the buffer from being empty when the collection has no records.
            const ReadBuffer blocks(qint64(RecordSize) *
                                    std::max(1, std::min(hi - lo, blocksPerPiece)));
            for (qint32 taken = lo; taken < hi;) {
                const qint32 n = std::min(blocksPerPiece, hi - taken);
                if (!readFully(blocks.data(), qint64(n) * RecordSize,
                               HeaderSize + qint64(RecordSize) * taken))
                    return;
                readings[size_t(part)].arrived(blocks.data(), taken, n);
                taken += n;
                done += qint64(n) * RecordSize;
                // Only part 0 runs on the calling thread, so it alone reports, with the other
                // threads' bytes included in `done`.
                if (part == 0) tell();
            }
            partWhole[size_t(part)] = 1;
        } catch (...) {
            partErrors[size_t(part)] = std::current_exception();
        }
    };
    for (int part = 1; part < parts; ++part)
        readers.emplace_back(readPart, part);
    readPart(0);
    for (std::thread &t : readers)
        t.join();
    // Leaves nothing for joinReaders, as a thread cannot be joined twice.
    readers.clear();
    tell();
    // Read errors are thrown before the check for short parts, since a failed part is also marked
    // as not whole.
    for (const std::exception_ptr &e : partErrors)
        if (e) std::rethrow_exception(e);
    if (!std::all_of(partWhole.begin(), partWhole.end(), [](char w) { return w != 0; }))
        return std::nullopt;
    c.Records = RecordList::Reading::join(std::move(readings));
    for (const std::exception_ptr &e : errors)
        if (e) std::rethrow_exception(e);
    // A file cut while its pieces were read, wherever the cut fell.
    if (!std::all_of(whole.begin(), whole.end(), [](bool w) { return w; }) || file.size() < total)
        return std::nullopt;
    return c;
}

} // namespace CollectionFile
