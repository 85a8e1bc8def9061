// The command line: what the program reads from it, and what the real
// program does with it, its refusals and their exit status included.
#include "support/TestSupport.h"
#include "desktop/PortableCopy.h"

#include "desktop/CommandLine.h"
#include "desktop/HandOver.h"
#include "catalogue/CatalogueFiles.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QtEndian>
#include <QTemporaryDir>
#include <QTest>


class TestCommandLine : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;
    QString program;

    // Runs the copy of the program, turning the event loop until it ends.
    portable::TRun run(const QStringList& arguments)
    {
        QProcess process;
        process.start(program, arguments);
        QSignalSpy finished(&process, &QProcess::finished);
        portable::TRun result;
        if (!finished.wait(60000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.exitCode = process.exitCode();
        result.status = process.exitStatus();
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<TStartRequest>();
        UseProgramNames();
        QVERIFY(dir.isValid());
        program = portable::copyProgram(dir.path());
        QVERIFY(!program.isEmpty());
        // A catalogue with the keywords "w" (an engine) and "ref" (a
        // category).
        QTreeWidget tree;
        TCatalogueNode* favourites = portable::addEntry(&tree, nullptr, "Favourites", "");
        portable::addEntry(&tree, favourites, "Fav Plain", "", "http://127.0.0.1:9/f?q=seekTerm");
        TCatalogueNode* engines = portable::addEntry(&tree, nullptr, "Search Engines", "");
        TCatalogueNode* reference = portable::addEntry(&tree, engines, "Reference", "ref");
        portable::addEntry(&tree, reference, "Wiki", "w", "http://127.0.0.1:9/wiki?q=seekTerm");
        portable::writeCatalogue(&tree, dir.path());
    }

    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QStringList>("engines");
        QTest::addColumn<bool>("selection");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("privately");
        const QStringList none;
        QTest::newRow("nothing") << none << int(TCommandLine::Start) << none << false << "" << false;
        QTest::newRow("words joined") << QStringList{"dark", "matter"} << int(TCommandLine::Start) << none << false
                                      << "dark matter" << false;
        QTest::newRow("engines in order") << QStringList{"--engine", "w", "x", "--engine=ref"} << int(TCommandLine::Start)
                                          << QStringList{"w", "ref"} << false << "x" << false;
        QTest::newRow("selection") << QStringList{"--selection"} << int(TCommandLine::Start) << none << true << "" << false;
        QTest::newRow("dash words after --") << QStringList{"--", "-x", "--help"} << int(TCommandLine::Start) << none
                                             << false << "-x --help" << false;
        QTest::newRow("private") << QStringList{"--private"} << int(TCommandLine::Start) << none << false << "" << true;
        QTest::newRow("private search") << QStringList{"--private", "--engine", "w", "dark"} << int(TCommandLine::Start)
                                        << QStringList{"w"} << false << "dark" << true;
        QTest::newRow("private after --") << QStringList{"--", "--private"} << int(TCommandLine::Start) << none << false
                                          << "--private" << false;
        QTest::newRow("private with a value") << QStringList{"--private=yes"} << int(TCommandLine::Refused) << none
                                              << false << "" << false;
        QTest::newRow("help") << QStringList{"--help"} << int(TCommandLine::Help) << none << false << "" << false;
        QTest::newRow("short help") << QStringList{"-h"} << int(TCommandLine::Help) << none << false << "" << false;
        QTest::newRow("version") << QStringList{"--version"} << int(TCommandLine::Version) << none << false << "" << false;
        QTest::newRow("unknown option") << QStringList{"--colour", "x"} << int(TCommandLine::Refused) << none << false << "" << false;
        QTest::newRow("Qt's own option") << QStringList{"-platform", "xcb"} << int(TCommandLine::Refused) << none << false
                                         << "" << false;
        QTest::newRow("engine without keyword") << QStringList{"--engine"} << int(TCommandLine::Refused) << none << false
                                                << "" << false;
        QTest::newRow("engine not a keyword") << QStringList{"--engine", "a b"} << int(TCommandLine::Refused) << none
                                              << false << "" << false;
    }
    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, outcome);
        const TCommandLine line = ParseCommandLine(QStringList{"sondera"} + arguments);
        QCOMPARE(int(line.outcome), outcome);
        QCOMPARE(line.hasArguments, !arguments.isEmpty());
        if (outcome == TCommandLine::Refused) {
            QVERIFY(line.message.startsWith("sondera: "));
            QVERIFY(!line.message.contains('\n'));
            return;
        }
        if (outcome != TCommandLine::Start) return;
        QTEST(line.engines, "engines");
        QTEST(line.selection, "selection");
        QTEST(line.text, "text");
        QTEST(line.privateSearching, "privately");
    }

    void searchText_data()
    {
        QTest::addColumn<QString>("words");
        QTest::addColumn<bool>("selection");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("text");
        QTest::newRow("words only") << "w dark" << false << "ignored" << "w dark";
        QTest::newRow("selection lines become one") << "" << true << "  first line\n\tsecond\r\nthird  "
                                                    << "first line second third";
        QTest::newRow("words before the selection") << "w" << true << "dark matter" << "w dark matter";
        QTest::newRow("empty selection") << "w" << true << "" << "w";
        QTest::newRow("control characters") << "a\x01" "b" << false << "" << "a b";
    }
    void searchText()
    {
        QFETCH(QString, words);
        QFETCH(bool, selection);
        QFETCH(QString, selected);
        TCommandLine line;
        line.text = words;
        line.selection = selection;
        QTEST(CommandLineText(line, selected), "text");
    }

    void longTextIsCut()
    {
        TCommandLine line;
        line.text = QString(MaxOutsideTextLength + 100, 'x');
        QCOMPARE(CommandLineText(line, {}).size(), MaxOutsideTextLength);
    }

    // The real program: what it prints and the status it ends with. No
    // case here starts a window.
    void realProgram_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("help") << QStringList{"--help"} << 0
                              << "Usage: sondera [--private] [--catalogue DIR] [--engine KEYWORD]... [--selection] [TEXT...]" << "";
        QTest::newRow("version") << QStringList{"--version"} << 0 << "Sondera " SONDERA_PROJECT_VERSION "\n" << "";
        QTest::newRow("unknown option") << QStringList{"--colour", "w", "x"} << 2 << ""
                                        << "sondera: Unknown option 'colour'.";
        QTest::newRow("unknown short option") << QStringList{"-q"} << 2 << "" << "sondera: Unknown option 'q'.";
        QTest::newRow("missing keyword") << QStringList{"x", "--engine"} << 2 << ""
                                         << "sondera: Missing value after '--engine'.";
        QTest::newRow("empty catalogue folder") << QStringList{"--catalogue", "", "x"} << 2 << ""
                                                << "sondera: --catalogue needs a folder.";
        QTest::newRow("catalogue folder is a file") << QStringList{"--catalogue", QCoreApplication::applicationFilePath(), "x"} << 2 << ""
                                                    << "sondera: \"" + QCoreApplication::applicationFilePath() + "\" is not a folder.";
        // The running program answers for the catalogue it holds.
        QTest::newRow("unknown keyword") << QStringList{"--engine", "w", "--engine", "nosuch", "x"} << 1 << ""
                                         << "sondera: no entry has the keyword \"nosuch\".";
    }
    void realProgram()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // The program runs already: a refusal must come before anything is
        // handed to it. It knows the catalogue's keywords, as the program does.
        THandOver running(dir.path());
        QString error;
        QCOMPARE(running.Claim({}, &error), THandOver::First);
        TCatalogueFiles files;
        files.Open(dir.path(), QString::fromLatin1(DefaultCataloguePassphrase));
        QTreeWidget tree;
        files.Load(&tree);
        running.Check = [&tree](const TStartRequest& request) { return UnknownEngineMessage(&tree, request.engines); };
        QSignalSpy requested(&running, &THandOver::Requested);

        const portable::TRun result = run(arguments);
        QCOMPARE(result.status, QProcess::NormalExit);
        QCOMPARE(result.exitCode, exitCode);
        const QString printed = QString::fromLocal8Bit(result.out);
        if (out.isEmpty()) QVERIFY2(printed.isEmpty(), qPrintable(printed));
        else if (out.endsWith('\n')) QCOMPARE(printed, out);
        else QVERIFY2(printed.startsWith(out), qPrintable(printed));
        const QString complaint = QString::fromLocal8Bit(result.err);
        if (err.isEmpty()) {
            QCOMPARE(complaint, QString());
        } else {
            // One line, first of all: the program says nothing else.
            QVERIFY2(complaint.startsWith(err), qPrintable(complaint));
            QCOMPARE(complaint.count('\n'), 1);
        }
        QCOMPARE(requested.count(), 0);
    }

    // What a later start sends is untrusted: only a well-formed message of
    // keywords and one line of text is taken.
    void decodeHandOver_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("taken");
        QTest::newRow("well formed") << QByteArray(R"({"version":1,"engines":["w","ref"],"text":"dark matter"})") << true;
        QTest::newRow("round trip") << EncodeHandOver({{"w"}, "x y"}) << true;
        QTest::newRow("private") << QByteArray(R"({"version":1,"engines":[],"text":"","private":true})") << true;
        QTest::newRow("private not a flag") << QByteArray(R"({"version":1,"engines":[],"text":"","private":"yes"})")
                                            << false;
        QTest::newRow("private null") << QByteArray(R"({"version":1,"engines":[],"text":"","private":null})") << false;
        QTest::newRow("not JSON") << QByteArray("w dark matter") << false;
        QTest::newRow("an array") << QByteArray(R"([1,2])") << false;
        QTest::newRow("other version") << QByteArray(R"({"version":2,"engines":[],"text":""})") << false;
        QTest::newRow("no text") << QByteArray(R"({"version":1,"engines":[]})") << false;
        QTest::newRow("engine not a keyword") << QByteArray(R"({"version":1,"engines":["a/b"],"text":""})") << false;
        QTest::newRow("engine not text") << QByteArray(R"({"version":1,"engines":[7],"text":""})") << false;
        QTest::newRow("line break") << QByteArray(R"({"version":1,"engines":[],"text":"a\nb"})") << false;
        QTest::newRow("text too long")
            << QByteArray(R"({"version":1,"engines":[],"text":")" + QByteArray(MaxOutsideTextLength + 1, 'x') + R"("})")
            << false;
    }
    void decodeHandOver()
    {
        QFETCH(QByteArray, bytes);
        QString why;
        const std::optional<TStartRequest> request = DecodeHandOver(bytes, &why);
        QTEST(request.has_value(), "taken");
        QCOMPARE(why.isEmpty(), request.has_value());
    }

    // A message announced longer than the limit is refused before it is
    // read, and the program goes on taking later starts.
    void oversizeMessageRefused()
    {
        THandOver running(dir.path());
        QString error;
        QCOMPARE(running.Claim({}, &error), THandOver::First);
        QSignalSpy requested(&running, &THandOver::Requested);
        QLocalSocket socket;
        socket.connectToServer(HandOverSocketPath(dir.path()));
        QTRY_COMPARE(socket.state(), QLocalSocket::ConnectedState);
        QByteArray prefix(4, '\0');
        qToBigEndian<quint32>(quint32(MaxHandOverBytes + 1), prefix.data());
        socket.write(prefix + QByteArray(1000, 'x'));
        QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(socket.readAll(), QByteArray("E"));
        QCOMPARE(requested.count(), 0);

        const portable::TRun result = run({"plain", "words"});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(requested.count(), 1);
    }

    // A start while the program runs: the request it hands over, and its
    // end with status 0.
    void handedOver_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("engines");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("privately");
        QTest::newRow("no argument") << QStringList{} << QStringList{} << "" << false;
        QTest::newRow("keyword text") << QStringList{"w", "dark", "matter"} << QStringList{} << "w dark matter" << false;
        QTest::newRow("plain text") << QStringList{"dark  matter"} << QStringList{} << "dark matter" << false;
        QTest::newRow("engines, letter case as given") << QStringList{"--engine", "W", "--engine", "ref", "dark"}
                                                        << QStringList{"W", "ref"} << "dark" << false;
        QTest::newRow("private alone") << QStringList{"--private"} << QStringList{} << "" << true;
        QTest::newRow("private search") << QStringList{"--private", "w", "dark"} << QStringList{} << "w dark" << true;
    }
    void handedOver()
    {
        QFETCH(QStringList, arguments);
        THandOver running(dir.path());
        QString error;
        QCOMPARE(running.Claim({}, &error), THandOver::First);
        QSignalSpy requested(&running, &THandOver::Requested);

        const portable::TRun result = run(arguments);
        QCOMPARE(result.status, QProcess::NormalExit);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.err, QByteArray());
        QCOMPARE(requested.count(), 1);
        const auto request = requested.first().first().value<TStartRequest>();
        QTEST(request.engines, "engines");
        QTEST(request.text, "text");
        QTEST(request.privateSearching, "privately");
    }

    // A message that says nothing of private searching reads as it did;
    // the flag goes only where it is asked for.
    void handOverPrivateFlag_data()
    {
        QTest::addColumn<bool>("privately");
        QTest::newRow("normal") << false;
        QTest::newRow("private") << true;
    }
    void handOverPrivateFlag()
    {
        QFETCH(bool, privately);
        const TStartRequest sent{{"w"}, "x", privately};
        const QByteArray bytes = EncodeHandOver(sent);
        QCOMPARE(bytes.contains("private"), privately);
        QString why;
        const std::optional<TStartRequest> request = DecodeHandOver(bytes, &why);
        QVERIFY2(request.has_value(), qPrintable(why));
        QCOMPARE(*request, sent);
    }
};

QTEST_MAIN(TestCommandLine)
#include "tst_commandLine.moc"
