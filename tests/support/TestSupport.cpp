#include "support/TestSupport.h"

#include "support/RecordingBrowser.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <QWidget>

#include <memory>

void UseProgramNames()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Veltrana"));
    QCoreApplication::setApplicationName(QStringLiteral("Sondera"));
}

TempSettingsScope::TempSettingsScope()
{
    UseProgramNames();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
    // Whatever a test opens, nothing leaves the machine: the vendor's hosts
    // point at a closed port on the loopback address unless a test says otherwise.
    QSettings s;
    s.setValue(QStringLiteral("VendorHost"), QStringLiteral("127.0.0.1:9"));
    s.setValue(QStringLiteral("VendorHost2"), QStringLiteral("127.0.0.1:9"));
    s.sync();
    // The web profile's cookies and cache go to the per-user data and cache
    // folders: here, this scope's own.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        m_savedEnvironment.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv(name, (m_dir.path() + u'/' + QLatin1String(name)).toUtf8());
    }
}

TempSettingsScope::~TempSettingsScope()
{
    QSettings().sync();
    for (const auto& saved : m_savedEnvironment) {
        if (saved.wasSet) qputenv(saved.name, saved.value);
        else qunsetenv(saved.name);
    }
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

void AnswerNextMessageBox(QMessageBox::StandardButton button, QString* text)
{
    OnNextModal([button, text](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) {
            qWarning("AnswerNextMessageBox: the modal widget is not a message box");
            w->close();
            return;
        }
        if (text) *text = box->text();
        if (QAbstractButton* b = box->button(button)) b->click();
        else box->reject();
    });
}

TMainOptions TestMainOptions(const QString& executablePath)
{
    TMainOptions options;
    options.executablePath = executablePath;
    options.browserFactory = RecordingBrowserFactory();
    return options;
}
