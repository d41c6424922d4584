/*
 * Reads and edits an INI file as a list of raw lines, each kept with its own line end, so that
 * lines nobody changes are written back byte for byte. Lookups go from section header to key by
 * line index and decode lines as they pass; the typed readers and writers all go through
 * readString and writeString. One encoding flag holds for the whole file, and encoding a new text
 * may switch it and convert every line. Changes stay in memory until save, and update wraps
 * reading, changing and saving in a lock.
 */
#include "IniFile.h"

#include "Cp1251.h"
#include "SafeWrite.h"

#include <QFile>
#include <QStringDecoder>

IniFile::IniFile(const QString &path) : m_path(path) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) *this = fromBytes(file.readAll());
    // The assignment above replaces the whole object, path included, so the path is set again
    // here.
    m_path = path;
}

IniFile IniFile::fromBytes(const QByteArray &bytes) {
    IniFile ini;
    // Stateless, so that a sequence cut off at the end counts as invalid too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = utf8.decode(bytes);
    ini.m_utf8 = !utf8.hasError();
    if (bytes.isEmpty()) return ini;
    // Only inserted lines use this; a single CR LF anywhere in the file selects it.
    ini.m_eol = bytes.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c != '\n' && c != '\r') continue;
        const qsizetype end = i;
        // CR LF counts as one line end. In "a\r\nb" the CR is at 1 and i moves to 2, so the line
        // is "a" with a two-byte end, and the next starts at 3.
        if (c == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n') ++i;
        ini.m_lines.append(Line{bytes.mid(start, end - start), bytes.mid(end, i + 1 - end)});
        start = i + 1;
    }
    // Text after the last line end becomes a line with an empty end, which insertLine and
    // removeKey look for.
    if (start < bytes.size()) ini.m_lines.append(Line{bytes.mid(start), QByteArray()});
    return ini;
}

QByteArray IniFile::toBytes() const {
    QByteArray out;
    for (const Line &line : m_lines)
        out += line.raw + line.eol;
    return out;
}

void IniFile::insertLine(int at, const QByteArray &raw) {
    Line line{raw, m_eol};
    // A file without a final line end keeps having none.
    if (at == m_lines.size() && at > 0 && m_lines.back().eol.isEmpty()) {
        // The old last line needs an end now, or the new text would run on from it.
        m_lines.back().eol = m_eol;
        line.eol.clear();
    }
    m_lines.insert(at, line);
}

QString IniFile::decode(const QByteArray &bytes) const {
    return m_utf8 ? QString::fromUtf8(bytes) : Cp1251::decode(bytes);
}

// May rewrite the bytes of every line but never adds or removes one, so line indexes found earlier
// stay valid.
QByteArray IniFile::encode(const QString &text) {
    QByteArray out;
    if (m_utf8) return text.toUtf8();
    if (Cp1251::encode(text, out)) return out;
    // A text Windows-1251 cannot hold: the whole file goes over to UTF-8, so
    // that it never holds both.
    for (Line &line : m_lines)
        line.raw = Cp1251::decode(line.raw).toUtf8();
    m_utf8 = true;
    return text.toUtf8();
}

// Whatever follows the first closing bracket is ignored: "[ Main ] x" gives "Main". The name is
// set only when the result is true.
bool IniFile::isHeader(const QString &trimmed, QString *name) {
    if (!trimmed.startsWith(u'[')) return false;
    const qsizetype close = trimmed.indexOf(u']');
    if (close < 0) return false;
    *name = trimmed.mid(1, close - 1).trimmed();
    return true;
}

