// sondera-catalogue export-opensearch: one OpenSearch description per engine
// of a catalogue file.
#include "tools/CatalogueFile.h"
#include "tools/Command.h"

#include "catalogue/Attributes.h"
#include "catalogue/CatalogueFiles.h"
#include "catalogue/CatalogueXml.h"
#include "catalogue/OpenSearch.h"
#include "catalogue/SuggestAddress.h"

#include <QDir>
#include <QFileInfo>

#include <string_view>

namespace {

// Walks the tree depth-first, in document order. It adds an engine for each site element whose
// text, the address, is not blank, and it looks inside site elements as well. A suggest attribute
// is kept only when IsSuggestAddress accepts it; otherwise it is left empty.
void collectSites(const pugi::xml_node& element, QList<TOpenSearchEngine>& engines)
{
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        if (std::string_view(c.name()) == "site" && !IsBlank(ElementText(c))) {
            const QString suggest = ElementAttribute(c, "suggest");
            engines << TOpenSearchEngine{ElementAttribute(c, "title"), ElementText(c), ElementAttribute(c, "post"),
                                         ElementAttribute(c, "other"), IsSuggestAddress(suggest) ? suggest : QString()};
        }
        // The depth is bounded by the parser's limit, so recursion is safe.
        collectSites(c, engines);
    }
}

int run(const TArguments& args)
{
    const QString directory = args.Operand(1);
    pugi::xml_document doc;
    LoadCatalogue(args.Operand(0), args.Cipher(), doc);
    QList<TOpenSearchEngine> engines;
    collectSites(doc.document_element(), engines);
    QStringList titles;
    for (const TOpenSearchEngine& e : engines) titles << e.Title;
    // One file name per title, in the same order, so names[i] is the file of engines[i].
    const QStringList names = OpenSearchFileNames(titles);

    const QDir dir(directory);
    // The directory is made before taken names are checked, so a refused run may still leave a
    // new, empty directory behind.
    if (!QDir().mkpath(directory)) throw TFailure{QStringLiteral("cannot make the directory \"%1\"").arg(directory)};
    // Every name is checked before any file is written, so a single taken name stops the run with
    // no description written.
    for (const QString& name : names)
        if (QFileInfo::exists(dir.filePath(name)))
            throw TFailure{QStringLiteral("\"%1\" already exists; nothing was written").arg(dir.filePath(name))};
    // A save error partway through becomes a TFailure with exit status 1; the files written before
    // it are not removed here.
    try {
        for (qsizetype i = 0; i < engines.size(); ++i)
            WriteFileAtomically(dir.filePath(names[i]), WriteOpenSearchDescription(engines[i]));
    } catch (const ECatalogueSaveError& err) {
        throw TFailure{QString::fromUtf8(err.what())};
    }
    // With no engines this still succeeds and reports "Wrote 0 descriptions".
    WriteStdout(QStringLiteral("Wrote %1 descriptions to \"%2\".\n").arg(engines.size()).arg(directory).toUtf8());
    return 0;
}

} // namespace

TCommand ExportOpenSearchCommand()
{
    return {.Name = "export-opensearch",
            .Synopsis = "[--passphrase TEXT] CATALOGUE DIRECTORY",
            .Help = "Write one OpenSearch description per search engine of\n"
                    "CATALOGUE into DIRECTORY (made if missing), named after the\n"
                    "engines' titles (a repeated title gets \" (2)\", \" (3)\" ...).\n"
                    "Existing files are never replaced: if any of the names is\n"
                    "taken, nothing is written.",
            .Options = {"--passphrase"},
            .Operands = {QStringLiteral("CATALOGUE"), QStringLiteral("DIRECTORY")},
            .Run = run};
}
