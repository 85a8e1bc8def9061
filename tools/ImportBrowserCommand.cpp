// sondera-catalogue import-browser: the search engines of a browser profile
// into a catalogue file.
#include "tools/CatalogueFile.h"
#include "tools/Command.h"

#include "catalogue/Attributes.h"
#include "catalogue/CatalogueFiles.h"
#include "catalogue/CatalogueXml.h"
#include "catalogue/SuggestAddress.h"
#include "exchange/BrowserImport.h"
#include "exchange/BrowserProfiles.h"

#include <QSet>

#include <string_view>

namespace {

// The first section element titled `title` in the first section's subtree;
// made as the last child of the first section when there is none.
pugi::xml_node browserTargetCategory(pugi::xml_document& doc, const QString& title, bool* made)
{
    // A document element with no section child gives a null node at once and leaves `*made`
    // untouched, so the caller must set it beforehand, as importBrowser does.
    pugi::xml_node first = doc.document_element().child("section");
    if (!first) return {};
    *made = false;
    // This is an iterative depth-first walk in document order that starts at `first` itself, so a
    // first section already titled `title` is returned as it is.
    for (pugi::xml_node n = first; n;) {
        if (n.type() == pugi::node_element && std::string_view(n.name()) == "section" && ElementAttribute(n, "title") == title)
            return n;
        // The walk descends into children before it visits siblings, so the outermost, earliest
        // match in document order wins.
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && n != first && !n.next_sibling()) n = n.parent();
        if (!n || n == first) break;
        n = n.next_sibling();
    }
    // When nothing matched, the new section goes after the first section's existing children, with
    // attributes in the fixed order id, title, autoselect "T", and then empty post, other and
    // link.
    pugi::xml_node category = first.append_child("section");
    for (const auto& [name, value] : {std::pair{"id", NewId()}, std::pair{"title", title}, std::pair{"autoselect", QStringLiteral("T")},
                                      std::pair{"post", QString()}, std::pair{"other", QString()}, std::pair{"link", QString()}})
        category.append_attribute(name).set_value(value.toUtf8().constData());
    *made = true;
    return category;
}

// The identities of the catalogue's engines (EngineIdentity) and, under
// `element`, the keywords (lower-case).
void collectAddressesAndKeywords(const pugi::xml_node& element, QSet<QString>* addresses, QSet<QString>* keywords)
{
    // Only direct element children are looked at here; the recursive call covers every deeper
    // level.
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        // Only sites with non-blank text count, and each identity is built from the text together
        // with the post and other attributes.
        if (addresses && std::string_view(c.name()) == "site" && !IsBlank(ElementText(c)))
            addresses->insert(EngineIdentity(ElementText(c), ElementAttribute(c, "post"), ElementAttribute(c, "other")));
        if (keywords) {
            // Keywords are stored lower-cased, so "Web" and "web" fill one slot of the set.
            if (const QString k = ElementAttribute(c, "keyword"); !k.isEmpty()) keywords->insert(k.toLower());
        }
        // The depth is bounded by the parser's limit, so recursion is safe.
        collectAddressesAndKeywords(c, addresses, keywords);
    }
}

