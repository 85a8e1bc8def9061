#include "support/TestSupport.h"

#include "support/RecordingBrowser.h"

#include "catalogue/Attributes.h"
#include "catalogue/CatalogueNode.h"

#include <QAbstractButton>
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

void OnNextModal(std::function<void(QWidget*)> action, int timeoutMs)
{
    auto timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, action, timeoutMs] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            action(modal);
            return;
        }
        if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            qWarning("OnNextModal: no modal widget appeared");
        }
    });
    timer->start();
}

namespace {

struct TQueuedAnswer {
    QMessageBox::StandardButton button;
    QString* text;
};
using TQueuedTextAnswer = std::function<std::optional<QString>(const TTextPrompt&)>;

struct TPromptQueue {
    std::deque<TQueuedAnswer> answers;
    std::deque<TQueuedTextAnswer> textAnswers;
    QList<TPromptLog*> logs;
};

TPromptQueue& promptQueue()
{
    static TPromptQueue queue;
    static const bool installed = [] {
        SetPromptAnswerers(
            [](const TPrompt& prompt) {
                TPromptQueue& q = promptQueue();
                for (TPromptLog* log : std::as_const(q.logs)) log->prompts << prompt;
                if (q.answers.empty()) {
                    qWarning("Unanswered prompt \"%s\": %s", qPrintable(prompt.objectName), qPrintable(prompt.text));
                    for (auto safest : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Ok})
                        if (prompt.buttons.testFlag(safest)) return safest;
                    return QMessageBox::NoButton;
                }
                const TQueuedAnswer answer = q.answers.front();
                q.answers.pop_front();
                if (answer.text) *answer.text = prompt.text;
                return answer.button;
            },
            [](const TTextPrompt& prompt) -> std::optional<QString> {
                TPromptQueue& q = promptQueue();
                for (TPromptLog* log : std::as_const(q.logs)) log->textPrompts << prompt;
                if (q.textAnswers.empty()) {
                    qWarning("Unanswered input box \"%s\"", qPrintable(prompt.label));
                    return std::nullopt;
                }
                const TQueuedTextAnswer answer = q.textAnswers.front();
                q.textAnswers.pop_front();
                return answer(prompt);
            });
        return true;
    }();
    Q_UNUSED(installed);
    return queue;
}

// Every test program answers prompts through the queue from the start.
const bool promptsAnsweredByQueue = (promptQueue(), true);

} // namespace

void AnswerNextMessageBox(QMessageBox::StandardButton button, QString* text)
{
    promptQueue().answers.push_back({button, text});
}

void AnswerNextInputBox(std::function<std::optional<QString>(const TTextPrompt&)> answer)
{
    promptQueue().textAnswers.push_back(std::move(answer));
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
