/*
 * Replaces each {…} placeholder with what the caller's resolver returns. In an address, a dropped
 * placeholder that fills a pair's whole value takes its pair along through dropPair, so no empty
 * "name=" is left behind.
 */
#include "catalogue/TemplateFill.h"

namespace {

// Removes the "name=" that `out` ends with when the placeholder was the
// whole value of its pair; returns where reading goes on.
qsizetype dropPair(QString& out, const QString& in, qsizetype next)
{
    if (!out.endsWith(u'=')) return next;
    if (next < in.size() && in[next] != u'&' && in[next] != u'#') return next;
    const qsizetype start = qMax(out.lastIndexOf(u'&'), out.lastIndexOf(u'?'));
    // Only a pair whose sole "=" ends `out` is removed, and a "&" or "?" must come before it. A
    // pair like "a=b=" is kept.
    if (start < 0 || out.indexOf(u'=', start) != out.size() - 1) return next;
    if (out[start] == u'&') {
        out.truncate(start);
    } else {
        // For "?q={x}&r=1" the "?" stays and the following "&" is skipped, giving "?r=1". For
        // "a?q={x}" at the end the "?" is chopped too, giving "a".
        out.truncate(start + 1);
        if (next < in.size() && in[next] == u'&') ++next;
        else if (next >= in.size() || in[next] == u'#') out.chop(1);
    }
    return next;
}

} // namespace

QString FillTemplate(const QString& in, bool inQuery, const std::function<TPlaceholder(const QString& written)>& resolve)
{
    QString out;
    out.reserve(in.size());
    qsizetype i = 0;
    while (i < in.size()) {
        const qsizetype open = in.indexOf(u'{', i);
        const qsizetype close = open < 0 ? -1 : in.indexOf(u'}', open + 1);
        if (open < 0 || close < 0) {
            out += QStringView(in).mid(i);
            break;
        }
        out += QStringView(in).mid(i, open - i);
        i = close + 1;
        const TPlaceholder p = resolve(in.mid(open + 1, close - open - 1));
        if (p.kind == TPlaceholder::Value) out += p.value;
        else if (inQuery) i = dropPair(out, in, i);
    }
    return out;
}
