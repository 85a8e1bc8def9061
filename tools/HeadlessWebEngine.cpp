#include "tools/HeadlessWebEngine.h"

#include "tools/CatalogueFile.h"
#include "tools/Command.h"

#include "search/EngineCheck.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <unistd.h>

namespace {

const QString CannotStart = QStringLiteral("the web engine could not start");

// How long the engine may take to show its first page.
constexpr int StartTimeoutMs = 30000;

bool switchedSandboxOff = false;

// Set while the engine starts. Chromium ends the process itself on some
// failures (exit() when its sandbox cannot start, Qt's qFatal when the
// helper process is missing), which would leave only its own message.
bool starting = false;
QtMessageHandler previousHandler = nullptr;

void exitWhileStarting()
{
    if (!starting) return;
    PrintError(CannotStart + QStringLiteral(" (its own message is above)"));
    std::fflush(stderr);
    ::_exit(2);
}

void messageWhileStarting(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg || !starting) {
        previousHandler(type, context, message);
        return;
    }
    // Qt's message, as it would have shown it, then the tool's own line.
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    exitWhileStarting();
}

// `status` as a number: Chromium also reports statuses Qt's enumeration does
// not name (a process that could not be launched comes as -1), which the
// enumeration cannot hold.
QString terminationReason(int status, int exitCode)
{
    switch (status) {
    case QWebEnginePage::NormalTerminationStatus:
    case QWebEnginePage::AbnormalTerminationStatus:
        return QStringLiteral("its page process ended at once (exit code %1)").arg(exitCode);
    case QWebEnginePage::CrashedTerminationStatus:
        return QStringLiteral("its page process crashed at once");
    case QWebEnginePage::KilledTerminationStatus:
        return QStringLiteral("its page process was killed at once");
    }
    // Chromium's own statuses beyond Qt's: the process could not be launched.
    return QStringLiteral("its page process could not be launched");
}

} // namespace

void PrepareHeadlessWebEngine()
{
    // No display is needed: the pages are never shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Chromium refuses to run as root with its sandbox on. As the window's
    // start script does, root runs without it, unless the user has decided
    // either way (the engine takes the variable being set at all as "off").
    const QList<QByteArray> flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").split(' ');
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")
        && !flags.contains("--no-sandbox")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        switchedSandboxOff = true;
    }
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS")) qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    // The web engine reports its graphics set-up at every start; that is no
    // news to someone checking engines.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void StartHeadlessWebEngine()
{
    // Said only now, when the engine does start: not before a usage error.
    if (switchedSandboxOff)
        PrintError(QStringLiteral("running as root: the web engine's sandbox is switched off for this run"));

    static const bool guarded = std::atexit(exitWhileStarting) == 0;
    Q_UNUSED(guarded);
    starting = true;
    previousHandler = qInstallMessageHandler(messageWhileStarting);
    QString failure;
    {
        // Off the record, like the check's own pages: nothing is kept.
        QWebEngineProfile profile;
        QWebEnginePage page(&profile);
        QEventLoop loop;
        QObject::connect(&page, &QWebEnginePage::loadFinished, &loop, [&](bool ok) {
            if (!ok && failure.isEmpty()) failure = QStringLiteral("its first page did not load");
            loop.quit();
        });
        QObject::connect(&page, &QWebEnginePage::renderProcessTerminated, &loop,
                         [&](const QWebEnginePage::RenderProcessTerminationStatus& status, int exitCode) {
                             // Read as the number it is; see terminationReason.
                             std::underlying_type_t<QWebEnginePage::RenderProcessTerminationStatus> raw{};
                             std::memcpy(&raw, &status, sizeof raw);
                             failure = terminationReason(int(raw), exitCode);
                             loop.quit();
                         });
        QTimer::singleShot(StartTimeoutMs, &loop, [&] {
            failure = QStringLiteral("its first page did not load within %1 s").arg(StartTimeoutMs / 1000);
            loop.quit();
        });
        page.setHtml(QStringLiteral("<!DOCTYPE html><title>start</title>"));
        loop.exec();
    }
    qInstallMessageHandler(previousHandler);
    starting = false;
    if (!failure.isEmpty()) throw TFailure{CannotStart + QStringLiteral(": ") + failure, 2};
}

TPageLoadLimits PageLoadLimits(const TArguments& args)
{
    TPageLoadLimits limits;
    limits.jobs = args.Has("--jobs") ? args.Value("--jobs").toInt() : TEngineCheck::DefaultJobs;
    limits.timeoutMs = args.Has("--timeout") ? qMax(1, int(args.Value("--timeout").toDouble() * 1000 + 0.5))
                                             : TEngineCheck::DefaultTimeoutSeconds * 1000;
    return limits;
}

void LoadCatalogueForPages(const TArguments& args, pugi::xml_document& doc)
{
    try {
        LoadCatalogue(args.Operand(0), args.Cipher(), doc);
    } catch (TFailure& unreadable) {
        unreadable.status = 2;
        throw;
    }
}
