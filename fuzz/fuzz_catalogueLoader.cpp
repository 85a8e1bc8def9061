// The start-up path for one catalogue file: read, decrypt, parse, build.
// The first input byte chooses how the rest is used: as the file's bytes
// (damaged files), or as a document that is encrypted with the catalogue key
// first (so the parser and the tree builder see sensible text).
#include "FuzzSupport.h"

#include "catalogue/BuiltinDocuments.h"
#include "catalogue/CatalogueFiles.h"
#include "catalogue/CatalogueXml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzApplication();
    static TCatalogueNode root;
    // In memory where the system offers it: a file rewritten on a disk for
    // every input costs more than the rest of the run.
    static QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                 ? QStringLiteral("/dev/shm/sondera-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/sondera-fuzz-XXXXXX"));
    static const QString path = dir.filePath(FavouritesFileName);
    static const TCatalogueKey key = CatalogueKey(QString::fromLatin1(DefaultCataloguePassphrase));
    static const TTripleDes cipher(key.data());
    if (size == 0) return 0;

    const bool encryptFirst = data[0] & 1;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QByteArray fileBytes = rest;
    if (encryptFirst) {
        fileBytes = EncryptCatalogueBytes(rest, cipher);
        if (DecryptCatalogueBytes(fileBytes, cipher) != rest) FuzzFailure("encrypt/decrypt round trip");
    }
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) FuzzFailure("cannot write the input file");
        file.write(fileBytes);
    }

    pugi::xml_document doc;
    const TCatalogueFileState state = LoadCatalogueDocument(path, cipher, FavouritesDefault, doc);
    if (state == TCatalogueFileState::Missing) FuzzFailure("existing file reported missing");
    if (encryptFirst) {
        pugi::xml_document check;
        const bool parses = ParseCatalogueDocument(rest, check);
        if (parses != (state == TCatalogueFileState::Loaded)) FuzzFailure("load state disagrees with the parser");
    }
    BuildTreeFromXml(doc.document_element(), nullptr, &root);
    if (state == TCatalogueFileState::Unreadable && root.childCount() != 1) FuzzFailure("fallback document not in force");
    ClearNodes(&root);
    return 0;
}
