// The XML conversion alone: document -> tree -> document -> tree. Whatever
// the program can load, it must write so that it reads back the same.
#include "FuzzSupport.h"

#include "catalogue/CatalogueFiles.h"
#include "catalogue/CatalogueXml.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzApplication();
    static TCatalogueNode first, second;

    pugi::xml_document doc;
    // Input the parser refuses is not a failure; only loadable documents are checked.
    if (!ParseCatalogueDocument(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), doc)) return 0;
    BuildTreeFromXml(doc.document_element(), nullptr, &first);

    pugi::xml_document out;
    out.load_string("<sites></sites>");
    // An empty tree writes an empty sites element.
    if (first.childCount() > 0) BuildXmlFromTree(out.document_element(), first.child(0), false);
    const QByteArray written = SerialiseCatalogueDocument(out);

    pugi::xml_document back;
    if (!ParseCatalogueDocument(written, back)) FuzzFailure("written document does not parse");
    BuildTreeFromXml(back.document_element(), nullptr, &second);
    const QStringList before = NodeShape(&first), after = NodeShape(&second);
    if (after != before) {
        // Only the first differing line is printed. Everything outside the listed characters is
        // percent-encoded, so control characters show.
        for (qsizetype i = 0; i < qMax(before.size(), after.size()); ++i)
            if (before.value(i) != after.value(i)) {
                fprintf(stderr, "before: %s\nafter:  %s\n", qPrintable(before.value(i).toUtf8().toPercentEncoding(" /:|={}")),
                        qPrintable(after.value(i).toUtf8().toPercentEncoding(" /:|={}")));
                break;
            }
        FuzzFailure("tree changed over a save and reload");
    }
    // The trees are static and are emptied so the next input starts with none.
    ClearNodes(&first);
    ClearNodes(&second);
    return 0;
}
