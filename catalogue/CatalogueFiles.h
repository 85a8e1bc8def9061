#pragma once

#include "catalogue/CipherStream.h"

#include <QString>
#include <optional>
#include <pugixml.hpp>
#include <stdexcept>

class QTreeWidget;

// The passphrase the catalogue key is derived from, and the setting that can
// replace it.
inline constexpr char DefaultCataloguePassphrase[] = "Vq7#Lm2!xR9pT";
inline const QString CataloguePassphraseSetting = QStringLiteral("CataloguePassphrase");

inline const QString FavouritesFileName = QStringLiteral("favourites.dat");
inline const QString SitesFileName = QStringLiteral("sites.dat");

// Raised when a catalogue file cannot be written; the text names the file
// and the cause.
class ECatalogueSaveError : public std::runtime_error {
public:
    explicit ECatalogueSaveError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The 16-byte key for a passphrase (its UTF-8 bytes).
TCatalogueKey CatalogueKey(const QString& passphrase);

// Parses decrypted catalogue bytes, with the encoding the document declares.
// False, with a one-line reason in *error, for bytes that are not valid in
// that encoding, text that a conforming XML reader refuses (see
// CheckXmlWellFormed), or elements nested deeper than MaxCatalogueDepth.
bool ParseCatalogueDocument(const QByteArray& text, pugi::xml_document& doc, QString* error = nullptr);

// The byte form the program writes: UTF-8, no indentation (indenting would
// add white space to the text of a site that has children).
QByteArray SerialiseCatalogueDocument(const pugi::xml_document& doc);

enum class TCatalogueFileState {
    Missing,     // no file: the built-in document stands in
    Loaded,      // read from the file
    Unreadable,  // the file exists but could not be read, decrypted or parsed
};

// Loads one catalogue file into `doc`; on any failure `doc` holds `fallback`.
TCatalogueFileState LoadCatalogueDocument(const QString& path, const TTripleDes& cipher, const char* fallback,
                                          pugi::xml_document& doc);

// Replaces `path` with `data` through a temporary file in the same directory,
// flushed and then renamed over the old file, so the old file stays intact
// when anything goes wrong. Raises ECatalogueSaveError.
void WriteFileAtomically(const QString& path, const QByteArray& data);

// Copies `path` to the first free name of "<path>.unreadable",
// "<path>.unreadable.1", ... and returns that name. Raises ECatalogueSaveError.
QString KeepUnreadableFile(const QString& path);

// The two catalogue files of one directory, with the key they are encrypted
// with and what start-up found on disk.
class TCatalogueFiles {
public:
    // Derives the key; done once, whether or not the files exist.
    void Open(const QString& directory, const QString& passphrase);
    bool IsOpen() const { return m_cipher.has_value(); }

    // Clears `tree` and appends the Favourites document's top-level nodes,
    // then the catalogue's. Each file falls back to its built-in document on
    // its own, silently.
    void Load(QTreeWidget* tree);

    // Writes the first top-level node to the favourites file and every later
    // one to the sites file, favourites first. A file that was unreadable at
    // start-up is kept under a new name before it is replaced.
    void Save(QTreeWidget* tree);

    QString FavouritesPath() const { return m_directory + FavouritesFileName; }
    QString SitesPath() const { return m_directory + SitesFileName; }
    TCatalogueFileState FavouritesState() const { return m_state[0]; }
    TCatalogueFileState SitesState() const { return m_state[1]; }

private:
    void saveOne(int which, const QString& path, const QByteArray& plain);

    QString m_directory;  // ends with a separator
    std::optional<TTripleDes> m_cipher;
    TCatalogueFileState m_state[2] = {TCatalogueFileState::Missing, TCatalogueFileState::Missing};
    // An unreadable file already copied aside by an earlier, failed save.
    bool m_kept[2] = {false, false};
};
