// Writes the program icon as PNG files for the desktop: iconrender DIR SIZE...
#include "platform/Icons.h"

#include <QDir>
#include <QString>

#include <cstdio>

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: iconrender DIR SIZE...\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = QString::fromLocal8Bit(argv[i]).toInt();
        // The folder is named from the parsed number, so both 48 and 048 write to DIR/48.
        const QString sub = dir + u'/' + QString::number(size);
        // The size is tested first, so no folder is made for a bad one. mkpath also succeeds on an
        // existing folder. Sizes already written stay after a failure.
        if (size <= 0 || !QDir().mkpath(sub) ||
            !talmera::drawIcon(QStringLiteral("app"), size)
                 .save(sub + QStringLiteral("/talmera.png"))) {
            std::fprintf(stderr, "iconrender: cannot write size %s\n", argv[i]);
            return 1;
        }
    }
    return 0;
}