// When a section appears twice, the first one is used.
int IniFile::findSection(const QString &section) const {
    for (int i = 0; i < m_lines.size(); ++i) {
        QString name;
        if (isHeader(decode(m_lines[i].raw).trimmed(), &name) &&
            name.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int IniFile::findKey(int sectionLine, const QString &key) const {
    for (int i = sectionLine + 1; i < m_lines.size(); ++i) {
        const QString line = decode(m_lines[i].raw);
        QString name;
        if (isHeader(line.trimmed(), &name)) break;
        const qsizetype eq = line.indexOf(u'=');
        // A line that starts with "=" has no key and is passed over. Among duplicate keys the
        // first wins.
        if (eq > 0 && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

// Gives the index after the section's last line that is not blank, so a new key goes above the
// blank lines before the next header. With a header at 0, a key at 1 and a blank at 2, the result
// is 2.
int IniFile::sectionEnd(int sectionLine) const {
    int end = sectionLine + 1;
    for (int i = sectionLine + 1; i < m_lines.size(); ++i) {
        const QString line = decode(m_lines[i].raw).trimmed();
        QString name;
        if (isHeader(line, &name)) break;
        if (!line.isEmpty()) end = i + 1;
    }
    return end;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const {
    const int s = findSection(section);
    if (s < 0) return def;
    const int k = findKey(s, key);
    if (k < 0) return def;
    const QString line = decode(m_lines[k].raw);
    // Only the first "=" separates, so "a=b=c" reads as "b=c". A key with nothing after it gives
    // an empty text, not the default.
    return line.mid(line.indexOf(u'=') + 1).trimmed();
}

// Accepts a sign, then decimal digits or hexadecimal after "$" or "0x". On failure the value is
// left untouched.
bool IniFile::parseInteger(const QString &text, qint32 &value) {
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        negative = t.startsWith(u'-');
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(u'$')) {
        base = 16;
        t.remove(0, 1);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t.remove(0, 2);
    }
    // The one sign allowed is already removed, so "--5" and "$+5" are refused here.
    if (t.isEmpty() || t.front() == u'+' || t.front() == u'-') return false;
    bool ok = false;
    const qulonglong magnitude = t.toULongLong(&ok, base);
    if (!ok) return false;
    if (base == 16) {
        // Hexadecimal covers the whole 32-bit pattern: $80000008 is a system colour.
        if (magnitude > 0xFFFFFFFFull) return false;
        const auto bits = static_cast<quint32>(magnitude);
        // The bits are kept and reread as signed: $80000008 becomes -2147483640, and "-$1" wraps
        // to all ones, which is -1.
        value = static_cast<qint32>(negative ? 0u - bits : bits);
        return true;
    }
    if (negative ? magnitude > 2147483648ull : magnitude > 2147483647ull) return false;
    // Negated in 64 bits, because 2147483648, the magnitude of the lowest value, does not fit in a
    // qint32.
    value = negative ? static_cast<qint32>(-static_cast<qint64>(magnitude))
                     : static_cast<qint32>(magnitude);
    return true;
}

qint32 IniFile::readInteger(const QString &section, const QString &key, qint32 def) const {
    qint32 value = def;
    return parseInteger(readString(section, key, QString()), value) ? value : def;
}

// Any number but 0 is true; a word such as "true" does not parse and gives the default.
bool IniFile::readBool(const QString &section, const QString &key, bool def) const {
    return readInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value) {
    // First, since a value Windows-1251 cannot hold turns the file to UTF-8.
    const QByteArray encoded = encode(value);
    int s = findSection(section);
    if (s < 0) {
        insertLine(int(m_lines.size()), encode(u'[' + section + u']'));
        s = int(m_lines.size()) - 1;
    }
    const int k = findKey(s, key);
    if (k >= 0) {
        // Keep the spelling of the key as the file has it.
        QByteArray &raw = m_lines[k].raw;
        // Cutting at the byte "=" works in both encodings, as it is the same single byte in each.
        // Spaces around it are dropped: "Key = 1" becomes "Key=2".
        raw = raw.left(raw.indexOf('=')).trimmed() + '=' + encoded;
        return;
    }
    insertLine(sectionEnd(s), encode(key) + '=' + encoded);
}

void IniFile::writeInteger(const QString &section, const QString &key, qint32 value) {
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value) {
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::removeKey(const QString &section, const QString &key) {
    const int s = findSection(section);
    if (s < 0) return;
    const int k = findKey(s, key);
    if (k < 0) return;
    // When the removed line ended the file without a line end, the line before it takes over that
    // state.
    if (m_lines[k].eol.isEmpty() && k > 0) m_lines[k - 1].eol.clear();
    m_lines.removeAt(k);
}

bool IniFile::save(const QString &path, QString *error) const {
    talmera::SafeFile file(path);
    const QByteArray bytes = toBytes();
    // The order matters: commit is reached only once all bytes are written and the file's size
    // agrees.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        !talmera::writeFully(file, bytes) || file.size() != bytes.size() || !file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

bool IniFile::update(const QString &source, const QString &path,
                     const std::function<void(IniFile &)> &change, QString *error) {
    talmera::SaveLock lock(path);
    // Another copy holds it for a moment only; one that hangs holding it must
    // not keep this one from closing.
    lock.acquire(2000);
    // Read after waiting for the lock, so that when source and path are the same file the change
    // builds on what another copy has just saved.
    IniFile ini(source);
    change(ini);
    return ini.save(path, error);
}
