// sondera-catalogue import-opensearch: one engine from an OpenSearch
// description into a catalogue file.
#include "tools/CatalogueFile.h"
#include "tools/Command.h"

#include "catalogue/Attributes.h"
#include "catalogue/CatalogueFiles.h"
#include "catalogue/CatalogueXml.h"
#include "catalogue/OpenSearch.h"
#include "catalogue/SuggestAddress.h"

#include <QFile>

namespace {

int run(const TArguments& args)
{
    // Operand 0 is the catalogue and operand 1 is the description file.
    const QString cataloguePath = args.Operand(0), descriptionPath = args.Operand(1);
    const QString categoryTitle = args.Value("--category");
    // A null category makes TargetCategory fall back to the default category.
    const QString* category = args.Has("--category") ? &categoryTitle : nullptr;
    const TTripleDes cipher = args.Cipher();

    QFile description(descriptionPath);
    if (!description.open(QIODevice::ReadOnly))
        throw TFailure{QStringLiteral("cannot read \"%1\": %2").arg(descriptionPath, description.errorString())};
    // At most one byte more than the limit is read, so an oversized file comes out longer than
    // MaxOpenSearchDescriptionSize without the rest being read, and the reader can refuse it.
    const QByteArray bytes = description.read(MaxOpenSearchDescriptionSize + 1);
    const TOpenSearchReadResult read = ReadOpenSearchDescription(bytes);
    // A refusal throws before the catalogue is even loaded, so nothing is changed.
    if (!read.ok) throw TFailure{QStringLiteral("%1: %2").arg(descriptionPath, read.refusal)};

    pugi::xml_document doc;
    LoadCatalogue(cataloguePath, cipher, doc);
    // The target is null when no category has the title, or, without a title, when there is no
    // section.
    pugi::xml_node target = TargetCategory(doc, category);
    if (!target)
        throw TFailure{category ? QStringLiteral("%1: no category titled \"%2\"").arg(cataloguePath, *category)
                                : QStringLiteral("%1: the catalogue has no section").arg(cataloguePath)};

    // The new site is appended as the last child of the target category.
    const TOpenSearchEngine& e = read.engine;
    pugi::xml_node site = target.append_child("site");
    const auto set = [&site](const char* name, const QString& value) {
        site.append_attribute(name).set_value(value.toUtf8().constData());
    };
    set("id", NewId());
    set("title", e.Title);
    set("autoselect", QStringLiteral("T"));
    set("post", e.PostField);
    set("other", e.OtherFields);
    set("link", QString());
    // A suggestion address is written only when IsSuggestAddress accepts it.
    if (IsSuggestAddress(e.Suggest)) set("suggest", e.Suggest);
    site.text().set(e.Address.toUtf8().constData());
    // The write comes before the warnings and the confirmation, so a failed write prints neither.
    WriteCatalogueFile(cataloguePath, SerialiseCatalogueDocument(doc), cipher);
    for (const QString& w : read.warnings) PrintError(QStringLiteral("warning: ") + w);
    WriteStdout(QStringLiteral("Added \"%1\" to \"%2\".\n").arg(e.Title, ElementAttribute(target, "title")).toUtf8());
    return 0;
}

} // namespace

TCommand ImportOpenSearchCommand()
{
    return {.Name = "import-opensearch",
            .Synopsis = "[--category TITLE] [--passphrase TEXT]\nCATALOGUE DESCRIPTION",
            .Help = "Read the OpenSearch description in the file DESCRIPTION and add\n"
                    "its search engine to the catalogue file CATALOGUE, as the last\n"
                    "entry of the first category titled TITLE (--category), or of\n"
                    "the first category of the first section. The engine gets a new\n"
                    "id and Auto Select \"T\". CATALOGUE is replaced only once it\n"
                    "has been written in full. A description that is refused (too\n"
                    "large, not an OpenSearch description, no ShortName, no text/html\n"
                    "Url, an address that is not http or https, no {searchTerms})\n"
                    "changes nothing; warnings go to standard error.",
            .Options = {"--category", "--passphrase"},
            .Operands = {QStringLiteral("CATALOGUE"), QStringLiteral("DESCRIPTION")},
            .Run = run};
}
