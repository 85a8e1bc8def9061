// The manual page of sondera-catalogue against the tool's own --help: every
// command the help lists has its heading, its synopsis and its options in
// the page, and the page renders without a warning.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace {

QString toolPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../sondera-catalogue");
}

QString pagePath()
{
    return QStringLiteral(SONDERA_MANUAL_PAGE);
}

struct TRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

TRun run(const QString& program, const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    TRun r;
    if (!p.waitForStarted(10000) || !p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// What --help's usage says: each command with the options on its lines.
struct THelp {
    QStringList commands;
    QHash<QString, QStringList> options;
    QStringList allOptions; // the Options list
};

QStringList optionsIn(const QString& text)
{
    QStringList found;
    static const QRegularExpression option(QStringLiteral("--[a-z][a-z-]*"));
    for (const QRegularExpressionMatch& m : option.globalMatch(text)) found << m.captured();
    return found;
}

THelp readHelp()
{
    THelp help;
    const QStringList lines = QString::fromUtf8(run(toolPath(), {QStringLiteral("--help")}).out).split(u'\n');
    static const QRegularExpression usage(QStringLiteral("^(?:Usage:)?\\s+sondera-catalogue ([a-z][a-z-]*)(.*)$"));
    static const QRegularExpression optionEntry(QStringLiteral("^  (--[a-z][a-z-]*)"));
    QString current;
    bool inOptions = false;
    for (const QString& line : lines) {
        if (line == u"Options:") inOptions = true;
        if (inOptions) {
            if (const auto m = optionEntry.match(line); m.hasMatch()) help.allOptions << m.captured(1);
            continue;
        }
        if (const auto m = usage.match(line); m.hasMatch()) {
            current = m.captured(1);
            help.commands << current;
            help.options[current] = optionsIn(m.captured(2));
        } else if (!current.isEmpty() && line.startsWith(QLatin1String("                         "))) {
            help.options[current] += optionsIn(line); // a usage line that goes on
        } else {
            current.clear();
        }
    }
    return help;
}

// The page's source, with "\-" as the "-" a reader sees.
struct TPage {
    QStringList synopsisCommands;
    QStringList runTogether;   // synopses that do not start a line of their own
    QHash<QString, QStringList> synopsisOptions;
    QStringList headings;      // the tags of the COMMANDS section
    QStringList untagged;      // commands' names set in bold in COMMANDS outside a tag
    QStringList optionHeadings; // the tags of the OPTIONS section
};

TPage readPage()
{
    QFile file(pagePath());
    if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(pagePath()));
    const QStringList lines = QString::fromUtf8(file.readAll()).replace(QLatin1String("\\-"), QLatin1String("-")).split(u'\n');
    TPage page;
    QString section, current;
    static const QRegularExpression synopsis(QStringLiteral("^\\.(?:SY|B) \"?sondera-catalogue ([a-z][a-z-]*)\"?\\s*$"));
    static const QRegularExpression bold(QStringLiteral("^\\.BI? (\\S+)"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.startsWith(QLatin1String(".SH "))) {
            section = line.mid(4);
            current.clear();
            continue;
        }
        if (section == u"SYNOPSIS") {
            if (const auto m = synopsis.match(line); m.hasMatch()) {
                current = m.captured(1);
                page.synopsisCommands << current;
                static const QStringList breaks{".SH SYNOPSIS", ".br", ".YS", ".PP", ".P", ".LP"};
                if (!line.startsWith(QLatin1String(".SY")) && !breaks.contains(lines[i - 1])) page.runTogether << current;
            } else if (line == u".YS" || line == u".br") {
                current.clear();
            } else if (!current.isEmpty()) {
                page.synopsisOptions[current] += optionsIn(line);
            }
        } else if (section == u"COMMANDS" || section == u"OPTIONS") {
            const auto m = bold.match(line);
            if (!m.hasMatch()) continue;
            const bool tagged = i > 0 && lines[i - 1] == u".TP";
            if (section == u"OPTIONS") {
                if (tagged) page.optionHeadings << m.captured(1);
            } else if (tagged) {
                page.headings << m.captured(1);
            } else {
                page.untagged << m.captured(1);
            }
        }
    }
    return page;
}

} // namespace

class TestCatalogueManual : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(toolPath()), "build the sondera-catalogue target first");
        m_help = readHelp();
        m_page = readPage();
        // The help's usage has been read as it is laid out.
        QVERIFY2(m_help.commands.size() >= 8, qPrintable(m_help.commands.join(u' ')));
        QVERIFY(m_help.commands.contains(QStringLiteral("check")));
        QVERIFY(m_help.options.value(QStringLiteral("check")).contains(QStringLiteral("--json")));
    }

    // The page's command headings are the help's commands, in its order.
    void everyCommandHasItsHeading()
    {
        QCOMPARE(m_page.headings, m_help.commands);
        // A command's name in bold anywhere else in that section is a
        // heading that lost its tag and runs into the paragraph before.
        for (const QString& name : m_page.untagged) QVERIFY2(!m_help.commands.contains(name), qPrintable(name));
    }

    void everyCommandHasItsSynopsis()
    {
        QCOMPARE(m_page.synopsisCommands, m_help.commands);
        QCOMPARE(m_page.runTogether, QStringList());
    }

    void everyCommandHasItsOptions_data()
    {
        QTest::addColumn<QString>("command");
        for (const QString& c : std::as_const(m_help.commands)) QTest::newRow(qPrintable(c)) << c;
    }
    void everyCommandHasItsOptions()
    {
        QFETCH(QString, command);
        QCOMPARE(m_page.synopsisOptions.value(command), m_help.options.value(command));
    }

    void everyOptionIsDescribed()
    {
        QCOMPARE(m_page.optionHeadings, m_help.allOptions);
    }

    // groff with every warning on, and the checks Debian's lintian runs on
    // a manual page: man's own warnings, and a whatis entry lexgrog reads.
    void rendersWithoutWarnings()
    {
        const QString groff = QStandardPaths::findExecutable(QStringLiteral("groff"));
        if (groff.isEmpty()) QSKIP("groff is not installed");
        TRun r = run(groff, {QStringLiteral("-man"), QStringLiteral("-ww"), QStringLiteral("-z"), pagePath()});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.err.isEmpty(), r.err.constData());

        const QString man = QStandardPaths::findExecutable(QStringLiteral("man"));
        const QString lexgrog = QStandardPaths::findExecutable(QStringLiteral("lexgrog"));
        if (man.isEmpty() || lexgrog.isEmpty()) QSKIP("man-db is not installed");
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("MANROFFSEQ"), QString());
        // lintian's width, and a common terminal's.
        for (const char* width : {"120", "80"}) {
            env.insert(QStringLiteral("MANWIDTH"), QLatin1String(width));
            r = run(man, {QStringLiteral("--warnings"), QStringLiteral("-E"), QStringLiteral("UTF-8"), QStringLiteral("-l"),
                          QStringLiteral("-Tutf8"), QStringLiteral("-Z"), pagePath()},
                    env);
            QCOMPARE(r.exitCode, 0);
            QVERIFY2(r.err.isEmpty(), r.err.constData());
        }
        r = run(lexgrog, {pagePath()}, env);
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains("sondera-catalogue - "), r.out.constData());
    }

private:
    THelp m_help;
    TPage m_page;
};

QTEST_GUILESS_MAIN(TestCatalogueManual)
#include "tst_catalogueManual.moc"
