/*
 * Writes and reads CSV text and works out the encoding and separator of a file that does not state
 * them. A reader calls checkText() on the raw bytes first, then decode(), detectSeparator() on the
 * decoded text and parse(); unmark() is left to the caller, field by field. Line numbers agree
 * across all of these because CR LF, LF and a lone CR each count as one line end everywhere.
 */
#include "Csv.h"

#include "Cp1251.h"

#include <QStringDecoder>

#include <algorithm>

namespace Csv {

namespace {

bool isLineEnd(QChar c) {
    return c == u'\n' || c == u'\r';
}

bool isSeparator(QChar c) {
    return c == u',' || c == u';' || c == u'\t';
}

QString quoted(const QString &field) {
    QString out;
    out.reserve(field.size() + 2);
    out += u'"';
    for (QChar c : field) {
        if (c == u'"') out += u'"';
        out += c;
    }
    out += u'"';
    return out;
}

// Whether a spreadsheet would compute `field`, apostrophes before it aside.
bool looksLikeFormula(const QString &field) {
    // Looking past the apostrophes keeps quote() and unmark() exact inverses: '=1 is written as
    // ''=1 and loses one apostrophe on reading, while 'tis has no formula character after its
    // apostrophe and is left alone by both.
    qsizetype i = 0;
    while (i < field.size() && field[i] == u'\'')
        ++i;
    if (i == field.size()) return false;
    const QChar c = field[i];
    return c == u'=' || c == u'+' || c == u'-' || c == u'@';
}

// The length of the UTF-8 sequence at `i` (a byte of 0x80 or more), 0 when
// it is not one.
int utf8Length(const QByteArray &bytes, qsizetype i) {
    // Past the end this yields 0, which lies outside every range tested below, so a sequence cut
    // off by the end of the file counts as invalid.
    const auto at = [&](qsizetype k) { return k < bytes.size() ? uchar(bytes[k]) : 0; };
    const auto cont = [&](qsizetype k, int lo = 0x80, int hi = 0xBF) {
        const int b = at(k);
        return b >= lo && b <= hi;
    };
    const int b = at(i);
    if (b >= 0xC2 && b <= 0xDF) return cont(i + 1) ? 2 : 0;
    // The narrower ranges for the second byte shut out overlong forms (after E0 and F0),
    // surrogates (after ED) and values above U+10FFFF (after F4). Lead bytes C0, C1 and F5 upwards
    // match no case and give 0.
    if (b == 0xE0) return cont(i + 1, 0xA0) && cont(i + 2) ? 3 : 0;
    if (b == 0xED) return cont(i + 1, 0x80, 0x9F) && cont(i + 2) ? 3 : 0;
    if (b >= 0xE1 && b <= 0xEF) return cont(i + 1) && cont(i + 2) ? 3 : 0;
    if (b == 0xF0) return cont(i + 1, 0x90) && cont(i + 2) && cont(i + 3) ? 4 : 0;
    if (b >= 0xF1 && b <= 0xF3) return cont(i + 1) && cont(i + 2) && cont(i + 3) ? 4 : 0;
    if (b == 0xF4) return cont(i + 1, 0x80, 0x8F) && cont(i + 2) && cont(i + 3) ? 4 : 0;
    return 0;
}

// The line of `text` (from 1) that position `end` is on, lines ended as parse() ends them.
template <typename Text> int lineAt(const Text &text, qsizetype end) {
    int line = 1;
    for (qsizetype i = 0; i < end; ++i)
        if (text[i] == u'\n' ||
            (text[i] == u'\r' && !(i + 1 < text.size() && text[i + 1] == u'\n')))
            ++line;
    return line;
}

} // namespace

QString quote(const QString &field, QChar separator) {
    // Tested first, so that the apostrophe ends up inside the quotes and the field is quoted once:
    // =1 becomes "'=1".
    if (looksLikeFormula(field)) return quoted(u'\'' + field);
    for (QChar c : field)
        if (c == separator || c == u'"' || isLineEnd(c)) return quoted(field);
    return field;
}

void appendFirstRow(QString &out, const QStringList &fields, QChar separator) {
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0) out += separator;
        const QString &field = fields[i];
        const bool bare = std::none_of(field.begin(), field.end(), isSeparator);
        // The second branch goes round quote(), so it has to add the apostrophe itself; passing
        // the result of quote() to quoted() would double the quotes already there.
        out += bare ? quote(field, separator)
                    : quoted(looksLikeFormula(field) ? u'\'' + field : field);
    }
    out += QLatin1String("\r\n");
}