void importBrowser(const QString& cataloguePath, const QString& source, const QString* category, const TTripleDes& cipher)
{
    // The browser's engines are read first, so a source that cannot be read fails before the
    // catalogue is loaded.
    const TBrowserEngineRead read = ReadBrowserEngines(source);
    if (!read.ok) throw TFailure{QStringLiteral("%1: %2").arg(source, read.refusal)};

    pugi::xml_document doc;
    LoadCatalogue(cataloguePath, cipher, doc);
    bool made = false;
    // With --category the titled section may be made in memory; without it, TargetCategory chooses
    // the default category.
    pugi::xml_node target = category ? browserTargetCategory(doc, *category, &made) : TargetCategory(doc, nullptr);
    // The target is null only when the catalogue has no section at all.
    if (!target) throw TFailure{QStringLiteral("%1: the catalogue has no section").arg(cataloguePath)};

    QSet<QString> addresses, keywords;
    // Addresses are gathered from the whole catalogue, but keywords only from the first section's
    // subtree, which is the section the entries go into.
    collectAddressesAndKeywords(doc.document_element(), &addresses, nullptr);
    collectAddressesAndKeywords(doc.document_element().child("section"), nullptr, &keywords);
    const QList<TBrowserImportStep> steps = PlanBrowserImport(read.engines, addresses, keywords, false);

    const QString targetTitle = ElementAttribute(target, "title");
    QString report;
    int added = 0;
    for (const TBrowserImportStep& step : steps) {
        const TBrowserEngine& e = *step.engine;
        // A skipped engine's reason loses one trailing full stop, so "hidden." is printed as
        // `Skipped "X": hidden.` with a single stop.
        if (!step.add) {
            QString why = step.why;
            if (why.endsWith(u'.')) why.chop(1);
            report += QStringLiteral("Skipped \"%1\": %2.\n").arg(EscapeControls(e.Name), EscapeControls(why));
            continue;
        }
        // Added sites are appended in step order as the last children of the target.
        pugi::xml_node site = target.append_child("site");
        const auto set = [&site](const char* name, const QString& value) {
            site.append_attribute(name).set_value(value.toUtf8().constData());
        };
        set("id", NewId());
        set("title", e.Engine.Title);
        set("autoselect", QStringLiteral("T"));
        set("post", e.Engine.PostField);
        set("other", e.Engine.OtherFields);
        set("link", QString());
        // The keyword is written only when the plan kept one for this engine.
        if (!step.keyword.isEmpty()) set("keyword", step.keyword);
        // A suggestion address is kept only when IsSuggestAddress accepts it; otherwise the
        // attribute is left out.
        if (IsSuggestAddress(e.Engine.Suggest)) set("suggest", e.Engine.Suggest);
        // The address is the element's text, which is where collectAddressesAndKeywords and
        // ElementText read it from.
        site.text().set(e.Engine.Address.toUtf8().constData());
        ++added;
        QString line = QStringLiteral("Added \"%1\" to \"%2\"").arg(EscapeControls(e.Name), EscapeControls(targetTitle));
        if (!step.keyword.isEmpty()) line += QStringLiteral(" with the keyword \"%1\"").arg(step.keyword);
        if (!step.why.isEmpty()) line += QStringLiteral("; ") + EscapeControls(step.why);
        report += line + QStringLiteral(".\n");
        // Warnings go to standard error only for engines that were added, because a skipped engine
        // leaves the loop at the `continue` above.
        for (const QString& w : e.Warnings) PrintError(QStringLiteral("warning: %1: %2").arg(e.Name, w));
    }
    // The file is rewritten only when something was added, so a section made by
    // browserTargetCategory is dropped if every engine was skipped.
    if (added > 0) WriteCatalogueFile(cataloguePath, SerialiseCatalogueDocument(doc), cipher);
    // For example, three steps with two of them added end the report with "2 of 3 engines added.".
    report += QStringLiteral("%1 of %2 engines added.\n").arg(added).arg(steps.size());
    // The report is printed only after the write, so a write that throws prints none of it.
    WriteStdout(report.toUtf8());
}

int run(const TArguments& args)
{
    // The value is read whether or not the option was given; Has decides whether a pointer to it
    // is passed on.
    const QString category = args.Value("--category");
    importBrowser(args.Operand(0), args.Operand(1), args.Has("--category") ? &category : nullptr, args.Cipher());
    return 0;
}

} // namespace

TCommand ImportBrowserCommand()
{
    return {.Name = "import-browser",
            .Synopsis = "[--category TITLE] [--passphrase TEXT]\nCATALOGUE SOURCE",
            .Help = "Add the search engines of a browser to the catalogue file\n"
                    "CATALOGUE. SOURCE is a Firefox or Chromium-family (Chrome,\n"
                    "Brave, Edge, Vivaldi) profile folder, or the file the engines are\n"
                    "kept in (search.json.mozlz4 or \"Web Data\"). Each engine becomes\n"
                    "an entry of the category titled TITLE in the first section (made\n"
                    "there if missing), or of the first category of the first\n"
                    "section; its keyword comes along unless another entry of that\n"
                    "section has it. Engines whose address is already in CATALOGUE,\n"
                    "engines Firefox ships itself, engines hidden or inactive in the\n"
                    "browser and keywords without {searchTerms} are skipped. One\n"
                    "line per engine says what was added or skipped and why.\n"
                    "The browser's files are only read.",
            .Options = {"--category", "--passphrase"},
            .Operands = {QStringLiteral("CATALOGUE"), QStringLiteral("SOURCE")},
            .Run = run};
}
