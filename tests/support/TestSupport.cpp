#include "support/TestSupport.h"

#include "support/RecordingBrowser.h"

#include "catalogue/Attributes.h"
#include "catalogue/CatalogueNode.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFileInfo>
#include <QMetaEnum>
#include <QTest>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <memory>
#include <vector>

void UseProgramNames()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Veltrana"));
    QCoreApplication::setApplicationName(QStringLiteral("Sondera"));
}

namespace {
// Scope folders kept until the program ends, when the web engine has shut
// down and nothing writes into them any more.
std::vector<std::unique_ptr<QTemporaryDir>>& keptScopeFolders()
{
    static std::vector<std::unique_ptr<QTemporaryDir>> kept;
    return kept;
}
} // namespace

TempSettingsScope::TempSettingsScope()
    : m_dir(std::make_unique<QTemporaryDir>())
{
    if (!m_dir->isValid()) qFatal("TempSettingsScope: cannot make a temporary folder: %s", qPrintable(m_dir->errorString()));
    UseProgramNames();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir->path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir->path());
    // Whatever a test opens, nothing leaves the machine: the vendor's hosts
    // point at a closed port on the loopback address unless a test says otherwise.
    QSettings s;
    s.setValue(QStringLiteral("VendorHost"), QStringLiteral("127.0.0.1:9"));
    s.setValue(QStringLiteral("VendorHost2"), QStringLiteral("127.0.0.1:9"));
    s.sync();
    // Everything that finds the user's folders through the environment (the
    // web profile, downloads, Qt's standard paths, temporary files, a program
    // the test starts) finds this scope's own. The config folder is the one
    // the settings file is in.
    const struct {
        const char* name;
        const char* folder;
    } folders[] = {{"HOME", "home"},
                   {"XDG_CONFIG_HOME", ""},
                   {"XDG_DATA_HOME", "XDG_DATA_HOME"},
                   {"XDG_CACHE_HOME", "XDG_CACHE_HOME"},
                   {"TMPDIR", "tmp"}};
    for (const auto& f : folders) {
        const QString folder = *f.folder ? m_dir->path() + u'/' + QLatin1String(f.folder) : m_dir->path();
        QDir().mkpath(folder);
        m_savedEnvironment.append({f.name, qgetenv(f.name), qEnvironmentVariableIsSet(f.name)});
        qputenv(f.name, QFile::encodeName(folder));
    }
}

TempSettingsScope::~TempSettingsScope()
{
    QSettings().sync();
    for (auto saved = m_savedEnvironment.crbegin(); saved != m_savedEnvironment.crend(); ++saved) {
        if (saved->wasSet) qputenv(saved->name, saved->value);
        else qunsetenv(saved->name);
    }
    keptScopeFolders().push_back(std::move(m_dir));
}

QString TempSettingsScope::file() const
{
    return QSettings().fileName();
}

namespace {

// The test function (and data row) running now; empty outside test functions.
QString currentTestRun()
{
    const char* function = QTest::currentTestFunction();
    if (!function) return {};
    const char* tag = QTest::currentDataTag();
    return QString::fromLatin1(function) + u'/' + QString::fromLatin1(tag ? tag : "");
}

QString sourcePlace(const std::source_location& where)
{
    return QFileInfo(QString::fromUtf8(where.file_name())).fileName() + u':' + QString::number(where.line());
}

// Something the running test function must see happen before it ends. Qt
// Test fails a test function in which an expected message never came, so
// the promise is registered as one and kept by sending it.
class TPromise {
public:
    explicit TPromise(const QString& what)
    {
        static int serial = 0;
        m_run = currentTestRun();
        m_message = QStringLiteral("[%1] %2").arg(++serial).arg(what);
        if (!m_run.isEmpty()) QTest::ignoreMessage(QtWarningMsg, qPrintable(m_message));
    }
    // Whether the test function it was made in is still running.
    bool current() const { return m_run == currentTestRun(); }
    void keep() const
    {
        if (!m_run.isEmpty() && current()) qWarning("%s", qPrintable(m_message));
    }

private:
    QString m_run;
    QString m_message;
};

// Fails the running test function, or warns outside one (a benchmark).
void failTest(const QString& message, const char* file, int line)
{
    if (currentTestRun().isEmpty()) qWarning("%s", qPrintable(message));
    else QTest::qFail(qPrintable(message), file, line);
}

// Closes a modal widget so that its exec() returns.
void closeModal(QWidget* modal)
{
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    else modal->close();
}

} // namespace

