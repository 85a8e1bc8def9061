// seal-catalogue: a build step. Checks that a readable catalogue document
// parses and encrypts it with the program's own passphrase, so the files the
// program ships open with the key every installation derives by default.
// It ignores the builder's own settings on purpose: a passphrase set on the
// build machine must not end up in the shipped files.
#include "catalogue/CatalogueFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fputs("Usage: seal-catalogue INPUT.xml OUTPUT.dat\n", stderr);
        return 2;
    }
    QFile input(args[1]);
    if (!input.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "seal-catalogue: cannot read %s: %s\n", qPrintable(args[1]), qPrintable(input.errorString()));
        return 1;
    }
    const QByteArray plain = input.readAll();
    pugi::xml_document doc;
    QString reason;
    if (!ParseCatalogueDocument(plain, doc, &reason)) {
        std::fprintf(stderr, "seal-catalogue: %s is not a catalogue document: %s\n", qPrintable(args[1]), qPrintable(reason));
        return 1;
    }
    const TCatalogueKey key = CatalogueKey(QString::fromLatin1(DefaultCataloguePassphrase));
    try {
        WriteFileAtomically(args[2], EncryptCatalogueBytes(plain, TTripleDes(key.data())));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "seal-catalogue: %s\n", e.what());
        return 1;
    }
    return 0;
}
