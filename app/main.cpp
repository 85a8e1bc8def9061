#include "app/ProgramIdentity.h"
#include "app/untMain.h"
#include "catalogue/CatalogueFiles.h"
#include "core/FileLocations.h"
#include "core/Settings.h"
#include "core/Version.h"
#include "desktop/CommandLine.h"
#include "desktop/HandOver.h"
#include "desktop/SearchProviders.h"
#include "desktop/StartQueue.h"
#include "editing/CheckTree.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QTreeWidget>

#include <cstdio>
#include <memory>

namespace {
void printLine(FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    if (!text.endsWith(QLatin1Char('\n'))) std::fputc('\n', stream);
    std::fflush(stream);
}

// The primary selection, or the clipboard when it is empty or the system
// has none.
QString selectedText()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    QString text;
    if (clipboard->supportsSelection()) text = clipboard->text(QClipboard::Selection);
    if (text.trimmed().isEmpty()) text = clipboard->text(QClipboard::Clipboard);
    return text;
}

// The catalogue as it is on disk, read only, to check --engine keywords
// before anything starts or is handed on.
QString checkEngines(const TFileLocations& locations, const QStringList& engines)
{
    if (engines.isEmpty()) return {};
    TCatalogueFiles files;
    files.Open(locations.CatalogueDirectory(),
               SettingOrDefault(CataloguePassphraseSetting, QString::fromLatin1(DefaultCataloguePassphrase)));
    QTreeWidget tree;
    files.Load(&tree);
    // An installed program not yet started has only the shipped catalogue.
    if ((locations.IsPerUser() || locations.HasCatalogueFolder()) && files.SitesState() == TCatalogueFileState::Missing) {
        TCatalogueFiles shipped;
        shipped.Open(locations.IsPerUser() ? locations.SharedDataDirectory() : locations.ExecutableDirectory(),
                     SettingOrDefault(CataloguePassphraseSetting, QString::fromLatin1(DefaultCataloguePassphrase)));
        shipped.Load(&tree);
    }
    return UnknownEngineMessage(&tree, engines);
}
} // namespace

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
    const TCommandLine line = ParseCommandLine(arguments);
    if (line.outcome != TCommandLine::Start) {
        // Answered without a display.
        QCoreApplication core(argc, argv);
        switch (line.outcome) {
        case TCommandLine::Help: printLine(stdout, CommandLineHelp()); return 0;
        case TCommandLine::Version:
            printLine(stdout, QStringLiteral("Sondera %1").arg(GetVersionString(QCoreApplication::applicationFilePath())));
            return 0;
        default: printLine(stderr, line.message); return 2;
        }
    }

    // The embedded browsers share one GL context set-up; it must be chosen
    // before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Result pages are read to screen readers only with this set (Chromium
    // builds its accessibility tree only once a client asks for it). The
    // user's own value wins.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
    // Qt sees only the program's path: the search text is the user's, never
    // options for Qt.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    ApplyProgramIdentity();

    // The command line's folder wins over the setting's.
    const TFileLocations locations(QString(), ChosenCatalogueFolder(line.catalogue));
    const TStartRequest request{line.engines, CommandLineText(line, line.selection ? selectedText() : QString()),
                                line.privateSearching};

    // One program per catalogue folder: a later start hands its request on,
    // and the running program, whose catalogue may be newer than the files
    // (changes not saved yet, or not synced yet), says whether it knows the
    // keywords.
    auto handOver = std::make_unique<THandOver>(locations.CatalogueDirectory());
    QString error;
    // Started for the desktop's search while the program runs: it answers.
    if (line.service && !handOver->ClaimIfFree(&error)) return 0;
    if (!line.service) switch (handOver->Claim(request, &error)) {
    case THandOver::HandedOver: return 0;
    case THandOver::Rejected: printLine(stderr, error); return 1;
    case THandOver::Failed: printLine(stderr, QStringLiteral("sondera: ") + error + QLatin1Char('.')); return 1;
    case THandOver::First: break;
    }
    // The first start checks the keywords against the files on disk.
    const QString unknown = checkEngines(locations, line.engines);
    if (!unknown.isEmpty()) {
        printLine(stderr, unknown);
        return 2;
    }
    TStartQueue queue;
    QObject::connect(handOver.get(), &THandOver::Requested, &queue, &TStartQueue::Push);

    TMainOptions options;
    options.catalogueFolder = line.catalogue;
    TfrmMain frmMain(options);
    const auto knowsEngines = [&frmMain](const TStartRequest& asked) { return UnknownEngineMessage(frmMain.trvMain, asked.engines); };
    handOver->Check = knowsEngines;
    // Later starts for the folder the window moved to come here; when
    // another window already runs there, this one keeps its old folder's.
    QObject::connect(&frmMain, &TfrmMain::CatalogueFolderChanged, &queue, [&](const QString& directory) {
        auto next = std::make_unique<THandOver>(directory);
        QString ignored;
        if (!next->ClaimIfFree(&ignored)) return;
        next->Check = knowsEngines;
        handOver = std::move(next);
        QObject::connect(handOver.get(), &THandOver::Requested, &queue, &TStartQueue::Push);
    });
    QObject::connect(&queue, &TStartQueue::Deliver, &frmMain, &TfrmMain::SearchFromOutside);

    // The desktop's search, where there is a session bus and no other copy
    // of the program answers it already.
    TDesktopSearch desktopSearch;
    desktopSearch.SetKeywordSource([&frmMain] { return DesktopKeywords(frmMain.trvMain); });
    desktopSearch.SetPlainGoSource([&frmMain] { return DesktopPlainGoEngines(frmMain.trvMain); });
    QObject::connect(frmMain.trvMain, &TCheckTree::CatalogueChanged, &desktopSearch, &TDesktopSearch::Invalidate);
    QObject::connect(&desktopSearch, &TDesktopSearch::Activated, &queue, &TStartQueue::Push);
    if (!desktopSearch.Register(QDBusConnection::sessionBus(), &error) && line.service)
        printLine(stderr, QStringLiteral("sondera: ") + error + QLatin1Char('.'));

    // For the desktop's search the window waits until something asks for it.
    if (!line.service) frmMain.show();
    if (line.hasArguments && !line.service) queue.Push(request);
    queue.SetReady();
    return app.exec();
}
