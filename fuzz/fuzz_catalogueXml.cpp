// The XML conversion alone: document -> tree -> document -> tree. Whatever
// the program can load, it must write so that it reads back the same.
#include "FuzzSupport.h"

#include "catalogue/CatalogueFiles.h"
#include "catalogue/CatalogueXml.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTreeWidget* tree = FuzzTree();
    static QTreeWidget* second = new QTreeWidget;

    pugi::xml_document doc;
    if (!ParseCatalogueDocument(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), doc)) return 0;
    tree->clear();
    BuildTreeFromXml(doc.document_element(), tree, nullptr);

    pugi::xml_document out;
    out.load_string("<sites></sites>");
    if (auto first = asNode(tree->topLevelItem(0))) BuildXmlFromTree(out.document_element(), first, false);
    const QByteArray written = SerialiseCatalogueDocument(out);

    pugi::xml_document back;
    if (!ParseCatalogueDocument(written, back)) FuzzFailure("written document does not parse");
    second->clear();
    BuildTreeFromXml(back.document_element(), second, nullptr);
    const QStringList before = TreeShape(tree), after = TreeShape(second);
    if (after != before) {
        for (qsizetype i = 0; i < qMax(before.size(), after.size()); ++i)
            if (before.value(i) != after.value(i)) {
                fprintf(stderr, "before: %s\nafter:  %s\n", qPrintable(before.value(i).toUtf8().toPercentEncoding(" /:|={}")),
                        qPrintable(after.value(i).toUtf8().toPercentEncoding(" /:|={}")));
                break;
            }
        FuzzFailure("tree changed over a save and reload");
    }
    tree->clear();
    second->clear();
    return 0;
}
