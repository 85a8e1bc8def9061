#pragma once

// The page the benchmarks' loopback engines answer: a result page of a
// realistic size, about 30 KB of markup. A heavy page's script also builds
// about 5 MB of objects and keeps them, as a real result page's scripts do,
// so that its renderer weighs like one.
#include <QByteArray>

inline QByteArray ResultPage(const QByteArray& title, bool heavy)
{
    static const QByteArray filler = [] {
        QByteArray text;
        for (int i = 0; i < 300; ++i)
            text += "<li><a href=\"/r" + QByteArray::number(i) + "\">Result " + QByteArray::number(i)
                    + "</a> <span>snippet text for the result, a line long</span></li>\n";
        return text;
    }();
    static const QByteArray heap = "<script>window.kept=[];for(let i=0;i<60000;i++)"
                                   "window.kept.push({n:i,s:'result '+i+' '+'x'.repeat(24),v:[i,i*2,i*3]});</script>";
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body><ul>" + filler
           + "</ul>" + (heavy ? heap : QByteArray()) + "</body></html>";
}
