#pragma once

#include <QString>
#include <QStringList>

// Where the program keeps its catalogue files and looks for its history file.
//
// A program run from a folder it may write to (a build tree, a portable
// folder) keeps them beside its executable. An installed program cannot
// write there, so it keeps them in the per-user data directory and starts
// that directory from the catalogue the package ships. An installed program
// is recognised by its shared data directory, share/sondera beside its bin
// directory: it keeps its files per user even when its directory happens to
// be writable (root, or a prefix inside the user's home), so installed
// system directories never collect user files.
//
// The catalogue files alone may live in a folder of the user's choosing (a
// folder a sync tool keeps in step across machines); the history files stay
// where they are.
class TFileLocations {
public:
    // `executablePath` empty: the running executable. `catalogueFolder`
    // empty: the catalogue files live with the history files.
    explicit TFileLocations(const QString& executablePath = QString(), const QString& catalogueFolder = QString());

    QString ExecutablePath() const { return m_exePath; }
    // The executable's directory, ending with a separator.
    QString ExecutableDirectory() const { return m_exeDir; }
    // <executable directory>/../share/sondera/, whether or not it exists.
    QString SharedDataDirectory() const;
    // True when the files live in the per-user data directory.
    bool IsPerUser() const { return m_perUser; }
    // The directory holding the catalogue and history files, ending with a
    // separator. Per user: QStandardPaths::AppDataLocation of the running
    // application (its organisation and application names must be set).
    QString Directory() const { return m_dir; }

    // The directory holding the catalogue files, ending with a separator:
    // the chosen catalogue folder, or Directory().
    QString CatalogueDirectory() const { return m_catalogueDir; }
    // True when a catalogue folder was chosen.
    bool HasCatalogueFolder() const { return m_catalogueDir != m_dir; }

    // "favourites.dat", "sites.dat": the full path the program reads and
    // writes.
    QString CatalogueFilePath(const QString& name) const { return m_catalogueDir + name; }
    // The executable's base name with ".dat"; only ever read.
    QString HistoryFilePath() const;
    // The searches the program remembers itself, read and written.
    QString SearchHistoryFilePath() const { return m_dir + QStringLiteral("search-history.txt"); }

    // For the per-user directory: creates it (saving needs it) and copies
    // each shipped catalogue file the user does not have yet from the shared
    // data directory. Beside the executable nothing is done. Returns the
    // paths copied; a copy that fails is left out and the built-in document
    // stands in for it.
    // A chosen catalogue folder is created and seeded the same way, from
    // the shared data directory for an installed program and from the files
    // beside the executable otherwise.
    QStringList SeedFromSharedData() const;

private:
    QString m_exePath;
    QString m_exeDir;
    QString m_dir;
    QString m_catalogueDir;
    bool m_perUser = false;
};

// The setting naming the catalogue folder; empty or missing: the default.
inline const QString CatalogueFolderSetting = QStringLiteral("CatalogueFolder");

// The catalogue folder in use: `commandLineFolder` when given (made
// absolute), else the setting's folder; empty for the default.
QString ChosenCatalogueFolder(const QString& commandLineFolder = QString());

// Shorthands for the running executable.
QString CatalogueFilePath(const QString& name);
QString HistoryFilePath();
