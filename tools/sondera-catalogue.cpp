// sondera-catalogue: backs up, inspects and repairs the program's encrypted
// catalogue files from the command line.
#include "core/FileLocations.h"
#include "core/Settings.h"
#include "catalogue/CatalogueFiles.h"
#include "catalogue/Attributes.h"
#include "catalogue/CatalogueXml.h"
#include "catalogue/OpenSearch.h"
#include "tools/CheckCommand.h"
#include "exchange/BrowserImport.h"
#include "exchange/BrowserProfiles.h"
#include "catalogue/SuggestAddress.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <cstdio>
#include <string>

namespace {

const char* const HelpText =
    "Usage: sondera-catalogue decrypt [--passphrase TEXT] FILE\n"
    "       sondera-catalogue encrypt [--passphrase TEXT] INPUT OUTPUT\n"
    "       sondera-catalogue show [--passphrase TEXT] FILE\n"
    "       sondera-catalogue import-opensearch [--category TITLE] [--passphrase TEXT]\n"
    "                         CATALOGUE DESCRIPTION\n"
    "       sondera-catalogue export-opensearch [--passphrase TEXT] CATALOGUE DIRECTORY\n"
    "       sondera-catalogue check [--text TEXT] [--jobs N] [--timeout SECONDS]\n"
    "                         [--json] [--passphrase TEXT] CATALOGUE\n"
    "       sondera-catalogue import-browser [--category TITLE] [--passphrase TEXT]\n"
    "                         CATALOGUE SOURCE\n"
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
    "            the keywords, and for each site its address and its post\n"
    "            fields. Control characters are shown escaped (\\t, \\n, \\r,\n"
    "            \\x1b, \\u009b).\n"
    "  import-opensearch\n"
    "            Read the OpenSearch description in the file DESCRIPTION and add\n"
    "            its search engine to the catalogue file CATALOGUE, as the last\n"
    "            entry of the first category titled TITLE (--category), or of\n"
    "            the first category of the first section. The engine gets a new\n"
    "            id and Auto Select \"T\". CATALOGUE is replaced only once it\n"
    "            has been written in full. A description that is refused (too\n"
    "            large, not an OpenSearch description, no ShortName, no text/html\n"
    "            Url, an address that is not http or https, no {searchTerms})\n"
    "            changes nothing; warnings go to standard error.\n"
    "  export-opensearch\n"
    "            Write one OpenSearch description per search engine of\n"
    "            CATALOGUE into DIRECTORY (made if missing), named after the\n"
    "            engines' titles (a repeated title gets \" (2)\", \" (3)\" ...).\n"
    "            Existing files are never replaced: if any of the names is\n"
    "            taken, nothing is written.\n"
    "  check     Load the search of every engine of CATALOGUE (GET and form\n"
    "            post, as a search sends it, for TEXT, \"test\" unless --text\n"
    "            says otherwise) in a hidden page of the web engine, with no\n"
    "            display and no stored browsing data, and print one line per\n"
    "            engine in catalogue order (verdict, title, detail, time in\n"
    "            ms), then a summary line. Verdicts: ok (the final page loaded\n"
    "            with a status below 400 on the address's host), moved (the\n"
    "            final page is on another host; a leading \"www.\" does not\n"
    "            count), http-error (status 400 or above), unreachable (name\n"
    "            not found, connection refused, TLS failure), timeout. Exit\n"
    "            status 0 when every engine is ok, 1 when any is not, 2 for\n"
    "            wrong usage or a catalogue that cannot be read.\n"
    "  import-browser\n"
    "            Add the search engines of a browser to the catalogue file\n"
    "            CATALOGUE. SOURCE is a Firefox or Chromium-family (Chrome,\n"
    "            Brave, Edge, Vivaldi) profile folder, or the file the engines are\n"
    "            kept in (search.json.mozlz4 or \"Web Data\"). Each engine becomes\n"
    "            an entry of the category titled TITLE in the first section (made\n"
    "            there if missing), or of the first category of the first\n"
    "            section; its keyword comes along unless another entry of that\n"
    "            section has it. Engines whose address is already in CATALOGUE,\n"
    "            engines Firefox ships itself, engines hidden or inactive in the\n"
    "            browser and keywords without {searchTerms} are skipped. One\n"
    "            line per engine says what was added or skipped and why.\n"
    "            The browser's files are only read.\n"
    "  paths     Print the favourites file, the catalogue file and the\n"
    "            history file that Sondera installed beside this tool uses,\n"
    "            one per line.\n"
    "\n"
    "Options:\n"
    "  --category TITLE   import-opensearch, import-browser: the category that\n"
    "                     receives the engines.\n"
    "  --passphrase TEXT  The passphrase the file is encrypted with. Without it\n"
    "                     the program's own setting \"CataloguePassphrase\" is\n"
    "                     used, or the built-in passphrase when that is empty.\n"
    "  --text TEXT        check: the search text (default \"test\").\n"
    "  --jobs N           check: pages loading at once (default 4).\n"
    "  --timeout SECONDS  check: time allowed for each engine (default 20).\n"
    "  --json             check: one JSON array of objects with id, title,\n"
    "                     verdict, status, final, detail and ms instead.\n"
    "  --help             Show this text.\n"
    "\n"
    "Exit status: 0 on success; 1 when a file cannot be read, decrypted or\n"
    "written, a description or browser source is refused, or (show) holds a document the\n"
    "program would not load (with a one-line error on standard error;\n"
    "\"Invalid file format\" means the file is not a catalogue file or the\n"
    "passphrase is wrong; \"not a catalogue document\" names the XML\n"
    "error); 2 for wrong usage.\n";

struct TUsageError {
    QString message;
};

struct TFailure {
    QString message;
};

// Control characters shown as escapes, so that what a file holds can never
// drive the terminal (colours, cursor moves, window titles) or break a line.
QString escapeControls(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\t') out += QLatin1String("\\t");
        else if (u == u'\n') out += QLatin1String("\\n");
        else if (u == u'\r') out += QLatin1String("\\r");
        else if (u < 0x20 || u == 0x7F) out += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
        else if (u >= 0x80 && u < 0xA0) out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        else out += c;
    }
    return out;
}