void OnNextModal(std::function<void(QWidget*)> action, int timeoutMs, std::source_location where)
{
    const QString place = sourcePlace(where);
    const auto promise = std::make_shared<TPromise>(QStringLiteral("a dialog appeared for OnNextModal at %1").arg(place));
    // Owned by the application, so a watcher left over when the program ends
    // is not leaked.
    auto timer = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, action, timeoutMs, promise, place, where] {
        if (!promise->current()) {
            // Its test function is over, and failed for the dialog never seen.
            timer->stop();
            timer->deleteLater();
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            promise->keep();
            QPointer<QWidget> shown(modal);
            const bool failedBefore = QTest::currentTestFailed();
            action(modal);
            if (!shown || !shown->isVisible()) return;
            if (QTest::currentTestFailed() && !failedBefore) {
                // A check in the handler failed before it closed the dialog.
                closeModal(shown);
                return;
            }
            QTimer::singleShot(timeoutMs, shown, [shown, promise, place, timeoutMs, where] {
                if (!shown || !shown->isVisible() || !promise->current()) return;
                failTest(QStringLiteral("The dialog handled by OnNextModal at %1 was still open %2 ms after its handler "
                                        "returned; closed it")
                             .arg(place)
                             .arg(timeoutMs),
                         where.file_name(), int(where.line()));
                closeModal(shown);
            });
            return;
        }
        if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            promise->keep(); // reported here, not again at the end of the test function
            failTest(QStringLiteral("OnNextModal at %1: no modal widget appeared within %2 ms").arg(place).arg(timeoutMs),
                     where.file_name(), int(where.line()));
        }
    });
    timer->start();
}

void FailUnexpectedModal(QWidget* modal, const char* expectedClass, const std::source_location& where)
{
    const QString shown = QString::fromLatin1(modal->metaObject()->className());
    closeModal(modal);
    failTest(QStringLiteral("OnNextDialog at %1 expected a %2, got a %3 (closed)")
                 .arg(sourcePlace(where), QString::fromLatin1(expectedClass), shown),
             where.file_name(), int(where.line()));
}

namespace {

struct TQueuedAnswer {
    QMessageBox::StandardButton button;
    QString* text;
    std::shared_ptr<TPromise> used;
};
struct TQueuedTextAnswer {
    std::function<std::optional<QString>(const TTextPrompt&)> answer;
    std::shared_ptr<TPromise> used;
};

struct TPromptQueue {
    std::deque<TQueuedAnswer> answers;
    std::deque<TQueuedTextAnswer> textAnswers;
    QList<TPromptLog*> logs;
};

// Drops answers queued by a test function that has ended: that function has
// already failed for them.
template <typename Queue>
void dropStale(Queue& queue)
{
    while (!queue.empty() && !queue.front().used->current()) queue.pop_front();
}

TPromptQueue& promptQueue()
{
    static TPromptQueue queue;
    static const bool installed = [] {
        SetPromptAnswerers(
            [](const TPrompt& prompt) {
                TPromptQueue& q = promptQueue();
                for (TPromptLog* log : std::as_const(q.logs)) log->prompts << prompt;
                dropStale(q.answers);
                if (q.answers.empty()) {
                    failTest(QStringLiteral("Unexpected message box \"%1\" (no answer queued): %2")
                                 .arg(prompt.objectName, prompt.text),
                             __FILE__, __LINE__);
                    for (auto safest : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Ok})
                        if (prompt.buttons.testFlag(safest)) return safest;
                    return QMessageBox::NoButton;
                }
                const TQueuedAnswer answer = q.answers.front();
                q.answers.pop_front();
                answer.used->keep();
                if (answer.text) *answer.text = prompt.text;
                return answer.button;
            },
            [](const TTextPrompt& prompt) -> std::optional<QString> {
                TPromptQueue& q = promptQueue();
                for (TPromptLog* log : std::as_const(q.logs)) log->textPrompts << prompt;
                dropStale(q.textAnswers);
                if (q.textAnswers.empty()) {
                    failTest(QStringLiteral("Unexpected input box \"%1\" (no answer queued): %2")
                                 .arg(prompt.objectName, prompt.label),
                             __FILE__, __LINE__);
                    return std::nullopt;
                }
                const TQueuedTextAnswer answer = q.textAnswers.front();
                q.textAnswers.pop_front();
                answer.used->keep();
                return answer.answer(prompt);
            });
        return true;
    }();
    Q_UNUSED(installed);
    return queue;
}

