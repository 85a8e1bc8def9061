#include "exchange/BrowserImport.h"

#include "catalogue/Attributes.h"
#include "catalogue/Keywords.h"

QList<TBrowserImportStep> PlanBrowserImport(const QList<TBrowserEngine>& engines, QSet<QString> addresses,
                                            QSet<QString> favouriteKeywords, bool takeHidden)
{
    QList<TBrowserImportStep> steps;
    steps.reserve(engines.size());
    for (const TBrowserEngine& e : engines) {
        TBrowserImportStep step;
        step.engine = &e;
        const QString address = Trim32(e.Engine.Address);
        if (!e.Skipped.isEmpty()) {
            step.why = e.Skipped;
        } else if (addresses.contains(address)) {
            step.why = QStringLiteral("its address is already in the catalogue");
        } else if (e.Hidden && !takeHidden) {
            step.offered = true;
            step.why = QStringLiteral("it is hidden in the browser");
        } else {
            step.add = true;
            addresses.insert(address);
            if (!e.Keyword.isEmpty()) {
                if (!IsValidKeyword(e.Keyword)) {
                    step.why = QStringLiteral("its keyword \"%1\" is left out: a keyword is made of letters, digits, "
                                              "\"-\", \"_\" and \".\"").arg(e.Keyword.left(MaxKeywordLength + 8));
                } else if (favouriteKeywords.contains(e.Keyword.toLower())) {
                    step.why = QStringLiteral("its keyword \"%1\" is left out: another favourite has it").arg(e.Keyword);
                } else {
                    step.keyword = e.Keyword;
                    favouriteKeywords.insert(e.Keyword.toLower());
                }
            }
        }
        steps << step;
    }
    return steps;
}
