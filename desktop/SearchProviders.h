#pragma once

#include "desktop/DesktopSearch.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

#include <functional>

// The program's answers to the desktop's search on the D-Bus session bus:
// GNOME Shell's search provider and KRunner's runner, under one bus name.
// Both answer from a copy of the catalogue's keywords held in memory and
// never search by themselves; activating a result asks the program, by
// Activated, to run it.

inline const QString DesktopBusName = QStringLiteral("com.veltrana.Sondera");
inline const QString GnomeProviderPath = QStringLiteral("/com/veltrana/Sondera/SearchProvider");
inline const QString KRunnerPath = QStringLiteral("/runner");

// KRunner's action and match records: (id, text, icon name) and
// (id, text, icon name, type, relevance, properties).
struct TRunnerAction {
    QString id, text, iconName;
};
struct TRunnerMatch {
    QString id, text, iconName;
    int type = 0;
    double relevance = 0;
    QVariantMap properties;
};
using TRunnerActions = QList<TRunnerAction>;
using TRunnerMatches = QList<TRunnerMatch>;
using TResultMetas = QList<QVariantMap>;
QDBusArgument& operator<<(QDBusArgument& argument, const TRunnerAction& action);
const QDBusArgument& operator>>(const QDBusArgument& argument, TRunnerAction& action);
QDBusArgument& operator<<(QDBusArgument& argument, const TRunnerMatch& match);
const QDBusArgument& operator>>(const QDBusArgument& argument, TRunnerMatch& match);
Q_DECLARE_METATYPE(TRunnerAction)
Q_DECLARE_METATYPE(TRunnerMatch)

// Registers the record types with Qt's D-Bus type system; idempotent.
void RegisterDesktopSearchTypes();

class TDesktopSearch : public QObject {
    Q_OBJECT
public:
    explicit TDesktopSearch(QObject* parent = nullptr);

    // Where the keywords come from; asked again after Invalidate.
    void SetKeywordSource(std::function<std::vector<TDesktopKeyword>()> source);
    // Which engines a plain Go in the window would ask (titles), for the
    // description of the result that opens the window; asked every time,
    // since ticks change without the catalogue changing.
    void SetPlainGoSource(std::function<QStringList()> source);
    // Exports both interfaces and takes the bus name; false, with the
    // reason in *error, when the bus is not there or the name is taken.
    bool Register(QDBusConnection bus, QString* error = nullptr);

    // The answers, as both interfaces give them.
    std::vector<TDesktopResult> Results(const QStringList& terms);
    QString ResultName(const QString& id);
    // The line under a result's name: for the result that opens the window,
    // the engines Go would ask there.
    QString ResultDescription(const QString& id);
    // Runs the result `id` (through Activated); false for an id this
    // program did not make.
    bool Activate(const QString& id);
    // Opens the window with the text, as the result that opens the window
    // does: a text whose first word is a keyword, with more words after it,
    // searches that entry at once; any other text waits in the search box,
    // selected, for the user to change or send.
    void Launch(const QStringList& terms);

public slots:
    // The catalogue changed: the keywords are read afresh when next needed.
    void Invalidate() { m_valid = false; }

signals:
    void Activated(const TStartRequest& request);

private:
    const std::vector<TDesktopKeyword>& keywords();

    std::function<std::vector<TDesktopKeyword>()> m_source;
    std::function<QStringList()> m_plainGo;
    std::vector<TDesktopKeyword> m_keywords;
    bool m_valid = false;
};

// org.gnome.Shell.SearchProvider2
class TGnomeSearchProvider : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Shell.SearchProvider2")
public:
    explicit TGnomeSearchProvider(TDesktopSearch* search);

public slots:
    QStringList GetInitialResultSet(const QStringList& terms);
    QStringList GetSubsearchResultSet(const QStringList& previousResults, const QStringList& terms);
    TResultMetas GetResultMetas(const QStringList& identifiers);
    void ActivateResult(const QString& identifier, const QStringList& terms, uint timestamp);
    void LaunchSearch(const QStringList& terms, uint timestamp);

private:
    TDesktopSearch* m_search;
};

// org.kde.krunner1
class TKRunner : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.krunner1")
public:
    explicit TKRunner(TDesktopSearch* search);

public slots:
    TRunnerActions Actions();
    TRunnerMatches Match(const QString& query);
    void Run(const QString& matchId, const QString& actionId);

private:
    TDesktopSearch* m_search;
};
