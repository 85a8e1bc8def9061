#pragma once

#include "exchange/BrowserEngine.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// Which engines read from a browser become favourites, with which keyword.

struct TBrowserImportStep {
    // The engine, as read.
    const TBrowserEngine* engine = nullptr;
    // It becomes a favourite.
    bool add = false;
    // Not added, but only because the user hid it in the browser: the
    // window offers it unticked.
    bool offered = false;
    // The keyword the favourite gets; empty for none.
    QString keyword;
    // Why it is not added; for an added engine, what became of a keyword
    // that did not come along. Empty otherwise.
    QString why;
};

// What makes two engines the same engine: the address (trimmed), the method
// and the fields it posts (in any order). Two form posts to one address
// with other fields are two engines.
QString EngineIdentity(const QString& address, const QString& postField, const QString& otherFields);
QString EngineIdentity(const TOpenSearchEngine& engine);

// Decides, engine by engine in order: an engine that cannot be imported, or
// whose identity is in `known` (EngineIdentity of the catalogue's engines)
// is not added, and neither is the twin of an engine added before it in the
// same import; a hidden one is added only with `takeHidden`. The browser's
// keyword comes along when it is a valid keyword and no entry of
// `favouriteKeywords` (lower-case; the Favourites' keywords and those given
// before it) has it.
QList<TBrowserImportStep> PlanBrowserImport(const QList<TBrowserEngine>& engines, const QSet<QString>& known,
                                            QSet<QString> favouriteKeywords, bool takeHidden);
