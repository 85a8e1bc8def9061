// The suggestion-answer reader on any bytes: it must never crash, and what
// it accepts must keep to the limits the completion list relies on.
#include "exchange/Suggestions.h"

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
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<TSuggestions> read = ReadSuggestions(bytes);
    if (!read) return 0;
    if (bytes.size() > MaxSuggestionsAnswerSize) fail("accepted an answer over the size limit");
    if (read->completions.size() > MaxSuggestions) fail("too many completions");
    if (!read->descriptions.isEmpty() && read->descriptions.size() != read->completions.size())
        fail("descriptions do not match the completions");
    for (const QString& line : read->completions) {
        if (line.isEmpty() || line.size() > MaxSuggestionLength) fail("blank or overlong completion");
        for (QChar c : line)
            if (c.unicode() < 32 || c.category() == QChar::Other_Control) fail("control character in a completion");
    }
    QStringList once = read->completions;
    if (once.removeDuplicates() != 0) fail("a completion twice");
    return 0;
}
