// Result addresses on any bytes: the first line is the page's address, the
// rest the link. Unwrapping and cleaning must never crash, never give
// anything but a web address, and settle: cleaning twice changes nothing.
#include "results/ResultAddress.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "FUZZ FAILURE: %s\n", what);
    std::abort();
}

bool isWebAddress(const QUrl& url)
{
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") && !url.host().isEmpty();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype cut = bytes.indexOf('\n');
    const QUrl page(QString::fromUtf8(cut < 0 ? QByteArray() : bytes.left(cut)));
    const QUrl link(QString::fromUtf8(cut < 0 ? bytes : bytes.mid(cut + 1)));

    const QUrl unwrapped = UnwrappedAddress(link, page);
    if (!unwrapped.isEmpty() && !isWebAddress(unwrapped)) fail("unwrapped to something that is no web address");
    const QUrl address = ResultAddress(link, page);
    if (address.isEmpty() != unwrapped.isEmpty()) fail("cleaning lost or made an address");
    if (!address.isEmpty()) {
        if (!isWebAddress(address)) fail("cleaned to something that is no web address");
        if (WithoutTrackingParameters(address) != address) fail("cleaning twice changed the address");
        const QString key = ResultMatchKey(address);
        if (key.isEmpty()) fail("no key for a web address");
        if (ResultMatchKey(unwrapped) != key) fail("tracking parameters changed the key");
        if (key.contains(u'#')) fail("a fragment in the key");
    }
    // Any address at all, wrapped or not, through the other functions.
    (void)WithoutTrackingParameters(link);
    const QString linkKey = ResultMatchKey(link);
    if (!linkKey.isEmpty() && !isWebAddress(link)) fail("a key for what is no web address");
    const int maxChars = size ? int(data[0] % 100) : 80;
    const QString shown = ShortResultAddress(address.isEmpty() ? link : address, maxChars);
    if (shown.size() > std::max(maxChars, 0)) fail("a short address over its length");
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown.at(i).isHighSurrogate() && !(i + 1 < shown.size() && shown.at(i + 1).isLowSurrogate()))
            fail("a surrogate pair cut");
        if (shown.at(i).isLowSurrogate() && !(i > 0 && shown.at(i - 1).isHighSurrogate())) fail("a surrogate pair cut");
    }
    return 0;
}
