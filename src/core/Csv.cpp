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

} // namespace

QString quote(const QString &field, QChar separator) {
    for (QChar c : field)
        if (c == separator || c == u'"' || isLineEnd(c)) return quoted(field);
    return field;
}

void appendFirstRow(QString &out, const QStringList &fields, QChar separator) {
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0) out += separator;
        const QString &field = fields[i];
        const bool bare = std::none_of(field.begin(), field.end(), isSeparator);
        out += bare ? quote(field, separator) : quoted(field);
    }
    out += QLatin1String("\r\n");
}

QByteArray encode(const QString &text, Encoding encoding) {
    if (encoding == Encoding::Utf8) return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    QByteArray out;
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
    if (chosen == Encoding::Windows1251) return result(*chosen, Cp1251::decode(bytes));
    // The decoder drops a leading byte order mark.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (chosen == Encoding::Utf8 || !utf8.hasError() || bytes.startsWith("\xEF\xBB\xBF"))
        return result(Encoding::Utf8, std::move(text));
    return result(Encoding::Windows1251, Cp1251::decode(bytes));
}

QChar detectSeparator(QStringView text) {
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
    if (semicolons > commas && semicolons >= tabs) return u';';
    if (tabs > commas && tabs > semicolons) return u'\t';
    return u',';
}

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
                while (i < n) {
                    const QChar c = text[i];
                    if (c == u'"') {
                        field += text.mid(from, i - from);
                        if (i + 1 < n && text[i + 1] == u'"') {
                            field += u'"';
                            i += 2;
                            from = i;
                            continue;
                        }
                        from = ++i;
                        break;
                    }
                    if (c == u'\n' || (c == u'\r' && !(i + 1 < n && text[i + 1] == u'\n'))) ++line;
                    ++i;
                }
                if (i >= n) field += text.mid(from, i - from); // never closed
            }
            // An unquoted field, or what follows a closing quote up to the separator.
            const qsizetype from = i;
            while (i < n && text[i] != separator && !isLineEnd(text[i]))
                ++i;
            field += text.mid(from, i - from);
            row.fields << std::move(field);
            if (i < n && text[i] == separator) {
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
