/*
 * Converts between Windows-1251 bytes and UTF-16 through one 256-entry table built at compile
 * time. Decoding indexes that table directly, while encoding looks characters up in a reverse
 * table derived from it. The reverse table and the case-fold classes are made on first use as
 * function-local statics and stay unchanged afterwards, so threads may share them without a lock.
 */
#include "Cp1251.h"

#include <array>
#include <memory>

namespace {

// Upper half of the code page, bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F.
constexpr std::array<char16_t, 64> kHigh = {
    0x0402,
    0x0403,
    0x201A,
    0x0453,
    0x201E,
    0x2026,
    0x2020,
    0x2021, // 80
    0x20AC,
    0x2030,
    0x0409,
    0x2039,
    0x040A,
    0x040C,
    0x040B,
    0x040F, // 88
    0x0452,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014, // 90
    Cp1251::Undefined98,
    0x2122,
    0x0459,
    0x203A,
    0x045A,
    0x045C,
    0x045B,
    0x045F, // 98
    0x00A0,
    0x040E,
    0x045E,
    0x0408,
    0x00A4,
    0x0490,
    0x00A6,
    0x00A7, // A0
    0x0401,
    0x00A9,
    0x0404,
    0x00AB,
    0x00AC,
    0x00AD,
    0x00AE,
    0x0407, // A8
    0x00B0,
    0x00B1,
    0x0406,
    0x0456,
    0x0491,
    0x00B5,
    0x00B6,
    0x00B7, // B0
    0x0451,
    0x2116,
    0x0454,
    0x00BB,
    0x0458,
    0x0405,
    0x0455,
    0x0457, // B8
};

// Bytes from 0xC0 follow on from U+0410 without a gap: 0xE0 gives 0x0410 + 0x20 = U+0430.
constexpr char16_t toUnicode(unsigned char b) {
    if (b < 0x80) return b;
    if (b >= 0xC0) return char16_t(0x0410 + (b - 0xC0));
    return kHigh[b - 0x80];
}

constexpr std::array<char16_t, 256> makeTable() {
    std::array<char16_t, 256> t{};
    for (int b = 0; b < 256; ++b)
        t[size_t(b)] = toUnicode(static_cast<unsigned char>(b));
    return t;
}
constexpr std::array<char16_t, 256> kTable = makeTable();

// Unicode to byte for the whole 16-bit range, built once: -1 where the code
// page has no byte. Encoding a file's texts is then one look-up a character.
const std::array<qint16, 0x10000> &reverseTable() {
    // 65536 entries of two bytes are 128 KB, so the array is built on the heap and the static
    // holds just its pointer.
    static const auto table = [] {
        auto t = std::make_unique<std::array<qint16, 0x10000>>();
        t->fill(-1);
        for (int b = 0; b < 256; ++b)
            (*t)[kTable[size_t(b)]] = qint16(b);
        return t;
    }();
    return *table;
}

// Each byte's character folded, and the first byte folding the same way.
struct Folding {
    std::array<char32_t, 256> folded{};
    std::array<unsigned char, 256> classes{};
    Folding() {
        for (int b = 0; b < 256; ++b) {
            folded[size_t(b)] = QChar::toCaseFolded(char32_t(kTable[size_t(b)]));
            // The search stops at b at the latest, since folded[b] is already set. 'A' (0x41)
            // comes before 'a' (0x61), so both get class 0x41.
            int first = 0;
            while (folded[size_t(first)] != folded[size_t(b)])
                ++first;
            classes[size_t(b)] = static_cast<unsigned char>(first);
        }
    }
};

const Folding &folding() {
    static const Folding f;
    return f;
}

int toByte(char16_t c) {
    return reverseTable()[c];
}

} // namespace

namespace Cp1251 {

QString decode(const char *bytes, qsizetype length) {
    QString out(length, Qt::Uninitialized);
    // The cast to unsigned char below matters: where char is signed, a byte of 0x80 or more would
    // be a negative index.
    QChar *d = out.data();
    for (qsizetype i = 0; i < length; ++i)
        d[i] = QChar(kTable[static_cast<unsigned char>(bytes[i])]);
    return out;
}

void decodeInto(const char *bytes, qsizetype length, QString &out) {
    out.resize(length);
    QChar *d = out.data();
    for (qsizetype i = 0; i < length; ++i)
        d[i] = QChar(kTable[static_cast<unsigned char>(bytes[i])]);
}

bool encode(QStringView text, QByteArray &out) {
    out.resize(text.size());
    return encodeInto(text, out.data());
}

bool encodeInto(QStringView text, char *out) {
    const std::array<qint16, 0x10000> &table = reverseTable();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qint16 b = table[text[i].unicode()];
        // The bytes before the failing character are already written by now.
        if (b < 0) return false;
        out[i] = static_cast<char>(b);
    }
    return true;
}

bool canEncode(QChar c) {
    return toByte(c.unicode()) >= 0;
}

const std::array<unsigned char, 256> &foldClasses() {
    return folding().classes;
}

int foldClass(QChar c) {
    if (c.isSurrogate()) return -1;
    const Folding &f = folding();
    // A character outside the code page can still have a class: the Kelvin sign U+212A folds to
    // 'k' and gets the number of 'K'.
    const char32_t folded = QChar::toCaseFolded(char32_t(c.unicode()));
    for (int b = 0; b < 256; ++b)
        if (f.folded[size_t(b)] == folded) return f.classes[size_t(b)];
    return -1;
}

bool canEncode(QStringView text) {
    for (QChar c : text)
        if (!canEncode(c)) return false;
    return true;
}

} // namespace Cp1251
