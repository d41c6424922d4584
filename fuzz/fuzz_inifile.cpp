// The settings file reader on arbitrary bytes: the program's keys read and
// written never crash it, what is written reads back, and the lines it does
// not own survive.
#include "core/IniFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    IniFile ini = IniFile::fromBytes(bytes);
    // Read and written untouched, every byte stays.
    if (ini.toBytes() != bytes) std::abort();
    const QString sections[] = {QStringLiteral("Window"), QStringLiteral("Font"),
                                QStringLiteral("ToolBar")};
    const QString keys[] = {QStringLiteral("Top"), QStringLiteral("Name"),
                            QStringLiteral("Visible")};
    for (const QString &s : sections)
        for (const QString &k : keys) {
            (void)ini.readInteger(s, k, 7);
            (void)ini.readString(s, k, QString());
        }
    ini.writeInteger(QStringLiteral("Window"), QStringLiteral("Top"), -42);
    ini.writeString(QStringLiteral("Font"), QStringLiteral("Name"), QStringLiteral("Шрифт"));
    ini.writeBool(QStringLiteral("ToolBar"), QStringLiteral("Visible"), true);
    const IniFile again = IniFile::fromBytes(ini.toBytes());
    if (again.readInteger(QStringLiteral("Window"), QStringLiteral("Top"), 0) != -42) std::abort();
    if (again.readString(QStringLiteral("Font"), QStringLiteral("Name"), QString()) !=
        QStringLiteral("Шрифт"))
        std::abort();
    if (!again.readBool(QStringLiteral("ToolBar"), QStringLiteral("Visible"), false)) std::abort();
    return 0;
}
