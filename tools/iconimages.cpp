// Writes the C++ source of builtIcon and builtDisabledIcon: the pictures drawn
// by drawIcon at one size, and as the application's style shows them
// disabled, as pixel data. iconimages OUTPUT SIZE NAME...
#include "platform/IconDrawing.h"

#include <QApplication>
#include <QPixmap>
#include <QSaveFile>
#include <QString>
#include <QStyle>
#include <QStyleOption>

#include <cstdio>

namespace {

// Each pixel as its 32-bit value, so the data reads the same on either byte order.
QByteArray pixels(const QByteArray &variable, const QImage &image) {
    // The array is aligned because the generated code hands it to QImage as raw bytes, and QImage
    // needs 32-bit aligned data there.
    QByteArray out = "alignas(16) const quint32 " + variable + "[] = {";
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The index runs on across rows, so each output line holds eight values whatever the
            // width. With a width of 20, the second row starts at index 20 and its first break
            // comes at x = 4.
            out += (x + y * image.width()) % 8 == 0 ? "\n    " : " ";
            out += "0x" + QByteArray::number(line[x], 16).rightJustified(8, '0') + ',';
        }
    }
    return out + "};\n";
}

} // namespace

// Each name adds two arrays to the output at once and one row to a table that is held back, since
// its rows refer to arrays that must be declared first. Bad arguments return 2, later failures 1.
int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: iconimages OUTPUT SIZE NAME...\n");
        return 2;
    }
    const int size = QString::fromLocal8Bit(argv[2]).toInt();
    // toInt gives 0 for text that is not a number, so this catches that too.
    if (size <= 0) {
        std::fprintf(stderr, "iconimages: bad size %s\n", argv[2]);
        return 2;
    }
    // The style and palette an application gets where no desktop sets them.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // This must come after the platform variable is set, which the constructor reads, and before
    // the palette, style and pixmaps are used.
    QApplication app(argc, argv);
    QStyleOption option;
    option.palette = QGuiApplication::palette();
    const QStyle *style = QApplication::style();
    QByteArray out = "// Made by tools/iconimages when building; not to be edited.\n"
                     "#include \"platform/IconImages.h\"\n\n"
                     "#include <cstring>\n\n"
                     "namespace talmera {\n\nnamespace {\n\n";
    QByteArray table;
    for (int i = 3; i < argc; ++i) {
        const QString name = QString::fromLocal8Bit(argv[i]);
        const QImage image = talmera::drawIcon(name, size);
        const QImage disabled =
            style->generatedIconPixmap(QIcon::Disabled, QPixmap::fromImage(image), &option)
                .toImage();
        // The generated code states this format and a row length of four bytes per pixel for both
        // pictures, so pixels in another layout would be misread.
        if (image.format() != QImage::Format_ARGB32_Premultiplied ||
            disabled.format() != QImage::Format_ARGB32_Premultiplied ||
            disabled.size() != image.size()) {
            std::fprintf(stderr, "iconimages: unexpected pictures for %s\n", argv[i]);
            return 1;
        }
        // The argument's position keeps the array names unique even if a name is repeated: the
        // first name gives kNormal3 and kDisabled3.
        const QByteArray n = QByteArray::number(i);
        out += pixels("kNormal" + n, image) + pixels("kDisabled" + n, disabled);
        table += "    {u\"" + name.toUtf8() + "\", kNormal" + n + ", kDisabled" + n + "},\n";
    }
    out +=
        "\nstruct Built {\n    const char16_t *name;\n    const quint32 *normal, *disabled;\n};\n"
        "const Built kBuilt[] = {\n" +
        table + "};\n\n";
    // A disabled picture holds only for the style and palette that made it, so both are recorded
    // for builtDisabledIcon to compare.
    out +=
        "const char kDisabledStyle[] = \"" + QByteArray(style->metaObject()->className()) +
        "\";\nconst QRgb kDisabledWindow = 0x" +
        QByteArray::number(option.palette.color(QPalette::Disabled, QPalette::Window).rgb(), 16) +
        ";\n\n";
    // The generated QImage uses the static array without copying it, with rows of size * 4 bytes,
    // 64 for size 16. Another size or an unknown name yields a null image.
    out += "QImage image(const quint32 *pixels) {\n"
           "    return QImage(reinterpret_cast<const uchar *>(pixels), " +
           QByteArray::number(size) + ", " + QByteArray::number(size) + ", " +
           QByteArray::number(size * 4) +
           ",\n                  QImage::Format_ARGB32_Premultiplied);\n}\n\n"
           "const Built *find(const QString &name, int size) {\n"
           "    if (size != " +
           QByteArray::number(size) +
           ") return nullptr;\n"
           "    for (const Built &b : kBuilt)\n"
           "        if (name == QStringView(b.name)) return &b;\n"
           "    return nullptr;\n}\n\n} // namespace\n\n"
           "QImage builtIcon(const QString &name, int size) {\n"
           "    const Built *b = find(name, size);\n"
           "    return b ? image(b->normal) : QImage();\n}\n\n"
           "QImage builtDisabledIcon(const QString &name, int size, const char *styleClass,\n"
           "                         QRgb disabledWindow) {\n"
           "    const Built *b = find(name, size);\n"
           "    if (!b || std::strcmp(styleClass, kDisabledStyle) != 0 ||\n"
           "        disabledWindow != kDisabledWindow)\n"
           "        return {};\n"
           "    return image(b->disabled);\n}\n\n} // namespace talmera\n";
    QSaveFile file(QString::fromLocal8Bit(argv[1]));
    // QSaveFile replaces the target only on commit, so a failed write leaves any earlier output as
    // it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit()) {
        std::fprintf(stderr, "iconimages: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
