#pragma once

#include "catalogue/OpenSearch.h"

#include <QList>
#include <QString>
#include <QStringList>

// A search engine as a browser keeps it, read from the browser's own store
// and turned into an engine as the catalogue stores it.
struct TBrowserEngine {
    // The name the browser shows.
    QString Name;
    // The browser's keyword (Chromium) or alias (Firefox), as stored: it may
    // be empty, or not a keyword Sondera takes.
    QString Keyword;
    // The engine in the catalogue's terms; filled only when Skipped is empty.
    TOpenSearchEngine Engine;
    // Why the engine cannot be taken over; empty when it can.
    QString Skipped;
    // Things about an importable engine the user should know.
    QStringList Warnings;
    // The user hid the engine in the browser: it is offered, not taken by
    // default.
    bool Hidden = false;
};

// What reading a browser's store gave: its engines in the browser's order,
// or why the store could not be read (the source is missing, corrupt or
// not such a store).
struct TBrowserEngineRead {
    bool ok = false;
    QString refusal;
    QList<TBrowserEngine> engines;
};