QString unmark(const QString &field) {
    return field.startsWith(u'\'') && looksLikeFormula(field) ? field.mid(1) : field;
}

QByteArray encode(const QString &text, Encoding encoding) {
    if (encoding == Encoding::Utf8) return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    if (encoding == Encoding::Utf16) {
        QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        return utf16(text);
    }
    QByteArray out;
    // On failure `out` already has the size of the text, which the loop below needs to write by
    // index. It replaces one UTF-16 unit at a time, so a character made of a surrogate pair
    // becomes two question marks.
    if (Cp1251::encode(text, out)) return out;
    // Only a text from outside the program can hold such a character.
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!Cp1251::encodeInto(QStringView(text).mid(i, 1), out.data() + i)) out[i] = '?';
    return out;
}

QString decode(const QByteArray &bytes, std::optional<Encoding> chosen, Encoding *used) {
    const auto result = [used](Encoding e, QString text) {
        if (used) *used = e;
        return text;
    };
    const bool le = bytes.startsWith("\xFF\xFE"), be = bytes.startsWith("\xFE\xFF");
    if (le || be) {
        QStringDecoder utf16(le ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                             QStringDecoder::Flag::Stateless);
        return result(Encoding::Utf16, utf16(bytes));
    }
    if (chosen == Encoding::Windows1251) return result(*chosen, Cp1251::decode(bytes));
    // The decoder drops a leading byte order mark.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder converts when its result becomes a QString, so hasError() means something only
    // after this line. Being stateless, it also takes a sequence cut off at the end for an error
    // instead of waiting for more bytes.
    QString text = utf8(bytes);
    if (chosen == Encoding::Utf8 || !utf8.hasError() || bytes.startsWith("\xEF\xBB\xBF"))
        return result(Encoding::Utf8, std::move(text));
    // Reached when no encoding was chosen, there is no mark and the bytes are not valid UTF-8.
    return result(Encoding::Windows1251, Cp1251::decode(bytes));
}

std::optional<Unreadable> checkText(const QByteArray &bytes, std::optional<Encoding> chosen) {
    const bool le = bytes.startsWith("\xFF\xFE"), be = bytes.startsWith("\xFE\xFF");
    if (le || be) {
        QStringDecoder utf16(le ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                             QStringDecoder::Flag::Stateless);
        const QString text = utf16(bytes);
        qsizetype bad = text.indexOf(QChar(0));
        if (utf16.hasError() && bad < 0) bad = text.indexOf(QChar::ReplacementCharacter);
        if (utf16.hasError() || bad >= 0)
            return Unreadable{Unreadable::NotText, lineAt(text, std::max<qsizetype>(bad, 0))};
        return std::nullopt;
    }
    // A NUL rules the file out whatever encoding was chosen, so it comes before the lines are
    // sorted by encoding.
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
        return Unreadable{Unreadable::NotText, lineAt(bytes, nul)};
    // Each line is ASCII, UTF-8, or in another encoding: a line of Cyrillic in
    // Windows-1251 is never valid UTF-8 (its letters are all lead bytes).
    const bool mark = bytes.startsWith("\xEF\xBB\xBF");
    int line = 1, firstUtf8 = mark ? 1 : 0, firstOther = 0, utf8Lines = 0, otherLines = 0;
    bool lineUtf8 = false, lineOther = false;
    const auto endLine = [&] {
        // A line with both valid and invalid sequences counts as the other encoding; a line of
        // pure ASCII counts for neither side.
        if (lineOther) {
            ++otherLines;
            if (!firstOther) firstOther = line;
        } else if (lineUtf8) {
            ++utf8Lines;
            if (!firstUtf8) firstUtf8 = line;
        }
        lineUtf8 = lineOther = false;
    };
    const qsizetype n = bytes.size();
    for (qsizetype i = mark ? 3 : 0; i < n;) {
        const uchar b = uchar(bytes[i]);
        if (b < 0x80) {
            if (b == '\n' || (b == '\r' && !(i + 1 < n && bytes[i + 1] == '\n'))) {
                endLine();
                ++line;
            }
            ++i;
        } else if (const int length = utf8Length(bytes, i)) {
            lineUtf8 = true;
            i += length;
        } else {
            // The rest of the line tells nothing more.
            lineOther = true;
            // The scan stops on the line end and not after it, so that the ASCII branch still sees
            // it and counts the line.
            const char *p = bytes.constData();
            ++i;
            while (i < n && p[i] != '\n' && p[i] != '\r')
                ++i;
        }
    }
    endLine();
    if (chosen == Encoding::Utf8) {
        if (firstOther) return Unreadable{Unreadable::NotUtf8, firstOther};
    } else if (chosen == Encoding::Windows1251) {
        // One line that is not UTF-8 is enough to accept the choice, since every byte has a
        // character in Windows-1251.
        if (firstUtf8 && !firstOther) return Unreadable{Unreadable::Utf8Chosen1251, firstUtf8};
    } else if (firstUtf8 && firstOther) {
        // The smaller group is the stray one, and a tie goes to UTF-8: with two lines of each the
        // first other line is reported, with one UTF-8 line against five others the UTF-8 line is.
        if (mark || utf8Lines >= otherLines) return Unreadable{Unreadable::StrayLine, firstOther};
        return Unreadable{Unreadable::StrayUtf8Line, firstUtf8};
    }
    return std::nullopt;
}

