#include "desktop/CommandLine.h"

#include "catalogue/Keywords.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace {
const QString ProgramName = QStringLiteral("sondera");
}

TCommandLine ParseCommandLine(const QStringList& arguments)
{
    TCommandLine line;
    line.hasArguments = arguments.size() > 1;
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    const QCommandLineOption engine(QStringLiteral("engine"), QString(), QStringLiteral("KEYWORD"));
    const QCommandLineOption selection(QStringLiteral("selection"));
    const QCommandLineOption catalogue(QStringLiteral("catalogue"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption service(QStringLiteral("desktop-service"));
    const QCommandLineOption privateSearching(QStringLiteral("private"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    parser.addOptions({engine, selection, catalogue, service, privateSearching, help, version});
    // QCommandLineParser would otherwise take "-h"-like words after "--" as
    // text anyway; everything after the options is the search text.
    if (!parser.parse(arguments.isEmpty() ? QStringList{ProgramName} : arguments)) {
        line.outcome = TCommandLine::Refused;
        line.message = ProgramName + QStringLiteral(": ") + parser.errorText().simplified() +
                       QStringLiteral(" Try 'sondera --help'.");
        return line;
    }
    if (parser.isSet(help)) {
        line.outcome = TCommandLine::Help;
        return line;
    }
    if (parser.isSet(version)) {
        line.outcome = TCommandLine::Version;
        return line;
    }
    line.engines = parser.values(engine);
    for (const QString& keyword : std::as_const(line.engines)) {
        if (!IsValidKeyword(keyword)) {
            line.outcome = TCommandLine::Refused;
            line.message = ProgramName + QStringLiteral(": no entry has the keyword \"%1\".").arg(keyword.simplified());
            return line;
        }
    }
    if (parser.isSet(catalogue)) {
        line.catalogue = parser.value(catalogue);
        if (line.catalogue.trimmed().isEmpty()) {
            line.outcome = TCommandLine::Refused;
            line.message = ProgramName + QStringLiteral(": --catalogue needs a folder. Try 'sondera --help'.");
            return line;
        }
        const QFileInfo folder(line.catalogue);
        if (folder.exists() && !folder.isDir()) {
            line.outcome = TCommandLine::Refused;
            line.message = ProgramName + QStringLiteral(": \"%1\" is not a folder.").arg(line.catalogue.simplified());
            return line;
        }
    }
    line.selection = parser.isSet(selection);
    line.service = parser.isSet(service);
    line.privateSearching = parser.isSet(privateSearching);
    line.text = parser.positionalArguments().join(QLatin1Char(' '));
    return line;
}

QString CommandLineHelp()
{
    return QStringLiteral(
        "Usage: sondera [--private] [--catalogue DIR] [--engine KEYWORD]... [--selection] [TEXT...]\n"
        "Sends one search text to many search engines at once.\n"
        "\n"
        "With TEXT that begins with a keyword, or with --engine, the search runs at once;\n"
        "otherwise the window opens with TEXT in the search box. When Sondera is already\n"
        "running, it takes the search and this start ends.\n"
        "\n"
        "Options:\n"
        "  --engine KEYWORD   search with the entry that has this keyword; may be given\n"
        "                     more than once, the entries are searched together\n"
        "  --selection        search the selected text (the clipboard when nothing is\n"
        "                     selected); TEXT, if any, comes before it\n"
        "  --catalogue DIR    keep favourites.dat and sites.dat in DIR for this run\n"
        "                     (a folder a sync tool shares, for instance); an empty\n"
        "                     DIR starts with the shipped catalogue\n"
        "  --private          turn Private Searching on: result pages keep no cookies,\n"
        "                     cache or site data, and the search is not remembered\n"
        "  --desktop-service  start for the desktop's search, without a window\n"
        "  -h, --help         show this help and exit\n"
        "  --version          show the version and exit\n"
        "\n"
        "Exit status: 0 on success, 1 when the running Sondera could not be reached or\n"
        "has no entry with a keyword given, 2 for an unknown option or keyword.\n");
}

QString OutsideSearchText(const QString& text)
{
    QString line;
    line.reserve(qMin(text.size(), MaxOutsideTextLength));
    bool blank = false;
    for (const QChar c : text) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph) {
            blank = !line.isEmpty();
            continue;
        }
        if (blank) line += QLatin1Char(' ');
        blank = false;
        line += c;
        if (line.size() >= MaxOutsideTextLength) break;
    }
    return line.left(MaxOutsideTextLength);
}

QString CommandLineText(const TCommandLine& line, const QString& selected)
{
    QString text = line.text;
    if (line.selection && !selected.isEmpty()) text += QLatin1Char(' ') + selected;
    return OutsideSearchText(text);
}

QString UnknownEngineMessage(const QTreeWidget* tree, const QStringList& engines)
{
    for (const QString& keyword : engines)
        if (!FindKeywordNode(tree, keyword))
            return ProgramName + QStringLiteral(": no entry has the keyword \"%1\".").arg(keyword.simplified());
    return {};
}
