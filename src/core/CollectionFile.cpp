#include "CollectionFile.h"

#include "Cp1251.h"
#include "SafeWrite.h"
#include "TalmeraError.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace CollectionFile {

namespace {

// Header offsets.
constexpr int OffName = 100;
constexpr int OffAuthor = 200;
constexpr int OffCreation = 300;
constexpr int OffModification = 310;
constexpr int OffSignature = 320;
constexpr int OffRecordCount = 324;
constexpr int OffHistoryCounts = 328;
constexpr int OffWidths = 348;
constexpr int OffCaptions = 372;
// Record block offsets.
constexpr int OffNumber = 0;
constexpr int OffTexts = 4;

void putInt(char *at, qint32 v) {
    const auto u = static_cast<quint32>(v);
    at[0] = char(u & 0xFF);
    at[1] = char((u >> 8) & 0xFF);
    at[2] = char((u >> 16) & 0xFF);
    at[3] = char((u >> 24) & 0xFF);
}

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
    const void *nul = std::memchr(at, 0, size_t(room));
    const auto length = nul ? static_cast<const char *>(nul) - at : room;
    return Cp1251::decode(at, length);
}

QString getTextField(const char *at, int width) {
    return getText(at, width - 1);
}

} // namespace

QString targetName(const QString &fileName) {
    if (fileName.size() < 4 || fileName.at(fileName.size() - 4) != u'.')
        return fileName + QStringLiteral(".tlm");
    return fileName;
}

void encode(const Collection &c, qsizetype chunk, const std::function<bool(QByteArrayView)> &sink) {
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
        buffer.resize(0);
        return ok;
    };
    for (const Record &r : c.Records) {
        const qsizetype at = buffer.size();
        buffer.resize(at + RecordSize, '\0');
        char *block = buffer.data() + at;
        putInt(block + OffNumber, r.Number);
        for (int i = 0; i < Record::TextCount; ++i)
            putText(block + OffTexts + TextWidth * i, TextWidth, r.Texts[size_t(i)]);
        if (buffer.size() >= chunk && !flush()) return;
    }
    for (const QStringList &history : c.Histories)
        for (const QString &value : history) {
            const qsizetype at = buffer.size();
            buffer.resize(at + HistoryEntrySize, '\0');
            putText(buffer.data() + at, TextWidth, value);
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

std::optional<Collection> decode(QByteArrayView bytes) {
    if (bytes.size() < HeaderSize) return std::nullopt;
    const char *h = bytes.data();
    if (getInt(h + OffSignature) != Signature) return std::nullopt;
    const qint32 recordCount = getInt(h + OffRecordCount);
    std::array<qint32, Record::TextCount> historyCounts{};
    qint64 needed = HeaderSize + qint64(RecordSize) * recordCount;
    if (recordCount < 0) return std::nullopt;
    for (int i = 0; i < Record::TextCount; ++i) {
        historyCounts[size_t(i)] = getInt(h + OffHistoryCounts + 4 * i);
        if (historyCounts[size_t(i)] < 0) return std::nullopt;
        needed += qint64(HistoryEntrySize) * historyCounts[size_t(i)];
    }
    // Every count is now backed by bytes of the file, so allocating from it is safe.
    if (needed > bytes.size()) return std::nullopt;

    Collection c;
    c.Name = getTextField(h + OffName, TextWidth);
    c.Author = getTextField(h + OffAuthor, TextWidth);
    c.CreationDate = getText(h + OffCreation, DateWidth);
    c.ModificationDate = getText(h + OffModification, DateWidth);
    for (int col = 0; col < RecordModel::ColumnCount; ++col) {
        c.Columns[size_t(col)].Width = getInt(h + OffWidths + 4 * col);
        c.Columns[size_t(col)].Caption =
            getTextField(h + OffCaptions + CaptionWidth * col, CaptionWidth);
    }
    c.Columns[0].Caption = QStringLiteral("№");

    const char *p = h + HeaderSize;
    c.Records.resize(size_t(recordCount));
    for (Record &r : c.Records) {
        r.Number = getInt(p + OffNumber);
        for (int i = 0; i < Record::TextCount; ++i)
            r.Texts[size_t(i)] = getTextField(p + OffTexts + TextWidth * i, TextWidth);
        p += RecordSize;
    }
    for (int i = 0; i < Record::TextCount; ++i) {
        QStringList &history = c.Histories[size_t(i)];
        history.reserve(historyCounts[size_t(i)]);
        for (qint32 k = 0; k < historyCounts[size_t(i)]; ++k) {
            history.append(getTextField(p, TextWidth));
            p += HistoryEntrySize;
        }
    }
    return c;
}

bool write(const QString &fileName, const Collection &c) {
    talmera::SafeFile file(targetName(fileName));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw talmera::Error(file.errorString());
    bool ok = true;
    qint64 total = 0;
    encode(c, 1 << 20, [&](QByteArrayView piece) {
        ok = talmera::writeFully(file, piece);
        total += piece.size();
        return ok;
    });
    // Only a file that holds every byte replaces the old one.
    if (!ok || file.size() != total) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

std::optional<Collection> read(const QString &fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) throw talmera::Error(file.errorString());
    // Mapped rather than copied: a large catalogue is read once, in place.
    const qint64 size = file.size();
    if (size == 0) return std::nullopt;
    if (uchar *mapped = file.map(0, size)) {
        std::optional<Collection> c =
            decode(QByteArrayView(reinterpret_cast<const char *>(mapped), size));
        file.unmap(mapped);
        return c;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) throw talmera::Error(file.errorString());
    return decode(bytes);
}

} // namespace CollectionFile