void printError(const QString& message)
{
    std::fprintf(stderr, "sondera-catalogue: %s\n", escapeControls(message).toLocal8Bit().constData());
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

// Parses the decrypted document of `path` as the program would load it; a
// document the program would refuse fails with the reason.
void parseCatalogueFile(const QString& path, const TTripleDes& cipher, pugi::xml_document& doc)
{
    const QByteArray plain = decryptFile(path, cipher);
    QString reason;
    if (!ParseCatalogueDocument(plain, doc, &reason))
        throw TFailure{QStringLiteral("%1: not a catalogue document (%2)").arg(path, reason)};
}

void showChildren(const pugi::xml_node& element, int depth, QString& out)
{
    const QString indent(2 * depth, u' ');
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        out += indent + escapeControls(ElementAttribute(c, "title")) + u'\n';
        if (const QString keyword = ElementAttribute(c, "keyword"); !keyword.isEmpty())
            out += indent + QStringLiteral("  Keyword: ") + escapeControls(keyword) + u'\n';
        if (std::string_view(c.name()) == "site") {
            out += indent + QStringLiteral("  Address: ") + escapeControls(ElementText(c)) + u'\n';
            const QString post = ElementAttribute(c, "post"), other = ElementAttribute(c, "other");
            if (!post.isEmpty()) out += indent + QStringLiteral("  Post field: ") + escapeControls(post) + u'\n';
            if (!other.isEmpty()) out += indent + QStringLiteral("  Other fields: ") + escapeControls(other) + u'\n';
        }
        // The depth is bounded by the parser's limit, so recursion is safe.
        showChildren(c, depth + 1, out);
    }
}

void loadCatalogue(const QString& path, const TTripleDes& cipher, pugi::xml_document& doc)
{
    QString reason;
    if (!ParseCatalogueDocument(decryptFile(path, cipher), doc, &reason))
        throw TFailure{QStringLiteral("%1: not a catalogue document (%2)").arg(path, reason)};
}