QChar detectSeparator(QStringView text) {
    // Blank lines at the start are skipped as parse() skips them, so the counts come from the
    // first real row.
    qsizetype i = 0;
    while (i < text.size() && isLineEnd(text[i]))
        ++i;
    int commas = 0, semicolons = 0, tabs = 0;
    bool quoted = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'"')
            quoted = !quoted; // a doubled quote toggles twice
        else if (quoted)
            continue;
        else if (isLineEnd(c))
            break;
        else if (c == u',')
            ++commas;
        else if (c == u';')
            ++semicolons;
        else if (c == u'\t')
            ++tabs;
    }
    // Ties go to the comma, then to the semicolon: two commas and two semicolons give a comma, two
    // semicolons and two tabs without commas give a semicolon.
    if (semicolons > commas && semicolons >= tabs) return u';';
    if (tabs > commas && tabs > semicolons) return u'\t';
    return u',';
}

// Each turn of the outer loop takes one blank line or one row, and each turn of the inner loop one
// field.
std::vector<Row> parse(QStringView text, QChar separator) {
    std::vector<Row> rows;
    const qsizetype n = text.size();
    qsizetype i = 0;
    int line = 1;
    // Steps over the line end at i: CR LF, LF or CR.
    const auto skipLineEnd = [&] {
        i += text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n' ? 2 : 1;
        ++line;
    };
    while (i < n) {
        if (isLineEnd(text[i])) {
            skipLineEnd();
            continue;
        }
        Row row;
        row.line = line;
        for (;;) {
            QString field;
            if (i < n && text[i] == u'"') {
                ++i;
                qsizetype from = i;
                bool closed = false;
                while (i < n) {
                    const QChar c = text[i];
                    if (c == u'"') {
                        // Stretches between quotes are copied whole: "a""b" adds a, then one
                        // quote, then b.
                        field += text.mid(from, i - from);
                        if (i + 1 < n && text[i + 1] == u'"') {
                            field += u'"';
                            i += 2;
                            from = i;
                            continue;
                        }
                        from = ++i;
                        closed = true;
                        break;
                    }
                    // Breaks inside a quoted field count too, or the rows after it would carry
                    // line numbers that are too low. The CR of a CR LF is passed over because its
                    // LF counts.
                    if (c == u'\n' || (c == u'\r' && !(i + 1 < n && text[i + 1] == u'\n'))) ++line;
                    ++i;
                }
                if (!closed) {
                    field += text.mid(from, i - from);
                    // The field is not in the list yet, so the size is its index. The text is used
                    // up here, which makes this the last row.
                    row.unclosed = int(row.fields.size());
                }
            }
            // An unquoted field, or what follows a closing quote up to the separator.
            const qsizetype from = i;
            while (i < n && text[i] != separator && !isLineEnd(text[i]))
                ++i;
            // Text after a closing quote is joined to the field: "ab"cd reads as abcd.
            field += text.mid(from, i - from);
            row.fields << std::move(field);
            if (i < n && text[i] == separator) {
                // Going round again after a separator gives a trailing one its empty field, even
                // at the end of the text: "a," has two fields.
                ++i;
                continue;
            }
            if (i < n) skipLineEnd();
            break;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace Csv
