#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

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

} // namespace Cp1251
