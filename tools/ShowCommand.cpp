// sondera-catalogue show: a catalogue as an indented tree, for people.
#include "tools/CatalogueFile.h"
#include "tools/Command.h"

#include "catalogue/CatalogueXml.h"

#include <string_view>

namespace {

// Each level indents by two spaces, and an element's details go two spaces deeper than its title:
// at depth 2, titles get four spaces and details six.
void showChildren(const pugi::xml_node& element, int depth, QString& out)
{
    const QString indent(2 * depth, u' ');
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
        // Only element children are printed and recursed into; other node types are passed over.
        if (c.type() != pugi::node_element) continue;
        // Every element gets a title line, categories as well as sites.
        out += indent + EscapeControls(ElementAttribute(c, "title")) + u'\n';
        if (const QString keyword = ElementAttribute(c, "keyword"); !keyword.isEmpty())
            out += indent + QStringLiteral("  Keyword: ") + EscapeControls(keyword) + u'\n';
        // Only site elements get address, post, other and suggestion lines; empty ones are left
        // out.
        if (std::string_view(c.name()) == "site") {
            out += indent + QStringLiteral("  Address: ") + EscapeControls(ElementText(c)) + u'\n';
            const QString post = ElementAttribute(c, "post"), other = ElementAttribute(c, "other");
            if (!post.isEmpty()) out += indent + QStringLiteral("  Post field: ") + EscapeControls(post) + u'\n';
            if (!other.isEmpty()) out += indent + QStringLiteral("  Other fields: ") + EscapeControls(other) + u'\n';
            if (const QString suggest = ElementAttribute(c, "suggest"); !suggest.isEmpty())
                out += indent + QStringLiteral("  Suggestion address: ") + EscapeControls(suggest) + u'\n';
        }
        // The depth is bounded by the parser's limit, so recursion is safe.
        showChildren(c, depth + 1, out);
    }
}

int run(const TArguments& args)
{
    pugi::xml_document doc;
    LoadCatalogue(args.Operand(0), args.Cipher(), doc);
    QString out;
    // Printing starts with the children of the document element at depth 0, so the root element
    // itself is not printed.
    showChildren(doc.document_element(), 0, out);
    WriteStdout(out.toUtf8());
    return 0;
}

} // namespace

TCommand ShowCommand()
{
    return {.Name = "show",
            .Synopsis = "[--passphrase TEXT] FILE",
            .Help = "Print the catalogue in FILE as an indented tree: the titles,\n"
                    "the keywords of categories and sites, and for each site its\n"
                    "address, its post fields and its suggestion address. Control\n"
                    "characters are shown escaped (\\t, \\n, \\r, \\x1b, \\u009b).",
            .Options = {"--passphrase"},
            .Operands = {QStringLiteral("FILE")},
            .Run = run};
}
