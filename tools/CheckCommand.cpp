#include "tools/CheckCommand.h"

#include "core/Settings.h"
#include "catalogue/Attributes.h"
#include "catalogue/CatalogueFiles.h"
#include "catalogue/CatalogueXml.h"
#include "catalogue/MyRec.h"
#include "search/EngineCheck.h"
#include "search/SearchRequest.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <string_view>
#include <unistd.h>

namespace {

struct TCheckUsageError {
    QString message;
};

// A catalogue file that cannot be read, decrypted or parsed.
struct TCheckUnreadable {
    QString message;
};

struct TCheckOptions {
    QString catalogue;
    QString text = TEngineCheck::DefaultText;
    int jobs = TEngineCheck::DefaultJobs;
    int timeoutMs = TEngineCheck::DefaultTimeoutSeconds * 1000;
    bool json = false;
    QString passphrase;
    bool havePassphrase = false;
};

// Options that take a value, of this command and of the others (so that a
// value is never taken for the command).
bool takesValue(std::string_view option)
{
    return option == "--passphrase" || option == "--category" || option == "--text" || option == "--jobs"
        || option == "--timeout";
}

// Control characters shown as escapes, so that what a file or a server
// holds can never drive the terminal or break a line.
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

QString jsonString(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'"') out += QLatin1String("\\\"");
        else if (u == u'\\') out += QLatin1String("\\\\");
        else if (u == u'\n') out += QLatin1String("\\n");
        else if (u == u'\r') out += QLatin1String("\\r");
        else if (u == u'\t') out += QLatin1String("\\t");
        else if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        else out += c;
    }
    return out + u'"';
}

void printError(const QString& message)
{
    std::fprintf(stderr, "sondera-catalogue: %s\n", escapeControls(message).toLocal8Bit().constData());
}

int positiveNumber(const QString& option, const QString& value, double max, double scale)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !(number > 0) || number > max)
        throw TCheckUsageError{QStringLiteral("%1 needs a number above 0 and at most %2, not \"%3\"")
                                   .arg(option, QString::number(max), value)};
    return qMax(1, int(number * scale + 0.5));
}

TCheckOptions parseOptions(const QStringList& args)
{
    TCheckOptions o;
    bool optionsDone = false;
    bool haveCommand = false;
    QStringList files;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const auto value = [&](const QString& option) -> QString {
            if (a == option) {
                if (++i >= args.size()) throw TCheckUsageError{QStringLiteral("%1 needs a value").arg(option)};
                return args[i];
            }
            return a.mid(option.size() + 1);
        };
        const auto is = [&](const char* option) {
            const QLatin1String name(option);
            return !optionsDone && (a == name || a.startsWith(QString(name) + u'='));
        };
        if (!optionsDone && a == QLatin1String("--")) {
            optionsDone = true;
        } else if (is("--passphrase")) {
            o.passphrase = value(QStringLiteral("--passphrase"));
            o.havePassphrase = true;
        } else if (is("--text")) {
            o.text = value(QStringLiteral("--text"));
        } else if (is("--jobs")) {
            const QString v = value(QStringLiteral("--jobs"));
            bool ok = false;
            o.jobs = v.toInt(&ok);
            if (!ok || o.jobs < 1 || o.jobs > 64)
                throw TCheckUsageError{QStringLiteral("--jobs needs a whole number from 1 to 64, not \"%1\"").arg(v)};
        } else if (is("--timeout")) {
            o.timeoutMs = positiveNumber(QStringLiteral("--timeout"), value(QStringLiteral("--timeout")), 3600, 1000);
        } else if (!optionsDone && a == QLatin1String("--json")) {
            o.json = true;
        } else if (!optionsDone && a.startsWith(u'-') && a.size() > 1) {
            throw TCheckUsageError{a == QLatin1String("--category")
                                       ? QStringLiteral("--category belongs to import-opensearch")
                                       : QStringLiteral("unknown option %1").arg(a)};
        } else if (!haveCommand) {
            haveCommand = true; // "check", as IsCheckCommand found
        } else {
            files << a;
        }
    }
    if (files.size() != 1) throw TCheckUsageError{QStringLiteral("check takes one CATALOGUE")};
    o.catalogue = files.first();
    return o;
}

// Every site with an address, in document order.
void collectEngines(const pugi::xml_node& element, const QString& text, QList<TEngineToCheck>& engines)
{
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        if (std::string_view(c.name()) == "site" && !IsBlank(ElementText(c))) {
            TMyRec record;
            record.Address = ElementText(c);
            record.PostField = ElementAttribute(c, "post");
            record.OtherFields = ElementAttribute(c, "other");
            engines << TEngineToCheck{ElementAttribute(c, "id"), ElementAttribute(c, "title"),
                                      BuildSearchRequest(record, text), false};
        }
        // The depth is bounded by the parser's limit, so recursion is safe.
        collectEngines(c, text, engines);
    }
}

