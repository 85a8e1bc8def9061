/*
 * Turns engines read from a browser into a plan of import steps, telling engines apart by an
 * identity string that ignores the order of the posted fields. PlanBrowserImport walks the engines
 * once, in order. For each engine it checks, one after another, its own skip reason, the
 * catalogue's identities and the engines already added in this import. Only then does it decide on
 * the keyword, and each keyword it gives is added to its own copy of favouriteKeywords, so later
 * engines see it as taken.
 */
#include "exchange/BrowserImport.h"

#include "catalogue/Attributes.h"
#include "catalogue/Keywords.h"

QString EngineIdentity(const QString& address, const QString& postField, const QString& otherFields)
{
    // A GET engine is known by its trimmed address alone, so two entries differing only in
    // surrounding blanks are one engine.
    if (IsBlank(postField)) return QStringLiteral("GET ") + Trim32(address);
    QStringList fields = otherFields.split(u'&', Qt::SkipEmptyParts);
    // Sorting makes "b=2&a=1" and "a=1&b=2" the same identity; the post field stays a separate
    // part, so a different search field gives a different engine.
    fields.sort();
    return QStringLiteral("POST ") + Trim32(address) + u'\n' + postField + u'\n' + fields.join(u'&');
}

QString EngineIdentity(const TOpenSearchEngine& engine)
{
    return EngineIdentity(engine.Address, engine.PostField, engine.OtherFields);
}

QList<TBrowserImportStep> PlanBrowserImport(const QList<TBrowserEngine>& engines, const QSet<QString>& known,
                                            QSet<QString> favouriteKeywords, bool takeHidden)
{
    // The engines this import adds, by identity, with the name of the first.
    QHash<QString, QString> added;
    QList<TBrowserImportStep> steps;
    steps.reserve(engines.size());
    for (const TBrowserEngine& e : engines) {
        TBrowserImportStep step;
        // The step points into `engines`, so that list must outlive the returned steps.
        step.engine = &e;
        const QString identity = EngineIdentity(e.Engine);
        if (!e.Skipped.isEmpty()) {
            step.why = e.Skipped;
        } else if (known.contains(identity)) {
            step.why = QStringLiteral("its address is already in the catalogue");
        } else if (const auto twin = added.constFind(identity); twin != added.cend()) {
            step.why = QStringLiteral("the same engine as \"%1\" above").arg(*twin);
        } else if (e.Hidden && !takeHidden) {
            step.offered = true;
            step.why = QStringLiteral("it is hidden in the browser");
        } else {
            step.add = true;
            added.insert(identity, e.Name);
            if (!e.Keyword.isEmpty()) {
                if (!IsValidKeyword(e.Keyword)) {
                    // The keyword shown is cut to MaxKeywordLength + 8 characters, so an over-long
                    // keyword cannot make the message long.
                    step.why = QStringLiteral("its keyword \"%1\" is left out: a keyword is made of letters, digits, "
                                              "\"-\", \"_\" and \".\"").arg(e.Keyword.left(MaxKeywordLength + 8));
                } else if (favouriteKeywords.contains(e.Keyword.toLower())) {
                    step.why = QStringLiteral("its keyword \"%1\" is left out: another favourite has it").arg(e.Keyword);
                } else {
                    step.keyword = e.Keyword;
                    // Stored lower-cased, so a later "Wiki" is refused once "wiki" has been given.
                    favouriteKeywords.insert(e.Keyword.toLower());
                }
            }
        }
        steps << step;
    }
    return steps;
}