// The first section element (in document order) titled `title`; without a
// title, the first category of the first section, or that section when it
// has no category.
pugi::xml_node targetCategory(const pugi::xml_document& doc, const QString* title)
{
    const pugi::xml_node root = doc.document_element();
    if (!title) {
        const pugi::xml_node section = root.child("section");
        const pugi::xml_node category = section.child("section");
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

void importOpenSearch(const QString& cataloguePath, const QString& descriptionPath, const QString* category,
                      const TTripleDes& cipher)
{
    QFile description(descriptionPath);
    if (!description.open(QIODevice::ReadOnly))
        throw TFailure{QStringLiteral("cannot read \"%1\": %2").arg(descriptionPath, description.errorString())};
    const QByteArray bytes = description.read(MaxOpenSearchDescriptionSize + 1);
    const TOpenSearchReadResult read = ReadOpenSearchDescription(bytes);
    if (!read.ok) throw TFailure{QStringLiteral("%1: %2").arg(descriptionPath, read.refusal)};

    pugi::xml_document doc;
    loadCatalogue(cataloguePath, cipher, doc);
    pugi::xml_node target = targetCategory(doc, category);
    if (!target)
        throw TFailure{category ? QStringLiteral("%1: no category titled \"%2\"").arg(cataloguePath, *category)
                                : QStringLiteral("%1: the catalogue has no section").arg(cataloguePath)};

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
    if (IsSuggestAddress(e.Suggest)) set("suggest", e.Suggest);
    site.text().set(e.Address.toUtf8().constData());
    try {
        WriteFileAtomically(cataloguePath, EncryptCatalogueBytes(SerialiseCatalogueDocument(doc), cipher));
    } catch (const ECatalogueSaveError& err) {
        throw TFailure{QString::fromUtf8(err.what())};
    }
    for (const QString& w : read.warnings) printError(QStringLiteral("warning: ") + w);
    writeStdout(QStringLiteral("Added \"%1\" to \"%2\".\n").arg(e.Title, ElementAttribute(target, "title")).toUtf8());
}

// The first section element titled `title` in the first section's subtree;
// made as the last child of the first section when there is none.
pugi::xml_node browserTargetCategory(pugi::xml_document& doc, const QString& title, bool* made)
{
    pugi::xml_node first = doc.document_element().child("section");
    if (!first) return {};
    *made = false;
    for (pugi::xml_node n = first; n;) {
        if (n.type() == pugi::node_element && std::string_view(n.name()) == "section" && ElementAttribute(n, "title") == title)
            return n;
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && n != first && !n.next_sibling()) n = n.parent();
        if (!n || n == first) break;
        n = n.next_sibling();
    }
    pugi::xml_node category = first.append_child("section");
    for (const auto& [name, value] : {std::pair{"id", NewId()}, std::pair{"title", title}, std::pair{"autoselect", QStringLiteral("T")},
                                      std::pair{"post", QString()}, std::pair{"other", QString()}, std::pair{"link", QString()}})
        category.append_attribute(name).set_value(value.toUtf8().constData());
    *made = true;
    return category;
}

void collectAddressesAndKeywords(const pugi::xml_node& element, QSet<QString>* addresses, QSet<QString>* keywords)
{
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        if (addresses && std::string_view(c.name()) == "site" && !IsBlank(ElementText(c)))
            addresses->insert(EngineIdentity(ElementText(c), ElementAttribute(c, "post"), ElementAttribute(c, "other")));
        if (keywords) {
            if (const QString k = ElementAttribute(c, "keyword"); !k.isEmpty()) keywords->insert(k.toLower());
        }
        // The depth is bounded by the parser's limit, so recursion is safe.
        collectAddressesAndKeywords(c, addresses, keywords);
    }
}

void importBrowser(const QString& cataloguePath, const QString& source, const QString* category, const TTripleDes& cipher)
{
    const TBrowserEngineRead read = ReadBrowserEngines(source);
    if (!read.ok) throw TFailure{QStringLiteral("%1: %2").arg(source, read.refusal)};

    pugi::xml_document doc;
    loadCatalogue(cataloguePath, cipher, doc);
    bool made = false;
    pugi::xml_node target = category ? browserTargetCategory(doc, *category, &made) : targetCategory(doc, nullptr);
    if (!target) throw TFailure{QStringLiteral("%1: the catalogue has no section").arg(cataloguePath)};

    QSet<QString> addresses, keywords;
    collectAddressesAndKeywords(doc.document_element(), &addresses, nullptr);
    collectAddressesAndKeywords(doc.document_element().child("section"), nullptr, &keywords);
    const QList<TBrowserImportStep> steps = PlanBrowserImport(read.engines, addresses, keywords, false);

    const QString targetTitle = ElementAttribute(target, "title");
    QString report;
    int added = 0;
    for (const TBrowserImportStep& step : steps) {
        const TBrowserEngine& e = *step.engine;
        if (!step.add) {
            QString why = step.why;
            if (why.endsWith(u'.')) why.chop(1);
            report += QStringLiteral("Skipped \"%1\": %2.\n").arg(escapeControls(e.Name), escapeControls(why));
            continue;
        }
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
        if (!step.keyword.isEmpty()) set("keyword", step.keyword);
        if (IsSuggestAddress(e.Engine.Suggest)) set("suggest", e.Engine.Suggest);
        site.text().set(e.Engine.Address.toUtf8().constData());
        ++added;
        QString line = QStringLiteral("Added \"%1\" to \"%2\"").arg(escapeControls(e.Name), escapeControls(targetTitle));
        if (!step.keyword.isEmpty()) line += QStringLiteral(" with the keyword \"%1\"").arg(step.keyword);
        if (!step.why.isEmpty()) line += QStringLiteral("; ") + escapeControls(step.why);
        report += line + QStringLiteral(".\n");
        for (const QString& w : e.Warnings) printError(QStringLiteral("warning: %1: %2").arg(e.Name, w));
    }
    if (added > 0) {
        try {
            WriteFileAtomically(cataloguePath, EncryptCatalogueBytes(SerialiseCatalogueDocument(doc), cipher));
        } catch (const ECatalogueSaveError& err) {
            throw TFailure{QString::fromUtf8(err.what())};
        }
    }
    report += QStringLiteral("%1 of %2 engines added.\n").arg(added).arg(steps.size());
    writeStdout(report.toUtf8());
}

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

