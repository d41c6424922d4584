#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <array>

// Windows-1251 <-> Unicode through one 256-entry table. Every byte value has a
// character, so bytes read from a file are written back unchanged.
namespace Cp1251 {

// The character that stands for byte 0x98, which the code page leaves undefined.
inline constexpr char16_t Undefined98 = u'\uF898';

QString decode(const char *bytes, qsizetype length);
// The same into `out`, reusing its room.
void decodeInto(const char *bytes, qsizetype length, QString &out);
inline QString decode(const QByteArray &bytes) {
    return decode(bytes.constData(), bytes.size());
}

// Returns false when a character has no byte in the code page; `out` is then unspecified.
bool encode(QStringView text, QByteArray &out);
// The same into `out`, which has room for text.size() bytes.
bool encodeInto(QStringView text, char *out);

// True when every character of `text` has a byte in the code page.
bool canEncode(QStringView text);
bool canEncode(QChar c);

// Case folding inside the code page: two bytes get the same number exactly
// when their characters fold to the same one, as QString compares them
// without regard to case. Byte 0 alone gets 0.
const std::array<unsigned char, 256> &foldClasses();
// The number foldClasses() gives the bytes whose character folds as `c`
// does, or -1 when no byte's does (a surrogate never does).
int foldClass(QChar c);

} // namespace Cp1251
