/*
 * Wraps the file and cipher errors of the catalogue library into TFailure messages that name the
 * path. Reading runs ReadWholeFile, then DecryptCatalogueFile, then LoadCatalogue. Writing
 * encrypts and replaces the file through WriteFileAtomically, and TargetCategory picks the section
 * an imported site goes into.
 */
#include "tools/CatalogueFile.h"

#include "tools/Command.h"

#include "catalogue/CatalogueFiles.h"
#include "catalogue/CatalogueXml.h"

#include <QFile>

#include <string_view>

QByteArray ReadWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw TFailure{QStringLiteral("cannot read \"%1\": %2").arg(path, file.errorString())};
    QByteArray bytes = file.readAll();
    // A read can fail after a successful open; that case is reported the same way.
    if (file.error() != QFileDevice::NoError)
        throw TFailure{QStringLiteral("cannot read \"%1\": %2").arg(path, file.errorString())};
    return bytes;
}

QByteArray DecryptCatalogueFile(const QString& path, const TTripleDes& cipher)
{
    const QByteArray encrypted = ReadWholeFile(path);
    try {
        return DecryptCatalogueBytes(encrypted, cipher);
    } catch (const ECipherException& e) {
        // Cipher errors get the path as a prefix: the path, a colon, then the library's message.
        throw TFailure{QStringLiteral("%1: %2").arg(path, QString::fromUtf8(e.what()))};
    }
}

void LoadCatalogue(const QString& path, const TTripleDes& cipher, pugi::xml_document& doc)
{
    QString reason;
    if (!ParseCatalogueDocument(DecryptCatalogueFile(path, cipher), doc, &reason))
        throw TFailure{QStringLiteral("%1: not a catalogue document (%2)").arg(path, reason)};
}

void WriteCatalogueFile(const QString& path, const QByteArray& plain, const TTripleDes& cipher)
{
    try {
        WriteFileAtomically(path, EncryptCatalogueBytes(plain, cipher));
    } catch (const ECatalogueSaveError& e) {
        throw TFailure{QString::fromUtf8(e.what())};
    }
}

pugi::xml_node TargetCategory(const pugi::xml_document& doc, const QString* title)
{
    const pugi::xml_node root = doc.document_element();
    if (!title) {
        const pugi::xml_node section = root.child("section");
        const pugi::xml_node category = section.child("section");
        // When the root has no section, both section and category are null, so null is returned.
        return category ? category : section;
    }
    for (pugi::xml_node n = root.first_child(); n;) {
        if (n.type() == pugi::node_element && std::string_view(n.name()) == "section"
            && ElementAttribute(n, "title") == *title)
            return n;
        // Pre-order walk without recursion.
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && !n.next_sibling() && n != root) n = n.parent();
        if (!n || n == root) break;
        n = n.next_sibling();
    }
    return {};
}