void exportOpenSearch(const QString& cataloguePath, const QString& directory, const TTripleDes& cipher)
{
    pugi::xml_document doc;
    loadCatalogue(cataloguePath, cipher, doc);
    QList<TOpenSearchEngine> engines;
    collectSites(doc.document_element(), engines);
    QStringList titles;
    for (const TOpenSearchEngine& e : engines) titles << e.Title;
    const QStringList names = OpenSearchFileNames(titles);

    const QDir dir(directory);
    if (!QDir().mkpath(directory)) throw TFailure{QStringLiteral("cannot make the directory \"%1\"").arg(directory)};
    for (const QString& name : names)
        if (QFileInfo::exists(dir.filePath(name)))
            throw TFailure{QStringLiteral("\"%1\" already exists; nothing was written").arg(dir.filePath(name))};
    try {
        for (qsizetype i = 0; i < engines.size(); ++i)
            WriteFileAtomically(dir.filePath(names[i]), WriteOpenSearchDescription(engines[i]));
    } catch (const ECatalogueSaveError& err) {
        throw TFailure{QString::fromUtf8(err.what())};
    }
    writeStdout(QStringLiteral("Wrote %1 descriptions to \"%2\".\n").arg(engines.size()).arg(directory).toUtf8());
}

int run(const QStringList& args)
{
    QString command;
    QString passphrase;
    bool havePassphrase = false;
    QString category;
    bool haveCategory = false;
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
        } else if (!optionsDone && a == QLatin1String("--category")) {
            if (++i >= args.size()) throw TUsageError{QStringLiteral("--category needs a value")};
            category = args[i];
            haveCategory = true;
        } else if (!optionsDone && a.startsWith(QLatin1String("--category="))) {
            category = a.mid(11);
            haveCategory = true;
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
    const bool importing = command == QLatin1String("import-opensearch");
    const bool exporting = command == QLatin1String("export-opensearch");
    const bool importingBrowser = command == QLatin1String("import-browser");
    const qsizetype wanted = command == QLatin1String("encrypt") || importing || exporting || importingBrowser ? 2 : 1;
    if (command != QLatin1String("decrypt") && command != QLatin1String("encrypt") && command != QLatin1String("show")
        && !importing && !exporting && !importingBrowser)
        throw TUsageError{QStringLiteral("unknown command %1").arg(command)};
    if (haveCategory && !importing && !importingBrowser)
        throw TUsageError{QStringLiteral("--category belongs to import-opensearch and import-browser")};
    if (files.size() != wanted) {
        const QString takes = importingBrowser ? QStringLiteral("CATALOGUE and SOURCE")
            : importing ? QStringLiteral("CATALOGUE and DESCRIPTION")
            : exporting                 ? QStringLiteral("CATALOGUE and DIRECTORY")
            : wanted == 2               ? QStringLiteral("INPUT and OUTPUT")
                                        : QStringLiteral("one FILE");
        throw TUsageError{QStringLiteral("%1 takes %2").arg(command, takes)};
    }

    if (!havePassphrase)
        passphrase = SettingOrDefault(CataloguePassphraseSetting, QString::fromLatin1(DefaultCataloguePassphrase));
    const TCatalogueKey key = CatalogueKey(passphrase);
    const TTripleDes cipher(key.data());

    if (importingBrowser) {
        importBrowser(files[0], files[1], haveCategory ? &category : nullptr, cipher);
    } else if (importing) {
        importOpenSearch(files[0], files[1], haveCategory ? &category : nullptr, cipher);
    } else if (exporting) {
        exportOpenSearch(files[0], files[1], cipher);
    } else if (command == QLatin1String("decrypt")) {
        writeStdout(decryptFile(files[0], cipher));
    } else if (command == QLatin1String("encrypt")) {
        const QByteArray plain = readFile(files[0]);
        try {
            WriteFileAtomically(files[1], EncryptCatalogueBytes(plain, cipher));
        } catch (const ECatalogueSaveError& e) {
            throw TFailure{QString::fromUtf8(e.what())};
        }
    } else {
        pugi::xml_document doc;
        parseCatalogueFile(files[0], cipher, doc);
        QString out;
        showChildren(doc.document_element(), 0, out);
        writeStdout(out.toUtf8());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The check needs the web engine and so an application of its own.
    if (IsCheckCommand(argc, argv)) return RunCheckCommand(argc, argv);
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
