// sondera-catalogue: backs up, inspects and repairs the program's encrypted
// catalogue files from the command line. The commands live in files of their
// own (tools/*Command.cpp); this picks one, gives it the application object
// it needs, and turns its failures into messages and exit statuses.
#include "tools/Command.h"
#include "tools/HeadlessWebEngine.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <exception>
#include <memory>

int main(int argc, char** argv)
{
    // A command that runs the web engine needs a GUI application object,
    // which the others do without, so it is told apart before one exists.
    bool help = false;
    const TCommand* named = CommandOfCommandLine(argc, argv, &help);
    std::unique_ptr<QCoreApplication> app;
    if (named && named->UsesWebEngine && !help) {
        PrepareHeadlessWebEngine();
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setOrganizationName(QStringLiteral("Veltrana"));
    QCoreApplication::setApplicationName(QStringLiteral("Sondera"));
    try {
        const TArguments args = ParseCommandLine(QCoreApplication::arguments(), &help);
        if (help) {
            std::fputs(HelpText().constData(), stdout);
            return 0;
        }
        return FindCommand(args.Command())->Run(args);
    } catch (const TUsageError& e) {
        PrintError(e.message);
        std::fputs("Try 'sondera-catalogue --help' for more information.\n", stderr);
        return 2;
    } catch (const TFailure& e) {
        PrintError(e.message);
        return e.status;
    } catch (const std::exception& e) {
        PrintError(QString::fromUtf8(e.what()));
        return 1;
    }
}
