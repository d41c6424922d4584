// The collection reader on arbitrary bytes: it never crashes, never reads
// outside the bytes, allocates only what they back, and whatever it accepts
// comes back unchanged through the writer.
#include "core/CollectionFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<Collection> c = CollectionFile::decode(bytes);
    if (!c) return 0;
    // Every value read is one the writer can write, and it reads back the same.
    const QByteArray written = CollectionFile::encode(*c);
    const std::optional<Collection> again = CollectionFile::decode(written);
    if (!again || !(*again == *c)) std::abort();
    // What was read covers the header, the blocks and the entries the counts name.
    qsizetype entries = 0;
    for (const QStringList &h : c->Histories)
        entries += h.size();
    if (written.size() != 1172 + 604 * qsizetype(c->Records.size()) + 100 * entries) std::abort();
    if (written.size() > bytes.size()) std::abort();
    return 0;
}
