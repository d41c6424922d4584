#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// A Windows-style INI file: [Section] headers followed by Key=Value lines.
// Sections and keys are found without regard to case; the first of a repeated
// section or key counts. Every line the program does not write (comments,
// unknown sections and keys, junk) is kept byte for byte, with its own line
// end: CR LF, LF, or a lone CR, which editors show as a line break too.
class IniFile {
public:
    IniFile() = default;
    // Reads `path` if it exists; a missing or unreadable file is an empty one.
    explicit IniFile(const QString &path);

    static IniFile fromBytes(const QByteArray &bytes);
    QByteArray toBytes() const;

    const QString &path() const { return m_path; }

    QString readString(const QString &section, const QString &key, const QString &def) const;
    // Decimal with an optional sign, or hexadecimal after "$" or "0x"; anything
    // else, or a value outside 32 bits, gives `def`.
    qint32 readInteger(const QString &section, const QString &key, qint32 def) const;
    // Read as an integer: 0 is false, any other number true.
    bool readBool(const QString &section, const QString &key, bool def) const;

    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, qint32 value);
    void writeBool(const QString &section, const QString &key, bool value);
    // Removes the key's line; the section header stays.
    void removeKey(const QString &section, const QString &key);
    bool hasSection(const QString &section) const { return findSection(section) >= 0; }

    // Writes the whole file atomically. On failure returns false and sets `error`.
    bool save(const QString &path, QString *error = nullptr) const;

    // Writes to `path` the file `source` holds at this moment with `change`
    // applied, as one step against other copies of this program doing the same
    // (see SaveLock; without locks it goes on unguarded). `source` is `path`
    // unless the settings move.
    static bool update(const QString &source, const QString &path,
                       const std::function<void(IniFile &)> &change, QString *error = nullptr);

    static bool parseInteger(const QString &text, qint32 &value);

private:
    struct Line {
        QByteArray raw; // without its line end
        QByteArray eol; // as the file has it; empty for a last line without one
    };
    int findSection(const QString &section) const;          // index of the header line or -1
    int findKey(int sectionLine, const QString &key) const; // index of the key line or -1
    int sectionEnd(int sectionLine) const; // index after the last non-blank line of the section
    QString decode(const QByteArray &bytes) const;
    QByteArray encode(const QString &text);
    static bool isHeader(const QString &trimmed, QString *name);
    void insertLine(int at, const QByteArray &raw);

    QString m_path;
    QList<Line> m_lines;
    bool m_utf8 = true;      // how texts of this file are encoded
    QByteArray m_eol = "\n"; // the line end of lines the program adds
};
