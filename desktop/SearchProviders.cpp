/*
 * Publishes the desktop search on the session bus in two forms, a GNOME Shell search provider and
 * a KRunner runner, both thin adaptors over one TDesktopSearch. TDesktopSearch creates both as its
 * children and registers the D-Bus types they marshal. Register exports both objects, then claims
 * the bus name. Queries run through Results, ResultName, ResultDescription and Activate, which
 * apply DesktopResults and its companions to a cached keyword list. Activate and Launch end in the
 * Activated signal carrying a TStartRequest.
 */
#include "desktop/SearchProviders.h"

#include <QDBusConnectionInterface>
#include <QDBusMetaType>

namespace {
// KRunner's match types.
constexpr int PossibleMatch = 30;
constexpr int ExactMatch = 100;
} // namespace

// Fields are written and read in the same order; changing one operator without the other breaks
// the struct layout both ends of the bus rely on.
QDBusArgument& operator<<(QDBusArgument& argument, const TRunnerAction& action)
{
    argument.beginStructure();
    argument << action.id << action.text << action.iconName;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, TRunnerAction& action)
{
    argument.beginStructure();
    argument >> action.id >> action.text >> action.iconName;
    argument.endStructure();
    return argument;
}

// Same rule as for actions: this field order fixes the match struct's layout on the bus.
QDBusArgument& operator<<(QDBusArgument& argument, const TRunnerMatch& match)
{
    argument.beginStructure();
    argument << match.id << match.text << match.iconName << match.type << match.relevance << match.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, TRunnerMatch& match)
{
    argument.beginStructure();
    argument >> match.id >> match.text >> match.iconName >> match.type >> match.relevance >> match.properties;
    argument.endStructure();
    return argument;
}

// Must run before any of these types is marshalled; the constructor calls it.
void RegisterDesktopSearchTypes()
{
    qDBusRegisterMetaType<TRunnerAction>();
    qDBusRegisterMetaType<TRunnerMatch>();
    qDBusRegisterMetaType<TRunnerActions>();
    qDBusRegisterMetaType<TRunnerMatches>();
    qDBusRegisterMetaType<TResultMetas>();
}

TDesktopSearch::TDesktopSearch(QObject* parent) : QObject(parent)
{
    RegisterDesktopSearchTypes();
    // Both adaptors become children, so Register can find them with findChild and they are deleted
    // with this object.
    new TGnomeSearchProvider(this);
    new TKRunner(this);
}

void TDesktopSearch::SetKeywordSource(std::function<std::vector<TDesktopKeyword>()> source)
{
    m_source = std::move(source);
    // Drops the cached keyword list; the next call to keywords() asks the new source.
    m_valid = false;
}

void TDesktopSearch::SetPlainGoSource(std::function<QStringList()> source)
{
    // Not cached: the source is asked each time a description is built, so descriptions follow the
    // current ticks.
    m_plainGo = std::move(source);
}

bool TDesktopSearch::Register(QDBusConnection bus, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (!bus.isConnected()) return fail(QStringLiteral("no D-Bus session bus"));
    auto* gnome = findChild<TGnomeSearchProvider*>();
    auto* runner = findChild<TKRunner*>();
    if (!bus.registerObject(GnomeProviderPath, gnome, QDBusConnection::ExportAllSlots) ||
        !bus.registerObject(KRunnerPath, runner, QDBusConnection::ExportAllSlots))
        return fail(QStringLiteral("cannot export the search interfaces: %1").arg(bus.lastError().message()));
    // Objects first: whoever sees the name appear may call at once.
    if (!bus.registerService(DesktopBusName)) {
        // When the name is taken, the exported objects are withdrawn again, leaving the bus as it
        // was before the call.
        bus.unregisterObject(GnomeProviderPath);
        bus.unregisterObject(KRunnerPath);
        return fail(QStringLiteral("the bus name %1 is taken: %2").arg(DesktopBusName, bus.lastError().message()));
    }
    return true;
}

const std::vector<TDesktopKeyword>& TDesktopSearch::keywords()
{
    if (!m_valid) {
        // Without a source the list is empty, so DesktopResults offers only the result that opens
        // the window.
        m_keywords = m_source ? m_source() : std::vector<TDesktopKeyword>{};
        m_valid = true;
    }
    return m_keywords;
}

std::vector<TDesktopResult> TDesktopSearch::Results(const QStringList& terms)
{
    return DesktopResults(keywords(), terms);
}

