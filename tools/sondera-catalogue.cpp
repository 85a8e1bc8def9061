// sondera-catalogue: backs up, inspects and repairs the program's encrypted
// catalogue files from the command line.
#include "core/FileLocations.h"
#include "core/Settings.h"
#include "catalogue/CatalogueFiles.h"
#include "catalogue/CatalogueXml.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <string>

namespace {

const char* const HelpText =
    "Usage: sondera-catalogue decrypt [--passphrase TEXT] FILE\n"
    "       sondera-catalogue encrypt [--passphrase TEXT] INPUT OUTPUT\n"
    "       sondera-catalogue show [--passphrase TEXT] FILE\n"
    "       sondera-catalogue paths\n"
    "       sondera-catalogue --help\n"
    "\n"
    "Backs up, inspects and repairs Sondera's encrypted catalogue files\n"
    "(favourites.dat and sites.dat; \"paths\" shows where they are).\n"
    "\n"
    "Commands:\n"
    "  decrypt   Write the decrypted document of FILE to standard output,\n"
    "            byte for byte.\n"
    "  encrypt   Encrypt the bytes of INPUT into the catalogue file OUTPUT.\n"
    "            OUTPUT is replaced only once it has been written in full.\n"
    "  show      Print the catalogue in FILE as an indented tree: the titles,\n"
    "            and for each site its address and its post fields.\n"
    "  paths     Print the favourites file, the catalogue file and the\n"
    "            history file that Sondera installed beside this tool uses,\n"
    "            one per line.\n"
    "\n"
    "Options:\n"
    "  --passphrase TEXT  The passphrase the file is encrypted with. Without it\n"
    "                     the program's own setting \"CataloguePassphrase\" is\n"
    "                     used, or the built-in passphrase when that is empty.\n"
    "  --help             Show this text.\n"
    "\n"
    "Exit status: 0 on success; 1 when a file cannot be read, decrypted or\n"
    "written (with a one-line error on standard error; \"Invalid file format\"\n"
    "means the file is not a catalogue file or the passphrase is wrong);\n"
    "2 for wrong usage.\n";

struct TUsageError {
    QString message;
};

struct TFailure {
    QString message;
};

void printError(const QString& message)
{
    std::fprintf(stderr, "sondera-catalogue: %s\n", message.toLocal8Bit().constData());
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw TFailure{QStringLiteral("cannot read \"%1\": %2").arg(path, file.errorString())};
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw TFailure{QStringLiteral("cannot read \"%1\": %2").arg(path, file.errorString())};
    return bytes;
}

QByteArray decryptFile(const QString& path, const TTripleDes& cipher)
{
    const QByteArray encrypted = readFile(path);
    try {
        return DecryptCatalogueBytes(encrypted, cipher);
    } catch (const ECipherException& e) {
        throw TFailure{QStringLiteral("%1: %2").arg(path, QString::fromUtf8(e.what()))};
    }
}

void writeStdout(const QByteArray& bytes)
{
    if (std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout) != std::size_t(bytes.size())
        || std::fflush(stdout) != 0)
        throw TFailure{QStringLiteral("cannot write to standard output")};
}

void showChildren(const pugi::xml_node& element, int depth, QString& out)
{
    const QString indent(2 * depth, u' ');
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        out += indent + ElementAttribute(c, "title") + u'\n';
        if (std::string_view(c.name()) == "site") {
            out += indent + QStringLiteral("  Address: ") + ElementText(c) + u'\n';
            if (!ElementAttribute(c, "post").isEmpty()) out += indent + QStringLiteral("  Post field: ") + ElementAttribute(c, "post") + u'\n';
            if (!ElementAttribute(c, "other").isEmpty()) out += indent + QStringLiteral("  Other fields: ") + ElementAttribute(c, "other") + u'\n';
        }
        // The depth is bounded by the parser's limit, so recursion is safe.
        showChildren(c, depth + 1, out);
    }
}

int run(const QStringList& args)
{
    QString command;
    QString passphrase;
    bool havePassphrase = false;
    QStringList files;
    bool optionsDone = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (!optionsDone && a == QLatin1String("--help")) {
            std::fputs(HelpText, stdout);
            return 0;
        }
        if (!optionsDone && a == QLatin1String("--")) {
            optionsDone = true;
        } else if (!optionsDone && a == QLatin1String("--passphrase")) {
            if (++i >= args.size()) throw TUsageError{QStringLiteral("--passphrase needs a value")};
            passphrase = args[i];
            havePassphrase = true;
        } else if (!optionsDone && a.startsWith(QLatin1String("--passphrase="))) {
            passphrase = a.mid(13);
            havePassphrase = true;
        } else if (!optionsDone && a.startsWith(u'-') && a.size() > 1) {
            throw TUsageError{QStringLiteral("unknown option %1").arg(a)};
        } else if (command.isEmpty()) {
            command = a;
        } else {
            files << a;
        }
    }
    if (command.isEmpty()) throw TUsageError{QStringLiteral("no command given")};
    if (command == QLatin1String("paths")) {
        if (!files.isEmpty()) throw TUsageError{QStringLiteral("paths takes no arguments")};
        // The program sits beside this tool, in the same bin directory.
        const TFileLocations locations(QCoreApplication::applicationDirPath() + QStringLiteral("/sondera"));
        writeStdout((locations.CatalogueFilePath(FavouritesFileName) + u'\n' + locations.CatalogueFilePath(SitesFileName)
                     + u'\n' + locations.HistoryFilePath() + u'\n')
                        .toUtf8());
        return 0;
    }
    const qsizetype wanted = command == QLatin1String("encrypt") ? 2 : 1;
    if (command != QLatin1String("decrypt") && command != QLatin1String("encrypt") && command != QLatin1String("show"))
        throw TUsageError{QStringLiteral("unknown command %1").arg(command)};
    if (files.size() != wanted)
        throw TUsageError{QStringLiteral("%1 takes %2").arg(command, wanted == 2 ? QStringLiteral("INPUT and OUTPUT") : QStringLiteral("one FILE"))};

    if (!havePassphrase)
        passphrase = SettingOrDefault(CataloguePassphraseSetting, QString::fromLatin1(DefaultCataloguePassphrase));
    const TCatalogueKey key = CatalogueKey(passphrase);
    const TTripleDes cipher(key.data());

    if (command == QLatin1String("decrypt")) {
        writeStdout(decryptFile(files[0], cipher));
    } else if (command == QLatin1String("encrypt")) {
        const QByteArray plain = readFile(files[0]);
        try {
            WriteFileAtomically(files[1], EncryptCatalogueBytes(plain, cipher));
        } catch (const ECatalogueSaveError& e) {
            throw TFailure{QString::fromUtf8(e.what())};
        }
    } else {
        const QByteArray plain = decryptFile(files[0], cipher);
        pugi::xml_document doc;
        QString reason;
        if (!ParseCatalogueDocument(plain, doc, &reason))
            throw TFailure{QStringLiteral("%1: not a catalogue document (%2)").arg(files[0], reason)};
        QString out;
        showChildren(doc.document_element(), 0, out);
        writeStdout(out.toUtf8());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Veltrana"));
    QCoreApplication::setApplicationName(QStringLiteral("Sondera"));
    try {
        return run(QCoreApplication::arguments());
    } catch (const TUsageError& e) {
        printError(e.message);
        std::fputs("Try 'sondera-catalogue --help' for more information.\n", stderr);
        return 2;
    } catch (const TFailure& e) {
        printError(e.message);
        return 1;
    } catch (const std::exception& e) {
        printError(QString::fromUtf8(e.what()));
        return 1;
    }
}
