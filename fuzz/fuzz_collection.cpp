// The collection reader on arbitrary bytes: it never crashes, never reads
// outside the bytes, allocates only what they back, and whatever it accepts
// comes back unchanged through the writer. The same bytes are read from a
// file too, which must give the same result.
#include "core/CollectionFile.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

// One file per fuzzing process, rewritten for every input, removed at the end.
struct Scratch {
    QString path = QDir::tempPath() + QStringLiteral("/fuzz_collection-%1.tlm").arg(getpid());
    ~Scratch() { QFile::remove(path); }
};

const QString &scratchFile() {
    static const Scratch scratch;
    return scratch.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<Collection> c = CollectionFile::decode(bytes);
    {
        QFile file(scratchFile());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes.data(), bytes.size()) != bytes.size())
            std::abort();
    }
    if (CollectionFile::read(scratchFile()) != c) std::abort();
    if (!c) return 0;
    // Every value read is one the writer can write, and it reads back the same.
    const QByteArray written = CollectionFile::encode(*c);
    const std::optional<Collection> again = CollectionFile::decode(written);
    if (!again || !(*again == *c)) std::abort();
    // What was read covers the header, the blocks and the entries the counts name.
    qsizetype entries = 0;
    for (const TextList &h : c->Histories)
        entries += h.size();
    if (written.size() != 1172 + 604 * qsizetype(c->Records.size()) + 100 * entries) std::abort();
    if (written.size() > bytes.size()) std::abort();
    return 0;
}
