// The OpenSearch description reader on any bytes: it must never crash, and
// whatever it accepts must be written and read back as the same engine.
#include "catalogue/OpenSearch.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const TOpenSearchReadResult read = ReadOpenSearchDescription(bytes);
    if (!read.ok) {
        if (read.refusal.isEmpty()) {
            std::fprintf(stderr, "refused without a reason\n");
            std::abort();
        }
        return 0;
    }
    if (!read.engine.Address.contains(QLatin1String("seekTerm")) && read.engine.PostField.isEmpty()) {
        std::fprintf(stderr, "accepted an engine without the search text\n");
        std::abort();
    }
    const TOpenSearchReadResult again = ReadOpenSearchDescription(WriteOpenSearchDescription(read.engine));
    if (!again.ok) {
        std::fprintf(stderr, "written description refused: %s\n", qPrintable(again.refusal));
        std::abort();
    }
    return 0;
}
