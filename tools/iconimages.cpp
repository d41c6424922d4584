// Writes the C++ source of builtIcon: the pictures drawn by drawIcon at one
// size, as pixel data. iconimages OUTPUT SIZE NAME...
#include "platform/IconDrawing.h"

#include <QSaveFile>
#include <QString>

#include <cstdio>

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: iconimages OUTPUT SIZE NAME...\n");
        return 2;
    }
    const int size = QString::fromLocal8Bit(argv[2]).toInt();
    if (size <= 0) {
        std::fprintf(stderr, "iconimages: bad size %s\n", argv[2]);
        return 2;
    }
    QByteArray out = "// Made by tools/iconimages when building; not to be edited.\n"
                     "#include \"platform/IconImages.h\"\n\n"
                     "namespace talmera {\n\nnamespace {\n\n";
    QByteArray table;
    for (int i = 3; i < argc; ++i) {
        const QString name = QString::fromLocal8Bit(argv[i]);
        const QImage image = talmera::drawIcon(name, size);
        // Each pixel as its 32-bit value, so the data reads the same on either byte order.
        out += "alignas(16) const quint32 k" + QByteArray::number(i) + "[] = {";
        for (int y = 0; y < size; ++y) {
            const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
            for (int x = 0; x < size; ++x) {
                out += (x + y * size) % 8 == 0 ? "\n    " : " ";
                out += "0x" + QByteArray::number(line[x], 16).rightJustified(8, '0') + ',';
            }
        }
        out += "};\n";
        table += "    {u\"" + name.toUtf8() + "\", k" + QByteArray::number(i) + "},\n";
    }
    out += "\nstruct Built {\n    const char16_t *name;\n    const quint32 *pixels;\n};\n"
           "const Built kBuilt[] = {\n" +
           table + "};\n\n} // namespace\n\n";
    out += "QImage builtIcon(const QString &name, int size) {\n"
           "    if (size != " +
           QByteArray::number(size) +
           ") return {};\n"
           "    for (const Built &b : kBuilt)\n"
           "        if (name == QStringView(b.name))\n"
           "            return QImage(reinterpret_cast<const uchar *>(b.pixels), size, size,\n"
           "                          size * 4, QImage::Format_ARGB32_Premultiplied);\n"
           "    return {};\n}\n\n} // namespace talmera\n";
    QSaveFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit()) {
        std::fprintf(stderr, "iconimages: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
