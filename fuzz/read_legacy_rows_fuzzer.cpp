// Any bytes as the stream of the legacy reader's child: decoding never fails other than by an
// Error, and a stream it accepts is exactly the one its rows encode to. libmdb itself is not
// fuzzed here: it is third-party C that crashes on damaged files, which the child process contains.
#include "tools/vant-db/legacy_row_stream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray stream(reinterpret_cast<const char*>(data), qsizetype(size));
    std::vector<vant::LegacyRow> rows;
    try {
        rows = vant::decodeLegacyRows(stream, QStringLiteral("vecchio.mdb"));
    } catch (const vant::Error&) {
        return 0;
    }
    QByteArray again;
    for (const vant::LegacyRow& row : rows)
        again += vant::encodeLegacyRow(row);
    again += vant::encodeLegacyEnd(qsizetype(rows.size()));
    if (again != stream)
        std::abort();
    return 0;
}
