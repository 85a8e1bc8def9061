// sondera-catalogue check: loads every engine of a catalogue file in the
// real web engine and says which still work.
#include "tools/CatalogueFile.h"
#include "tools/Command.h"
#include "tools/HeadlessWebEngine.h"

#include "catalogue/Attributes.h"
#include "catalogue/CatalogueXml.h"
#include "catalogue/MyRec.h"
#include "search/EngineCheck.h"
#include "search/SearchRequest.h"

#include <QApplication>

#include <cstdio>
#include <string_view>
#include <unistd.h>

namespace {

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

// Every site with an address, in document order.
void collectEngines(const pugi::xml_node& element, const QString& text, QList<TEngineToCheck>& engines)
{
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        // Sites with a blank address are skipped. Each kept site becomes a record with address,
        // post and other fields, and BuildSearchRequest fills in the search text to make the
        // request the check loads.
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

QByteArray textReport(const TEngineCheck& check)
{
    QString out;
    // One counter per verdict, indexed by the verdict's integer value; the summary reads five of
    // them, e.g. "3 engines checked: 2 ok, 0 moved, 1 http-error, 0 unreachable, 0 timeout".
    int counts[5] = {};
    for (qsizetype i = 0; i < check.Engines().size(); ++i) {
        const TEngineCheckResult& r = *check.Result(i);
        ++counts[int(r.Verdict)];
        // One tab-separated line per engine: verdict, title, detail, time. Title and detail go
        // through EscapeControls, so text from the catalogue or the page cannot put control
        // characters on the terminal.
        out += VerdictName(r.Verdict) + u'\t' + EscapeControls(check.Engines()[i].Title) + u'\t'
            + EscapeControls(r.Detail) + u'\t' + QString::number(r.Ms) + QStringLiteral(" ms\n");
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
    // A JSON array with one object per engine, each on its own indented line. status is null when
    // the result has none and final is null for an empty URL; with no engines the output is "[]".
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

int run(const TArguments& args)
{
    // The search text (DefaultText when --text is absent) and the jobs and timeout limits are read
    // before anything is loaded.
    const QString text = args.Value("--text", TEngineCheck::DefaultText);
    const TPageLoadLimits limits = PageLoadLimits(args);

    QList<TEngineToCheck> engines;
    {
        pugi::xml_document doc;
        LoadCatalogueForPages(args, doc);
        collectEngines(doc.document_element(), text, engines);
    }
    // An engine that cannot start would otherwise pass for engines that do
    // not answer.
    StartHeadlessWebEngine();

    TEngineCheck check(engines, limits.jobs, limits.timeoutMs);
    // Progress goes to stderr only when it is a terminal; \r\x1b[K returns to the line start and
    // clears it, so each update overwrites the last one.
    const bool progress = isatty(fileno(stderr));
    const auto showProgress = [&] {
        if (progress)
            std::fprintf(stderr, "\r\x1b[KChecking engines: %d of %lld done", check.CheckedCount(),
                         static_cast<long long>(engines.size()));
    };
    QObject::connect(&check, &TEngineCheck::Checked, &check, showProgress);
    // Queued, so quit is posted as an event and runs inside the loop that exec starts.
    QObject::connect(&check, &TEngineCheck::Finished, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    // Shows "0 of N" before the first result arrives.
    showProgress();
    check.Start();
    QApplication::exec();
    // Clears the progress line so the report starts on a clean line.
    if (progress) std::fputs("\r\x1b[K", stderr);

    WriteStdout(args.Has("--json") ? jsonReport(check) : textReport(check));
    // Status 1 as soon as any engine's verdict is not ok; all ok gives 0.
    for (qsizetype i = 0; i < engines.size(); ++i)
        if (check.Result(i)->Verdict != TEngineVerdict::Ok) return 1;
    return 0;
}

} // namespace

TCommand CheckCommand()
{
    // Gives the command's name, synopsis and help for the usage text, the options it accepts, its
    // single operand and the fact that it needs the web engine; run does the work.
    return {.Name = "check",
            .Synopsis = "[--text TEXT] [--jobs N] [--timeout SECONDS]\n[--json] [--passphrase TEXT] CATALOGUE",
            .Help = "Load the search of every engine of CATALOGUE (GET and form\n"
                    "post, as a search sends it, for TEXT, \"test\" unless --text\n"
                    "says otherwise) in a hidden page of the web engine, with no\n"
                    "display and no stored browsing data, and print one line per\n"
                    "engine in catalogue order (verdict, title, detail, time in\n"
                    "ms), then a summary line. Verdicts: ok (the final page loaded\n"
                    "with a status below 400 on the address's host), moved (the\n"
                    "final page is on another host; a leading \"www.\" does not\n"
                    "count), http-error (status 400 or above), unreachable (name\n"
                    "not found, connection refused, TLS failure), timeout. Exit\n"
                    "status 0 when every engine is ok, 1 when any is not, 2 for\n"
                    "wrong usage, a catalogue that cannot be read or a web engine\n"
                    "that cannot start. Run as root, it switches the web engine's\n"
                    "sandbox off and says so, unless QTWEBENGINE_DISABLE_SANDBOX\n"
                    "is set or QTWEBENGINE_CHROMIUM_FLAGS holds --no-sandbox.",
            .Options = {"--text", "--jobs", "--timeout", "--json", "--passphrase"},
            .Operands = {QStringLiteral("CATALOGUE")},
            .UsesWebEngine = true,
            .Run = run};
}
