// Firefox's search-engine store reader (mozLz4 container, then JSON) on any
// bytes. An input that starts with the container's magic is read as a file;
// any other input is taken as the JSON and put into a container first, so
// that the JSON reader is reached too. It must never crash, say why it
// refuses, and hand back only engines that carry the search text.
#include "exchange/FirefoxSearch.h"

#include <lz4.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

QByteArray container(const QByteArray& json)
{
    QByteArray block(LZ4_compressBound(int(json.size())), '\0');
    block.truncate(LZ4_compress_default(json.constData(), block.data(), int(json.size()), int(block.size())));
    QByteArray size(4, '\0');
    for (int i = 0; i < 4; ++i) size[i] = char((quint32(json.size()) >> (8 * i)) & 0xFF);
    return QByteArray(MozLz4Magic, MozLz4MagicSize) + size + block;
}

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const bool raw = bytes.size() >= MozLz4MagicSize && std::memcmp(bytes.constData(), MozLz4Magic, MozLz4MagicSize) == 0;
    if (!raw && bytes.size() > MaxFirefoxSearchJsonSize) return 0;
    const TBrowserEngineRead read = ReadFirefoxSearchSettings(raw ? bytes : container(bytes));
    if (!read.ok) {
        if (read.refusal.isEmpty()) fail("refused without a reason");
        if (!read.engines.isEmpty()) fail("refused but gave engines");
        return 0;
    }
    for (const TBrowserEngine& e : read.engines) {
        if (!e.Skipped.isEmpty()) {
            if (!(e.Engine == TOpenSearchEngine{})) fail("a skipped engine carries an engine");
            continue;
        }
        if (e.Engine.Title.isEmpty()) fail("an engine without a title");
        if (e.Engine.PostField.isEmpty() && !e.Engine.Address.contains(QLatin1String("seekTerm")))
            fail("a GET engine without the search text in its address");
    }
    return 0;
}
