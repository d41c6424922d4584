#include "Cp1251Validator.h"

#include "core/Cp1251.h"

QValidator::State Cp1251Validator::validate(QString &input, int &) const {
    // Control characters have bytes in the code page but no place in a
    // one-line field, and a NUL would end the text early in the file.
    for (QChar c : std::as_const(input))
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || !Cp1251::canEncode(c)) return Invalid;
    return Acceptable;
}