// Every test program answers prompts through the queue from the start.
const bool promptsAnsweredByQueue = (promptQueue(), true);

QString buttonName(QMessageBox::StandardButton button)
{
    const QMetaObject& box = QMessageBox::staticMetaObject;
    const int index = box.indexOfEnumerator("StandardButtons");
    const char* name = index < 0 ? nullptr : box.enumerator(index).valueToKey(button);
    return name ? QString::fromLatin1(name) : QString::number(button);
}

} // namespace

void AnswerNextMessageBox(QMessageBox::StandardButton button, QString* text, std::source_location where)
{
    promptQueue().answers.push_back(
        {button, text,
         std::make_shared<TPromise>(
             QStringLiteral("the answer %1 queued at %2 was used by a message box").arg(buttonName(button), sourcePlace(where)))});
}

void AnswerNextInputBox(std::function<std::optional<QString>(const TTextPrompt&)> answer, std::source_location where)
{
    promptQueue().textAnswers.push_back(
        {std::move(answer),
         std::make_shared<TPromise>(QStringLiteral("the answer queued at %1 was used by an input box").arg(sourcePlace(where)))});
}

TDialogLog::TDialogLog()
{
    qApp->installEventFilter(this);
}

TDialogLog::~TDialogLog()
{
    qApp->removeEventFilter(this);
}

bool TDialogLog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && widget->isModal()) {
            shown << QString::fromLatin1(widget->metaObject()->className());
            // Closed from its own event loop, once exec() has started it.
            QTimer::singleShot(0, widget, [widget] { closeModal(widget); });
        }
    }
    return QObject::eventFilter(watched, event);
}

TPromptLog::TPromptLog()
{
    promptQueue().logs << this;
}

TPromptLog::~TPromptLog()
{
    promptQueue().logs.removeOne(this);
}

QStringList TPromptLog::texts() const
{
    QStringList out;
    for (const TPrompt& p : prompts) out << p.text;
    return out;
}

QStringList TPromptLog::names() const
{
    QStringList out;
    for (const TPrompt& p : prompts) out << p.objectName;
    return out;
}

TMainOptions TestMainOptions(const QString& executablePath)
{
    TMainOptions options;
    options.executablePath = executablePath;
    options.browserFactory = RecordingBrowserFactory();
    return options;
}

TCatalogueNode* AddTestSite(QTreeWidgetItem* parent, const QString& title, const QString& address,
                            const QString& postField, const QString& otherFields)
{
    auto* n = new TCatalogueNode(parent, title);
    TMyRec rec;
    rec.Attributes = CanonicalAttributes(NewId(), title, "F");
    rec.Address = address;
    rec.PostField = postField;
    rec.OtherFields = otherFields;
    n->setRecord(rec);
    n->ImageIndex = ImageSite;
    return n;
}
