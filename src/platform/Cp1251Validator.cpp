#include "Cp1251Validator.h"

#include "core/Cp1251.h"

namespace {

bool refusedChar(QChar c) {
    // Control characters have bytes in the code page but no place in a
    // one-line field, and a NUL would end the text early in the file.
    return c.unicode() < 0x20 || c.unicode() == 0x7F || !Cp1251::canEncode(c);
}

} // namespace

QString Cp1251Validator::firstRefused(const QString &input) {
    for (qsizetype i = 0; i < input.size(); ++i) {
        if (!refusedChar(input.at(i))) continue;
        const bool pair = input.at(i).isHighSurrogate() && i + 1 < input.size() &&
                          input.at(i + 1).isLowSurrogate();
        return input.mid(i, pair ? 2 : 1);
    }
    return {};
}

QValidator::State Cp1251Validator::validate(QString &input, int &) const {
    const QString c = firstRefused(input);
    if (c.isEmpty()) return Acceptable;
    emit refused(c);
    return Invalid;
}