QString TDesktopSearch::ResultName(const QString& id)
{
    return DesktopResultName(keywords(), id);
}

QString TDesktopSearch::ResultDescription(const QString& id)
{
    const std::optional<TStartRequest> request = DesktopResultRequest(id);
    // Only the window's result gets the engine summary; keyword results and unreadable ids get the
    // program's name.
    if (request && request->engines.isEmpty()) return DesktopWindowDescription(m_plainGo ? m_plainGo() : QStringList{});
    return QStringLiteral("Sondera");
}

bool TDesktopSearch::Activate(const QString& id)
{
    const std::optional<TStartRequest> request = DesktopResultRequest(id);
    if (!request) {
        // The id comes from outside, so only its first 200 characters are logged.
        qWarning("Sondera: the desktop asked for a result it was not given: %s", qPrintable(id.left(200)));
        return false;
    }
    emit Activated(*request);
    return true;
}

void TDesktopSearch::Launch(const QStringList& terms)
{
    // A search launched from the desktop carries no engines, so the program acts on the text as
    // its search box does.
    emit Activated({{}, OutsideSearchText(terms.join(QLatin1Char(' ')))});
}

TGnomeSearchProvider::TGnomeSearchProvider(TDesktopSearch* search) : QObject(search), m_search(search)
{
}

QStringList TGnomeSearchProvider::GetInitialResultSet(const QStringList& terms)
{
    QStringList ids;
    // GNOME receives only ids here and asks for their names later through GetResultMetas.
    for (const TDesktopResult& result : m_search->Results(terms)) ids.append(result.id);
    return ids;
}

QStringList TGnomeSearchProvider::GetSubsearchResultSet(const QStringList& previousResults, const QStringList& terms)
{
    // The results depend on the whole text, not on the earlier ones.
    Q_UNUSED(previousResults);
    return GetInitialResultSet(terms);
}

TResultMetas TGnomeSearchProvider::GetResultMetas(const QStringList& identifiers)
{
    TResultMetas metas;
    for (const QString& id : identifiers) {
        const QString name = m_search->ResultName(id);
        // An id without a name is left out of the metas: either this program did not make it, or
        // its keyword has left the catalogue.
        if (name.isEmpty()) continue;
        // The bus name also serves as the icon name.
        metas.append(QVariantMap{{QStringLiteral("id"), id},
                                 {QStringLiteral("name"), name},
                                 {QStringLiteral("description"), m_search->ResultDescription(id)},
                                 {QStringLiteral("gicon"), DesktopBusName}});
    }
    return metas;
}

void TGnomeSearchProvider::ActivateResult(const QString& identifier, const QStringList& terms, uint timestamp)
{
    // The terms are not needed: the id already carries the text.
    Q_UNUSED(terms);
    Q_UNUSED(timestamp);
    m_search->Activate(identifier);
}

void TGnomeSearchProvider::LaunchSearch(const QStringList& terms, uint timestamp)
{
    Q_UNUSED(timestamp);
    m_search->Launch(terms);
}

TKRunner::TKRunner(TDesktopSearch* search) : QObject(search), m_search(search)
{
}

TRunnerActions TKRunner::Actions()
{
    return {};
}

TRunnerMatches TKRunner::Match(const QString& query)
{
    TRunnerMatches matches;
    // The whole query goes in as one term; DesktopResults normalises it anyway.
    const std::vector<TDesktopResult> results = m_search->Results({query});
    // The typed keyword's entry is an exact match; otherwise the window,
    // then the favourite categories, each less relevant.
    double relevance = 1.0;
    for (const TDesktopResult& result : results) {
        TRunnerMatch match;
        match.id = result.id;
        match.text = result.name;
        match.iconName = DesktopBusName;
        match.type = result.typedKeyword ? ExactMatch : PossibleMatch;
        match.relevance = relevance;
        match.properties.insert(QStringLiteral("subtext"), m_search->ResultDescription(result.id));
        matches.append(match);
        // Example: three results get relevance 1.0, 0.9 and 0.8; no result ever drops below 0.1.
        relevance = qMax(0.1, relevance - 0.1);
    }
    return matches;
}

void TKRunner::Run(const QString& matchId, const QString& actionId)
{
    // Only the match id matters, since Actions offers none.
    Q_UNUSED(actionId);
    m_search->Activate(matchId);
}