QList<TEngineToCheck> readEngines(const TCheckOptions& o)
{
    QFile file(o.catalogue);
    if (!file.open(QIODevice::ReadOnly))
        throw TCheckUnreadable{QStringLiteral("cannot read \"%1\": %2").arg(o.catalogue, file.errorString())};
    const QByteArray encrypted = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw TCheckUnreadable{QStringLiteral("cannot read \"%1\": %2").arg(o.catalogue, file.errorString())};
    const QString passphrase = o.havePassphrase
        ? o.passphrase
        : SettingOrDefault(CataloguePassphraseSetting, QString::fromLatin1(DefaultCataloguePassphrase));
    const TCatalogueKey key = CatalogueKey(passphrase);
    QByteArray plain;
    try {
        plain = DecryptCatalogueBytes(encrypted, TTripleDes(key.data()));
    } catch (const std::exception& e) {
        throw TCheckUnreadable{QStringLiteral("%1: %2").arg(o.catalogue, QString::fromUtf8(e.what()))};
    }
    pugi::xml_document doc;
    QString reason;
    if (!ParseCatalogueDocument(plain, doc, &reason))
        throw TCheckUnreadable{QStringLiteral("%1: not a catalogue document (%2)").arg(o.catalogue, reason)};
    QList<TEngineToCheck> engines;
    collectEngines(doc.document_element(), o.text, engines);
    return engines;
}

bool writeOut(const QByteArray& bytes)
{
    return std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout) == std::size_t(bytes.size())
        && std::fflush(stdout) == 0;
}

QByteArray textReport(const TEngineCheck& check)
{
    QString out;
    int counts[5] = {};
    for (qsizetype i = 0; i < check.Engines().size(); ++i) {
        const TEngineCheckResult& r = *check.Result(i);
        ++counts[int(r.Verdict)];
        out += VerdictName(r.Verdict) + u'\t' + escapeControls(check.Engines()[i].Title) + u'\t'
            + escapeControls(r.Detail) + u'\t' + QString::number(r.Ms) + QStringLiteral(" ms\n");
    }
    out += QStringLiteral("%1 engines checked: %2 ok, %3 moved, %4 http-error, %5 unreachable, %6 timeout\n")
               .arg(check.Engines().size())
               .arg(counts[int(TEngineVerdict::Ok)])
               .arg(counts[int(TEngineVerdict::Moved)])
               .arg(counts[int(TEngineVerdict::HttpError)])
               .arg(counts[int(TEngineVerdict::Unreachable)])
               .arg(counts[int(TEngineVerdict::Timeout)]);
    return out.toUtf8();
}

QByteArray jsonReport(const TEngineCheck& check)
{
    QString out = QStringLiteral("[");
    for (qsizetype i = 0; i < check.Engines().size(); ++i) {
        const TEngineToCheck& e = check.Engines()[i];
        const TEngineCheckResult& r = *check.Result(i);
        out += (i ? QStringLiteral(",\n  ") : QStringLiteral("\n  "));
        out += QStringLiteral("{\"id\": %1, \"title\": %2, \"verdict\": %3, \"status\": %4, \"final\": %5, "
                              "\"detail\": %6, \"ms\": %7}")
                   .arg(jsonString(e.Id), jsonString(e.Title), jsonString(VerdictName(r.Verdict)),
                        r.Status ? QString::number(*r.Status) : QStringLiteral("null"),
                        r.Final.isEmpty() ? QStringLiteral("null") : jsonString(r.Final.toString()),
                        jsonString(r.Detail), QString::number(r.Ms));
    }
    out += check.Engines().isEmpty() ? QStringLiteral("]\n") : QStringLiteral("\n]\n");
    return out.toUtf8();
}

int run(const TCheckOptions& o)
{
    const QList<TEngineToCheck> engines = readEngines(o);
    TEngineCheck check(engines, o.jobs, o.timeoutMs);
    const bool progress = isatty(fileno(stderr));
    const auto showProgress = [&] {
        if (progress)
            std::fprintf(stderr, "\r\x1b[KChecking engines: %d of %lld done", check.CheckedCount(),
                         static_cast<long long>(engines.size()));
    };
    QObject::connect(&check, &TEngineCheck::Checked, &check, showProgress);
    QObject::connect(&check, &TEngineCheck::Finished, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    showProgress();
    check.Start();
    QApplication::exec();
    if (progress) std::fputs("\r\x1b[K", stderr);

    if (!writeOut(o.json ? jsonReport(check) : textReport(check))) {
        printError(QStringLiteral("cannot write to standard output"));
        return 1;
    }
    for (qsizetype i = 0; i < engines.size(); ++i)
        if (check.Result(i)->Verdict != TEngineVerdict::Ok) return 1;
    return 0;
}

} // namespace

bool IsCheckCommand(int argc, char** argv)
{
    // "--help" anywhere among the options shows the tool's help.
    for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i)
        if (std::string_view(argv[i]) == "--help") return false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--") return i + 1 < argc && std::string_view(argv[i + 1]) == "check";
        if (takesValue(a)) {
            ++i;
            continue;
        }
        if (a.size() > 1 && a.front() == '-') continue;
        return a == "check";
    }
    return false;
}

int RunCheckCommand(int argc, char** argv)
{
    // No display is needed: the pages are never shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS")) qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    // The web engine reports its graphics set-up at every start; that is no
    // news to someone checking engines.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Veltrana"));
    QCoreApplication::setApplicationName(QStringLiteral("Sondera"));
    try {
        return run(parseOptions(QCoreApplication::arguments()));
    } catch (const TCheckUsageError& e) {
        printError(e.message);
        std::fputs("Try 'sondera-catalogue --help' for more information.\n", stderr);
        return 2;
    } catch (const TCheckUnreadable& e) {
        printError(e.message);
        return 2;
    } catch (const std::exception& e) {
        printError(QString::fromUtf8(e.what()));
        return 1;
    }
}
